#pragma once

#include <QList>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/Rect.h"
#include "foundation/ui/AppWindowForm.h"
#include "platform/core/Exception.h"

class QAction;
class QComboBox;
class QIODevice;
class QPushButton;
class QSplitter;
class TTagEditFrame;
struct TQuickReply;
class QLabel;
class QLineEdit;
class QPoint;
class QMenu;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QToolButton;
class QWidget;
class TAttachment;
class TFollowUpBar;
class TFollowUpMenu;
class TAttachmentList;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TDB;
class TFindDialog;
class TMailAccount;
class TMailAccountList;
class TMailBodyView;
class TMailIconList;
class TMessage;
class TMessageList;

// A message that cannot be shown: not a mail message at all, or larger than a message may be.
ZELK_DECLARE_EXCEPTION(EMessageSourceError, Exception)

// One mail message in a window of its own: the header panel (subject with the tags, the sender
// picture, the address rows as buttons, the date, the reply buttons and a priority row), the
// body and the attachments. A window either shows a stored message, found again by its item id
// whenever the message changes, or a message read from a file (an attached ".eml"), which
// belongs to no account and is never stored. Every open window is in a run-wide registry,
// touched on the main thread only; the vault's close frees the windows first.
class TMessageForm : public TAppWindowForm
{
  Q_OBJECT

public:
  TMessageForm(TDB& DB);
  ~TMessageForm() override;

  // Registry key: the stored message's item id in decimal; empty for a message from a file.
  const QString& Key() const { return FKey; }
  TMessage* Message() const { return FMessage; }
  int32_t GetidAccount();

  // (Re)reads the message and shows it: a stored message is read again from the vault (a
  // window whose message is gone closes), the header panel and the attachments are rebuilt,
  // the body follows on the next tick.
  void UpdateMessage();

  void LanguageChanged() override;
  void UpdateColors() override;

  // The header panel's parts, named as the address menu and the tests find them.
  QLineEdit* SubjectEd = nullptr;
  QWidget* AllHeadersPan = nullptr;
  QWidget* TagsPnl = nullptr;
  QWidget* Header1PanPan = nullptr;
  QWidget* Header1PB = nullptr;
  QWidget* Header1Pan = nullptr;
  QWidget* Header1TB = nullptr;
  QToolButton* ReplyHMI = nullptr;
  QToolButton* ReplyAllHMI = nullptr;
  QToolButton* ForwardHMI = nullptr;
  QToolButton* OtherHMI = nullptr;
  QLabel* DateLbl = nullptr;
  QWidget* PriorPan = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TextTS = nullptr;
  QWidget* AttachmTS = nullptr;
  QTextEdit* TextMem = nullptr;
  // The HTML body, made on the first HTML body the window shows and made anew on a theme change.
  TMailBodyView* HTML2 = nullptr;
  // The remote-picture bar: shown while the body holds pictures that wait for the user.
  QWidget* ShowImagesPan = nullptr;
  QLabel* ShowImagesLab = nullptr;
  QMenu* ShowImagesPM = nullptr;
  // The translation bar: shown for a received message in another language while the
  // translation service is set up; the box holds the source language.
  QWidget* TranslatePan = nullptr;
  QLabel* TranslateLab = nullptr;
  QComboBox* TranslateCB = nullptr;
  QPushButton* TranslateBtn = nullptr;
  QPushButton* TranslateNeverBtn = nullptr;
  QPushButton* TranslateSettBtn = nullptr;
  QToolButton* TranslateCloseBtn = nullptr;
  TAttachmFrame2* AttachmFilesFrame1 = nullptr;
  TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTimer ShowBodyTimer;

  // The address rows (From, To, Cc, Bcc): their label, their scroll box and its buttons.
  struct TAddressRow
  {
    QWidget* Panel = nullptr;
    QLabel* Label = nullptr;
    QScrollArea* Scrl = nullptr;
    QWidget* Buttons = nullptr;
    std::vector<QToolButton*> Items;
    bool Shown = false;
  };
  const TAddressRow& Row(int Index) const { return FRows[size_t(Index)]; }

