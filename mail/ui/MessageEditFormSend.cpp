/*
 * Checks a composed message and sends it now or at a chosen time. SendClick asks the questions
 * that can stop it before anything is saved; only once SaveMessage succeeds does it go on to mark
 * the source answered, note addresses and subject, and start the sending thread. A refusal on the
 * way returns early and leaves the window open. SendWithoutWindow takes the same path for a form
 * not yet on screen and shows it when FSent says that the message did not go.
 */
#include "mail/ui/MessageEditForm.h"

#include <QComboBox>
#include <QPointer>
#include <QScopeGuard>
#include <cmath>

#include "controls/TagsFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "mail/AttachmentReminder.h"
#include "mail/RecipientCheck.h"
#include "mail/ReplyContent.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/MailCheckManager.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/DateTimeInputDialog.h"
#include "mail/ui/ManageSubjectsDialog.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/ContactList.h"

namespace
{
constexpr int NoRecipientText = /*lang*/ 6223;
constexpr int ForgottenAttachmentText = /*lang*/ 6096;
constexpr int EmptySubjectText = /*lang*/ 6162;
constexpr int SendTimePromptText = /*lang*/ 6239;
constexpr int SendTimeCaptionText = /*lang*/ 6241;
constexpr int WarningCaption = /*lang*/ 81;
constexpr int InformationCaption = /*lang*/ 83;
} // namespace

// Counts in half hours, 48 to a day: at 10:10 the day's part is 20.33, plus 0.5 makes 20.83, which
// rounds to 21, or 10:30. A creation time still to come is returned as it is.
TDateTime ProposedSendTime(TDateTime Created, TDateTime Now)
{
  if (Created.Value() > Now.Value())
    return Created;
  // The next half hour; a time on the quarter hour goes to the even one.
  return TDateTime(std::nearbyint(Now.Value() * 48 + 0.5) / 48);
}

// True means do not send: a keyword was found and the user did not answer Yes. A message with real
// attachments, or with FQRIdentId of 1 or more, is not examined.
bool TMessageEditForm::AttachmentForgotten()
{
  if (FQRIdentId >= 1 || !CheckForgottenAttachments || Attachments()->RealAttachmentsCount() > 0)
    return false;
  const bool Forward = FReplyType == rtForward || FReplyType == rtForwardSilent;
  const QString Text = AttachmentReminderText(FTextMode ? GetText() : GetHTMLEd()->InnerHTML(), !FTextMode,
                                              FReplyType == rtNone ? SubjectCB->currentText() : QString(),
                                              Forward ? ForwardBegin() : QString());
  if (FirstAttachmentKeyword(Text, AttachmentKeywords).isEmpty())
    return false;
  return PromptMessageBox(GetLangStr(ForgottenAttachmentText), GetLangStr(WarningCaption),
                          MB_YESNO | MB_ICONWARNING) != IDYES;
}

void TMessageEditForm::MarkSourceAnswered()
{
  TMessage* Source = SourceMessage();
  if (!Source)
    return;
  // Goes by the saved subject, not by FReplyType: a forward whose subject the user changed from
  // "Fw: Plan" to "Plan" marks its source as replied to.
  const TMessageStatus Status = Message0()->GetSubject().startsWith(QLatin1String("Fw:")) ? msForward : msReply;
  if (Source->GetMessageStatus() == Status || !Source->GetIsStored())
    return;
  FDB.ExecWriteSQL(1,
                   QStringLiteral("update MessageView set Status=%1,LastChanged=current_timestamp where idMessage=%2")
                       .arg(int(Status))
                       .arg(Source->GetidItem()),
                   false);
  // Set only after the database write, so that a write that throws does not leave the object with
  // a status the table lacks.
  Source->SetMessageStatus(Status);
  // Servers know one flag for both.
  if (TMailAccount* Owner = FAccounts->FindAccount(Source->GetidAccount()))
    IMAPChangeFlags(Owner, Source->GetidFolder(), QString::number(Source->GetidItem()), QStringLiteral("\\Answered"),
                    true, false);
}

void TMessageEditForm::SendClick(bool Later)
{
  if (FSending || !FAccount)
    return;
  // The message boxes and the time dialog can let a second click in; the flag turns it away, and
  // the guard clears it on every way out, exceptions included.
  FSending = true;
  const auto Done = qScopeGuard([this] { FSending = false; });
  // Text still being typed in a field has to be finished before the tags are read below.
  for (TTagsFrame* Field : {ToTF, CcTF, BccTF})
    Field->EndEdit();
  if (ToTF->GetTags().trimmed().isEmpty() && CcTF->GetTags().trimmed().isEmpty() &&
      BccTF->GetTags().trimmed().isEmpty())
  {
    PromptMessageBox(GetLangStr(NoRecipientText), GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
    return;
  }
  for (TTagsFrame* Field : {ToTF, CcTF, BccTF})
    if (!CheckAddress(Field->GetTags(), true))
      return;
  if (AttachmentForgotten())
    return;
  if (!FIsReminder && WarnEmptySubject && SubjectCB->currentText().trimmed().isEmpty() &&
      PromptMessageBox(GetLangStr(EmptySubjectText), GetLangStr(WarningCaption), MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  if (Later)
  {
    TDateTime When = ProposedSendTime(Message0()->GetCreated(), Clock::Now());
    if (!InputDateTime(this, GetLangStr(SendTimePromptText), GetLangStr(SendTimeCaptionText), When))
      return;
    FSendLaterTime = When;
  }
  else
    FSendLaterTime = TDateTime();
  if (!SaveMessage(true))
    return;
  if (Later)
    UpdateSendLater(FDB);
  MarkSourceAnswered();
  TMessage* Message = Message0();
  if (CollectRecipientAddresses)
    if (TContact* Group = GetCollAdrGroup())
    {
      AddToCollAdr(*Group, ParseMailAddresses(QStringList{ToTF->GetTags(), CcTF->GetTags(), BccTF->GetTags()}.join(
                               QStringLiteral(", "))));
      StoreCollAdr(*Group);
    }
  TSubjectOptions& Subjects = SubjectOptions();
  const QString Subject = Message->GetSubject();
  // A subject that ReplySubject would alter is not remembered.
  if (!Subjects.DontRememberSubjects && Subject == ReplySubject(Subject, true))
    AddToHistory(Subjects.RememberedSubjects, Subject);
  // [Mail] SendImmediately=0 leaves sent mail in the Outbox until the account's next check.
  const bool Immediately =
    Params::SettingsIni
      ? Params::SettingsIni->ReadBool(QStringLiteral("Mail"), QStringLiteral("SendImmediately"), SendImmediately)
      : SendImmediately;
  if (FIsReminder || Immediately)
    AddMessageThread(*FAccount, mtmSend, false);
  FSent = true;
  close();
}

void TMessageEditForm::SendWithoutWindow()
{
  FShown = true;
  FormShow();
  // SendClick reads the body from the editor, so the page has to be ready first.
  if (!FTextMode)
    if (TComposeHTMLEdit* Editor = GetHTMLEd())
      Editor->WaitReady();
  // SendClick may close the window and with it destroy the form, so afterwards members are reached
  // only through Self, once it is known to be still set.
  QPointer<TMessageEditForm> Self(this);
  SendClick(false);
  if (Self && !Self->FSent)
    Self->Show();
}
