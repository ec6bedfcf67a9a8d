#include "mail/ui/MessageEditForm.h"

#include "controls/FormatToolbar.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QScopeGuard>
#include <QResizeEvent>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/AutoCapitalize.h"
#include "controls/DropForm.h"
#include "controls/FormatToolbar.h"
#include "controls/PopListForm.h"
#include "controls/TagsFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/HTMLText.h"
#include "foundation/ui/Scaling.h"
#include "mail/html/ComposeHTML.h"
#include "mail/html/HTMLToView.h"
#include "mail/html/ShownImages.h"
#include "mail/threads/IMAPActions.h"
#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/ColorEmojiEdit.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageForm.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MailCharsets.h"
#include "model/types/ContactList.h"
#include "mail/ui/ComposePictures.h"
#include "mail/ui/ReportedStep.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"

namespace
{
constexpr int FromCaptionText = /*lang*/ 6001;
constexpr int ToCaptionText = /*lang*/ 6002;
constexpr int CcCaptionText = /*lang*/ 6006;
constexpr int BccCaptionText = /*lang*/ 6007;
constexpr int BodyPageText = /*lang*/ 16952;
constexpr int AttachmentsPageText = /*lang*/ 16953;
constexpr int PriorityNamesText = /*lang*/ 865;
constexpr int NoPriorityText = /*lang*/ 861;
constexpr int PriorityCaptionText = /*lang*/ 1915;
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int SubjectCaptionText = /*lang*/ 17260;
constexpr int SaveBeforeCloseText = /*lang*/ 17261;
constexpr int FollowLinkHintText = /*lang*/ 416;
constexpr int RequestReceiptText = /*lang*/ 17262;
constexpr int RecipientsText = /*lang*/ 17263;
constexpr int SaveText = /*lang*/ 103;
constexpr int SaveAsTemplateText = /*lang*/ 1300;
constexpr int InsertPictureText = /*lang*/ 467;
constexpr int CannedRespButtonText = /*lang*/ 6224;
constexpr int InlineZoneText = /*lang*/ 6640;
constexpr int AttachZoneText = /*lang*/ 6641;
constexpr int ShowCcText = /*lang*/ 17265;
constexpr int ShowBccText = /*lang*/ 17266;
constexpr int SendText = /*lang*/ 17267;
constexpr int SendLaterText = /*lang*/ 17268;

// The designed client size of a compose window, the size of the run's first mail window.
constexpr int DesignedWidth = 700;
constexpr int DesignedHeight = 560;
// Folder kinds (GetHighFolderType) whose messages are the user's own.
constexpr uint8_t DraftsKind = 4;
constexpr uint8_t TemplatesKind = 5;

// The open windows, oldest first; touched on the main thread alone.
QList<TMessageEditForm*>& Registry()
{
  static QList<TMessageEditForm*> Windows;
  return Windows;
}

void CloseMessageEditWindows()
{
  // Each window leaves the registry as it goes; the vault closes, so nothing is asked.
  while (!Registry().isEmpty())
    delete Registry().last();
}

void RegisterWindow(TMessageEditForm* Form)
{
  static const bool Registered = [] {
    TDBEvents::RegisterEvent(dbeBeforeClose, CloseMessageEditWindows);
    return true;
  }();
  (void)Registered;
  Registry().append(Form);
}

// The list index of a stored priority (GetPriority: 3 highest … -2 lowest).
int PriorityIndex(int Priority)
{
  switch (Priority)
  {
  case 3:
    return 0;
  case 2:
    return 1;
  case -1:
    return 3;
  case -2:
    return 4;
  default:
    return 2;
  }
}

}

QFont& TMessageEditForm::ComposeFont()
{
  // The desktop's font at 10 points until something else is chosen.
  static QFont Font = [] {
    QFont Desktop = QApplication::font();
    Desktop.setPointSize(10);
    // The family the desktop resolves its name to: the browser editor knows no alias.
    Desktop.setFamily(QFontInfo(Desktop).family());
    return Desktop;
  }();
  return Font;
}

QString TMessageEditForm::BodyOpening()
{
  return QStringLiteral("<DIV style=\"%1\">").arg(StyleValueByFont(ComposeFont()));
}

TMessageEditForm::TMessageEditForm(TDB& DB)
  : FDB(DB), FMessages(std::make_unique<TMessageList>(DB)), FAccounts(std::make_unique<TMailAccountList>(DB))
{
  setAttribute(Qt::WA_DeleteOnClose);
  FormCreate();
  RegisterWindow(this);
}

TMessageEditForm::~TMessageEditForm()
{
  // No key, focus change or auto-save reaches a window half gone.
  AutoSaveTimer.reset();
  qApp->removeEventFilter(this);
  disconnect(qApp, nullptr, this, nullptr);
  Registry().removeAll(this);
  if (FShown)
    TMessageForm::MailWindowMaximized = isMaximized();
  // The files written while the message was edited that no save took go with the window.
  for (TAttachmentBinding* Frame : std::initializer_list<TAttachmentBinding*>{AttachmFilesFrame1, AttachmFilesFrame2})
    if (Frame)
      Frame->OnListShown = nullptr;
  for (int I = 0; I < FMessages->Count(); ++I)
    if (FMessages->Get(I)->HasAttachmentList())
      FMessages->Get(I)->GetAttachments().DropWriteAhead();
  if (AttachmFilesFrame1)
  {
    NSHandlerDeleteAttachments(AttachmFilesFrame1->GetAttachments());
    AttachmFilesFrame1->Done();
  }
  if (AttachmFilesFrame2)
    AttachmFilesFrame2->Done();
  // The editor's page goes before the window's lists.
  delete FHTMLEd;
  FHTMLEd = nullptr;
  DeleteTemporarySource();
  DeleteAutoSaved();
}

void TMessageEditForm::DeleteTemporarySource()
{
  // A message opened from a file is stored for the reply alone; nobody else knows that copy.
  if (FMessages->Count() < 2 || FMessages->Get(1)->GetidParent() != TemporaryCopyParent)
    return;
  DeleteOnClose(FMessages->Get(1)->GetidItem(), QStringLiteral("The temporary copy %1 of a replied message"));
}

void TMessageEditForm::DeleteAutoSaved()
{
  if (FAutoSavedNewMessageID > 0)
    DeleteOnClose(FAutoSavedNewMessageID, QStringLiteral("The automatically saved message %1"));
}

void TMessageEditForm::DeleteOnClose(int64_t idMessage, const QString& What)
{
  try
  {
    FMessages->DeleteMessage(idMessage);
  }
  catch (const std::exception& e)
  {
    // A window going away cannot ask: the message stays where the user can delete it.
    LogAdd(What.arg(idMessage) + QStringLiteral(" stays: ") + QString::fromUtf8(e.what()));
  }
}

