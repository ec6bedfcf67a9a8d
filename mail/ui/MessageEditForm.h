#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/DateTime.h"
#include "foundation/core/TimerThread.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ComposeWindow.h"

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QToolBar;
struct TComposeEditState;
class QTabWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;
class QToolButton;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TAttachmentList;
class TComposeHTMLEdit;
class TDropForm;
class TFormatToolbar;
class TSpellDictMenu;
class TContact;
class TContactList;
class TDB;
class TMailAccount;
class TMailAccountList;
class TMailIdentity;
class TMessage;
class TMessageList;
class TTagsFrame;
struct TMailAddress;

// The kind of message a compose window makes.
enum TReplyType
{
  rtNone,
  rtReply,
  rtReplyToAll,
  rtForward,
  rtForwardAsAttachment,
  rtForwardSilent,
};

// The editor of one outgoing message in a window of its own: the sending identity, the
// recipients (token fields completed from the collected addresses and the contacts), the
// subject with its history, and the body in an HTML editor or, in plain-text mode, a text
// editor in a fixed font. The window is made by EditMailMessage or NewMailMessage
// (ComposeEntry.h), bound to its messages by SetIdMessage and filled on its first show. Every
// window editing a stored message is found again by that message's id.
class TMessageEditForm : public TAppWindowForm, public IComposeWindow
{
  Q_OBJECT

public:
  explicit TMessageEditForm(TDB& DB);
  ~TMessageEditForm() override;

  // Loads message idEdit (0: a new one in the account's Drafts folder) and the source message
  // idMessage (0: none), the accounts, and finds the sending account and identity.
  void SetIdMessage(int64_t idEdit, int64_t idMessage);

  // The signature block of the current identity for the current mode (empty without an
  // attachment list), and whether that identity has a signature at all.
  QString GetSignature();
  bool HasSignature();
  // The plain-text editor's text; SetText replaces it, addresses becoming links.
  QString GetText() const;
  void SetText(const QString& Text);
  // The HTML editor, made on first use; none in plain-text mode.
  TComposeHTMLEdit* GetHTMLEd();
  bool HTMLEdFocused() const;
  // The body opening every HTML body this window builds starts with.
  static QString BodyOpening();

  // The identity choice, the signature exchange and the receipt request.
  void FromCBChange();
  void RemoveCurrentSignature();
  void AddSignature();
  // The completion entries of an address field for the typed text.
  void EdGetStrings(const QString& Typed, QStringList& Strings);
  // The recipients picker for the three fields; its commands are off while contacts are not
  // offered.
  void RecipBtnClick();
  // The collected-address group of the account (made and stored when missing), the collected
  // contact of an address (none for a contact's address) and the collection of addresses.
  TContact* GetCollAdrGroup();
  TContact* GetCollAdr(const TMailAddress& Address);
  void AddToCollAdr(TContact& Group, const QList<TMailAddress>& Addresses);
  // Stores the collected addresses and the account group's members.
  void StoreCollAdr(TContact& Group);
  // The subject box.
  void SubjectCBChange();
  void SubjectCBDropDown();
  void SubjectCBActivated(int Index);
  // Capitals at the start of the subject's sentences while AutoCapitalize is on; true when the
  // key was typed as its capital.
  bool SubjectCBKey(QKeyEvent* Key);
  // Stores message 0 as it stands: as a draft (Ctrl+S), or with Send into the account's Outbox
  // under its source; a sent draft leaves the server's Drafts. True when stored.
  // AutoSave: the timer's save, which a close answered No takes back while it stored a new
  // message alone. AsTemplate: the message goes to the account's Templates folder (made when
  // missing) under a Message-ID of its own, and the window edits it as a template from then on.
  bool SaveMessage(bool Send = false, bool AutoSave = false, bool AsTemplate = false);
  // Prints the message as it stands: the print dialog, or the printer given without it. True
  // when the pages went out.
  bool FilePrintMIClick(QPrinter* Printer = nullptr);
  // The character set chosen in the Format menu: the message's, and the next new message's.
  void EncodingMIClick(const QString& Charset);
  // Canned responses (MessageEditFormCanned.cpp): the menu lists them; the one chosen goes in at
  // the caret, in plain text on lines of its own, in HTML with its files (each file once).
  // The menu (Insert's or the toolbar button's) ends with saving the body as a response and
  // managing them.
  void CannedRespSMIPopup(QMenu* Menu);
  void OnCRClick(int32_t idTemplate);
  // The responses dialog with the body as a new response and the message's inline pictures.
  void SaveAsResponseExecute();
  void ManageCannedResponsesExecute();
  void CreateCannedCommands();
  // Save as template, then the window closes.
  void FileSaveTemplateMIClick();
  // Inserts the local picture at the caret; it is one the message may send. A picture about as
  // wide as the editor or wider is shown at 96 % of the editor's width.
  void InsertPicture(const QString& Path);
  // The address a picture the user put in is shown and sent by: a new inline attachment's
  // content id, or its local address when it cannot be read (the save drops that).
  QString InlinePictureSource(const QString& Path);
  // The page's background picture: the file the user chooses, sent as an inline picture.
  void BGPictureMIClick();
  // Insert picture: the pictures the user chooses go in at the caret.
  void InsertImageMIClick();
  // Paste in the HTML editor: copied files go in as pictures or attachments, a copied bitmap
  // without text as an inline JPEG; false leaves anything else to the editor.
  bool HTMLEdPaste();
  // Files dropped on the body: into the text as pictures when all are and the drop is on the
  // upper zone, else attached.
  void DropFiles(const QStringList& Files, bool Inline);
  // The auto-save timer's save: the content as it stands, when it changed.
  void AutoSaveTimerTimer();
  // Checks the recipients (and, as the options say, forgotten attachments and an empty
  // subject), stores the message in the Outbox, marks the source answered or forwarded,
  // collects the addresses, remembers the subject, starts sending and closes the window.
  // Later asks for the time to send first. Does nothing while a send runs already.
  void SendClick(bool Later);
  // A quick reply with an identity: the first show's filling without showing the window, then
  // Send. A send that stops (no recipient, a refused address) shows the window with what was
  // given, so that nothing typed is lost.
  void SendWithoutWindow();

