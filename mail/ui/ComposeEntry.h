#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "mail/ui/MessageEditForm.h"

class TAttachmentList;
class TDB;

// The ways into the compose window.

// Opens a compose window with the account, or brings forward the one that edits idEdit
// already. Param is empty, "$$$template$$$" (idEdit is a template to open as a new message,
// a new window each time) or a mailto text without its scheme (MailtoText.h), as links and
// other programs hand it over; any other text beginning with "$$$" adds nothing. Without any
// mail account the account wizard is offered and no window opens; an account that cannot
// compose (CheckAccount) is refused. The window, or none.
TMessageEditForm* EditMailMessage(TDB& DB, int32_t idAccount, TReplyType ReplyType, const QString& Param,
                                  int64_t idEdit, int64_t idMessage);

// What the message window's quick reply hands to the compose window. It travels as this record
// only, never as a parameter text: nothing a link or another program passes can make the window
// attach files.
struct TQuickReply
{
  // Above 0: the identity that sends a reply or reply to all at once, without a window; -1:
  // the window opens for editing.
  int32_t idIdentity = -1;
  // The typed text (HTML, or plain text with CR LF line ends), put above the quotation.
  QString Text;
  // The files to attach, copied with their bytes (may be null).
  const TAttachmentList* Files = nullptr;
  // The part of the message to quote instead of its whole body (empty: the whole).
  QString CustomQuote;
};

// The quick reply's way into the compose window: a reply, reply to all or forward of the stored
// message idMessage from the account. For a silent forward (a receive rule's) Reply's text is
// the recipients, and with an identity it is sent without a window like a reply. The window, or
// none (no account to compose with).
TMessageEditForm* QuickReplyMailMessage(TDB& DB, int32_t idAccount, TReplyType ReplyType, const TQuickReply& Reply,
                                        int64_t idMessage);

// A new message with the recipients, subject and body (HTML with BodyIsHTML), and copies of
// the attachments: one named with a folder takes that file's content and keeps only its name,
// and is left out when the file is gone. A reminder is sent without the user.
TMessageEditForm* NewMailMessage(TDB& DB, int32_t idAccount, const QString& Subject, const QString& Body, bool Reminder,
                                 bool BodyIsHTML, const QString& Recipients, TAttachmentList* Attachments);
// The same with the attachments of a stored item, a text body, not a reminder.
TMessageEditForm* NewMailMessage(TDB& DB, int32_t idAccount, const QString& Subject, const QString& Body,
                                 const QString& Recipients, int64_t idItem);

// A "mailto:" address (any case) opens a compose window with the default mail account once the
// event that asked for it is over; true when it was taken, false for another address, without
// an open vault (CurrentDB answers none) or without a mail account, which leaves the address
// to the desktop.
bool ComposeMailto(const std::function<TDB*()>& CurrentDB, const QString& Name);

// Installs the compose window as the program's mail window: "send by e-mail" and "mailto:"
// links open it while the vault CurrentDB answers has a mail account, and the mail workers'
// rule forwards send through it.
void InstallComposeWindows(std::function<TDB*()> CurrentDB);