  // Splits an address row's value into the pieces its buttons show: a comma outside quotes ends
  // a piece once the piece holds an "@" outside quotes, so a display name with a comma stays
  // with its address.
  static QStringList SplitAddresses(const QString& Value);

  // The run's shared window state, never written to the settings.
  static inline TRect MailWindowBounds;
  static inline bool MailWindowMaximized = false;
  // Received subjects may be edited (nothing in the program turns it on yet).
  static inline bool SubjectEditing = false;
  // The zoom of every message window, in percent.
  static inline int ZoomPercent = 100;
  // The compose window's option to collect the addresses of recipients and of senders whose
  // pictures the user chose to see (asked for once when off).
  static inline bool CollectRecipientAddresses = false;
  // Picture attachments without a content id are shown under the body.
  static inline bool ShowImageAttachments = true;

  // The zoom steps: in by a quarter, out by the same factor, rounded half to even, kept
  // within 10 and 1000.
  static int ZoomedIn(int Percent);
  static int ZoomedOut(int Percent);

  // The commands on the shown message (MessageFormCommands.cpp): keys of the window, the
  // header's reply buttons and the "..." menu. Each that changes a stored message writes it,
  // tells the server and the views, and reads it again (or closes when it left).
  QAction* NewA = nullptr;
  QAction* ReplyA = nullptr;
  QAction* ReplyAllA = nullptr;
  QAction* ForwardA = nullptr;
  QAction* DeleteA = nullptr;
  QAction* ViewPrevA = nullptr;
  QAction* ViewNextA = nullptr;
  QAction* MarkStarA = nullptr;
  QAction* MarkUnreadA = nullptr;
  QAction* SpamA = nullptr;
  QAction* NotSpamA = nullptr;
  QAction* RuleFromMessageA = nullptr;
  QAction* SaveA = nullptr;
  QAction* SaveAttachmA = nullptr;
  QAction* SaveAsFileA = nullptr;
  QAction* SaveAsTemplateA = nullptr;
  QAction* SelectTagsA = nullptr;
  QMenu* CommandsPM = nullptr;
  QMenu* MoveToSMI = nullptr;
  QMenu* CopyToSMI = nullptr;
  QMenu* SaveAsSMI = nullptr;
  QMenu* CategorySMI = nullptr;
  // The follow-up menu (its items' data are their TFollowUpAction) and bar.
  TFollowUpMenu* FollowUpSMI = nullptr;
  TFollowUpBar* FollowPan = nullptr;
  QToolButton* FollowBtn = nullptr;
  QLabel* FollowLab = nullptr;
  // Shows the bar while the message has a follow-up, with its dates.
  void UpdateFollowUp();
  // The message the follow-up commands act on: the shown one once it is stored.
  TMessage* FollowedMessage() const;
  // Saves a message as a file the user picks (".eml" or ".pdf"); false when cancelled. The
  // module that offers the file formats installs it; without it the command is off.
  static inline std::function<bool(TMessage& Message)> SaveMessageAsFile;
  // Enables and ticks the commands from the window's state.
  void UpdateCommands();
  // 1 reply, 2 reply to all, 3 forward. A message from a file is first put into the default
  // account's Drafts, so that the reply has an account and a stored source.
  void ReplyMIClick(int Mode);
  void DeleteMIClick();
  void ViewNextExecute(bool Forward);
  void MarkStarExecute();
  void MarkUnreadExecute();
  void SpamExecute(bool ToSpam);
  void FolderMIClick(int32_t idFolder, bool Copy);
  // Stores the subject as edited and sends the message to the server again.
  void SaveExecute();
  // All attachments into a folder the user picks (the strip), or each where the user says (the
  // list, while attachments show as a list).
  void FileSaveAttachmMIClick();
  void SaveAsFileMIClick();
  // A template from the message in its account's Templates folder; the window closes.
  void SaveAsTemplateMIClick();
  // 0 takes the category away.
  void CategoryMIClick(int32_t idCategory);
  void SelectTagsExecute();