QWidget* TMessageEditForm::MakeAddressRow(const QString& Name, TTagsFrame*& Field, QToolButton*& Button)
{
  auto* Row = new QWidget(this);
  Row->setObjectName(Name + QStringLiteral("Pan"));
  auto* Layout = new QHBoxLayout(Row);
  Layout->setContentsMargins(SPix(this, 4), SPix(this, 2), SPix(this, 4), SPix(this, 2));
  Button = new QToolButton(Row);
  Button->setObjectName(Name + QStringLiteral("Btn"));
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  Button->setFocusPolicy(Qt::NoFocus);
  Button->setMinimumWidth(SPix(this, 64));
  connect(Button, &QToolButton::clicked, this, [this] { RecipBtnClick(); });
  Field = new TTagsFrame(Row);
  Field->setObjectName(Name + QStringLiteral("TF"));
  Field->SetOnGetStrings(
    [this](TTagsFrame&, const QString& Typed, QStringList& Strings) { EdGetStrings(Typed, Strings); });
  Field->Load();
  Field->OnChange = [this] { MessageChange(); };
  Layout->addWidget(Button, 0, Qt::AlignTop);
  Layout->addWidget(Field, 1);
  return Row;
}

void TMessageEditForm::FormCreate()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);

  // A narrow window moves the buttons that do not fit into the bar's extension menu.
  auto* Bar = new QToolBar(this);
  StdBB = Bar;
  StdBB->setObjectName(QStringLiteral("StdBB"));
  Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Send, with Send later in its menu.
  Send = new QAction(this);
  Send->setObjectName(QStringLiteral("Send"));
  connect(Send, &QAction::triggered, this, [this] { Reported([this] { SendClick(false); }); });
  SendLater = new QAction(this);
  SendLater->setObjectName(QStringLiteral("SendLater"));
  connect(SendLater, &QAction::triggered, this, [this] { Reported([this] { SendClick(true); }); });
  SendBtn = new QToolButton(StdBB);
  SendBtn->setObjectName(QStringLiteral("SendBtn"));
  SendBtn->setDefaultAction(Send);
  SendBtn->setPopupMode(QToolButton::MenuButtonPopup);
  auto* SendPM = new QMenu(SendBtn);
  SendPM->setObjectName(QStringLiteral("SendPM"));
  SendPM->addAction(SendLater);
  SendBtn->setMenu(SendPM);
  // The button stands out: its caption is 12 pixels high at any window font.
  QFont SendFont = SendBtn->font();
  SendFont.setPixelSize(SPix(this, 12));
  SendBtn->setFont(SendFont);
  Bar->addWidget(SendBtn);
  SaveMI = new QAction(this);
  SaveMI->setObjectName(QStringLiteral("SaveMI"));
  SaveMI->setShortcut(QKeySequence::Save);
  SaveMI->setShortcutContext(Qt::WindowShortcut);
  connect(SaveMI, &QAction::triggered, this, [this] { Reported([this] { SaveMessage(); }); });
  addAction(SaveMI);
  SaveTemplateMI = new QAction(this);
  SaveTemplateMI->setObjectName(QStringLiteral("SaveTemplateMI"));
  connect(SaveTemplateMI, &QAction::triggered, this, [this] { Reported([this] { FileSaveTemplateMIClick(); }); });
  auto* SaveBtn = new QToolButton(StdBB);
  SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
  SaveBtn->setDefaultAction(SaveMI);
  SaveBtn->setPopupMode(QToolButton::MenuButtonPopup);
  auto* SavePM = new QMenu(SaveBtn);
  SavePM->setObjectName(QStringLiteral("SavePM"));
  SavePM->addAction(SaveTemplateMI);
  SaveBtn->setMenu(SavePM);
  Bar->addWidget(SaveBtn);
  RecipTBI = new QToolButton(StdBB);
  RecipTBI->setObjectName(QStringLiteral("RecipTBI"));
  connect(RecipTBI, &QToolButton::clicked, this, [this] { RecipBtnClick(); });
  Bar->addWidget(RecipTBI);
  RequestReceiptMI = new QAction(this);
  RequestReceiptMI->setObjectName(QStringLiteral("RequestReceiptMI"));
  RequestReceiptMI->setCheckable(true);
  connect(RequestReceiptMI, &QAction::toggled, this, [this] { MessageChange(); });
  auto* ReceiptBtn = new QToolButton(StdBB);
  ReceiptBtn->setObjectName(QStringLiteral("ReceiptBtn"));
  ReceiptBtn->setDefaultAction(RequestReceiptMI);
  Bar->addWidget(ReceiptBtn);
  // The canned responses, with saving the body as one and their dialog.
  CreateCannedCommands();
  CannedRespTBI = new QToolButton(StdBB);
  CannedRespTBI->setObjectName(QStringLiteral("CannedRespTBI"));
  CannedRespTBI->setPopupMode(QToolButton::InstantPopup);
  auto* CannedPM = new QMenu(CannedRespTBI);
  CannedPM->setObjectName(QStringLiteral("CannedRespPM"));
  connect(CannedPM, &QMenu::aboutToShow, this, [this, CannedPM] { CannedRespSMIPopup(CannedPM); });
  CannedRespTBI->setMenu(CannedPM);
  Bar->addWidget(CannedRespTBI);
  InsertImageMI = new QAction(this);
  InsertImageMI->setObjectName(QStringLiteral("InsertImageMI"));
  connect(InsertImageMI, &QAction::triggered, this, [this] { Reported([this] { InsertImageMIClick(); }); });
  auto* InsertImageBtn = new QToolButton(StdBB);
  InsertImageBtn->setObjectName(QStringLiteral("InsertImageBtn"));
  InsertImageBtn->setDefaultAction(InsertImageMI);
  Bar->addWidget(InsertImageBtn);
  // Show Cc and Show Bcc: the row stays for every later window of the run, and takes the keyboard.
  for (const bool Bcc : {false, true})
  {
    auto* Show = new QToolButton(StdBB);
    Show->setObjectName(Bcc ? QStringLiteral("ShowBccTBI") : QStringLiteral("ShowCcTBI"));
    Show->setFocusPolicy(Qt::NoFocus);
    connect(Show, &QToolButton::clicked, this, [this, Bcc] {
      (Bcc ? ShowBccField : ShowCcField) = true;
      UpdateRows();
      (Bcc ? BccTF : CcTF)->TagEd->setFocus();
    });
    Bar->addWidget(Show);
    (Bcc ? ShowBccTBI : ShowCcTBI) = Show;
  }
  auto* Gap = new QWidget(StdBB);
  Gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  Bar->addWidget(Gap);
  auto* PriorityLbl = new QLabel(StdBB);
  PriorityLbl->setObjectName(QStringLiteral("PriorityLbl"));
  Bar->addWidget(PriorityLbl);
  PriorityCB = new QComboBox(StdBB);
  PriorityCB->setObjectName(QStringLiteral("PriorityCB"));
  PriorityLbl->setBuddy(PriorityCB);
  connect(PriorityCB, &QComboBox::activated, this, [this] { MessageChange(); });
  Bar->addWidget(PriorityCB);
  Layout->addWidget(StdBB);

  FromPan = new QWidget(this);
  FromPan->setObjectName(QStringLiteral("FromPan"));
  auto* FromLayout = new QHBoxLayout(FromPan);
  FromLayout->setContentsMargins(SPix(this, 4), SPix(this, 2), SPix(this, 4), SPix(this, 2));
  auto* FromLbl = new QLabel(FromPan);
  FromLbl->setObjectName(QStringLiteral("FromLbl"));
  FromLbl->setMinimumWidth(SPix(this, 64));
  FromCB = new QComboBox(FromPan);
  FromCB->setObjectName(QStringLiteral("FromCB"));
  FromLbl->setBuddy(FromCB);
  connect(FromCB, &QComboBox::activated, this, [this] { Reported([this] { FromCBChange(); }); });
  FromLayout->addWidget(FromLbl);
  FromLayout->addWidget(FromCB, 1);
  Layout->addWidget(FromPan);

  ToPan = MakeAddressRow(QStringLiteral("To"), ToTF, ToBtn);
  CcPan = MakeAddressRow(QStringLiteral("Cc"), CcTF, CcBtn);
  BccPan = MakeAddressRow(QStringLiteral("Bcc"), BccTF, BccBtn);
  // The Cc and Bcc rows close with a small button of their own, for this and later windows.
  for (const bool Bcc : {false, true})
  {
    auto* Close = new QToolButton(Bcc ? BccPan : CcPan);
    Close->setObjectName(Bcc ? QStringLiteral("CloseBccBtn") : QStringLiteral("CloseCcBtn"));
    Close->setText(QStringLiteral("\u00D7"));
    Close->setAutoRaise(true);
    Close->setFocusPolicy(Qt::NoFocus);
    connect(Close, &QToolButton::clicked, this, [this, Bcc] {
      (Bcc ? ShowBccField : ShowCcField) = false;
      UpdateRows();
    });
    static_cast<QHBoxLayout*>((Bcc ? BccPan : CcPan)->layout())->addWidget(Close, 0, Qt::AlignTop);
  }
  Layout->addWidget(ToPan);
  Layout->addWidget(CcPan);
  Layout->addWidget(BccPan);

  SubjectPan = new QWidget(this);
  SubjectPan->setObjectName(QStringLiteral("SubjectPan"));
  auto* SubjectLayout = new QHBoxLayout(SubjectPan);
  SubjectLayout->setContentsMargins(SPix(this, 4), SPix(this, 2), SPix(this, 4), SPix(this, 4));
  auto* SubjectLbl = new QLabel(SubjectPan);
  SubjectLbl->setObjectName(QStringLiteral("SubjectLbl"));
  SubjectLbl->setMinimumWidth(SPix(this, 64));
  SubjectCB = new QComboBox(SubjectPan);
  SubjectCB->setObjectName(QStringLiteral("SubjectCB"));
  SubjectCB->setEditable(true);
  SubjectCB->setInsertPolicy(QComboBox::NoInsert);
  TColorEmojiEdit::Install(SubjectCB->lineEdit(), EmojiFontName);
  SubjectLbl->setBuddy(SubjectCB);
  connect(SubjectCB, &QComboBox::editTextChanged, this, [this] { SubjectCBChange(); });
  connect(SubjectCB, &QComboBox::activated, this, [this](int Index) { SubjectCBActivated(Index); });
  SubjectLayout->addWidget(SubjectLbl);
  SubjectLayout->addWidget(SubjectCB, 1);
  Layout->addWidget(SubjectPan);
  TagsPnl = new QWidget(this);
  TagsPnl->setObjectName(QStringLiteral("TagsPnl"));
  TagsPnl->hide();
  Layout->addWidget(TagsPnl);
  FMessages->OnTagsChange = [this](TZELKItem&) { OnTagsChange(); };

  // The plain-text editor: unformatted text in a fixed font, addresses shown as links.
  MakeMailPages(*this, Layout, TextEd, QStringLiteral("TextEd"));
  PageControl1->setTabPosition(QTabWidget::South);
  // Every way a file joins the message ends with the frames showing the list again: large new
  // files start going into the vault then, so that a save finds the disk's work done.
  for (TAttachmentBinding* Frame : std::initializer_list<TAttachmentBinding*>{AttachmFilesFrame1, AttachmFilesFrame2})
    Frame->OnListShown = [this] { WriteAttachmentsAhead(); };
  QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Fixed.setPointSize(Params::MainForm.FontSize);
  TextEd->hide();
  CreateFormatCommands(Layout);

  // The window's font: at most 12 points, whatever the program's.
  QFont Font = font();
  Font.setPointSize(std::min<int>(Params::MainForm.FontSize, 12));
  setFont(Font);
  TextEd->setFont(Fixed);
  connect(TextEd, &QTextEdit::textChanged, this, [this] {
    if (!FShowing)
      MessageChange();
  });
  // The zones take the drag's steps and its drop as the body does (the window's event filter).
  FDropInlineForm = TDropForm::MakeZone(this, 0, QString());
  FDropInlineForm->setObjectName(QStringLiteral("DropInlineForm"));
  FDropAttachForm = TDropForm::MakeZone(this, 1, QString());
  FDropAttachForm->setObjectName(QStringLiteral("DropAttachForm"));
  qApp->installEventFilter(this);
}

