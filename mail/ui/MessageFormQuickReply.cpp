/*
 * Lets the reader answer a received message from a panel below its body, without opening a compose
 * window. CreateQuickReply puts the body pages and the panel into one splitter, and ShowQuickReply
 * decides whether the panel shows and fills it for the current message. FQuickReplyFor holds the
 * id of the message the panel's contents belong to. KeepQuickReply saves unsent text and files
 * under that id in maps shared by the whole process, so it has to run before ShowQuickReply moves
 * on to another message, or what was typed is lost. Sending, or handing the draft over through
 * TakeQuickReply, empties both the panel and the kept entries.
 */
#include "mail/ui/MessageForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "controls/TagEditFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/AttachmentReminder.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/ReportedStep.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentDragDrop.h"

namespace
{
constexpr int QuickReplyText = /*lang*/ 6263;
constexpr int SendText = /*lang*/ 6039;
constexpr int ReplyText = /*lang*/ 6036;
constexpr int ReplyAllText = /*lang*/ 6019;
constexpr int ForwardText = /*lang*/ 6020;
constexpr int ForgottenAttachmentText = /*lang*/ 6096;
// Item data of the sender box: UpdateQRSenders stores both ids with each entry and QRSendBtnClick
// reads them back.
constexpr int IdentityRole = Qt::UserRole;
constexpr int AccountRole = Qt::UserRole + 1;

// The unsent quick replies of the run, by message id.
std::map<int64_t, QString>& KeptTexts()
{
  // A local static is built at the first call and lives until the program ends, so a draft
  // outlasts the window it was typed in and another window can pick it up.
  static std::map<int64_t, QString> Texts;
  return Texts;
}
// The map owns its lists, which are copies; the frame's own list is reloaded when the message
// changes.
std::map<int64_t, std::unique_ptr<TAttachmentList>>& KeptFiles()
{
  static std::map<int64_t, std::unique_ptr<TAttachmentList>> Files;
  return Files;
}

// Appends without clearing first, so To has to be empty for the result to equal From.
void CopyAttachments(const TAttachmentList& From, TAttachmentList& To)
{
  for (int I = 0; I < From.Count(); ++I)
    To.AddNew()->Assign(*From.Get(I), false);
}

// Folders whose messages came in: a quick reply answers those only.
bool IsReceivedKind(uint8_t Kind)
{
  // Works by exclusion: a folder kind not named here counts as received.
  return Kind != mftOutbox && Kind != mftSentItems && Kind != mftDrafts && Kind != mftTemplates;
}
}  // namespace