  // The shown body (MessageFormBody.cpp): printing, the source, the character set, find,
  // copy and select all, and the body's context menu for its links and pictures.
  QAction* PrintA = nullptr;
  QAction* SourceA = nullptr;
  QAction* FindA = nullptr;
  QAction* CopyA = nullptr;
  QAction* SelectAllA = nullptr;
  QMenu* EncodingSMI = nullptr;
  QMenu* EditPM = nullptr;
  QAction* CopyLinkMI = nullptr;
  QAction* AddAdrMI = nullptr;
  QAction* ComposeMailMI = nullptr;
  QAction* CopyEmailMI = nullptr;
  QAction* CopyImageMI = nullptr;
  QAction* SavePictMI = nullptr;
  QAction* ShowImageMI = nullptr;
  QAction* ShowAllImagesMI = nullptr;
  void PrintMIClick();
  void SourceMIClick();
  void FindMIClick();
  void CopyExecute();
  void SelectAllMIClick();
  // The chosen character set decodes the message again; a stored message keeps it.
  void EncodingMIClick(const QString& CharSet);
  // Prepares the body's menu for the link and the picture under the pointer (either may be
  // empty) and opens it at Global.
  void EditPMPopup(const QString& Link, const QString& Picture, const QPoint& Global);
  void CopyImageMIClick();
  void SavePictMIClick();

  // The invitation bar (MessageFormInvite.cpp): shown for a message of an account that carries
  // an invitation, an answer or a cancellation of a meeting of this vault.
  QWidget* EventPnl = nullptr;
  QLabel* EventLab = nullptr;
  QToolButton* AcceptEventBtn = nullptr;
  QToolButton* TentEventBtn = nullptr;
  QToolButton* RejectEventBtn = nullptr;
  QMenu* InviteBtnPM = nullptr;
  QAction* InviteEditMI = nullptr;
  // Finds the calendar attachment and shows the bar for it, or hides it.
  void UpdateInvite();
  // The bar's buttons and the edit command: answers an invitation, or applies an answer or a
  // cancellation to the meeting it names.
  void TentEventBtnClick(QObject* Sender);
  // Starts the account's send run once an answer waits in its Outbox (tests replace it).
  static inline std::function<void(TMailAccount& Account)> OnSendAnswer;

  // The quick-reply panel under the body (MessageFormQuickReply.cpp): a text, its files, the
  // sending identity and the kind of answer, handed to the compose window by Send.
  QSplitter* QuickReplySpl = nullptr;
  QWidget* QuickReplyPnl = nullptr;
  TTagEditFrame* QREditEd = nullptr;
  TAttachmFrame2* QRAttachmFrame = nullptr;
  QComboBox* QRSenderCB = nullptr;
  QComboBox* QRReplyCB = nullptr;
  QPushButton* QRSendBtn = nullptr;
  QAction* ViewQuickReplyA = nullptr;
  // The panel is shown (for received messages) and its height, for the run.
  static inline bool QuickReplyShown = false;
  static inline int QuickReplyHeight = 0;
  void ViewQuickReplyExecute();
  void UpdateQRSenders();
  void QRSendBtnClick();
  // The panel's limits: below the least height it closes, above the largest it stops.
  int QRMinHeight() const;
  int QRMaxHeight() const;
  // The unsent text and files kept for a message, for the run.
  static QString KeptQuickReplyText(int64_t idMessage);
  static int KeptQuickReplyFiles(int64_t idMessage);
  // Forgets every kept quick reply (the vault closes).
  static void ForgetQuickReplies();
  // Where Send hands the quick reply (tests replace it; by default the compose window).
  // Mode: 1 reply, 2 reply to all, 3 forward (TReplyType).
  static inline std::function<void(int32_t idAccount, int Mode, const TQuickReply& Reply, int64_t idMessage)>
    OnQuickReply;