QList<int64_t> TMessageEditForm::ComposeMessageIDs() const
{
  QList<int64_t> ids;
  for (int I = 0; I < FMessages->Count(); ++I)
    ids.append(FMessages->Get(I)->GetidItem());
  return ids;
}

TMessage* TMessageEditForm::Message0() const
{
  return FMessages->Count() > 0 ? FMessages->Get(0) : nullptr;
}

TAttachmentList* TMessageEditForm::Attachments() const
{
  return AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
}

void TMessageEditForm::WriteAttachmentsAhead()
{
  if (TAttachmentList* List = Attachments())
    List->StartWriteAhead();
}

void TMessageEditForm::SetIdMessage(int64_t idEdit, int64_t idMessage)
{
  if (idEdit != 0)
    FMessages->Load(QString::number(idEdit));
  if (idMessage != 0)
    FMessages->Load(QString::number(idMessage));
  FAccounts->LoadAll();
  if (FQRIdentId > 0)
  {
    FAccount = FAccounts->FindAccount(FidAccount);
    FidIdentity = FQRIdentId;
    FModified = true;
  }
  else
  {
    // The identity the message belongs to: the one whose address the source's recipients, or
    // else the edited message's sender, name.
    QString Text;
    TMessage* Source = idMessage != 0 ? static_cast<TMessage*>(FMessages->FindItem(idMessage)) : nullptr;
    TMessage* Edited = idEdit != 0 ? static_cast<TMessage*>(FMessages->FindItem(idEdit)) : nullptr;
    if (Source)
      Text = Source->GetRecipientFull().toLower();
    else if (Edited)
      Text = Edited->GetFromFull().toLower();
    FidIdentity = 0;
    for (int I = 0; I < FAccounts->Count() && !Text.isEmpty() && FidIdentity == 0; ++I)
    {
      TMailAccount* Candidate = FAccounts->Get(I);
      if (Candidate->GetidAccount() <= TMailAccount::GlobalFoldersID)
        continue;
      TMailIdentityList& Identities = Candidate->GetIdentities();
      for (int J = 0; J < Identities.Count(); ++J)
      {
        const QString Address = Identities.Get(J)->GetEmail().toLower();
        if (!Address.isEmpty() && Text.contains(Address))
        {
          FidIdentity = Identities.Get(J)->GetidIdentity();
          FidAccount = Candidate->GetidAccount();
          break;
        }
      }
    }
    if (FidAccount <= TMailAccount::GlobalFoldersID)
      FidAccount = GetDefMailAccount(FDB);
    FAccount = FAccounts->FindAccount(FidAccount);
  }
  if (FAccount && FAccount->GetFolders().Count() == 0)
    FAccount->LoadFolders();
  if (idEdit != 0 && Message0())
    FTemplate = Message0()->GetidFolder() != 0 && FAccount &&
                Message0()->GetidFolder() == FAccount->GetSpecialFolders(mftTemplates);
  else
  {
    TMessage* New = FMessages->AddNew();
    if (FAccount)
    {
      New->SetidAccount(FAccount->GetidAccount());
      New->SetidFolder(FAccount->GetSpecialFolders(mftDrafts));
    }
    for (int I = FMessages->Count() - 1; I > 0; --I)
      FMessages->Exchange(I, I - 1);
    if (FMessages->Count() > 1)
      New->SetCharset(FMessages->Get(1)->GetCharset());
    else
      New->SetCharset(DefaultMailCharset.isEmpty() ? QStringLiteral("UTF-8") : DefaultMailCharset);
  }
  if (Message0())
  {
    AttachmFilesFrame1->Load(*Message0(), false, false);
    AttachmFilesFrame2->Load(*Message0(), false, false);
  }
}