void TMessageForm::CreateQuickReply()
{
  // Relies on the window already having a QVBoxLayout with PageControl1 in it; the cast is not
  // checked.
  auto* WindowLayout = static_cast<QVBoxLayout*>(layout());
  // The place is noted before the pages are taken out, so the splitter goes back in exactly where
  // they were.
  const int At = WindowLayout->indexOf(PageControl1);
  WindowLayout->removeWidget(PageControl1);
  QuickReplySpl = new QSplitter(Qt::Vertical, this);
  QuickReplySpl->setObjectName(QStringLiteral("QuickReplySpl"));
  QuickReplySpl->setHandleWidth(3);
  QuickReplySpl->addWidget(PageControl1);

  QuickReplyPnl = new QWidget(QuickReplySpl);
  QuickReplyPnl->setObjectName(QStringLiteral("QuickReplyPnl"));
  QREditEd = new TTagEditFrame(QuickReplyPnl);
  QREditEd->setObjectName(QStringLiteral("QREditEd"));
  QREditEd->setFrameShape(QFrame::Box);
  QREditEd->RichViewEdit->document()->setDocumentMargin(SPix(this, 10));
  QREditEd->RichViewEdit->setLineWrapMode(QTextEdit::WidgetWidth);
  QRAttachmFrame = new TAttachmFrame2(QuickReplyPnl);
  QRAttachmFrame->setObjectName(QStringLiteral("QRAttachmFrame"));
  QRAttachmFrame->SetShowEmpty(true);
  // Files are taken on the panel alone: one dropped on the body or the header is refused, not
  // added to the reply unseen.
  QRAttachmFrame->DragDrop().FNoDrops = true;
  QRAttachmFrame->DragDrop().FAdditionalDropTargets = {QuickReplyPnl};
  QRSenderCB = new QComboBox(QuickReplyPnl);
  QRSenderCB->setObjectName(QStringLiteral("QRSenderCB"));
  QRReplyCB = new QComboBox(QuickReplyPnl);
  QRReplyCB->setObjectName(QStringLiteral("QRReplyCB"));
  QRSendBtn = new QPushButton(QuickReplyPnl);
  QRSendBtn->setObjectName(QStringLiteral("QRSendBtn"));
  SetTag(QRSendBtn, -SendText);
  QRSendBtn->setEnabled(false);
  auto* SendRow = new QHBoxLayout();
  SendRow->addWidget(QRSenderCB, 1);
  SendRow->addWidget(QRReplyCB);
  SendRow->addWidget(QRSendBtn);
  auto* Layout = new QVBoxLayout(QuickReplyPnl);
  Layout->setContentsMargins(SPix(this, 4), SPix(this, 4), SPix(this, 4), SPix(this, 4));
  Layout->addWidget(QREditEd, 1);
  Layout->addWidget(QRAttachmFrame);
  Layout->addLayout(SendRow);
  QuickReplySpl->addWidget(QuickReplyPnl);
  // When the window grows, the extra height goes to the body and the panel keeps its size. The
  // body cannot be collapsed, while the panel may be dragged down to nothing.
  QuickReplySpl->setStretchFactor(0, 1);
  QuickReplySpl->setStretchFactor(1, 0);
  QuickReplySpl->setCollapsible(0, false);
  // The limits are the window's own (QuickReplySplMoved), not the panel's layout's.
  QuickReplyPnl->setMinimumHeight(1);
  WindowLayout->insertWidget(At, QuickReplySpl, 1);
  QuickReplyPnl->hide();

  ViewQuickReplyA = new QAction(this);
  ViewQuickReplyA->setObjectName(QStringLiteral("ViewQuickReplyA"));
  SetLangTag(ViewQuickReplyA, QuickReplyText);
  ViewQuickReplyA->setCheckable(true);
  CommandsPM->addSeparator();
  CommandsPM->addAction(ViewQuickReplyA);
  connect(ViewQuickReplyA, &QAction::triggered, this, [this] { ViewQuickReplyExecute(); });
  connect(CommandsPM, &QMenu::aboutToShow, this, [this] {
    const int Kind = FMessage && LoadAccount() ? GetHighFolderType(LoadAccount(), FMessage->GetidFolder()) : -1;
    // Without a message or account Kind is -1, which would turn into 255 as a uint8_t; max makes
    // it 0 first. A message with an empty key does not get the command.
    ViewQuickReplyA->setVisible(!FKey.isEmpty() && IsReceivedKind(uint8_t(std::max(Kind, 0))));
    ViewQuickReplyA->setChecked(QuickReplyShown);
  });
  connect(QRSendBtn, &QPushButton::clicked, this, [this] { Reported([this] { QRSendBtnClick(); }); });
  // Spaces and line breaks alone do not enable sending, and neither do files without text.
  connect(QREditEd->RichViewEdit, &QTextEdit::textChanged, this,
          [this] { QRSendBtn->setEnabled(!QREditEd->RichViewEdit->toPlainText().trimmed().isEmpty()); });
  connect(QuickReplySpl, &QSplitter::splitterMoved, this, [this] { QuickReplySplMoved(); });
  // Ctrl+Enter in the panel sends, as the button does.
  auto* SendKey = new QAction(QuickReplyPnl);
  SendKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  // Limits the shortcut to focus inside the panel, so Ctrl+Enter elsewhere in the window does not
  // send the reply.
  SendKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QuickReplyPnl->addAction(SendKey);
  connect(SendKey, &QAction::triggered, this, [this] {
    if (QRSendBtn->isEnabled())
      QRSendBtn->click();
  });
}

// Room for one line of text, the button row and a scaled margin: a font height of 16, a button of
// 24 and an unscaled 38 give 78.
int TMessageForm::QRMinHeight() const
{
  return QREditEd->fontMetrics().height() + QRSendBtn->sizeHint().height() + SPix(this, 38);
}

