#include "mail/ui/ComposeEntry.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <memory>
#include <QFileInfo>

#include "controls/TagsFrame.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "mail/ComposeAccount.h"
#include "mail/MailtoText.h"
#include "mail/threads/MailThread.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "services/sendmail/SendMail.h"

namespace
{
constexpr int SetUpAccountText = /*lang*/ 6515;
constexpr int NoAccountText = /*lang*/ 17264;
constexpr int InformationCaptionText = /*lang*/ 83;

// Whether the vault has an account a message can be written with; when it has none the user
// is offered the account wizard instead of a window that could never save or send.
bool OfferAccount(TDB& DB)
{
  if (GetDefMailAccount(DB) != 0)
    return true;
  if (!TMessageEditForm::OnAccountWizard)
    PromptMessageBox(GetLangStr(NoAccountText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
  else if (PromptMessageBox(GetLangStr(SetUpAccountText), GetLangStr(InformationCaptionText),
                            MB_YESNO | MB_ICONQUESTION) == IDYES)
    TMessageEditForm::OnAccountWizard(nullptr);
  return false;
}

// A new window that Fill binds to its messages and fills, then shown; one that fails to fill
// goes again.
template <typename F>
TMessageEditForm* ShownWindow(TDB& DB, F&& Fill)
{
  auto Form = std::make_unique<TMessageEditForm>(DB);
  Fill(Form.get());
  TMessageEditForm* Shown = Form.release();
  Shown->Show();
  return Shown;
}

// Copies of the attachments: one named with a folder takes that file's content and keeps only its
// name, and is left out when the file is gone.
void CopyNamedFiles(const TAttachmentList& From, TAttachmentList& To)
{
  for (int I = 0; I < From.Count(); ++I)
  {
    const TAttachment& Source = *From.Get(I);
    const QString Name = Source.GetFileName();
    const bool InFolder = QFileInfo(Name).fileName() != Name;
    if (InFolder && !QFileInfo::exists(Name))
      continue;
    TAttachment* Copy = To.AddNew();
    Copy->Assign(Source, false);
    if (InFolder)
      Copy->LoadDataFromFile(Name);
  }
}

void BringForward(QWidget* Window)
{
  if (Window->isMinimized())
    Window->setWindowState((Window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  Window->show();
  Window->raise();
  Window->activateWindow();
}
}

TMessageEditForm* EditMailMessage(TDB& DB, int32_t idAccount, TReplyType ReplyType, const QString& Param,
                                  int64_t idEdit, int64_t idMessage)
{
  const TComposeParamKind Kind = ComposeParamKind(Param);
  if (Kind != TComposeParamKind::Template && idEdit != 0)
    if (TMessageEditForm* Open = FindMessageEditWindow(idEdit))
    {
      BringForward(Open);
      return Open;
    }
  if (!OfferAccount(DB) || !CheckAccount(DB, idAccount))
    return nullptr;
  return ShownWindow(DB, [&](TMessageEditForm* Form) {
    Form->FidAccount = idAccount;
    Form->SetIdMessage(idEdit, idMessage);
    Form->FReplyType = ReplyType;
    if (Kind == TComposeParamKind::Mailto)
    {
      const TMailtoFields Fields = ReadMailtoText(Param);
      Form->ToTF->SetTags(Fields.To);
      Form->CcTF->SetTags(Fields.Cc);
      Form->BccTF->SetTags(Fields.Bcc);
      Form->SubjectCB->setEditText(Fields.Subject);
      Form->FNewBody = Fields.Body;
      Form->FAttachMessagesIDs = Fields.AttachMessages;
    }
  });
}

TMessageEditForm* QuickReplyMailMessage(TDB& DB, int32_t idAccount, TReplyType ReplyType, const TQuickReply& Reply,
                                        int64_t idMessage)
{
  if (!OfferAccount(DB) || !CheckAccount(DB, idAccount))
    return nullptr;
  auto Form = std::make_unique<TMessageEditForm>(DB);
  Form->FidAccount = idAccount;
  // A silent forward's text is its recipients.
  if (ReplyType == rtForwardSilent)
    Form->ToTF->SetTags(Reply.Text);
  else
    Form->FQuickReplyText = Reply.Text;
  Form->FQRIdentId = Reply.idIdentity;
  Form->SetIdMessage(0, idMessage);
  Form->FReplyType = ReplyType;
  Form->FCustomQuote = Reply.CustomQuote;
  if (Reply.Files && Reply.Files->Count() > 0)
  {
    Form->FQRFiles = std::make_unique<TAttachmentList>(DB, 0);
    CopyNamedFiles(*Reply.Files, *Form->FQRFiles);
  }
  TMessageEditForm* Window = Form.release();
  if (Reply.idIdentity > 0 && (ReplyType == rtReply || ReplyType == rtReplyToAll || ReplyType == rtForwardSilent))
    Window->SendWithoutWindow();
  else
    Window->Show();
  return Window;
}

TMessageEditForm* NewMailMessage(TDB& DB, int32_t idAccount, const QString& Subject, const QString& Body, bool Reminder,
                                 bool BodyIsHTML, const QString& Recipients, TAttachmentList* Attachments)
{
  if (!OfferAccount(DB) || !CheckAccount(DB, idAccount))
    return nullptr;
  return ShownWindow(DB, [&](TMessageEditForm* Form) {
    Form->FidAccount = idAccount;
    Form->FIsReminder = Reminder;
    Form->SetIdMessage(0, 0);
    Form->ToTF->SetTags(Recipients);
    Form->SubjectCB->setEditText(Subject);
    Form->FNewBody = Body;
    Form->FNewBodyHTML = BodyIsHTML;
    TAttachmentList* Own = Form->Attachments();
    if (Attachments && Own && Attachments->Count() > 0)
    {
      // Files named with their folder go by their content and their name alone; one that is
      // gone is left out.
      CopyNamedFiles(*Attachments, *Own);
      Form->AttachmFilesFrame1->UpdateAttachments();
      Form->AttachmFilesFrame2->UpdateAttachments();
    }
  });
}

TMessageEditForm* NewMailMessage(TDB& DB, int32_t idAccount, const QString& Subject, const QString& Body,
                                 const QString& Recipients, int64_t idItem)
{
  if (!OfferAccount(DB) || !CheckAccount(DB, idAccount))
    return nullptr;
  TAttachmentList Attachments(DB, idItem);
  Attachments.Load(true);
  return NewMailMessage(DB, idAccount, Subject, Body, false, false, Recipients, &Attachments);
}

bool ComposeMailto(const std::function<TDB*()>& CurrentDB, const QString& Name)
{
  static const QString Scheme = QStringLiteral("mailto:");
  if (!Name.startsWith(Scheme, Qt::CaseInsensitive))
    return false;
  TDB* DB = CurrentDB();
  // Without a mail account the desktop's mail program takes the address.
  if (!DB || GetDefMailAccount(*DB) == 0)
    return false;
  // The window opens once the click that asked for it is over: the control clicked may go
  // meanwhile (a card shown anew), and the window's first show serves events.
  QTimer::singleShot(0, qApp, [CurrentDB, Text = Name.mid(Scheme.size())] {
    TDB* Open = CurrentDB();
    if (!Open || GetDefMailAccount(*Open) == 0)
      return;
    try
    {
      EditMailMessage(*Open, GetDefMailAccount(*Open), rtNone, Text, 0, 0);
    }
    catch (const Exception& e)
    {
      PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    }
  });
  return true;
}

void InstallComposeWindows(std::function<TDB*()> CurrentDB)
{
  SetComposeMail([CurrentDB](const QString& Subject, const QString& Body, bool, const QString& Recipients,
                             TAttachmentList* Attachments, int64_t idItem) {
    TDB* DB = CurrentDB();
    if (!DB)
      return;
    const int32_t idAccount = GetDefMailAccount(*DB);
    if (idItem != 0)
      NewMailMessage(*DB, idAccount, Subject, Body, Recipients, idItem);
    else
      NewMailMessage(*DB, idAccount, Subject, Body, false, false, Recipients, Attachments);
  });
  SetShellOpenHook([CurrentDB](const QString& Name) { return ComposeMailto(CurrentDB, Name); });
  // A receive rule's forward goes out from the account's default identity without a window.
  TMailThread::SetSilentForward(
    [](TDB& DB, int32_t idAccount, int32_t idIdentity, int64_t idMessage, const QString& Recipients) {
      QuickReplyMailMessage(DB, idAccount, rtForwardSilent, {idIdentity, Recipients, nullptr, {}}, idMessage);
    });
}
