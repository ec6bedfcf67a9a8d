#pragma once

#include "controls/PopListForm.h"
#include "foundation/text/Colors.h"
#include "foundation/text/TagText.h"
#include "richtext/Links.h"

#include <QFrame>
#include <QPointer>
#include <QString>

class QTextDocument;
#include <QStringList>
#include <QList>
#include <QTextEdit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class TAttachmentsFrame;
class TFindDialog;
class TSpellDictMenu;
class TDB;
class TDropForm;
class TTagEditFrame;
class TZELKSearchInfoList;

// The text direction last chosen with Ctrl+Shift in any formatted-text editor; notes boxes
// take it when they load text. Lasts for the run only.
inline bool RightToLeftInput = false;

// The editor inside a tag-text field: a QTextEdit that hands its keys, mouse, focus, paste and
// drag events to its frame first.
class TTagRichViewEdit : public QTextEdit
{
  Q_OBJECT

public:
  explicit TTagRichViewEdit(TTagEditFrame* frame);

  // Moves the focus to the previous control of the window, also where Tab is typed.
  void FocusPrevious();

protected:
  bool event(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The selection as every copy of formatted text gives it (RVCopyToClipboard).
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  TTagEditFrame* FFrame;
};

// The small formatted-text field: entry notes, custom text fields, the read-only preview and
// every other short formatted text. It edits one document and exchanges its content as tag
// text. It is a single-line field (formatting kept, Enter left to the window, Tab leaves it)
// or a multi-line notes box; which one follows from its height when text is loaded.
class TTagEditFrame : public QFrame
{
  Q_OBJECT

public:
  explicit TTagEditFrame(QWidget* parent = nullptr);
  ~TTagEditFrame() override;

  TTagRichViewEdit* RichViewEdit = nullptr;

  // Loads tag text: the editor shows it unmodified, search terms marked.
  void SetText(const QString& value);
  // The content as tag text (plain text in text mode); while nothing was edited, exactly what
  // was loaded.
  QString GetText();
  // The size in bytes of the content as UTF-16 plain text; 0 for an empty field.
  int GetTextLen() const;

  QString TextHint() const { return FTextHint; }
  void SetTextHint(const QString& hint);

  // Search terms to mark, separated by "|" (blanks separate too, double quotes keep a phrase
  // whole); compared without letter case. Marks show from the next SetText until the field
  // gets the focus.
  QString TextToFind() const;
  void SetTextToFind(const QString& value);
  // The marks are shown.
  bool Marked() const { return FMarked; }

  bool LiveSpelling() const { return FLiveSpelling; }
  void SetLiveSpelling(bool value);
  // Checks the whole text; false when the user cancelled the check.
  bool SpellCheck();
  // The spelling dictionaries changed.
  void WMSpellDictChanged();

  // Host hook for every key before the editor handles it; setting the key to 0 consumes it.
  using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
  TKeyEvent OnKeyDown;
  // Fills the host's completion list (addresses) when the first character is typed.
  TPopListUpdateListEvent OnUpdateACList;

  TColor LastFontColor() const { return FLastFontColor; }
  void SetLastFontColor(TColor color) { FLastFontColor = color; }
  TColor LastBackColor() const { return FLastBackColor; }
  void SetLastBackColor(TColor color) { FLastBackColor = color; }
  bool DontDetectURL() const { return FDontDetectURL; }
  void SetDontDetectURL(bool value) { FDontDetectURL = value; }
  bool DisableFontColor() const { return FDisableFontColor; }
  void SetDisableFontColor(bool value) { FDisableFontColor = value; }
  bool TextMode() const { return FTextMode; }
  void SetTextMode(bool value) { FTextMode = value; }
  bool Capitalizeable() const { return FCapitalizeable; }
  void SetCapitalizeable(bool value) { FCapitalizeable = value; }
  bool OnlyInternetLink() const { return FOnlyInternetLink; }
  void SetOnlyInternetLink(bool value) { FOnlyInternetLink = value; }
  bool PasteUseDefColor() const { return FPasteUseDefColor; }
  void SetPasteUseDefColor(bool value) { FPasteUseDefColor = value; }
  TAttachmentsFrame* ForcedAttachmentFrame() const { return FForcedAttachmentFrame; }
  void SetForcedAttachmentFrame(TAttachmentsFrame* frame) { FForcedAttachmentFrame = frame; }
  QString InsertedLinkTarget() const { return FInsertedLinkTarget; }
  bool InclSimple() const { return FInclSimple; }
  void SetInclSimple(bool value) { FInclSimple = value; }
  bool ImmediateJump() const { return FImmediateJump; }
  void SetImmediateJump(bool value) { FImmediateJump = value; }
  bool IsNotesTEF() const { return FIsNotesTEF; }
  void SetIsNotesTEF(bool value) { FIsNotesTEF = value; }
  // A multi-line field types Tab unless told not to; a single-line one always leaves on it.
  // Takes effect at the next SetText.
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool value) { FWantTabs = value; }
  // The open vault: searched by "@" mentions, read for the hints over item links. May be null.
  TDB* DB() const { return FDB; }
  void SetDB(TDB* db) { FDB = db; }