// Keeps a scaled 110 for the body: a splitter of 600 with its handle of 3 leaves 487 unscaled. A
// splitter too low for that gives 0 rather than a negative height.
int TMessageForm::QRMaxHeight() const
{
  return std::max(QuickReplySpl->height() - QuickReplySpl->handleWidth() - SPix(this, 110), 0);
}

// Holds a drag within the limits. Above the maximum the panel is set back to it; below the minimum
// it snaps shut, so with a minimum of 78 sizes of 400 and 50 become 450 and 0.
void TMessageForm::QuickReplySplMoved()
{
  const QList<int> Sizes = QuickReplySpl->sizes();
  if (Sizes.size() != 2)
    return;
  int Height = Sizes[1];
  if (Height > QRMaxHeight())
    Height = QRMaxHeight();
  else if (Height < QRMinHeight())
    Height = 0;
  // What the panel gives up goes to the body, keeping the sum the same. setSizes does not emit
  // splitterMoved, so this does not call itself again.
  if (Height != Sizes[1])
    QuickReplySpl->setSizes({Sizes[0] + Sizes[1] - Height, Height});
  // A panel dragged shut leaves 0 here, which ShowQuickReply takes as no height chosen and
  // replaces with its default.
  QuickReplyHeight = Height;
}

// Only flips the wish and starts the body timer; ShowQuickReply reads the flag and does the
// showing or hiding.
void TMessageForm::ViewQuickReplyExecute()
{
  QuickReplyShown = !QuickReplyShown;
  ShowBodyTimer.start();
}

// Works in two passes: the first looks for the identity the message was sent to, the second fills
// the box and remembers which entry to select.
void TMessageForm::UpdateQRSenders()
{
  QRSenderCB->clear();
  TMailAccountList Accounts(FDB);
  Accounts.LoadAll();
  const QString To = FMessage ? FMessage->GetRecipientFull().toLower() : QString();
  int32_t idFound = 0, idAccount = 0;
  // Both loops test idFound, so the first identity whose address occurs in the recipients ends the
  // search. Without recipients the search is skipped.
  for (int A = 0; A < Accounts.Count() && idFound == 0 && !To.isEmpty(); ++A)
  {
    TMailIdentityList& Identities = Accounts.Get(A)->GetIdentities();
    for (int I = 0; I < Identities.Count() && idFound == 0; ++I)
      if (!Identities.Get(I)->GetEmail().isEmpty() && To.contains(Identities.Get(I)->GetEmail().toLower()))
      {
        idFound = Identities.Get(I)->GetidIdentity();
        idAccount = Accounts.Get(A)->GetidAccount();
      }
  }
  // When no identity matched, the default account is taken and its default identity gets selected
  // below.
  if (idFound == 0 || idAccount <= TMailAccount::GlobalFoldersID)
    idAccount = GetDefMailAccount(FDB, true);
  int Selected = -1;
  for (int A = 0; A < Accounts.Count(); ++A)
  {
    TMailAccount* Account = Accounts.Get(A);
    // Such accounts get no entry, so their identities cannot be chosen as sender.
    if (Account->GetidAccount() <= TMailAccount::GlobalFoldersID ||
        (Account->GetInProtocol() == 1 && Account->GetSpecialFolders(mftOutbox) == 0))
      continue;
    TMailIdentity* Default = Account->GetDefIdentity();
    TMailIdentityList& Identities = Account->GetIdentities();
    for (int I = 0; I < Identities.Count(); ++I)
    {
      TMailIdentity* Identity = Identities.Get(I);
      QRSenderCB->addItem(Identity->GetFromText());
      QRSenderCB->setItemData(QRSenderCB->count() - 1, Identity->GetidIdentity(), IdentityRole);
      QRSenderCB->setItemData(QRSenderCB->count() - 1, Account->GetidAccount(), AccountRole);
      if (Identity->GetidIdentity() == idFound ||
          (idFound == 0 && Account->GetidAccount() == idAccount && Identity == Default))
        Selected = QRSenderCB->count() - 1;
    }
  }
  // With nothing selected the first entry is taken. In an empty box the index stays -1, which is
  // why QRSendBtnClick tests it before reading the item data.
  QRSenderCB->setCurrentIndex(Selected >= 0 ? Selected : 0);
  QRSenderCB->setEnabled(QRSenderCB->count() > 1);
}

