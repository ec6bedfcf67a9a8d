#pragma once

class QIODevice;
class TAttachmentList;
class TParticipantList;
class TTaskList;
class TToDoList;

namespace iCalObj
{
class TCalendar;
}

// Events and to-dos of the vault written as an iCalendar document, for a saved file or a mail.
// The document's modes decide the form: FAsRequest and FAsCancel write the organizer and the
// attendees (an invitation or its cancellation), FAsOccurrence writes an occurrence of a series
// under the series' UID with its RECURRENCE-ID. A changed occurrence of a series that goes out
// too is always written so, or the series' rule would list its date twice.
//
// Attachments (may be null) receives copies of the items' attachments, which then travel beside
// the document; without it they go inline as ATTACH. Participants (may be null) replaces the
// items' own attendees, and only the first item is written.

// Outside request mode an occurrence that is not changed goes out as its series, once.
void TasksExportToiCalCalendar(TTaskList& Events, iCalObj::TCalendar& Document, TAttachmentList* Attachments,
                               TParticipantList* Participants);
// A document in cancel mode when CancelParticipants is given, written to the stream.
void TasksExportiCalToStream(TTaskList& Events, QIODevice& Stream, TAttachmentList* Attachments, bool AsOccurrence,
                             TParticipantList* CancelParticipants, bool AsRequest);

void ToDosExportToiCalCalendar(TToDoList& ToDos, iCalObj::TCalendar& Document, TAttachmentList* Attachments,
                               TParticipantList* Participants);
void ToDosExportiCalToStream(TToDoList& ToDos, QIODevice& Stream, TAttachmentList* Attachments,
                             TParticipantList* CancelParticipants, bool AsRequest);
