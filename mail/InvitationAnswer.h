#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "services/ical/MeetingReply.h"

class TAttachment;
class TDB;
class TMessage;

// Answering a meeting invitation that came by mail: the iCalendar REPLY to the organiser and,
// on accepting, the meeting taken into the vault.

// The text's lines with every continuation line (one starting with a blank or a TAB) joined
// to the line before it.
QStringList UnfoldCalendarLines(const QString& Text);
// Every line longer than 75 characters is cut after the 75th; the rest goes on in a new line
// starting with one blank, which is cut again in its turn.
QStringList FoldCalendarLines(const QStringList& Lines);

// The invitation's lines turned into the answer of Address (Name: the attendee's name, may be
// empty) with Status ("ACCEPTED", "TENTATIVE", "DECLINED"): METHOD becomes REPLY; the
// attendee's own line keeps its other parameters and gets the status, or is added after the
// event or to-do's BEGIN when the invitation does not name the address. Other attendees'
// lines stay (the import of an acceptance reads them); see OnlyAttendee.
QStringList InvitationAnswerLines(const QStringList& Unfolded, const QString& Address, const QString& Name,
                                  const QString& Status);
// The lines without the attendee lines that do not name the address.
QStringList OnlyAttendee(const QStringList& Lines, const QString& Address);

// What answering an invitation leaves.
struct TInvitationAnswer
{
  // The REPLY message stored in the Outbox of the identity's account; 0 when nothing was sent.
  int64_t idReply = 0;
  int32_t idAccount = 0;
  // The events and to-dos stored by an acceptance.
  int Imported = 0;
};

// Answers the invitation the message carries for Address (Answer maAccepted, maTentative or
// maDeclined): the meeting imported for the first two (an import error does not stop the
// answer), the REPLY stored unread in the Outbox of the account whose identity has the address
// (the first in list order; else the message's account's default identity), sent from that
// identity to the invitation's sender, the message marked processed. The caller starts the
// send.
TInvitationAnswer AnswerInvitation(TDB& DB, TMessage& Invitation, TAttachment& Invite, const QString& Address,
                                   const QString& Name, TMeetingAnswer Answer);