TMailIdentity* TMessageEditForm::CurrentIdentity() const
{
  if (!FAccount)
    return nullptr;
  TMailIdentityList& Identities = FAccount->GetIdentities();
  if (TMailIdentity* Found = Identities.FindIdentity(FidIdentity))
    return Found;
  return FAccount->GetDefIdentity();
}

TMailIdentity* TMessageEditForm::SelectedIdentity() const
{
  return FromCB->currentIndex() < 0 ? nullptr
                                    : static_cast<TMailIdentity*>(FromCB->currentData().value<void*>());
}

bool TMessageEditForm::HasSignature()
{
  TMailIdentity* Identity = CurrentIdentity();
  return Identity && Identity->GetSignature() && !Identity->GetSignatureHTML().isEmpty();
}

QString TMessageEditForm::GetSignature()
{
  if (!Attachments())
    return {};
  TMailIdentity* Identity = CurrentIdentity();
  const bool Has = HasSignature();
  if (FTextMode)
  {
    if (!Has)
      return QStringLiteral("\r\n");
    QString Text = HTMLToText(Identity->GetSignatureHTML(), true);
    while (Text.contains(QLatin1String("\r\n\r\n")))
      Text.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
    return Text + QStringLiteral("\r\n");
  }
  const QString Opening = BodyOpening();
  QString Block = QStringLiteral("<!--signature_start-->");
  if (Has)
  {
    // The opening up to its closing quote, so the signature takes the message's font.
    Block += Opening.left(Opening.size() - 1) + QStringLiteral(">&#8203;</div>") + Identity->GetSignatureHTML();
    // The signature's pictures travel as the identity's attachments.
    TAttachmentList IdentityFiles(FDB, Identity->GetidIdentity());
    IdentityFiles.Load(true);
    TAttachmentList* Own = Attachments();
    for (int I = 0; I < IdentityFiles.Count(); ++I)
    {
      TAttachment* File = IdentityFiles.Get(I);
      bool Present = false;
      for (int J = 0; J < Own->Count() && !Present; ++J)
        Present = !File->FCID.isEmpty() && Own->Get(J)->FCID == File->FCID;
      if (!Present)
        Own->AddNew()->Assign(*File, false);
    }
  }
  Block += QStringLiteral("<DIV style=\"%1\"><br></DIV><!--signature_end-->").arg(StyleValueByFont(ComposeFont()));
  return Block;
}

QString TMessageEditForm::GetText() const
{
  return TextEd->toPlainText();
}

void TMessageEditForm::SetText(const QString& Text)
{
  QString Lines = Text;
  Lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  TextEd->setPlainText(Lines);
  LinkURLs(TextEd);
}

TComposeHTMLEdit* TMessageEditForm::GetHTMLEd()
{
  if (FHTMLEd || FTextMode)
    return FHTMLEd;
  FHTMLEd = NewComposeHTMLEdit(TextTS);
  FHTMLEd->setObjectName(QStringLiteral("HTMLEd"));
  // Above the attachment strip, beside the plain-text editor.
  static_cast<QVBoxLayout*>(TextTS->layout())->insertWidget(1, FHTMLEd, 1);
  FHTMLEd->OnKeyFromPage = [this](int Key) {
    if (Key == 27)
      close();
  };
  FHTMLEd->OnLinkFromPage = [](const QUrl& Url) { Reported([&Url] { OpenMailLink(Url); }); };
  FHTMLEd->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FHTMLEd, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { Reported([this, At] { HTMLSpellMenu(At); }); });
  FHTMLEd->OnStateChanged = [this](const TComposeEditState& State) {
    HTMLEdDisplayChanged(State);
    UpdateFormatCommands();
  };
  FHTMLEd->OnHintFromPage = [this](const QString& Address) {
    FHTMLEd->SetLinkHint(Address.isEmpty() ? QString()
                                            : Address + QStringLiteral("\n\n  ") + GetLangStr(FollowLinkHintText));
  };
  return FHTMLEd;
}

bool TMessageEditForm::HTMLEdFocused() const
{
  return FHTMLEd && FHTMLEd->hasFocus();
}

void TMessageEditForm::showEvent(QShowEvent* Event)
{
  TAppWindowForm::showEvent(Event);
  if (!FShown)
  {
    FShown = true;
    Reported([this] { FormShow(); });
  }
}