  // The translation bar (MessageFormTranslate.cpp). The answers of the client's requests come
  // back only while this window lives, and count only for the message they were asked for.
  void LangDetectingDone(const QString& Detected, int64_t idMessage);
  void TranslateDone(const QString& Translation, int64_t idMessage);
  void TranslateBtnClick();
  void TranslateCBChange();
  // True when the program is online, after asking the user to go online when it works offline.
  bool GoOnlineToTranslate();
  void TranslateCloseBtnClick();
  void TranslateNeverBtnClick();
  // Opens the program's options (the application installs it; without it the link is hidden).
  static inline std::function<void(QWidget* Owner)> ShowOptionsHook;

  // The remote-picture commands.
  void ShowImagesPanClick();
  void ShowAllImagesMIClick();
  void ShowImageMIClick(const QString& Address);
  void ShowImThisMIClick();
  void ShowImAlwaysMIClick();
  void ZoomInMIClick();
  void ZoomOutMIClick();
  void ZoomResetMIClick();
  // Applies the run's zoom to the view shown.
  void RescaleView();
  // The document last given to the HTML view, appendix included.
  const QString& InitText() const { return FInitText; }

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FormCreate();
  void CreateCommands();
  void CreateBodyCommands();
  // The text view's pictures: the one at a point of its viewport (its character's position,
  // -1 for none), and the cursor a click there would use (enlarge, shrink or none).
  int TextPictureAt(const QPoint& Point) const;
  enum class TPictureClick
  {
    None,
    Enlarge,
    Shrink,
  };
  TPictureClick PictureClickAt(const QPoint& Point) const;
  // The text view's room for a picture: its width inside the margins, less 5.
  int PictureRoom() const;
  // Fitted pictures (all but those a click showed at their natural size) take the room again.
  void RefitPictures();
  // The pointer over the text view's pictures and links; true when a click on a picture was
  // taken.
  bool TextPictureMouse(QEvent* Event);
  // The web picture or attachment of the menu's picture as bytes; false when there are none.
  bool MenuPictureBytes(QByteArray& Bytes);
  void FillFolderMenu(QMenu* Menu, bool Copy);
  void FillCategoryMenu();
  // A stored message's subject field differs from its subject.
  bool SubjectChanged() const;
  // The message's tags changed: stored, the server told, the strip rebuilt.
  void TagsChanged();
  // The account list the commands work over, with its folders.
  TMailAccountList& CommandAccounts();
  void FormShow();
  void ShowBody();
  void RememberBounds();
  // Yes stores the edited subject, No drops it; false (Cancel) keeps the window.
  bool FormCloseQuery();
  void SaveSubject();
  // The window looks at its keys before its controls do: zoom, Escape.
  bool KeyPreview(QObject* Watched, QEvent* Event);
  void SetZoom(int Percent);
  void CreateHTMLView();
  void CreateShowImagesBar();
  void CreateTranslateBar();
  void CreateFollowUp();
  // Offers the translation of the message shown, from what is stored or after detecting its
  // language; the bar hides for the message's own, for a sent one, while the service is not set
  // up, and when the bar was closed for this message.
  void StartTranslateOffer(uint8_t FolderKind);
  // The bar in its "translated" state.
  void ShowTranslated();
  // The body shown again in the message's translation state (a pair chosen or cleared).
  void ShowTranslationState();
  void CreateInviteBar();
  void CreateQuickReply();
  // Shows or hides the panel for the message shown, with its kept text and files.
  void ShowQuickReply();
  // Keeps the panel's text and files under the message shown.
  void KeepQuickReply();
  // Takes the panel's text and copies of its files out of it, emptying it and what is kept for
  // the message; false when it holds neither.
  bool TakeQuickReply(QString& Text, TAttachmentList& Files);
  void QuickReplySplMoved();
  // The meeting's summary in the text view, for a message without a body of its own.
  void ShowInviteSummary(TAttachment& Attachment);
  void UpdateShowImagesBar();
  void ShowHTMLBody(uint8_t FolderKind);
  // The web and mail addresses of the text view as links.
  void LinkAddresses();
  // The text view's wheel and clicks: zoom with Ctrl, links; true when taken.
  bool TextMemMouse(QEvent* Event);
  // The picture attachments shown under the body (none while that is off): those without a
  // content id, as inline ones are in the body already.
  QList<TAttachment*> ImageAttachments() const;
  QString ImageAttachmentsHTML();
  // The same pictures under the text view's text, each under its file name and fitted to the
  // view's width; one that does not load is left out.
  void AppendImageAttachments();
  TMailAccount* LoadAccount();