  // Single-line since the last SetText.
  bool SingleLine() const { return FSingleLine; }
  // The completion list that is open, or null.
  TPopListForm* PopListForm() const { return FPopListForm; }
  // The two drop zones shown while files are dragged over the field.
  TDropForm* DropAttachForm() const { return FDropAttachForm; }
  TDropForm* DropLinkForm() const { return FDropLinkForm; }

  // Changes the selection (or the typing format) by a conversion code: 450 bold, 451 italic,
  // 452 underline, 475 strike-out (each following FontStyles), 455 the last font colour,
  // 456 the last background colour, 501 link. Nothing in text mode.
  void ApplyStyleConversion(int code);
  TFontStyles FontStyles() const { return FFontStyles; }
  void SetFontStyles(TFontStyles styles) { FFontStyles = styles; }

  // Reports every tag ("#" and a word, the "#" at a word start) of a plain text through
  // OnInputTag, in order.
  void ScanForTags(const QString& text);

  // The field's commands. Their keys work while the editor has the focus; each is enabled by
  // UpdateActions, which runs before every key that could trigger one and every menu.
  QAction* Undo = nullptr;
  QAction* Redo = nullptr;
  QAction* Cut = nullptr;
  QAction* Copy = nullptr;
  QAction* Paste = nullptr;
  QAction* PastePlain = nullptr;
  QAction* SelectAll = nullptr;
  QAction* Bold = nullptr;
  QAction* Italic = nullptr;
  QAction* Underline = nullptr;
  QAction* Strike = nullptr;
  QAction* FontColor = nullptr;
  QAction* FontBgColor = nullptr;
  QAction* Hyperlink = nullptr;
  QAction* InsDateTime = nullptr;
  QAction* InsDateTimeDialog = nullptr;
  QAction* BulletsList = nullptr;
  QAction* NumberingList = nullptr;
  QAction* Find = nullptr;
  QAction* FindNext = nullptr;
  // The context menu and the items the tests and the toolbar reach.
  QMenu* EditPM = nullptr;
  QMenu* FontColorMI = nullptr;
  QMenu* FontBackColorMI = nullptr;
  QMenu* CannedRespSMI = nullptr;
  TSpellDictMenu* SpellCheckSMI = nullptr;
  QAction* AddToDictMI = nullptr;
  QAction* IgnoreWordMI = nullptr;
  QAction* FollowLinkMI = nullptr;
  QAction* RemoveLinkMI = nullptr;

  void UpdateActions();
  // Fills the context menu for the caret: suggestions for a misspelt word, the link items,
  // the canned responses.
  void EditPMPopup();
  // A colour of a colour menu (MoreColors asks for one) becomes the last colour and goes on
  // the selection.
  void SetFontColor(TColor color);
  void SetBackColor(TColor color);
  // The open window's colour dialog for "more colours"; false when cancelled. Tests replace it.
  static inline std::function<bool(QWidget* owner, TColor& color)> OnChooseColor;
  void HyperlinkExecute();
  void RemoveLinkClick();
  void FollowLinkClick();
  void InsDateTimeExecute(bool showDialog);
  void BulletsListExecute();
  void NumberingListExecute();
  void FindExecute();
  void FindNextExecute();
  // The find dialog's buttons: find, replace or replace all in the field.
  void OnFind(TFindDialog* sender);
  TFindDialog* FindDialog() const { return FFindDialog; }
  // Inserts the canned response of that template id, one step to undo; nothing when it is gone.
  void InsertCannedResponse(int32_t idTemplate);

