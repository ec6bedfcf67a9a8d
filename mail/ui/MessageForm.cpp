#include "mail/ui/MessageForm.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/core/DesktopRect.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "foundation/core/Shell.h"
#include "foundation/text/Colors.h"
#include "foundation/text/URLScan.h"
#include "mail/html/HTMLToView.h"
#include "mail/html/ShownImages.h"
#include "mail/threads/IMAPActions.h"
#include "mail/translate/TranslateClient.h"
#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MailView.h"
#include "mail/ui/MailViewRoutines.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailContacts.h"
#include "model/mail/MailIcon.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentCommands.h"
#include "services/ical/iCalFileImport.h"
#include "relations/attachments/AttachmentFrames.h"

namespace
{
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int SaveSubjectText = /*lang*/ 6210;
constexpr int NotAMessageText = /*lang*/ 16950;
constexpr int MessageTooLargeText = /*lang*/ 16951;
constexpr int BodyPageText = /*lang*/ 16952;
constexpr int AttachmentsPageText = /*lang*/ 16953;
constexpr int MoreText = /*lang*/ 3209;
constexpr int HiddenImagesText = /*lang*/ 16954;
constexpr int ShowImagesNowText = /*lang*/ 16955;
constexpr int ShowImagesOfSenderText = /*lang*/ 16956;
constexpr int ShowImagesAlwaysText = /*lang*/ 16957;
constexpr int CollectAddressesText = /*lang*/ 6120;

// The designed client size of a message window, the size of the run's first one.
constexpr int DesignedWidth = 649;
constexpr int DesignedHeight = 526;
// The zoom's bounds, in percent.
constexpr int MinZoom = 10;
constexpr int MaxZoom = 1000;
// The bar's colours ($00BBGGRR) on the light and the dark theme.
constexpr TColor BarColor = 13238271;
constexpr TColor DarkBarColor = 6803694;
// Folder kinds (GetHighFolderType) whose messages are the user's own.
constexpr uint8_t DraftsKind = 4;
constexpr uint8_t TemplatesKind = 5;

// The bar stands out from the window in both themes.
void PaintShowImagesBar(QWidget* Pan, QLabel* Lab, const QPalette& Window)
{
  QPalette Bar = Pan->palette();
  const bool Dark = Params::IsZELKDarkTheme();
  Bar.setColor(QPalette::Window, ColorToQColor(Dark ? DarkBarColor : BarColor));
  Bar.setColor(QPalette::WindowText, Dark ? QColor(Qt::black) : Window.color(QPalette::WindowText));
  Pan->setPalette(Bar);
  Lab->setPalette(Bar);
}

bool IsPictureFile(const QString& FileName)
{
  const QString Name = FileName.toLower();
  for (const char* Ext : {".jpg", ".jpeg", ".png", ".gif", ".bmp"})
    if (Name.endsWith(QLatin1String(Ext)))
      return true;
  return false;
}

struct TRegistryEntry
{
  QString Key;
  TMessageForm* Form;
};

// The open windows, touched on the main thread alone: workers reach it through the notifier's
// queued signal.
QList<TRegistryEntry>* Registry = nullptr;

TMessageForm* FindWindow(const QString& Key)
{
  if (!Registry || Key.isEmpty())
    return nullptr;
  for (const TRegistryEntry& Entry : *Registry)
    if (Entry.Key == Key)
      return Entry.Form;
  return nullptr;
}

void Unregister(TMessageForm* Form)
{
  if (Registry)
    Registry->removeIf([Form](const TRegistryEntry& Entry) { return Entry.Form == Form; });
}

// The first line of a mail message is a header field: a name of printable characters other
// than the colon, then a colon. Anything else (an empty file, a picture renamed) is no message.
bool LooksLikeMessage(const QByteArray& Source)
{
  qsizetype Start = 0;
  while (Start < Source.size() && (Source[Start] == '\r' || Source[Start] == '\n'))
    ++Start;
  const qsizetype Colon = Source.indexOf(':', Start);
  if (Colon <= Start)
    return false;
  for (qsizetype I = Start; I < Colon; ++I)
  {
    const unsigned char C = static_cast<unsigned char>(Source[I]);
    if (C <= 32 || C >= 127)
      return false;
  }
  return true;
}

// Runs Step from the event loop (a timer, a queued change, the first show): a failure (a vault
// that does not answer) is shown to the user, never thrown into the loop.
template <typename F>
void Reported(F&& Step)
{
  try
  {
    Step();
  }
  catch (const Exception& e)
  {
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  catch (const std::exception& e)
  {
    PromptMessageBox(QString::fromUtf8(e.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
}

int64_t MaxMessageBytes()
{
  const int32_t MB = Params::Mail.MaxMessageMB < 1
                       ? Params::TMailParams::DefaultMaxMessageMB
                       : std::min(Params::Mail.MaxMessageMB, Params::TMailParams::MaxMaxMessageMB);
  return int64_t(MB) * 1024 * 1024;
}
}

TMessageForm::TMessageForm(TDB& DB) : FDB(DB), FMessages(std::make_unique<TMessageList>(DB))
{
  setAttribute(Qt::WA_DeleteOnClose);
  FormCreate();
}

TMessageForm::~TMessageForm()
{
  qApp->removeEventFilter(this);
  ShowBodyTimer.stop();
  if (AttachmFilesFrame1)
    NSHandlerDeleteAttachments(AttachmFilesFrame1->GetAttachments());
  if (AttachmFilesFrame2)
    NSHandlerDeleteAttachments(AttachmFilesFrame2->GetAttachments());
  if (FShown)
    MailWindowMaximized = isMaximized();
  Unregister(this);
  // The frames show the message's attachments: they let go of them before the message goes.
  if (AttachmFilesFrame1)
    AttachmFilesFrame1->Done();
  if (AttachmFilesFrame2)
    AttachmFilesFrame2->Done();
  FMessage = nullptr;
}

void TMessageForm::FormCreate()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  CreateHeader();
  Layout->addWidget(AllHeadersPan);

  // The plain body: read-only, shown as typed, never as markup.
  QVBoxLayout* TextLayout = MakeMailPages(*this, Layout, TextMem, QStringLiteral("TextMem"));
  TextMem->setReadOnly(true);
  TextMem->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  TextMem->document()->setDocumentMargin(SPix(this, 10));
  CreateShowImagesBar();
  TextLayout->insertWidget(0, ShowImagesPan);
  CreateTranslateBar();
  TextLayout->insertWidget(0, TranslatePan);
  CreateInviteBar();
  TextLayout->insertWidget(0, EventPnl);

  CreateCommands();
  CreateQuickReply();
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  Layout->addWidget(StatusBar1);

  QFont Font = font();
  Font.setPointSize(std::min<int>(Params::MainForm.FontSize, 12));
  setFont(Font);

  ShowBodyTimer.setSingleShot(true);
  ShowBodyTimer.setInterval(100);
  connect(&ShowBodyTimer, &QTimer::timeout, this, [this] { Reported([this] { ShowBody(); }); });
  // The window looks at its keys before its controls do.
  qApp->installEventFilter(this);
}

int32_t TMessageForm::GetidAccount()
{
  if (FMessage && FMessage->GetidAccount() != 0)
    return FMessage->GetidAccount();
  return GetDefMailAccount(FDB);
}

void TMessageForm::showEvent(QShowEvent* Event)
{
  TAppWindowForm::showEvent(Event);
  if (!FShown)
  {
    FShown = true;
    FormShow();
  }
}

void TMessageForm::FormShow()
{
  PlaceMailWindow(this, QSize(DesignedWidth, DesignedHeight), MailWindowBounds);
  if (MailWindowMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  Reported([this] { UpdateMessage(); });
  // The window's keys are its own from the start: without a focus of its own the list that
  // opened it would keep the focus, and its keys would answer too.
  TextMem->setFocus();
}

void TMessageForm::UpdateMessage()
{
  ShowBodyTimer.stop();
  KeepQuickReply();
  if (FMessage)
  {
    try
    {
      FMessage->StoreTranslations();
    }
    catch (const std::exception&)
    {
      // The translation state is a convenience; the message is read again all the same.
    }
  }
  if (!FKey.isEmpty() && !FFreshLoad)
  {
    NSHandlerDeleteAttachments(AttachmFilesFrame1->GetAttachments());
    NSHandlerDeleteAttachments(AttachmFilesFrame2->GetAttachments());
    AttachmFilesFrame1->Done();
    AttachmFilesFrame2->Done();
    FMessage = nullptr;
    FMessages->Clear();
    FMessages->Load(FKey);
  }
  FFreshLoad = false;
  if (FMessages->Count() == 0)
  {
    // The stored message is gone: there is nothing to ask about.
    FMessage = nullptr;
    close();
    return;
  }
  setUpdatesEnabled(false);
  FMessage = FMessages->Get(0);
  FMessage->LoadTranslations();
  setWindowTitle(FMessage->GetSubject());
  UpdateMessageHeaders();
  AttachmFilesFrame1->Load(*FMessage, true, true);
  AttachmFilesFrame2->Load(*FMessage, true, true);
  ShowAttachmentsFrame(this, Params::mMail);
  const bool Full = AttachmFilesFrame2->isVisibleTo(this);
  PageControl1->tabBar()->setVisible(Full);
  PageControl1->setTabVisible(1, Full && AttachmFilesFrame2->GetAttachments() &&
                                   AttachmFilesFrame2->GetAttachments()->Count() > 0);
  PageControl1->setCurrentIndex(0);
  NSHandlerAddAttachments(AttachmFilesFrame1->GetAttachments());
  NSHandlerAddAttachments(AttachmFilesFrame2->GetAttachments());

  TextMem->clear();
  setUpdatesEnabled(true);
  UpdateCommands();
  ShowBodyTimer.start();
}

void TMessageForm::ShowBody()
{
  if (!FMessage)
    return;
  TMailAccount* Account = LoadAccount();
  const uint8_t FolderKind = Account ? GetHighFolderType(Account, FMessage->GetidFolder()) : 0;
  if (!FKey.isEmpty() && !FMessage->FullLoaded())
  {
    // Only the headers are stored: the account's worker loads the body, and its change
    // notice shows it here.
    if (!FBodyRequested && Account)
      IMAPLoadMessageBody(Account, FMessage->GetidFolder(), FMessage->GetidItem());
    FBodyRequested = true;
  }
  // Encrypted mail and mail without HTML show as typed in the text view, which shows no markup;
  // so does a message without any body, which needs no browser.
  const bool TextView = (FMessage->GetPGPFlags() & pgpEncrypted) || FMessage->GetBodyHTML().isEmpty();
  TextMem->setVisible(TextView);
  if (HTML2)
    HTML2->setVisible(!TextView);
  if (TextView)
  {
    ShowImagesPan->hide();
    TextMem->setPlainText(FMessage->GetBodyText());
    LinkAddresses();
    AppendImageAttachments();
    RescaleView();
  }
  else
    ShowHTMLBody(FolderKind);
  StartTranslateOffer(FolderKind);
  UpdateFollowUp();
  UpdateInvite();
  ShowQuickReply();
}

void TMessageForm::LinkAddresses()
{
  LinkURLs(TextMem);
}

bool TMessageForm::TextMemMouse(QEvent* Event)
{  if ((Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonPress) && TextPictureMouse(Event))
    return true;
  if (Event->type() == QEvent::Wheel)
  {
    // Ctrl with the wheel zooms; without it the text scrolls.
    auto* Wheel = static_cast<QWheelEvent*>(Event);
    if (!(Wheel->modifiers() & Qt::ControlModifier) || Wheel->angleDelta().y() == 0)
      return false;
    if (Wheel->angleDelta().y() > 0)
      ZoomInMIClick();
    else
      ZoomOutMIClick();
    return true;
  }
  if (Event->type() == QEvent::MouseButtonRelease)
  {
    // A link of the text opens on the desktop when the click selected nothing.
    auto* Mouse = static_cast<QMouseEvent*>(Event);
    const QString Href = TextMem->anchorAt(Mouse->position().toPoint());
    if (Mouse->button() == Qt::LeftButton && !Href.isEmpty() && !TextMem->textCursor().hasSelection())
    {
      Reported([&Href] { ShellOpen(Href); });
      return true;
    }
  }
  return false;
}

void TMessageForm::ShowHTMLBody(uint8_t FolderKind)
{
  if (!HTML2)
    CreateHTMLView();
  HTML2->show();
  const bool Own = FMessage->GetidAccount() != 0 && (FolderKind == DraftsKind || FolderKind == TemplatesKind);
  const bool Blocked = !Own && !FShowAllImages && HideImages(FDB, FMessage->GetMessageID(), FMessage->GetFromAddress());
  FInitText = GetHTMLToView(FMessage->GetBodyHTML(), Blocked);
  const QString Appendix = ImageAttachmentsHTML();
  if (!Appendix.isEmpty())
  {
    // The pictures go at the end of the body, or make the whole page of a message without one.
    const qsizetype End = FInitText.lastIndexOf(QLatin1String("</body>"));
    FInitText = End >= 0 ? FInitText.insert(End, Appendix) : "<html><body>" + Appendix + "</body></html>";
  }
  ShowImagesPan->hide();
  HTML2->SetBody(FInitText, Blocked || Params::Mail.Offline || WorkOffline);
  RescaleView();
}

QString TMessageForm::ImageAttachmentsHTML()
{
  QString Result;
  for (TAttachment* Attachment : ImageAttachments())
  {
    if (Result.isEmpty())
      Result = QStringLiteral("<br><hr>");
    Result += Attachment->GetFileName().toHtmlEscaped() + QStringLiteral("<br><img style=\"max-width:100%;height:auto\" src=\"cid:") +
              QString::number(Attachment->FidAttachment) + QStringLiteral("\"><br><br>");
  }
  return Result;
}

QList<TAttachment*> TMessageForm::ImageAttachments() const
{
  QList<TAttachment*> Pictures;
  TAttachmentList* Attachments = AttachmFilesFrame1->GetAttachments();
  if (!ShowImageAttachments || !Attachments)
    return Pictures;
  for (int I = 0; I < Attachments->Count(); ++I)
  {
    TAttachment* Attachment = Attachments->Get(I);
    // Inline pictures are in the body already.
    if (Attachment->FCID.isEmpty() && IsPictureFile(Attachment->GetFileName()))
      Pictures << Attachment;
  }
  return Pictures;
}

void TMessageForm::AppendImageAttachments()
{
  QTextDocument* Document = TextMem->document();
  QTextCursor Cursor(Document);
  Cursor.movePosition(QTextCursor::End);
  // A picture wider than the text fits between the margins.
  const int Room = TextMem->viewport()->width() - 2 * int(Document->documentMargin()) - 5;
  bool First = true;
  for (TAttachment* Attachment : ImageAttachments())
  {
    TPicture Picture;
    try
    {
      if (Attachment->GetSize() > MaxPictureFileBytes)
        continue;
      QBuffer Data;
      Data.open(QIODevice::ReadWrite);
      Attachment->StoreDataToStream(Data);
      Picture.LoadFromBytes(Data.data(), PictureFormatOf(Data.data().left(4)));
    }
    catch (const std::exception&)
    {
      // A picture that does not load is left out; the list still offers the file.
      continue;
    }
    if (First)
    {
      // An empty line and a rule part the pictures from the text.
      Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
      QTextBlockFormat Rule;
      Rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
      Cursor.insertBlock(Rule);
      First = false;
    }
    Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    Cursor.insertText(Attachment->GetFileName());
    Cursor.insertBlock();
    const QUrl Name(QStringLiteral("attachment:%1").arg(Attachment->FidAttachment));
    Document->addResource(QTextDocument::ImageResource, Name, Picture.Image());
    QTextImageFormat Image;
    Image.setName(Name.toString());
    Image.setProperty(QTextFormat::UserProperty, QVariant::fromValue<qint64>(Attachment->FidAttachment));
    SetTextPictureSize(Image, Picture.Width(), Picture.Height());
    Cursor.insertImage(Image);
    if (Room > 0 && Picture.Width() > Room)
      RVResizeImage(TextMem, Cursor.position() - 1, Picture.Width(), Picture.Height(), Room);
    Cursor.insertBlock();
  }
}

TMailAccount* TMessageForm::LoadAccount()
{
  if (!FMessage || FMessage->GetidAccount() == 0)
    return nullptr;
  // The account stays with its list: it reaches the vault through it.
  FAccounts = std::make_unique<TMailAccountList>(FDB);
  FAccounts->Load(FMessage->GetidAccount(), true);
  return FAccounts->Count() > 0 ? FAccounts->Get(0) : nullptr;
}

void TMessageForm::CreateHTMLView()
{
  HTML2 = NewMailBodyView(TextTS);
  HTML2->setObjectName(QStringLiteral("HTML2"));
  static_cast<QVBoxLayout*>(TextTS->layout())->insertWidget(2, HTML2, 1);
  HTML2->OnLoadFinished = [this](bool) {
    RescaleView();
    UpdateShowImagesBar();
  };
  HTML2->OnKeyFromPage = [this](int Key) {
    if (Key == 27)
      close();
    else if (Key == 18)
      setFocus();
  };
  HTML2->OnLinkHovered = [this](const QString& Url) { StatusBar1->showMessage(Url); };
  // The body's own menu, for the link or picture under the pointer.
  HTML2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HTML2, &QWidget::customContextMenuRequested, this, [this](const QPoint& Point) {
    const TMailBodyView::TMenuTarget Request = HTML2->MenuTarget();
    if (!Request.Valid)
      return;
    const bool Picture = Request.Picture;
    const QString Link = Request.Link;
    const QPoint Global = HTML2->mapToGlobal(Point);
    // A held-back picture's address reaches the menu data as "about:blank#blocked": the page
    // tells the one it holds, which "Show this picture" needs.
    if (Picture && Request.Media.scheme() == QLatin1String("about"))
    {
      const QPointer<TMessageForm> Self(this);
      HTML2->PictureAt(Point, [Self, Link, Global](const QString& Address) {
        if (Self)
          Self->EditPMPopup(Link, Address, Global);
      });
      return;
    }
    EditPMPopup(Link, Picture ? Request.Media.toString() : QString(), Global);
  });
}

void TMessageForm::CreateShowImagesBar()
{
  ShowImagesPan = new QWidget(TextTS);
  ShowImagesPan->setObjectName(QStringLiteral("ShowImagesPan"));
  ShowImagesPan->setAutoFillBackground(true);
  ShowImagesPan->setCursor(Qt::PointingHandCursor);
  auto* Layout = new QHBoxLayout(ShowImagesPan);
  Layout->setContentsMargins(SPix(this, 8), SPix(this, 4), SPix(this, 8), SPix(this, 4));
  ShowImagesLab = new QLabel(ShowImagesPan);
  ShowImagesLab->setObjectName(QStringLiteral("ShowImagesLab"));
  ShowImagesLab->setWordWrap(true);
  Layout->addWidget(ShowImagesLab, 1);
  ShowImagesPM = new QMenu(this);
  ShowImagesPM->setObjectName(QStringLiteral("ShowImagesPM"));
  ShowImagesPM->addAction(QString(), this, &TMessageForm::ShowAllImagesMIClick)->setObjectName("ShowAllImagesMI");
  ShowImagesPM->addAction(QString(), this, &TMessageForm::ShowImThisMIClick)->setObjectName("ShowImThisMI");
  ShowImagesPM->addAction(QString(), this, &TMessageForm::ShowImAlwaysMIClick)->setObjectName("ShowImAlwaysMI");
  ShowImagesPan->installEventFilter(this);
  ShowImagesLab->installEventFilter(this);
  PaintShowImagesBar(ShowImagesPan, ShowImagesLab, palette());
  ShowImagesPan->hide();
}

void TMessageForm::UpdateShowImagesBar()
{
  if (!HTML2 || !HTML2->isVisible())
  {
    ShowImagesPan->hide();
    return;
  }
  const QPointer<TMessageForm> Self(this);
  HTML2->HasHiddenImages([Self](bool Hidden) {
    if (Self)
      Self->ShowImagesPan->setVisible(Hidden);
  });
}

void TMessageForm::ShowImagesPanClick()
{
  // Offline nothing would load: the pictures are "shown" at once, as far as they can be.
  if (Params::Mail.Offline || WorkOffline)
    ShowAllImagesMIClick();
  else
    ShowImagesPM->popup(QCursor::pos());
}

void TMessageForm::ShowAllImagesMIClick()
{
  ShowImagesPan->hide();
  FShowAllImages = true;
  // Prepared again without blocking, the page loads what its pictures, style sheets and
  // backgrounds need, and only this page may.
  if (FMessage && HTML2)
    Reported([this] { ShowBody(); });
}

void TMessageForm::ShowImageMIClick(const QString& Address)
{
  if (!HTML2 || Address.trimmed().isEmpty())
    return;
  const QPointer<TMessageForm> Self(this);
  HTML2->ShowImage(Address, [Self](bool Hidden) {
    if (Self)
      Self->ShowImagesPan->setVisible(Hidden);
  });
}

void TMessageForm::ShowImThisMIClick()
{
  if (!CollectRecipientAddresses)
  {
    if (PromptMessageBox(GetLangStr(CollectAddressesText), GetLangStr(WarningCaptionText),
                         MB_OKCANCEL | MB_ICONWARNING) != IDOK)
      return;
    CollectRecipientAddresses = true;
  }
  ShowImagesOfContacts = true;
  if (FMessage)
    MailContacts::AddToCollected(FDB, GetidAccount(), TMailAddress{FMessage->GetFrom(), FMessage->GetFromAddress()});
  ShowAllImagesMIClick();
}

void TMessageForm::ShowImAlwaysMIClick()
{
  ShowImagesOfContacts = false;
  BlockRemoteImages = false;
  ShowAllImagesMIClick();
}

int TMessageForm::ZoomedIn(int Percent)
{
  return std::min(int(std::nearbyint(Percent * 1.25)), MaxZoom);
}

int TMessageForm::ZoomedOut(int Percent)
{
  return std::max(int(std::nearbyint(Percent / 1.25)), MinZoom);
}

void TMessageForm::SetZoom(int Percent)
{
  ZoomPercent = std::clamp(Percent, MinZoom, MaxZoom);
  // One zoom for every message window.
  for (TMessageForm* Form : MessageWindows())
    Form->RescaleView();
  if (!MessageWindows().contains(this))
    RescaleView();
}

void TMessageForm::ZoomInMIClick()
{
  SetZoom(ZoomedIn(ZoomPercent));
}

void TMessageForm::ZoomOutMIClick()
{
  SetZoom(ZoomedOut(ZoomPercent));
}

void TMessageForm::ZoomResetMIClick()
{
  SetZoom(100);
}

void TMessageForm::RescaleView()
{
  RVSetScale(TextMem, ZoomPercent);
  if (HTML2)
    HTML2->SetZoom(ZoomPercent);
}

bool TMessageForm::KeyPreview(QObject* Watched, QEvent* Event)
{
  if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType() || static_cast<QWidget*>(Watched)->window() != this)
    return TAppWindowForm::eventFilter(Watched, Event);
  auto* Key = static_cast<QKeyEvent*>(Event);
  const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
  if (Mods == Qt::ControlModifier && (Key->modifiers() & Qt::KeypadModifier) &&
      (Key->key() == Qt::Key_Plus || Key->key() == Qt::Key_Minus))
  {
    if (Key->key() == Qt::Key_Plus)
      ZoomInMIClick();
    else
      ZoomOutMIClick();
    return true;
  }
  // Ctrl+Shift+0 resets the zoom of the window it is typed in; with Shift the key reads as ")"
  // on many layouts.
  if (Mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
      (Key->key() == Qt::Key_0 || Key->key() == Qt::Key_ParenRight || Key->nativeVirtualKey() == '0'))
  {
    ZoomResetMIClick();
    return true;
  }
  if (Key->key() == Qt::Key_Escape && Mods == Qt::NoModifier)
  {
    close();
    return true;
  }
  return TAppWindowForm::eventFilter(Watched, Event);
}

void TMessageForm::keyPressEvent(QKeyEvent* Event)
{
  // Ctrl+Enter sends a quick reply only from the quick-reply panel; elsewhere it does nothing.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && (Event->modifiers() & Qt::ControlModifier))
  {
    Event->accept();
    return;
  }
  TAppWindowForm::keyPressEvent(Event);
}

void TMessageForm::RememberBounds()
{
  RememberMailWindowBounds(this, MailWindowBounds);
}

void TMessageForm::resizeEvent(QResizeEvent* Event)
{
  TAppWindowForm::resizeEvent(Event);
  FImageResizeTimer.start();
  RememberBounds();
  UpdateTags();
}

void TMessageForm::moveEvent(QMoveEvent* Event)
{
  TAppWindowForm::moveEvent(Event);
  RememberBounds();
}

void TMessageForm::changeEvent(QEvent* Event)
{
  TAppWindowForm::changeEvent(Event);
  if (Event->type() == QEvent::FontChange)
    LayoutHeaders();
}

bool TMessageForm::FormCloseQuery()
{
  if (!FMessage || SubjectEd->text() == FMessage->GetSubject())
    return true;
  bool Saved = false;
  return MayClose(
    GetLangStr(SaveSubjectText).replace(QStringLiteral("%s"), SubjectEd->text()), GetLangStr(QuestionCaptionText),
    [this] {
      SaveSubject();
      return true;
    },
    Saved);
}

void TMessageForm::SaveSubject()
{
  FMessage->StoreTranslations();
  FMessage->SetSubject(SubjectEd->text());
  if (FKey.isEmpty())
    return;
  // A message from a file stays in memory; a stored one is written and goes to its server.
  FMessage->Store(false, true, false);
  TMailAccountList Accounts(FDB);
  Accounts.Load(FMessage->GetidAccount(), true);
  if (Accounts.Count() > 0)
    IMAPAppendMessage(Accounts.Get(0), FMessage->GetidFolder(), 1, FMessage->GetidItem());
}

void TMessageForm::closeEvent(QCloseEvent* Event)
{
  if (!FormCloseQuery())
  {
    Event->ignore();
    return;
  }
  KeepQuickReply();
  TAppWindowForm::closeEvent(Event);
}

void TMessageForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  OtherHMI->setToolTip(GetLangStr(MoreText));
  PageControl1->setTabText(0, GetLangStr(BodyPageText));
  PageControl1->setTabText(1, GetLangStr(AttachmentsPageText));
  ShowImagesLab->setText(GetLangStr(HiddenImagesText));
  const QList<QAction*> ImageItems = ShowImagesPM->actions();
  ImageItems[0]->setText(GetLangStr(ShowImagesNowText));
  ImageItems[1]->setText(GetLangStr(ShowImagesOfSenderText));
  ImageItems[2]->setText(GetLangStr(ShowImagesAlwaysText));
  AttachmFilesFrame1->LanguageChanged();
  AttachmFilesFrame2->LanguageChanged();
  if (FMessage)
  {
    // The captions of the rows come from the language.
    UpdateMessageHeaders();
    ShowBodyTimer.start();
  }
}

void TMessageForm::UpdateColors()
{
  TAppWindowForm::UpdateColors();
  if (AllHeadersPan)
    AllHeadersPan->update();
  PaintShowImagesBar(ShowImagesPan, ShowImagesLab, palette());
  if (HTML2)
  {
    // The page keeps the colours it was made with: a new view shows the body again.
    delete HTML2;
    HTML2 = nullptr;
    if (FMessage)
      ShowBodyTimer.start();
  }
}

// ---------------------------------------------------------------------------------------
// The registry

void InitMessages()
{
  if (Registry)
    return;
  Registry = new QList<TRegistryEntry>;
  TDBEvents::RegisterEvent(dbeBeforeClose, CloseMessages);
  static const bool Connected = [] {
    QObject::connect(&Notifier(), &TNotifier::MailMessageChanged, &Notifier(), [](int64_t idMessage) {
      if (TMessageForm* Form = FindWindow(QString::number(idMessage)))
        Reported([Form] { Form->UpdateMessage(); });
    });
    return true;
  }();
  (void)Connected;
}

void CloseMessages()
{
  if (!Registry)
    return;
  // Each window leaves the registry as it goes.
  while (!Registry->isEmpty())
    delete Registry->last().Form;
  TMessageForm::ForgetQuickReplies();
  delete Registry;
  Registry = nullptr;
}

QList<TMessageForm*> MessageWindows()
{
  QList<TMessageForm*> Result;
  if (Registry)
    for (const TRegistryEntry& Entry : *Registry)
      Result << Entry.Form;
  return Result;
}

void ShowMailMessage(TDB& DB, QIODevice& Stream)
{
  if (Stream.size() > MaxMessageBytes())
    throw EMessageSourceError(
      GetLangStr(MessageTooLargeText).replace(QStringLiteral("%d"), QString::number(MaxMessageBytes() >> 20)));
  Stream.seek(0);
  const QByteArray Source = Stream.read(MaxMessageBytes() + 1);
  if (!LooksLikeMessage(Source))
    throw EMessageSourceError(GetLangStr(NotAMessageText));
  InitMessages();
  std::unique_ptr<TMessageForm> Form(new TMessageForm(DB));
  TMessage* Message = Form->FMessages->AddNew();
  Message->SetSourceText(Source);
  Message->LoadAttachmentsFromMessage();
  Form->FFreshLoad = true;
  Registry->append({QString(), Form.get()});
  Form.release()->Show();
}

TMessageForm* ShowMailMessage(TDB& DB, int64_t idMessage)
{
  InitMessages();
  const QString Key = QString::number(idMessage);
  if (TMessageForm* Open = FindWindow(Key))
  {
    Open->Show();
    return Open;
  }
  std::unique_ptr<TMessageForm> Form(new TMessageForm(DB));
  Form->FKey = Key;
  Form->FMessages->Load(Key);
  if (Form->FMessages->Count() == 0)
    return nullptr;
  Form->FFreshLoad = true;
  Registry->append({Key, Form.get()});
  TMessageForm* Result = Form.release();
  Result->Show();
  return Result;
}

void TMessageForm::ViewNextExecute(bool Forward)
{
  IMailView* View = MailView();
  if (!FMessage || FKey.isEmpty() || !View)
    return;
  const int64_t idNext = GetMessage(*View, FMessage->GetidFolder(), Forward, FMessage->GetidItem());
  if (idNext == 0)
    return;
  // The window now stands for the other message in the registry too.
  FKey = QString::number(idNext);
  if (Registry)
    for (TRegistryEntry& Entry : *Registry)
      if (Entry.Form == this)
        Entry.Key = FKey;
  FBodyRequested = false;
  FShowAllImages = false;
  UpdateMessage();
  View->SelectMessage(idNext);
}

namespace
{
// The attachment's bytes, open for reading.
void ReadAttachment(TAttachment& Attachment, QBuffer& Data)
{
  Data.open(QIODevice::WriteOnly);
  Attachment.StoreDataToStream(Data);
  Data.close();
  Data.open(QIODevice::ReadOnly);
}
}  // namespace

void InstallMessageWindows()
{
  // Each vault opened refreshes the languages the translation bar offers, once the service is
  // set up.
  TDBEvents::RegisterEvent(dbeAfterOpen, &GetSupportedLanguages);
  SetMessageFileOpener([](TAttachment& Attachment) {
    // While messages are not offered an attached message is a file like any other.
    if (!Params::IsItemEnabled(itMessage))
      return false;
    QBuffer Data;
    ReadAttachment(Attachment, Data);
    ShowMailMessage(Attachment.GetDB(), Data);
    return true;
  });
  // An invitation answers with the attendee and answer the message recorded for it.
  SetCalendarFileOpener([](TAttachment& Attachment) {
    QBuffer Data;
    ReadAttachment(Attachment, Data);
    const bool Invitation = !Attachment.FInviteEMail.isEmpty();
    return ImportiCal(Attachment.GetDB(), Data, Invitation && Attachment.FInviteAccepted,
                      Invitation ? Attachment.FInviteEMail : QString(),
                      Invitation ? Attachment.FInviteUserName : QString()) != 0;
  });
}