void TMessageEditForm::FormShow()
{
  FShowing = true;
  PlaceMailWindow(this, QSize(DesignedWidth, DesignedHeight), TMessageForm::MailWindowBounds);
  if (TMessageForm::MailWindowMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  FillFromList();
  NSHandlerAddAttachments(Attachments());
  FillBody();
  SubjectCBChange();
  TextEd->setVisible(FTextMode);
  if (FHTMLEd)
    FHTMLEd->setVisible(!FTextMode);
  StdBB->setVisible(ShowStandardButtons);
  UpdateFormatCommands();
  if (FTextMode)
    ScaleTextEd(0, true);
  if (FTextMode)
  {
    if (!FQuickReplyText.isEmpty() && FQRIdentId != 0)
    {
      TextEd->textCursor().insertText(HTMLToText(FQuickReplyText, true));
      LinkURLs(TextEd);
    }
    TextEd->document()->clearUndoRedoStacks();
    TextEd->document()->setModified(false);
  }
  else if (TComposeHTMLEdit* Editor = GetHTMLEd())
  {
    Editor->CaretToStart();
    if (!FQuickReplyText.isEmpty() && FQRIdentId != 0)
      Editor->InsertHTML(QString(FQuickReplyText).replace(QLatin1String("\r\n"), QLatin1String("<br>")));
    Editor->ClearModified();
  }
  if (FQRFiles && FQRFiles->Count() > 0)
  {
    // The quick reply's files come as attachments, never as names of files to read.
    TAttachmentList* Own = Attachments();
    for (int I = 0; I < FQRFiles->Count(); ++I)
      Own->AddNew()->Assign(*FQRFiles->Get(I), false);
    AttachmFilesFrame1->UpdateAttachments();
    AttachmFilesFrame2->UpdateAttachments();
    FQRFiles.reset();
  }
  FModified = false;
  FMsgSaved = false;
  ArmAutoSave();
  // Files added or removed are a change the close asks about; a stored message loses a removed
  // file at once.
  for (TAttachmentBinding* Frame : std::initializer_list<TAttachmentBinding*>{AttachmFilesFrame1, AttachmFilesFrame2})
  {
    Frame->OnDataChange = [this] { MessageChange(); };
    Frame->OnDelete = [this] { Reported([this] { OnAttachmentsDeleted(); }); };
  }
  UpdateRows();
  const bool Picker = Params::IsItemEnabled(itContact);
  for (QToolButton* Button : {RecipTBI, ToBtn, CcBtn, BccBtn})
    Button->setEnabled(Picker);
  LoadCompletionSources();
  FocusFirst();
  if (TMailIdentity* Identity = SelectedIdentity(); Identity && Identity->GetAlwaysRequestReadReceipt())
    SetReceipt(Identity);
  UpdateLiveSpelling();
  UpdateTags();
  FShowing = false;
  FModified = false;
}

void TMessageEditForm::FillFromList()
{
  FromCB->clear();
  int Selected = -1;
  for (int I = 0; I < FAccounts->Count(); ++I)
  {
    TMailAccount* Candidate = FAccounts->Get(I);
    // The shared local folders send nothing; an IMAP account without its Outbox cannot.
    if (Candidate->GetidAccount() == TMailAccount::GlobalFoldersID ||
        (Candidate->GetInProtocol() == 1 && Candidate->GetSpecialFolders(mftOutbox) == 0))
      continue;
    TMailIdentityList& Identities = Candidate->GetIdentities();
    TMailIdentity* Default = Candidate->GetDefIdentity();
    for (int J = 0; J < Identities.Count(); ++J)
    {
      TMailIdentity* Identity = Identities.Get(J);
      FromCB->addItem(Identity->GetFromText(), QVariant::fromValue(static_cast<void*>(Identity)));
      if (Identity->GetidIdentity() == FidIdentity ||
          (FidIdentity == 0 && Identity->GetidAccount() == FidAccount && Identity == Default))
        Selected = FromCB->count() - 1;
    }
  }
  if (Selected < 0 && FromCB->count() > 0)
    Selected = 0;
  FromCB->setCurrentIndex(Selected);
  FromPan->setVisible(FromCB->count() > 1);
}

void TMessageEditForm::FillBody()
{
  TMessage* Message = Message0();
  if (!Message)
    return;
  if (FMessages->Count() < 2 && FReplyType == rtForwardAsAttachment && !FAttachMessagesIDs.isEmpty())
  {
    ForwardAsAttachments();
    return;
  }
  if (Message->GetIsStored() && Message->GetHeaders().Count() > 0)
  {
    // A draft, template or outgoing message opened again.
    const QString Html = Message->GetBodyHTML();
    FTextMode = Html.isEmpty();
    if (FTextMode)
      SetText(Message->GetBodyText());
    else
    {
      const uint8_t Kind = GetHighFolderType(FAccount, Message->GetidFolder());
      const bool Blocked = Kind != DraftsKind && Kind != TemplatesKind && HideImages(FDB, Message->GetMessageID(), {});
      GetHTMLEd()->LoadBody(GetHTMLToView(Html, Blocked), StyleValueByFont(ComposeFont()), Blocked);
    }
    ToTF->SetTags(Message->GetRecipientFull());
    CcTF->SetTags(Message->GetCC());
    BccTF->SetTags(Message->GetBCC());
    SubjectCB->setEditText(Message->GetSubject());
    RequestReceiptMI->setChecked(!Message->GetHeaderValue("Disposition-Notification-To").isEmpty());
    PriorityCB->setCurrentIndex(PriorityIndex(Message->GetPriority()));
    const QString Date = Message->GetHeaderValue("Date");
    if (!Date.isEmpty())
    {
      const TDateTime When = StrInternetToLocalDateTime(Date);
      if (When.Value() > Clock::Now().Value())
        FSendLaterTime = When;
    }
    return;
  }
  if (FMessages->Count() > 1 && FReplyType != rtForwardAsAttachment)
  {
    FillReply();
    return;
  }
  if (FMessages->Count() > 1)
  {
    // One message forwarded whole: a new message's body with the source attached.
    AttachMessage(*FMessages->Get(1));
    SubjectCB->setEditText(QStringLiteral("Fw: ") + FMessages->Get(1)->GetSubject());
  }
  // A new message.
  FTextMode = FNewBodyHTML ? false : ComposeInPlainText;
  const QString Signature = HasSignature() ? GetSignature() : QString();
  if (FTextMode)
    // The signature starts a line of its own.
    SetText(FNewBody + (Signature.isEmpty() || FNewBody.isEmpty() || FNewBody.endsWith(u'\n') ? QString()
                                                                                           : QStringLiteral("\r\n")) +
            Signature);
  else
  {
    const QString Body = FNewBodyHTML ? FNewBody : TextToHTMLBody(FNewBody);
    GetHTMLEd()->LoadBody(BodyOpening() + Body + QStringLiteral("&#8203;</DIV>") + Signature,
                          StyleValueByFont(ComposeFont()), false);
  }
}

void TMessageEditForm::ForwardAsAttachments()
{
  SubjectCB->setEditText(QStringLiteral("Fw: "));
  TMessageList Forwarded(FDB);
  Forwarded.Load(FAttachMessagesIDs);
  for (int I = 0; I < Forwarded.Count(); ++I)
    AttachMessage(*Forwarded.Get(I));
  // The body stays empty, in the mode new messages take.
  FTextMode = ComposeInPlainText;
  if (!FTextMode)
    GetHTMLEd()->LoadBody(QString(), StyleValueByFont(ComposeFont()), false);
}

void TMessageEditForm::AttachMessage(TMessage& Message)
{
  // A message of which only the headers are stored would go as a stub: it is left out.
  if (!Message.FullLoaded())
    return;
  // The source goes straight from memory into the attachment: no copy is left on the disk.
  QByteArray Source = Message.GetSourceFull();
  QBuffer Data(&Source);
  Data.open(QIODevice::ReadOnly);
  TAttachment* Attachment = Attachments()->AddNew();
  Attachment->LoadDataFromStream(Data);
  Attachment->SetFileName(ConvertToFileName(Message.GetSubject()) + QStringLiteral(".eml"));
  AttachmFilesFrame1->UpdateAttachments();
  AttachmFilesFrame2->UpdateAttachments();
}

void TMessageEditForm::UpdateRows()
{
  CcPan->setVisible(ShowCcField || !CcTF->GetTags().isEmpty());
  BccPan->setVisible(ShowBccField || !BccTF->GetTags().isEmpty());
  // The buttons that show a row stand only while it is not always shown.
  auto* Bar = static_cast<QToolBar*>(StdBB);
  for (QAction* Item : Bar->actions())
    if (Bar->widgetForAction(Item) == ShowCcTBI)
      Item->setVisible(!ShowCcField);
    else if (Bar->widgetForAction(Item) == ShowBccTBI)
      Item->setVisible(!ShowBccField);
}

void TMessageEditForm::FocusFirst()
{
  if (ToTF->GetTags().isEmpty())
    ToTF->TagEd->setFocus();
  else if (SubjectCB->currentText().isEmpty())
    SubjectCB->setFocus();
  else if (FTextMode)
    TextEd->setFocus();
  else if (TComposeHTMLEdit* Editor = GetHTMLEd())
    Editor->FocusBody();
}

void TMessageEditForm::SetReceipt(TMailIdentity* Identity)
{
  if (Identity && Identity->GetAlwaysRequestReadReceipt())
  {
    Message0()->SetHeaderValue("Disposition-Notification-To", Identity->GetFromText());
    RequestReceiptMI->setChecked(true);
  }
  else
  {
    Message0()->SetHeaderValue("Disposition-Notification-To", QString());
    RequestReceiptMI->setChecked(false);
  }
}

void TMessageEditForm::OnAttachmentsDeleted()
{
  MessageChange();
  TMessage* Message = Message0();
  if (!Message || !Message->GetIsStored())
    return;
  // The stored row tells the size the message has without the file.
  Message->SetSize(static_cast<int32_t>(std::min<qint64>(Message->GetSourceFullSize(), INT32_MAX)));
  Message->Store(false);
}

void TMessageEditForm::MessageChange()
{
  if (!FShowing)
    FModified = true;
}

bool TMessageEditForm::EditorModified()
{
  if (FTextMode)
    return TextEd->document()->isModified();
  return FHTMLEd && FHTMLEd->Modified();
}

void TMessageEditForm::FillMessage(bool NewID)
{
  TMessage* Message = Message0();
  for (TTagsFrame* Field : {ToTF, CcTF, BccTF})
    Field->EndEdit();
  TMailIdentity* Identity = SelectedIdentity() ? SelectedIdentity() : CurrentIdentity();
  if (Identity)
    Message->SetHeaderValue("From", Identity->GetFromText());
  Message->SetHeaderValue("To", ToTF->GetTags());
  Message->SetHeaderValue("Cc", CcTF->GetTags());
  Message->SetHeaderValue("Bcc", BccTF->GetTags());
  // Answers go where the sending identity wants them; switching to one without takes it away.
  Message->SetHeaderValue("Reply-To", Identity ? Identity->GetReply().trimmed() : QString());
  Message->SetSubject(SubjectCB->currentText());
  // A message sent later is dated when it is to leave.
  const TDateTime When = FSendLaterTime.Value() != 0 ? FSendLaterTime : Clock::Now();
  Message->SetHeaderValue("Date", When.ToQDateTime().toString(Qt::RFC2822Date));
  // One identity for the message's whole life: every later save keeps it. A draft saved as a
  // template becomes another message, which must not share the draft's identity (the server
  // may hold the draft under it still).
  const QString OldID = Message->GetHeaderValue("Message-ID");
  if (OldID.isEmpty() || NewID)
  {
    const QString Address = Identity ? Identity->GetEmail() : QString();
    const qsizetype At = Address.lastIndexOf(u'@');
    const QString Domain = At >= 0 && At + 1 < Address.size() ? Address.mid(At + 1) : QStringLiteral("localhost");
    QString ID = QStringLiteral("<%1@%2>").arg(Message->GetidItem()).arg(Domain);
    if (ID == OldID)
      ID = QStringLiteral("<%1.%2@%3>")
             .arg(Message->GetidItem())
             .arg(QString::number(quint64(GetRandInt64()), 16).toUpper())
             .arg(Domain);
    Message->SetHeaderValue("Message-ID", ID);
  }
  if (!FInReplyTo.isEmpty())
  {
    Message->SetHeaderValue("In-Reply-To", FInReplyTo);
    Message->SetHeaderValue("References", FReferences);
  }
  // A rule's forward is marked so that the other side's rules need not forward it again.
  if (FReplyType == rtForwardSilent)
    Message->SetHeaderValue("X-ZELK-SILENT-FORWARD", QStringLiteral("1"));
  Message->SetMailPriority(PriorityCB->currentIndex() < 0 ? 2 : PriorityCB->currentIndex());
  if (!RequestReceiptMI->isChecked())
    Message->SetHeaderValue("Disposition-Notification-To", QString());
  else if (Message->GetHeaderValue("Disposition-Notification-To").isEmpty() && Identity)
    Message->SetHeaderValue("Disposition-Notification-To", Identity->GetFromText());
  StorePictures(Message);
}

void TMessageEditForm::StorePictures(TMessage* Message)
{
  TAttachmentList* List = Attachments();
  const int Before = List ? List->Count() : 0;
  if (FTextMode)
  {
    // Plain text shows no pictures: none goes with it.
    QString None;
    if (List)
      StoreHTMLImages(None, *List, true, {});
    const QString Text = GetText();
    if (!MailCharsetCanEncode(Message->GetCharset(), Text))
      Message->SetCharset(QStringLiteral("UTF-8"));
    Message->SetBodyText(Text);
  }
  else
  {
    QString Html = GetHTMLEd()->InnerHTML();
    const QString Read = Html;
    // The page's picture goes the way of the pictures in the text, on the body's start tag.
    const QString ReadBackground = GetHTMLEd()->BodyBackground();
    QString Background = ReadBackground;
    int Inline = 0;
    if (List)
    {
      const QString PageTag = QStringLiteral("<body background=\"%1\">").arg(ReadBackground.toHtmlEscaped());
      QString Whole = (ReadBackground.isEmpty() ? QString() : PageTag) + Html;
      Inline = StoreHTMLImages(Whole, *List, false, FInsertedPictures);
      if (!ReadBackground.isEmpty())
      {
        const qsizetype End = Whole.indexOf(u'>') + 1;
        Background = QString();
        const QRegularExpressionMatch Value =
          QRegularExpression(QStringLiteral("background=\"([^\"]*)\"")).match(Whole.left(End));
        if (Value.hasMatch())
          Background = Value.captured(1);
        Whole = Whole.mid(End);
      }
      Html = Whole;
    }
    // The editor goes on with the pictures by content id, as they are stored.
    if (Html != Read)
      GetHTMLEd()->SetInnerHTML(Html);
    if (Background != ReadBackground)
      GetHTMLEd()->SetBodyBackground(Background);
    if (!MailCharsetCanEncode(Message->GetCharset(), HTMLToText(Html, false)))
      Message->SetCharset(QStringLiteral("UTF-8"));
    // Remote pictures pasted in stayed unloaded here; the message takes their own addresses.
    Html.replace(QLatin1String(" src=\"") + QLatin1String(DisabledImagePrefix), QLatin1String(" src=\""),
                 Qt::CaseInsensitive);
    // The page colour goes on the body; only a colour the window set ("#rrggbb") is written. So
    // does the page's picture, once it is an inline one.
    const QString Page = GetHTMLEd()->BodyColor();
    const bool Colored = QRegularExpression(QStringLiteral("^#[0-9a-fA-F]{6}$")).match(Page).hasMatch();
    QString BodyAttributes = Colored ? QStringLiteral(" bgcolor=\"%1\"").arg(Page) : QString();
    if (Background.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive))
      BodyAttributes += QStringLiteral(" background=\"%1\"").arg(Background.toHtmlEscaped());
    Message->SetBodyHTML(QStringLiteral("<html><body%1>%2</body></html>").arg(BodyAttributes, Html), Inline > 0);
  }
  if (List && List->Count() != Before)
  {
    AttachmFilesFrame1->UpdateAttachments();
    AttachmFilesFrame2->UpdateAttachments();
  }
}