  // Switches the body between HTML (Plain false) and plain text, the text and the signature
  // carried over; nothing happens in the mode the window has.
  void TextModeClick(bool Plain);
  // The editing commands (MessageEditFormFormat.cpp): enabled, ticked and shown as the mode,
  // the focus and the formatting at the caret say.
  void UpdateFormatCommands();
  // The font boxes and style buttons follow the caret.
  void HTMLEdDisplayChanged(const TComposeEditState& State);
  void FontsCBChange();
  void FontSizeCBChange();
  void FontSizeStep(bool Up);
  void InsTableExecute();
  void InsSymbolExecute();
  void InsDateTimeExecute(bool Dialog);
  // Insert or edit a link: a new address changes the link at the selection, an empty one
  // takes it away and keeps its text.
  void HTMLInsHyperlink();
  void PasteAsQuoteExecute();
  void PastePlainExecute();
  void FindExecute();
  // The colour buttons apply the last colour; the palettes choose another (clNone: none).
  void SetFontColor(TColor Color);
  // Emoji: the palette's entry goes in at the caret in the colour emoji font, and typing goes on
  // in the font before it. The submenu shows while that font is installed and the program gave
  // a palette (as the window is made), and serves in HTML mode.
  void EmojiTPCellClick(const QString& Key);
  void EmojiLoadResult();
  // The formatting bar laid out for its width: what does not fit goes into its overflow
  // submenus, or it wraps into rows; the items the user hid stay off.
  void UpdateToolbarItems();
  // A right click on the bar opens the palette of its items; a toggle there hides or shows an
  // item in every compose window.
  void FormatTBRightClick(const QPoint& At);
  void ToolbarMIClick(int Tag, bool Shown);
  void SetBackColor(TColor Color);
  // The page colour, chosen in the colour dialog; white takes it away.
  void BGColorMIClick();
  // The plain editor's zoom: a point more or less for its text, line spacing at least the
  // largest size and a tenth; reset gives 10 points and single spacing. In HTML mode the page
  // zooms.
  void TextMemScaleUp();
  void TextMemScaleDown();
  void TextMemScaleReset();
  // The plain editor's line spacing at least this many points (0: single spacing).
  int TextEdLineSpacing() const { return FTextEdLineSpacing; }

  // Spelling (MessageEditFormSpell.cpp): live spelling of either body while [Options]
  // SpellCheckModules switches it on for mail; F7 checks the body from its start and tells when
  // the check ran to its end (true then).
  static bool LiveSpellingOn();
  void UpdateLiveSpelling();
  bool CheckSpellingExecute();
  // The full check of the HTML body; false when cancelled.
  bool CheckHTMLSpelling();
  // The suggestions for the misspelt word under a right click in the HTML body.
  void HTMLSpellMenu(const QPoint& At);
  // Tests take the spelling menu instead of it being shown.
  static inline std::function<void(QMenu* Menu)> OnSpellMenu;