  // Header panel (MessageFormHeader.cpp). The rows, date, subject, tags and priority of the
  // shown message, laid out; the layout runs also when a row fails.
  void UpdateMessageHeaders();
  void CreateHeader();
  void AddHeader(const QString& Caption, const QString& Value, int RowIndex);
  void AddDate(const QString& Text);
  void AddHeaderPriority(bool Show);
  void Header1PanResize();
  void LayoutHeaders();
  void Header1PBPaint();
  void PriorityPanPaint(QWidget* Box);
  void UpdateTags();
  void DelTagClick(const QString& Tag);
  int FontSize() const;

  TDB& FDB;
  QString FKey;
  std::unique_ptr<TMessageList> FMessages;
  TMessage* FMessage = nullptr;
  std::unique_ptr<TMailAccountList> FAccounts;
  std::unique_ptr<TMailAccountList> FCommandAccounts;
  std::unique_ptr<TMailIconList> FIcons;
  TAddressRow FRows[4];
  bool FShown = false;
  bool FInLayout = false;
  // The message is read already: the first show takes it as it is.
  bool FFreshLoad = false;
  QString FInitText;
  // Show all was chosen for the message shown.
  bool FShowAllImages = false;
  // The body of a header-only message was asked for once.
  bool FBodyRequested = false;
  // The link and the picture of the body's menu.
  QString FCurURL;
  QString FCurImagePath;
  TFindDialog* FFindDialog = nullptr;
  bool FFound = false;
  QTimer FImageResizeTimer;
  // The invitation bar's state: the attendee the answer is for, the stored meeting an answer
  // or cancellation names, its kind (TMeetingAnswer: 0 an invitation), and whether the edit
  // command was opened from the accept button.
  QString FAttendeeAddress;
  QString FAttendeeName;
  int64_t FInvitedTaskId = 0;
  int FInvitedTaskReply = 0;
  bool FInviteFromAccept = false;
  // The message whose quick reply the panel holds (0: none).
  int64_t FQuickReplyFor = 0;

  friend void ShowMailMessage(TDB& DB, QIODevice& Stream);
  friend TMessageForm* ShowMailMessage(TDB& DB, int64_t idMessage);
};

class QTextImageFormat;
// A picture put into the text view: its natural size, fitted to the view to begin with.
void SetTextPictureSize(QTextImageFormat& Image, int Width, int Height);

// Opens a window for a message's raw source (an attached ".eml" file): its parts become the
// window's attachments, nothing is stored. EMessageSourceError, with no window, for a source
// that is no mail message or is larger than [Mail] MaxMessageMB.
void ShowMailMessage(TDB& DB, QIODevice& Stream);
// Opens the stored message, or brings its open window forward. Null when there is no such
// message.
TMessageForm* ShowMailMessage(TDB& DB, int64_t idMessage);
// The registry: made once, it frees every window before the vault closes.
void InitMessages();
void CloseMessages();
// The open message windows, oldest first.
QList<TMessageForm*> MessageWindows();
// Attached messages open here from the attachment frames while messages are offered.
void InstallMessageWindows();