// May run repeatedly for one message: the contents are loaded only when the message id changes, so
// a refresh does not wipe what is being typed, while the heights are set each time.
void TMessageForm::ShowQuickReply()
{
  TMailAccount* Account = LoadAccount();
  const uint8_t Kind = Account && FMessage ? GetHighFolderType(Account, FMessage->GetidFolder()) : 0;
  const bool Show = QuickReplyShown && FMessage && !FKey.isEmpty() && IsReceivedKind(Kind);
  if (!Show)
  {
    QuickReplyPnl->hide();
    return;
  }
  const int64_t idMessage = FMessage->GetidItem();
  if (FQuickReplyFor != idMessage)
  {
    FQuickReplyFor = idMessage;
    // Replies in plain text only to a message that has a text body and no HTML; one with neither
    // gets the formatted editor.
    QREditEd->SetTextMode(FMessage->GetBodyHTML().isEmpty() && !FMessage->GetBodyText().isEmpty());
    QREditEd->SetText(KeptQuickReplyText(idMessage));
    // The frame is loaded anew before the kept files go in, because CopyAttachments only adds to
    // what is there.
    QRAttachmFrame->Load(FDB, -1, false, false);
    if (auto Kept = KeptFiles().find(idMessage); Kept != KeptFiles().end() && QRAttachmFrame->GetAttachments())
      CopyAttachments(*Kept->second, *QRAttachmFrame->GetAttachments());
    QRAttachmFrame->UpdateAttachments();
    QRReplyCB->clear();
    // QRSendBtnClick reads the choice by position, 0 reply, 1 reply to all and 2 forward, so this
    // order must not change on its own.
    for (int Text : {ReplyText, ReplyAllText, ForwardText})
      QRReplyCB->addItem(GetLangStr(Text));
    UpdateQRSenders();
  }
  // Shown before the sizes are set, since a splitter gives a hidden widget no room.
  QuickReplyPnl->show();
  // std::clamp needs its lower bound not to exceed the upper one. In a very low window the maximum
  // can be 0 while the minimum is 78; raising the upper bound to 78 keeps the call valid and the
  // height becomes 78.
  const int Height = std::clamp(QuickReplyHeight > 0 ? QuickReplyHeight : SPix(this, 152), QRMinHeight(),
                                std::max(QRMaxHeight(), QRMinHeight()));
  const int Total = QuickReplySpl->height();
  QuickReplySpl->setSizes({std::max(Total - Height, 0), Height});
  SetLangStr(QuickReplyPnl);
}

// Does nothing before a message was loaded into the panel. An emptied text or file list removes
// its kept entry, so a draft the user deleted does not come back.
void TMessageForm::KeepQuickReply()
{
  if (FQuickReplyFor == 0 || !QREditEd)
    return;
  // Emptiness is judged by the plain text, so markup around nothing is not kept as a draft; what
  // is stored is the editor's full text.
  const QString Text = QREditEd->RichViewEdit->toPlainText().trimmed().isEmpty() ? QString() : QREditEd->GetText();
  if (Text.isEmpty())
    KeptTexts().erase(FQuickReplyFor);
  else
    KeptTexts()[FQuickReplyFor] = Text;
  TAttachmentList* Files = QRAttachmFrame->GetAttachments();
  if (!Files || Files->Count() == 0)
    KeptFiles().erase(FQuickReplyFor);
  else
  {
    auto Copy = std::make_unique<TAttachmentList>(FDB, 0);
    CopyAttachments(*Files, *Copy);
    KeptFiles()[FQuickReplyFor] = std::move(Copy);
  }
}

// Uses find, since operator[] would add an empty entry for each message merely asked about.
QString TMessageForm::KeptQuickReplyText(int64_t idMessage)
{
  const auto It = KeptTexts().find(idMessage);
  return It == KeptTexts().end() ? QString() : It->second;
}

int TMessageForm::KeptQuickReplyFiles(int64_t idMessage)
{
  const auto It = KeptFiles().find(idMessage);
  return It == KeptFiles().end() ? 0 : It->second->Count();
}

// Clears the drafts of all messages but not an open panel, whose contents a later KeepQuickReply
// would store again.
void TMessageForm::ForgetQuickReplies()
{
  KeptTexts().clear();
  KeptFiles().clear();
}