TMessage* TMessageEditForm::SourceMessage() const
{
  return FMessages->Count() > 1 && !FFromTemplate ? FMessages->Get(1) : nullptr;
}

void TMessageEditForm::TemplateToMessage()
{
  QBuffer Files;
  Files.open(QIODevice::ReadWrite);
  Attachments()->StoreToStream(Files, true);
  NSHandlerDeleteAttachments(Attachments());
  TMessage* New = FMessages->AddNew();
  New->SetidAccount(FAccount->GetidAccount());
  New->SetidFolder(FAccount->GetSpecialFolders(mftDrafts));
  for (int I = FMessages->Count() - 1; I > 0; --I)
    FMessages->Exchange(I, I - 1);
  New->SetCharset(FMessages->Get(1)->GetCharset());
  AttachmFilesFrame1->Load(*New, false, false);
  AttachmFilesFrame2->Load(*New, false, false);
  Files.seek(0);
  Attachments()->LoadFromStream(Files);
  AttachmFilesFrame1->UpdateAttachments();
  NSHandlerAddAttachments(Attachments());
  FTemplate = false;
  FFromTemplate = true;
}

void TMessageEditForm::ArmAutoSave()
{
  if (AutoSaveMinutes <= 0)
  {
    if (AutoSaveTimer)
      AutoSaveTimer->SetEnabled(false);
    return;
  }
  if (!AutoSaveTimer)
  {
    AutoSaveTimer = std::make_unique<TTimerThread>();
    AutoSaveTimer->SetOnTimer([this] { Reported([this] { AutoSaveTimerTimer(); }); });
  }
  const uint32_t Period = static_cast<uint32_t>(AutoSaveMinutes) * 60000u;
  AutoSaveTimer->SetEnabled(false);
  AutoSaveTimer->SetInterval(Period);
  AutoSaveTimer->SetTime(TDateTime::FromMSecs(Clock::Now().ToMSecs() + Period));
  AutoSaveTimer->SetEnabled(true);
}

