#include "mail/ui/MessageForm.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/core/DesktopRect.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/Scaling.h"
#include "mail/threads/IMAPActions.h"
#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/MailViewRoutines.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIcon.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentCommands.h"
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

// The designed client size of a message window, the size of the run's first one.
constexpr int DesignedWidth = 649;
constexpr int DesignedHeight = 526;
// A step of the zoom keys, in percent, and its bounds.
constexpr int ZoomStep = 10;
constexpr int MinZoom = 30;
constexpr int MaxZoom = 500;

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

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setDocumentMode(true);
  TextTS = new QWidget;
  TextTS->setObjectName(QStringLiteral("TextTS"));
  auto* TextLayout = new QVBoxLayout(TextTS);
  TextLayout->setContentsMargins(0, 0, 0, 0);
  TextLayout->setSpacing(0);
  // The plain body: read-only, shown as typed, never as markup.
  TextMem = new QTextEdit(TextTS);
  TextMem->setObjectName(QStringLiteral("TextMem"));
  TextMem->setReadOnly(true);
  TextMem->setAcceptRichText(false);
  TextMem->setFrameShape(QFrame::NoFrame);
  TextMem->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  TextMem->document()->setDocumentMargin(SPix(this, 10));
  TextLayout->addWidget(TextMem, 1);
  AttachmFilesFrame1 = new TAttachmFrame2(TextTS);
  AttachmFilesFrame1->setObjectName(QStringLiteral("AttachmFilesFrame1"));
  TextLayout->addWidget(AttachmFilesFrame1);
  AttachmTS = new QWidget;
  AttachmTS->setObjectName(QStringLiteral("AttachmTS"));
  auto* AttachLayout = new QVBoxLayout(AttachmTS);
  AttachLayout->setContentsMargins(0, 0, 0, 0);
  AttachmFilesFrame2 = new TAttachmFilesFrame(AttachmTS);
  AttachmFilesFrame2->setObjectName(QStringLiteral("AttachmFilesFrame2"));
  AttachLayout->addWidget(AttachmFilesFrame2);
  PageControl1->addTab(TextTS, QString());
  PageControl1->addTab(AttachmTS, QString());
  Layout->addWidget(PageControl1, 1);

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
  if (MailWindowBounds.Width() > 0 && MailWindowBounds.Height() > 0)
  {
    const TRect R = InDesktopRect(MailWindowBounds);
    setGeometry(R.Left, R.Top, R.Width(), R.Height());
  }
  else
  {
    // No window of the run was sized yet: the designed size, centred on the main window (or on
    // the screen without one), within the screen's free area with room for the window's frame,
    // which a scaled screen may not have for the whole size.
    const QRect Free = screen()->availableGeometry();
    const int FrameRoom = SPix(this, 40);
    const QSize Size = QSize(SPix(this, DesignedWidth), SPix(this, DesignedHeight))
                         .boundedTo(QSize(Free.width(), Free.height() - FrameRoom));
    resize(Size);
    // Before the window manager framed the window its place is that of the client area: the
    // title bar takes the room above it.
    const int TitleRoom = SPix(this, 30);
    const QWidget* Main = ApplicationMainForm();
    QRect Client(QPoint(0, 0), Size);
    Client.moveCenter((Main && Main->isVisible() ? Main->frameGeometry() : Free).center());
    Client.moveLeft(std::clamp(Client.left(), Free.left(), std::max(Free.left(), Free.right() + 1 - Size.width())));
    Client.moveTop(
      std::clamp(Client.top(), Free.top() + TitleRoom,
                 std::max(Free.top() + TitleRoom, Free.bottom() + 1 - Size.height() - (FrameRoom - TitleRoom))));
    move(Client.topLeft());
  }
  if (MailWindowMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  Reported([this] { UpdateMessage(); });
}

void TMessageForm::UpdateMessage()
{
  ShowBodyTimer.stop();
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
  ShowBodyTimer.start();
}

void TMessageForm::ShowBody()
{
  if (!FMessage)
    return;
  // Plain text: whatever markup the sender wrote is shown as typed.
  TextMem->setPlainText(FMessage->GetBodyText());
  RVSetScale(TextMem, FZoom);
}

void TMessageForm::Zoom(int Step)
{
  FZoom = std::clamp(FZoom + Step, MinZoom, MaxZoom);
  RVSetScale(TextMem, FZoom);
}

void TMessageForm::ResetZoom()
{
  FZoom = 100;
  RVSetScale(TextMem, FZoom);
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
    Zoom(Key->key() == Qt::Key_Plus ? ZoomStep : -ZoomStep);
    return true;
  }
  // Ctrl+Shift+0 resets the zoom of the window it is typed in; with Shift the key reads as ")"
  // on many layouts.
  if (Mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
      (Key->key() == Qt::Key_0 || Key->key() == Qt::Key_ParenRight || Key->nativeVirtualKey() == '0'))
  {
    ResetZoom();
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
  if (!isVisible() || isMaximized() || isMinimized())
    return;
  const QRect Screen = screen()->geometry();
  const QRect R = geometry();
  // A window made larger than the screen is not the size the next window should take.
  if (R.width() > Screen.width() + 6 || R.height() > Screen.height() + 6)
    return;
  MailWindowBounds = TRect{R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

void TMessageForm::resizeEvent(QResizeEvent* Event)
{
  TAppWindowForm::resizeEvent(Event);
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
  TAppWindowForm::closeEvent(Event);
}

void TMessageForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  OtherHMI->setToolTip(GetLangStr(MoreText));
  PageControl1->setTabText(0, GetLangStr(BodyPageText));
  PageControl1->setTabText(1, GetLangStr(AttachmentsPageText));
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

void InstallMessageWindows()
{
  SetMessageFileOpener([](TAttachment& Attachment) {
    // While messages are not offered an attached message is a file like any other.
    if (!Params::IsItemEnabled(itMessage))
      return false;
    QBuffer Data;
    Data.open(QIODevice::WriteOnly);
    Attachment.StoreDataToStream(Data);
    Data.close();
    Data.open(QIODevice::ReadOnly);
    ShowMailMessage(Attachment.GetDB(), Data);
    return true;
  });
}
