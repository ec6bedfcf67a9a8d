#pragma once

#include <QString>
#include <functional>

class TAttachment;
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

// Records the answer or cancellation a message carries on the meeting it names; a message of
// no mail account (0) or of the local folders (1), one already processed and one not fully
// loaded are left alone. Each recorded answer is announced through the toast handler.
void CheckInvite(TMessage& Message);

// Shows one toast line; the application installs it (a main-window notification).
using TToastHandler = std::function<void(const QString& Line)>;
void SetMeetingToastHandler(TToastHandler Handler);