// Collects the reply from the panel, hands it to OnQuickReply or else to QuickReplyMailMessage,
// then clears the draft. The panel is emptied after that call because Reply.Files is the frame's
// own list.
void TMessageForm::QRSendBtnClick()
{
  if (!FMessage || FKey.isEmpty())
    return;
  TAttachmentList* Files = QRAttachmFrame->GetAttachments();
  const bool HasFiles = Files && Files->Count() > 0;
  const QString Plain = QREditEd->RichViewEdit->toPlainText();
  // Asks only when the check is on, no file is attached and the text holds one of the keywords.
  // Any reply but yes leaves before anything has changed.
  if (TMessageEditForm::CheckForgottenAttachments && !HasFiles &&
      !FirstAttachmentKeyword(Plain, TMessageEditForm::AttachmentKeywords).isEmpty() &&
      PromptMessageBox(GetLangStr(ForgottenAttachmentText), GetLangStr(WarningCaptionText),
                       MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  // Disabled before the send call so that a second click or Ctrl+Enter cannot send the reply
  // twice; typing new text enables it again.
  QRSendBtn->setEnabled(false);
  TQuickReply Reply;
  Reply.idIdentity = QRSenderCB->currentIndex() >= 0 ? QRSenderCB->currentData(IdentityRole).toInt() : 0;
  const int32_t idAccount = QRSenderCB->currentIndex() >= 0 ? QRSenderCB->currentData(AccountRole).toInt() : 0;
  // Text typed white on a dark theme goes out black.
  Reply.Text = QREditEd->GetText().replace(
    QRegularExpression(QStringLiteral("<FONT color=\"#ffffff\""), QRegularExpression::CaseInsensitiveOption),
    QStringLiteral("<FONT color=\"#000000\""));
  Reply.Files = Files;
  // Text selected in the plain view becomes the quote. Qt separates the paragraphs of a selection
  // with U+2029, which is turned into line feeds here.
  if (TextMem->isVisibleTo(this) && TextMem->textCursor().hasSelection())
    Reply.CustomQuote = TextMem->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
  const int Mode = QRReplyCB->currentIndex();
  const TReplyType Type = Mode == 2 ? rtForward : Mode == 1 ? rtReplyToAll : rtReply;
  const int64_t idMessage = FMessage->GetidItem();
  // The window may be destroyed during the send call. The guard then turns null and the method
  // leaves without touching a member; the message id was copied beforehand for the same reason.
  QPointer<TMessageForm> Self(this);
  if (OnQuickReply)
    OnQuickReply(idAccount, int(Type), Reply, idMessage);
  else
    QuickReplyMailMessage(FDB, idAccount, Type, Reply, idMessage);
  if (!Self)
    return;
  // After a forward, activation and focus stay as the send call left them; after a reply this
  // window comes back to the front.
  if (Type != rtForward)
  {
    raise();
    activateWindow();
  }
  KeptTexts().erase(idMessage);
  KeptFiles().erase(idMessage);
  QREditEd->SetText(QString());
  QRAttachmFrame->Load(FDB, -1, false, false);
  QRAttachmFrame->UpdateAttachments();
  if (Type != rtForward)
    (TextMem->isVisibleTo(this) ? static_cast<QWidget*>(TextMem) : QRSenderCB)->setFocus();
}

// Moves the unsent reply to the caller. With neither text nor files it returns false and leaves
// both arguments alone; otherwise Text is replaced, empty if there are only files, and the files
// are appended to Files.
bool TMessageForm::TakeQuickReply(QString& Text, TAttachmentList& Files)
{
  TAttachmentList* Own = QRAttachmFrame->GetAttachments();
  const bool HasText = !QREditEd->RichViewEdit->toPlainText().trimmed().isEmpty();
  if (!HasText && (!Own || Own->Count() == 0))
    return false;
  Text = HasText ? QREditEd->GetText() : QString();
  if (Own)
    CopyAttachments(*Own, Files);
  // The kept copies go too, or the handed over draft would turn up again in the panel.
  KeptTexts().erase(FQuickReplyFor);
  KeptFiles().erase(FQuickReplyFor);
  QREditEd->SetText(QString());
  QRAttachmFrame->Load(FDB, -1, false, false);
  return true;
}