void TMessageEditForm::AutoSaveTimerTimer()
{
  if (FModified || EditorModified())
    SaveMessage(false, true);
}

void TMessageEditForm::FileSaveTemplateMIClick()
{
  if (SaveMessage(false, false, true))
    close();
}

bool TMessageEditForm::SaveMessage(bool Send, bool AutoSave, bool AsTemplate)
{
  TMessage* Message = Message0();
  if (!Message || !FAccount)
    return false;
  // No second save starts inside this one; the timer runs again however the save ends.
  if (AutoSaveTimer)
    AutoSaveTimer->SetEnabled(false);
  const auto Rearm = qScopeGuard([this] { ArmAutoSave(); });
  // What is saved or sent from a template is a message of its own.
  if (FTemplate && !AsTemplate)
  {
    TemplateToMessage();
    Message = Message0();
  }
  FillMessage(AsTemplate != FTemplate);
  const int32_t OldFolder = Message->GetidFolder();
  const int32_t Drafts = FAccount->GetSpecialFolders(mftDrafts);
  if (AsTemplate && !FTemplate)
  {
    if (FAccount->GetSpecialFolders(mftTemplates) == 0)
      FAccount->CreateTemplatesFolder();
    Message->SetidFolder(FAccount->GetSpecialFolders(mftTemplates));
  }
  else if (Send)
  {
    Message->SetidAccount(FAccount->GetidAccount());
    Message->SetidFolder(FAccount->GetSpecialFolders(mftOutbox));
    if (TMessage* Source = SourceMessage())
      Message->SetidParent(Source->GetidItem());
  }
  else if (OldFolder == 0)
    Message->SetidFolder(Drafts);
  Message->SetidAccount(FAccount->GetidAccount());
  Message->SetUnread(false);
  const bool WasStored = Message->GetIsStored();
  // One transaction: a failure leaves nothing half-stored.
  Message->Store(false, true, true);
  if (!AutoSave)
    FAutoSavedNewMessageID = -1;
  else if (!WasStored && FAutoSavedNewMessageID != -1)
    FAutoSavedNewMessageID = Message->GetidItem();
  const QString Id = QString::number(Message->GetidItem());
  // The server's copy of a draft that has now gone out, or become a template, is deleted there.
  if (WasStored && (Send || AsTemplate) && OldFolder == Drafts && Drafts != 0)
  {
    IMAPChangeFlags(FAccount, OldFolder, Id, QStringLiteral("\\Deleted"), true, false);
    IMAPExpunge(FAccount, OldFolder);
  }
  if (!Message->FromInRecipients())
    IMAPAppendMessage(FAccount, Message->GetidFolder(), 1, Message->GetidItem());
  // The pictures of a source the user lets show, show in the answer too.
  if (TMessage* Source = SourceMessage())
    if (!HideImages(FDB, Source->GetMessageID(), Source->GetFromAddress()))
      ShowImagesAddMsgID(Message->GetMessageID());
  if (AsTemplate)
    FTemplate = true;
  FModified = false;
  FMsgSaved = true;
  if (FTextMode)
    TextEd->document()->setModified(false);
  else if (FHTMLEd)
    FHTMLEd->ClearModified();
  return true;
}

void TMessageEditForm::closeEvent(QCloseEvent* Event)
{
  // A message only auto-save stored goes unless the user keeps it.
  bool Modified = FModified || FAutoSavedNewMessageID > 0;
  if (!Modified)
  {
    // The editor is asked only when nothing else tells already.
    bool Editor = false;
    Reported([&] { Editor = EditorModified(); });
    Modified = Editor;
  }
  if (!CloseAsked(Event, Modified, GetLangStr(SaveBeforeCloseText).replace(QLatin1String("%s"), windowTitle()),
                  GetLangStr(QuestionCaptionText), [this] {
                    bool Saved = false;
                    // A template closed with Yes is stored as the template it is.
                    Reported([&] { Saved = SaveMessage(false, false, FTemplate); });
                    return Saved;
                  }))
    return;
  TAppWindowForm::closeEvent(Event);
}

void TMessageEditForm::resizeEvent(QResizeEvent* Event)
{
  TAppWindowForm::resizeEvent(Event);
  if (Event->oldSize().width() != width())
    UpdateTags();
  // A quick reply sent at once is never the user's window, and the sizes the first show sets
  // are the kept ones already.
  if (FQRIdentId > 0 || !FShown || FShowing)
    return;
  RememberMailWindowBounds(this, TMessageForm::MailWindowBounds);
}

