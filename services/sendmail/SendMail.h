#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TAttachmentList;
class TDB;
class TParticipantList;

// Sending items by e-mail. With a default mail account the message opens in the program's own
// compose window (a hook the mail windows install); otherwise the desktop's mail program gets
// it through xdg-email: subject, body, recipients and the files of the attachments. Stored
// attachments are written for it into a folder of their own per message inside the program's
// private temporary folder, which is emptied at exit (the mail program reads them after
// xdg-email has returned).

// The compose window: subject, body, whether recipients were given, the recipients, and the
// attachments (may be null) or the item whose attachments to add (0: none).
using TComposeMail = std::function<void(const QString& Subject, const QString& Body, bool RecipientsGiven,
                                        const QString& Recipients, TAttachmentList* Attachments, int64_t idItem)>;
void SetComposeMail(TComposeMail Compose);

// The attachments of the item (none without a database or with id 0) go along.
void SendMail(TDB* DB, const QString& Subject, const QString& Body, const QString& Recipients, int64_t idItem);
void SendMail(TDB* DB, const QString& Subject, const QString& Body, bool RecipientsGiven, const QString& Recipients,
              TAttachmentList* Attachments);

// The arguments xdg-email is run with for the message: "--subject" and "--body" (each left out
// when empty, which xdg-email would refuse), one "--attach"
// with a file per attachment that can be sent, then the recipients' addresses. Stored
// attachments are written into Folder under unique names; a linked file that is gone is left
// out. An address xdg-email would not take as an address (one that begins with "-" or
// "mailto:", has no "@" or holds blanks) raises an Exception naming it, before any file is
// written or anything runs.
QStringList DesktopMailArguments(const QString& Subject, const QString& Body, const QString& Recipients,
                                 TAttachmentList* Attachments, const QString& Folder);

// The organizer of the meeting idItem hears the user's answer (Status) as an iCalendar reply
// "invite.ics" in the compose window, under the UID (and recurrence id) the invitation came
// with. Nothing without a mail account that can send (CanSend) or without an organizer.
void SendUpdatedReply(TDB& DB, const QString& OwnEMail, int Status, bool Occurrence, int64_t idItem,
                      const std::function<bool(TDB&)>& CanSend);

// Events and to-dos of the comma list as iCalendar attachments: a saved copy (no recipients),
// an invitation (Invitation, or a cancellation when Cancel is given) or, with recipients and
// neither, a notification about one item without attachment.
void SendTasksByEMail(TDB& DB, const QString& IDs, const QString& Recipients, bool Invitation, bool Occurrence,
                      TParticipantList* Cancel);