  // The tag bar (MessageEditFormTags.cpp): a button per tag of the message under the subject,
  // each with its delete button; a click opens the tag explorer. Rebuilt as the tags change
  // (a change of the message) and as the window's width does.
  void UpdateTags();
  void AddTag(const QString& TagName) override;
  void DelTagClick(const QString& TagName);
  void TagClick(const QString& TagName);
  void OnTagsChange();

  void LanguageChanged() override;

  // The run's compose options; the settings file keeps none of them.
  static inline bool ComposeInPlainText = false;
  static inline QString DefaultMailCharset;
  // The page colour of new HTML messages ($00BBGGRR); white is none.
  static inline uint32_t ComposeBackColor = 0xFFFFFF;
  static inline bool ShowCcField = false;
  static inline bool ShowBccField = false;
  // The standard buttons and, in HTML mode, the formatting bar show.
  static inline bool ShowStandardButtons = true;
  static inline bool ShowFormatBar = true;
  // The formatting bar's items the user hid (their numbers) and whether it wraps into rows; for
  // the run, shared by every compose window.
  static inline QStringList HiddenFormatItems;
  static inline bool WrapFormatBar = false;
  // A reply takes the source's format; the source is not quoted; a selection in the message
  // window is not used as the quote.
  static inline bool ReplyInOriginalFormat = false;
  static inline bool DontQuoteOriginal = false;
  static inline bool IgnoreQuoteSelection = false;
  static QFont& ComposeFont();
  // Sending: ask before a message whose new text mentions an attachment leaves without one;
  // ask before an empty subject; start the account's send run at once (else the message waits
  // in the Outbox for the next check; the settings' [Mail] SendImmediately, when there, decides);
  // add the recipients to the collected addresses.
  static inline bool CheckForgottenAttachments = false;
  static inline QStringList AttachmentKeywords = {QStringLiteral("attach"), QStringLiteral("enclosed")};
  static inline bool WarnEmptySubject = false;
  static inline bool SendImmediately = true;
  static inline bool CollectRecipientAddresses = false;
  // Minutes between automatic saves of a changed message; 0 or less: none.
  static inline int AutoSaveMinutes = 0;
  // The colour emoji font emoji are inserted in.
  static inline QString EmojiFontName = QStringLiteral("Noto Color Emoji");
  // The emoji palette, which the program installs (its pictures are the notes'): a widget that
  // reports the entry ("<order>_<hex code point>") picked; none leaves the emoji out.
  static inline std::function<QWidget*(QWidget* Parent, std::function<void(const QString& Key)> Picked)>
    OnMakeEmojiPalette;
  // The account wizard, installed by the program; none in tests that do not need it.
  static inline std::function<void(QWidget* Owner)> OnAccountWizard;
  // The insert commands' dialogs, the program's own unless a test installs one: the table
  // (false when cancelled), the link, the symbol, the colour and the date and time.
  static inline std::function<bool(QWidget* Owner, int& Rows, int& Cols, int& Width, bool& Percent)> OnInputTable;
  static inline std::function<bool(QWidget* Owner, QString& Text, QString& Href)> OnHyperlinkEdit;
  static inline std::function<bool(QWidget* Owner, QString& FontName, int& Character)> OnSymbol;
  static inline std::function<bool(QWidget* Owner, TColor& Color)> OnChooseColor;
  static inline std::function<QString(QWidget* Owner, bool Dialog)> OnDateTime;
  // Chooses the pictures Insert picture inserts; the file dialog unless a test installs one.
  static inline std::function<QStringList(QWidget* Owner, const QString& Filter)> OnChoosePictureFiles;

