#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TAttachment;
class TBaseTaskList;
class TDB;
class TMessage;

// Answers and cancellations that come back by mail for meetings the user organised: read out
// of the iCalendar attachment and recorded on the stored event or to-do.

// The answer codes of a reply.
enum TMeetingAnswer
{
  maNone,
  maAccepted,
  maTentative,
  maDeclined,
  maCancelled
};

// The answer of Address in the attachment (a cancellation wins over any attendee line; among
// several attendee lines of the address the first decides), the meeting's UID and, for an
// answer about one occurrence, the RECURRENCE-ID value (parameters left out, as the import
// keys it).
TMeetingAnswer ReplyValueFor(const QString& Address, TAttachment& Attachment, QString& UID, QString& RecurrenceID);

// The event or to-do a meeting names: through the record its import left (the recurrence's key
// for one occurrence), else, for the whole meeting, the UID read as an item id (this program's
// export writes the id as UID); 0 for none.
int64_t MeetingItemID(TDB& DB, const QString& UID, const QString& RecurrenceID);

// The stored event or to-do ID in a list of its kind; the list is empty when it is gone.
std::unique_ptr<TBaseTaskList> LoadMeeting(TDB& DB, int64_t ID);

// Records Address's answer on the stored event or to-do ID (a participant added when it has
// none of that address), or the organiser's cancellation: the item is flagged cancelled and
// its title marked. A cancellation of an item flagged already deletes it (to the trash) with
// DeleteCancelled, and is refused otherwise. False, with nothing changed, when the item is
// gone or the cancellation was refused. Deleted (may be null) tells whether it was deleted.
bool ApplyMeetingAnswer(TDB& DB, int64_t ID, TMeetingAnswer Answer, const QString& Address, bool DeleteCancelled,
                        bool* Deleted = nullptr);

// Records the answer or cancellation a message carries on the meeting it names; a message of
// no mail account (0) or of the local folders (1), one already processed and one not fully
// loaded are left alone. Each recorded answer is announced through the toast handler.
void CheckInvite(TMessage& Message);

// Shows one toast line; the application installs it (a main-window notification).
using TToastHandler = std::function<void(const QString& Line)>;
void SetMeetingToastHandler(TToastHandler Handler);