  // The editor's handlers; hosts with key events of their own call them too. A key or
  // character set to 0 is consumed.
  void RichViewEditEnter();
  void RichViewEditExit();
  void RichViewEditKeyDown(int& key, Qt::KeyboardModifiers shift);
  void RichViewEditKeyPress(QChar& key);
  void RichViewEditKeyUp(int key, Qt::KeyboardModifiers shift);
  // The text of the document changed at position: a link that showed its own address and
  // whose text was edited follows its text.
  void RichViewEditItemTextEdit(int position, int removed, int added);
  // Paste of the data into the field, reduced to what tag text holds; false when the editor
  // should insert it itself.
  bool RichViewEditPaste(const QMimeData* source);
  void RichViewEditOleDragEnter(QDragEnterEvent* event);
  void RichViewEditOleDragOver(QDragMoveEvent* event);
  void RichViewEditOleDragLeave();
  // True when the drop brought files and the field handed them on.
  bool RichViewEditOleDrop(QDropEvent* event);

signals:
  // A tag the user typed or pasted (without "#").
  void OnInputTag(TTagEditFrame* sender, const QString& tag);
  // A link went in through a mention or the link dialog; its target is InsertedLinkTarget.
  void OnLinkInserted(TTagEditFrame* sender);
  // The format at the caret changed: the styles, LastFontColor and LastBackColor follow it.
  void OnFormatChanged(TTagEditFrame* sender);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

  // The next occurrence of a term from a position, without letter case; null when there is
  // none. The marking retries a search that fails (raises) a few times, then gives up on the
  // term.
  virtual QTextCursor FindMark(const QString& term, int from) const;

private:
  void CreateActions();
  void ReadActionShortCuts();
  // The key of a command: true when it is one (triggered unless overrideOnly).
  bool EditorShortcut(QKeyEvent* event, bool overrideOnly);
  void StyleToggle(QAction* sender);
  void ListExecute(bool bulleted);
  void CannedRespSMIPopup();
  void ShowEditPM(const QPoint& viewportPoint);
  // Links in the link style take the palette's link colour on a dark background.
  void LightenLinks(QTextDocument& document);
  friend class TTagRichViewEdit;
  friend class TTagToolBarFrame;

  void MarkSearchTerms();
  void ClearSearchMarks();
  void CaretMove();
  void CaretFormatChanged(const QTextCharFormat& format);
  void ShowTextHint(QPainter& painter);
  QPoint PopListAnchor() const;
  void NewPopList(QChar symbol);
  void OnPLItemSelected(TPopListForm* sender, int index, const QString& word, qintptr object);
  void OnPLUpdateList(TPopListForm* sender, const QString& word, TPopListEntries& list);
  void OnPLDestroy();
  void RaiseInputTag(const QString& tag);
  // The document position under a point of the editor's viewport; -1 over no character.
  int PositionAt(const QPoint& point) const;
  void MouseMove(QMouseEvent* event);
  void MouseDown();
  bool MouseUp(QMouseEvent* event);
  bool WheelOverPopList(QWheelEvent* event);
  QString PasteToTagText(const QMimeData* source) const;
  void DropFiles(const QStringList& files);
  TAttachmentsFrame* FindAttachmentsFrame() const;
  void HideDropZones();

  QString FText;
  QString FTextHint;
  TFontStyles FFontStyles = 0;
  TColor FLastFontColor = clWindowText;
  TColor FLastBackColor = clWindow;
  bool FLiveSpelling = false;
  bool FDontDetectURL = false;
  QPointer<TPopListForm> FPopListForm;
  QString FTagCandidate;
  std::unique_ptr<TZELKSearchInfoList> FSearchItems;
  bool FDisableFontColor = false;
  QStringList FTextToFind;
  bool FMarked = false;
  bool FTextMode = false;
  bool FCapitalizeable = false;
  bool FDontCapitalize = false;
  bool FOnlyInternetLink = false;
  bool FPasteUseDefColor = false;
  TDropForm* FDropAttachForm = nullptr;
  TDropForm* FDropLinkForm = nullptr;
  bool FDropAttachment = false;
  bool FDropLink = false;
  QString FInsertedLinkTarget;
  TAttachmentsFrame* FForcedAttachmentFrame = nullptr;
  bool FImmediateJump = false;
  bool FIsNotesTEF = false;
  bool FWantTabs = true;
  bool FInclSimple = false;
  bool FSingleLine = false;
  TDB* FDB = nullptr;
  QStringList FDraggedFiles;        // the files of the drag going on
  std::vector<TLinkRun> FLinks;     // the links as they were before the last change
  bool FLoading = false;            // SetText fills the document
  bool FAdjustingLink = false;      // a link's target is being changed here
  Qt::KeyboardModifiers FKeyShift;  // held at the last key-down
  QString FMisWord;                 // the misspelt word the context menu opened on
  QList<QAction*> FSuggestions;     // its suggestions at the top of the context menu
  QList<QAction*> FShortcutActions;
  TFindDialog* FFindDialog = nullptr;
  bool FFound = false;              // the last find succeeded
};