  // The window's parts, named as the tests and the other seams find them.
  QWidget* StdBB = nullptr;
  QToolButton* SendBtn = nullptr;
  QAction* Send = nullptr;
  QAction* SendLater = nullptr;
  QToolButton* RecipTBI = nullptr;
  QToolButton* CannedRespTBI = nullptr;
  QAction* SaveAsResponse = nullptr;
  QAction* ManageCannedResponses = nullptr;
  QToolButton* ShowCcTBI = nullptr;
  QToolButton* ShowBccTBI = nullptr;
  QComboBox* PriorityCB = nullptr;
  QWidget* FromPan = nullptr;
  QComboBox* FromCB = nullptr;
  QWidget* ToPan = nullptr;
  QWidget* CcPan = nullptr;
  QWidget* BccPan = nullptr;
  TTagsFrame* ToTF = nullptr;
  TTagsFrame* CcTF = nullptr;
  TTagsFrame* BccTF = nullptr;
  QToolButton* ToBtn = nullptr;
  QToolButton* CcBtn = nullptr;
  QToolButton* BccBtn = nullptr;
  QWidget* SubjectPan = nullptr;
  QWidget* TagsPnl = nullptr;
  QComboBox* SubjectCB = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TextTS = nullptr;
  QWidget* AttachmTS = nullptr;
  QTextEdit* TextEd = nullptr;
  TAttachmFrame2* AttachmFilesFrame1 = nullptr;
  TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
  QAction* RequestReceiptMI = nullptr;
  QAction* SaveMI = nullptr;
  QAction* SaveTemplateMI = nullptr;
  QAction* InsertImageMI = nullptr;
  QMenuBar* MainMenu = nullptr;
  TFormatToolbar* FormatTB = nullptr;
  TSpellDictMenu* SpellCheckSMI = nullptr;
  // The emoji palette's item; none without the colour emoji font or a palette.
  QAction* EmojiMI = nullptr;
  QComboBox* FontsCB = nullptr;
  QComboBox* FontSizeCB = nullptr;
  QAction* RichText = nullptr;
  QAction* PlainText = nullptr;
  TColor FLastFontColor = clWindowText;
  TColor FLastBackColor = clNone;
  // The drop zones laid over the body while files are dragged: into the text, attached.
  TDropForm* FDropInlineForm = nullptr;
  TDropForm* FDropAttachForm = nullptr;
  // Follows the program's clock, so that a test moves the clock on instead of waiting; none while
  // AutoSaveMinutes is 0.
  std::unique_ptr<TTimerThread> AutoSaveTimer;

  // The parent id of the stored copy of a message opened from a file that a reply is made to;
  // the window that answers it deletes it as it closes.
  static constexpr int64_t TemporaryCopyParent = -2;

  // The state the entry routines set before the first show.
  int32_t FidAccount = 0;
  int32_t FidIdentity = 0;
  TReplyType FReplyType = rtNone;
  QString FNewBody;
  bool FNewBodyHTML = false;
  bool FIsReminder = false;
  bool FTextMode = false;
  // The local pictures the user put into the body; no other local file is ever sent.
  QSet<QString> FInsertedPictures;
  bool FTemplate = false;
  bool FModified = false;
  bool FMsgSaved = false;
  bool FShowing = false;
  bool FSending = false;
  // Message 0 was made from the template behind it, which is no source.
  bool FFromTemplate = false;
  // 0: nothing auto-saved; an id: a new message only auto-save stored, deleted when the window
  // goes unsaved; -1: the user saved or sent it.
  int64_t FAutoSavedNewMessageID = 0;
  QString FAttachMessagesIDs;
  QString FQuickReplyText;
  QString FQRAttachments;
  // The quick reply's files, added to the message once its first content is made.
  std::unique_ptr<TAttachmentList> FQRFiles;
  // Send went through and closed the window.
  bool FSent = false;
  int32_t FQRIdentId = 0;
  QString FCustomQuote;
  // The threading headers of a reply, written at every save, and the start of the quoted part.
  QString FInReplyTo;
  QString FReferences;
  QString FQuoteBegin;
  TDateTime FSendLaterTime;