bool TMessageEditForm::eventFilter(QObject* Watched, QEvent* Event)
{
  // The formatting bar lays itself out again for a new width.
  if (Watched == FormatTB && ((Event->type() == QEvent::Resize &&
                               static_cast<QResizeEvent*>(Event)->oldSize().width() != FormatTB->width()) ||
                              Event->type() == QEvent::Show))
    UpdateToolbarItems();
  if (BodyDragEvent(Watched, Event))
    return true;
  if (TextEd && TextEdEvent(Watched, Event))
    return true;
  // Alt with a letter opens the window's menus, also from the HTML editor's page.
  if (Event->type() == QEvent::ShortcutOverride && FHTMLEd && Watched->isWidgetType() &&
      FHTMLEd->isAncestorOf(static_cast<QWidget*>(Watched)))
  {
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->modifiers() == Qt::AltModifier && Key->key() >= Qt::Key_A && Key->key() <= Qt::Key_Z)
    {
      Event->ignore();
      return true;
    }
  }
  // The editor acts on a shortcut as it is announced: a paste the window takes is taken then.
  if (Event->type() == QEvent::ShortcutOverride && Watched->isWidgetType() &&
      PasteKey(static_cast<QWidget*>(Watched), static_cast<QKeyEvent*>(Event)))
  {
    Event->accept();
    FPasteTaken = true;
    return true;
  }
  if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() && static_cast<QWidget*>(Watched)->window() == this)
  {
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->key() == Qt::Key_Escape && Key->modifiers() == Qt::NoModifier)
    {
      // An open completion list takes its Escape first.
      const auto ListOpen = [](TTagsFrame* Field) { return Field->PopListForm() && Field->PopListForm()->isVisible(); };
      if (!qApp->activePopupWidget() && !ListOpen(ToTF) && !ListOpen(CcTF) && !ListOpen(BccTF))
      {
        close();
        return true;
      }
    }
    // Shift+Tab from the body goes back to the subject.
    auto* Widget = static_cast<QWidget*>(Watched);
    if (Key->key() == Qt::Key_Backtab &&
        (Widget == TextEd || TextEd->isAncestorOf(Widget) || (FHTMLEd && (Widget == FHTMLEd || FHTMLEd->isAncestorOf(Widget)))))
    {
      SubjectCB->setFocus(Qt::BacktabFocusReason);
      return true;
    }
    if (PasteKey(Widget, Key))
      return true;
    // Tab from the subject goes into the body.
    if (Key->key() == Qt::Key_Tab && Key->modifiers() == Qt::NoModifier &&
        (Watched == SubjectCB || Watched == SubjectCB->lineEdit()))
    {
      if (FTextMode)
        TextEd->setFocus();
      else if (FHTMLEd)
        FHTMLEd->FocusBody();
      return true;
    }
  }
  if (Watched == SubjectCB->lineEdit() && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease))
    if (SubjectCBKey(static_cast<QKeyEvent*>(Event)))
      return true;
  // The drop-down is filled as it opens, by the pointer or by its keys.
  if (Watched == SubjectCB && Event->type() == QEvent::MouseButtonPress)
    SubjectCBDropDown();
  if ((Watched == SubjectCB || Watched == SubjectCB->lineEdit()) && Event->type() == QEvent::KeyPress)
  {
    auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->key() == Qt::Key_F4 || (Key->key() == Qt::Key_Down && (Key->modifiers() & Qt::AltModifier)))
      SubjectCBDropDown();
  }
  return TAppWindowForm::eventFilter(Watched, Event);
}

bool TMessageEditForm::SubjectCBKey(QKeyEvent* Key)
{
  // The character typed right after a deletion is left as typed: the user may be correcting
  // a capital.
  if (Key->type() == QEvent::KeyRelease)
  {
    if (Key->key() == Qt::Key_Delete)
      FDontCapitalizeSubj = true;
    return false;
  }
  if (Key->key() == Qt::Key_Backspace)
  {
    FDontCapitalizeSubj = true;
    return false;
  }
  const QString Text = Key->text();
  if (Text.size() != 1 || !Text[0].isPrint())
    return false;
  QChar Typed = Text[0];
  const bool Capitalize = AutoCapitalize && !FDontCapitalizeSubj && CapitalizeWord(SubjectCB, Typed);
  FDontCapitalizeSubj = false;
  if (!Capitalize)
    return false;
  SubjectCB->lineEdit()->insert(QString(Typed));
  return true;
}

void TMessageEditForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  findChild<QLabel*>(QStringLiteral("FromLbl"))->setText(GetLangStr(FromCaptionText) + u':');
  ToBtn->setText(GetLangStr(ToCaptionText) + u':');
  CcBtn->setText(GetLangStr(CcCaptionText) + u':');
  BccBtn->setText(GetLangStr(BccCaptionText) + u':');
  findChild<QLabel*>(QStringLiteral("SubjectLbl"))->setText(GetLangStr(SubjectCaptionText));
  findChild<QLabel*>(QStringLiteral("PriorityLbl"))->setText(GetLangStr(PriorityCaptionText) + u':');
  PageControl1->setTabText(0, GetLangStr(BodyPageText));
  PageControl1->setTabText(1, GetLangStr(AttachmentsPageText));
  RequestReceiptMI->setText(GetLangStr(RequestReceiptText));
  RecipTBI->setText(GetLangStr(RecipientsText));
  ShowCcTBI->setText(GetLangStr(ShowCcText));
  ShowBccTBI->setText(GetLangStr(ShowBccText));
  SaveMI->setText(GetLangStr(SaveText));
  InsertImageMI->setText(GetLangStr(InsertPictureText));
  CannedRespTBI->setText(GetLangStr(CannedRespButtonText));
  FDropInlineForm->SetDropCaption(GetLangStr(InlineZoneText));
  FDropAttachForm->SetDropCaption(GetLangStr(AttachZoneText));
  SaveTemplateMI->setText(GetLangStr(SaveAsTemplateText));
  Send->setText(GetLangStr(SendText));
  // The button shows the action's icon text, which drops the "&": kept, its letter sends with
  // Alt, the only way to send without the pointer.
  Send->setIconText(GetLangStr(SendText));
  SendLater->setText(GetLangStr(SendLaterText));
  // The caption decides the width, in every language: its text, the room of the menu arrow
  // and a margin.
  const int Picture = SendBtn->icon().isNull() ? 0 : SendBtn->iconSize().width();
  SendBtn->setFixedWidth(Picture + SendBtn->fontMetrics().horizontalAdvance(QString(Send->text()).remove(u'&')) +
                         SPix(this, 48));
  // Five priorities, indexed as messages store them: highest, high, none, low, lowest.
  const int Current = PriorityCB->currentIndex();
  QStringList Names = GetLangStr(PriorityNamesText).split(u'|');
  while (Names.size() < 7)
    Names << QString();
  QString NoPriority = GetLangStr(NoPriorityText);
  if (const qsizetype Amp = NoPriority.indexOf(u'&'); Amp >= 0)
    NoPriority.remove(Amp, 1);
  Names[3] = NoPriority;
  Names.removeAt(6);
  Names.removeAt(2);
  PriorityCB->clear();
  PriorityCB->addItems(Names);
  PriorityCB->setCurrentIndex(Current < 0 ? 2 : Current);
  AttachmFilesFrame1->LanguageChanged();
  AttachmFilesFrame2->LanguageChanged();
  SubjectCBChange();
}

QList<TMessageEditForm*> MessageEditWindows()
{
  return Registry();
}

TMessageEditForm* FindMessageEditWindow(int64_t idMessage)
{
  for (TMessageEditForm* Form : Registry())
    if (Form->Message0() && Form->Message0()->GetidItem() == idMessage)
      return Form;
  return nullptr;
}