  TMessage* Message0() const;
  TMailAccount* Account() const { return FAccount; }
  TMailAccountList& Accounts() const { return *FAccounts; }
  TMessageList& Messages() const { return *FMessages; }
  QList<int64_t> ComposeMessageIDs() const override;
  TDB& DB() const { return FDB; }
  // The identity the From list shows, or none.
  TMailIdentity* SelectedIdentity() const;
  // The attachment list of the window (the chip strip's).
  TAttachmentList* Attachments() const;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FormCreate();
  QWidget* MakeAddressRow(const QString& Name, TTagsFrame*& Field, QToolButton*& Button);
  void FormShow();
  void FillFromList();
  void FillBody();
  // The mode, threading headers, body, recipients and subject of a reply or forward.
  void FillReply();
  // The source's attachments a reply or forward takes along.
  void CarryAttachments(TMessage& Source);
  // The messages of FAttachMessagesIDs as ".eml" attachments of an empty message.
  void ForwardAsAttachments();
  // A stored message as an ".eml" attachment; left out when only its headers are stored.
  void AttachMessage(TMessage& Message);
  void LoadCompletionSources();
  void UpdateRows();
  void FocusFirst();
  void MessageChange();
  // Files removed from either attachment frame: a change, and a stored message's size anew.
  void OnAttachmentsDeleted();
  // Starts writing the message's large new files into the vault (TAttachmentList::
  // StartWriteAhead); the save takes what was written.
  void WriteAttachmentsAhead();
  // The editor of the current mode's modified flag.
  bool EditorModified();
  // Writes the window's fields into message 0; NewID gives it a Message-ID other than the one
  // it has.
  void FillMessage(bool NewID);
  // The drag of files over the body (the HTML editor or a zone): the zones shown and lit.
  bool BodyDragEvent(QObject* Watched, QEvent* Event);
  // The paste key in the HTML editor: true when the window took the paste (see HTMLEdPaste);
  // the key press that follows the announced shortcut is then swallowed.
  bool PasteKey(QWidget* Widget, QKeyEvent* Key);
  void HideDropZones();
  // The body into message 0: in HTML its pictures become inline attachments first. A charset
  // that cannot hold the body's text gives way to UTF-8.
  void StorePictures(TMessage* Message);
  // The identity of the list's account and id: the given one, else the account's default.
  TMailIdentity* CurrentIdentity() const;
  void SetReceipt(TMailIdentity* Identity);
  // Deletes the source message when it is the temporary copy made to answer a message that
  // belongs to no account.
  void DeleteTemporarySource();
  // Deletes the message only auto-save stored, when the window goes without the user saving it.
  void DeleteAutoSaved();
  // Starts the auto-save period afresh from the clock's now.
  void ArmAutoSave();
  // Deletes a stored message as the window goes; a failure goes to the log, What naming the
  // message ("%1" its id).
  void DeleteOnClose(int64_t idMessage, const QString& What);
  // Whether the user's new text mentions an attachment that is not there, and the user keeps
  // the message back.
  bool AttachmentForgotten();
  // The source message answered (or forwarded) and its server flag.
  void MarkSourceAnswered();
  // The message a reply or forward answers; none for a new message or one made from a template.
  TMessage* SourceMessage() const;
  // Makes message 0 a new message in Drafts with the template's attachments; the template stays
  // unchanged behind it.
  void TemplateToMessage();

  // The window's menus, the formatting bar and their commands (MessageEditFormFormat.cpp).
  void CreateFormatCommands(QVBoxLayout* Layout);
  void CreateSpellCommands(QMenu* Menu);
  QAction* FormatAction(const char* Name) const;
  // The plain editor's text sizes and line spacing, Step points from where they are (Reset:
  // back to 10 points, single spacing).
  void ScaleTextEd(int Step, bool Reset);
  void ApplyColor(bool Back, TColor Color);
  // The usage statistics hear of a font or size chosen in the boxes.
  void ReportFontUse();
  // The format bar and the insert commands show in HTML mode only.
  void ShowModeControls();
  // The plain editor's keys (capitals, links as words end) and Ctrl+wheel (zoom); true when taken.
  bool TextEdEvent(QObject* Watched, QEvent* Event);

  TDB& FDB;
  std::unique_ptr<TMessageList> FMessages;
  std::unique_ptr<TMailAccountList> FAccounts;
  TMailAccount* FAccount = nullptr;
  TComposeHTMLEdit* FHTMLEd = nullptr;
  // "Name <address>" of every contact's address.
  QStringList FContEmails;
  // The collected addresses as entries with their contacts, sorted, each text once.
  QStringList FCollEmails;
  QList<TContact*> FCollEmailContacts;
  std::unique_ptr<TContactList> FCollAdrGroups;
  std::unique_ptr<TContactList> FCollAdrs;
  int FLastSubjIndex = -1;
  bool FShown = false;
  bool FDontCapitalizeSubj = false;
  // The files of the drag going on over the body.
  QStringList FDraggedFiles;
  bool FPasteTaken = false;
  int FTextEdPoints = 10;
  bool FDontCapitalizeText = false;
  int FTextEdLineSpacing = 0;
};

// The text widths of the tag bar's buttons: as they are when the last button ends within the
// client width, else each narrowed by the same share, so that the last one ends at its edge.
std::vector<int> FitComposeTagWidths(const std::vector<int>& TextWidths, int ClientWidth, int LastRight);

// The open compose windows, oldest first.
QList<TMessageEditForm*> MessageEditWindows();
// The window editing the stored message, if one is open.
TMessageEditForm* FindMessageEditWindow(int64_t idMessage);
// The time Send later proposes: the message's own time when it lies ahead, else the next half
// hour.
TDateTime ProposedSendTime(TDateTime Created, TDateTime Now);
