#pragma once

#include "foundation/text/Colors.h"
#include "foundation/text/TagText.h"
#include "controls/PopListForm.h"
#include "foundation/ui/RichEditCommands.h"
#include "model/items/AnchorReferences.h"
#include "model/types/NoteTabWriter.h"
#include "relations/attachments/NotePdfHost.h"
#include "richtext/NoteTabContent.h"
#include "richtext/Links.h"

#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class IPictureFetcher;
class QAction;
class QMimeData;
class QTextCursor;
class QActionGroup;
class QComboBox;
class QKeyEvent;
class QKeySequence;
class QLabel;
class QMenu;
class TSpellDictMenu;
class QSlider;
class QTimer;
class TSclRVRuler;
class TLineNumberGutter;
class TRVRulerItemSelector;
class TAttachmFrame2;
class TFramePdf;
class TAttachmFilesFrame;
class TDropForm;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class TPagePictures;
class TTableSizePalette;
class TEmojiPalette;
class QTextTable;
class TPictureHandle;
class QTextCursor;
class QTextDocument;
class QTextEdit;
class QToolButton;
class TDB;
class TNote;
class TNoteTab;
class TFormatToolbar;
class TRichDocument;
class TZELKTabControl;
class TPopListForm;
class TZELKSearchInfoList;
class TItemSearchThread;
class QMouseEvent;
class QWheelEvent;
struct TPopListEntry;
struct TStyleConversion;

// The page of a note: its tabs in the strip below (TabsTC), the selected tab's formatted text
// in the editor above, and the zoom panel. A tab's content goes in and out through
// TNoteTabContent; what the user typed stays in the editor until a store has committed it.
class TRichEditFrame : public QWidget, public INotePdfHost, public IRichEditCommands
{
  Q_OBJECT

public:
  explicit TRichEditFrame(QWidget* parent = nullptr);
  ~TRichEditFrame() override;

  // Shows the note's tabs and its selected tab (the first when it records none); null shows
  // nothing and disables the frame. The note stays the caller's and must outlive Done.
  void Load(TNote* note);
  // Stores the tab shown: its text when the user changed it, always its caret, and the note's
  // selected tab, in one transaction. False (and the editor still modified) when the write
  // failed; OnStoreError then says why.
  bool Store();
  // Stores the tab shown without keeping the window waiting for the disk: the page's text is
  // taken now and written on a worker's connection (TNoteTabWriter), after any store still
  // running. The page counts as stored once that write committed; typing meanwhile keeps it
  // modified. A write that fails keeps the text (the page stays modified, or, when another tab
  // shows by then, the tab shows it again when it is shown) and tells OnStoreError. False when
  // the text could not even be taken (OnStoreError said why).
  bool StoreInBackground();
  // Stores (waiting for the stores running) and lets the note go.
  void Done();
  // Stores the tab shown and shows the tab at index.
  void SelectTab(int index);
  // Another connection changed the note's tabs: the strip follows (names, new tabs, tabs
  // gone), and the tab shown is read again when its stored copy is more than a millisecond
  // newer than the one shown. What the user typed there is never replaced silently: OnKeepTyping
  // chooses between storing the page over the other copy (true) and taking the other copy.
  void UpdateNoteTabs();
  std::function<bool(const TNoteTab& other)> OnKeepTyping;

  TNote* Note() const { return FNote; }
  TNoteTab* CurrentTab() const;
  int CurrentIndex() const { return FTabIndex; }
  bool Modified() const;
  // The tab shown may not be changed: the vault or the tab is read-only, or its formatted text
  // cannot be read here.
  bool ReadOnly() const { return FReadOnly; }

  // The zoom of every frame, in per cent (10 to 500).
  static int Zoom();
  void SetZoom(int percent);
  // The next step of the zoom buttons: to the next multiple of 10 up or down, within 10 to 500.
  static int ZoomStep(int percent, bool up);
  // The slider (0 to 1000, 500 in the middle) and the zoom: 10 % at 0, 100 % at 500, 500 % at
  // 1000; a position within a thirtieth of the range around the middle snaps to it.
  static int ZoomOfSlider(int position);
  static int SliderOfZoom(int percent);

  // Whether every page is as wide as the window, its pictures no wider than its text (View
  // menu); otherwise a page grows wider than the window for a picture or table that needs it.
  // For the run only.
  static bool WordWrap();
  static void SetWordWrap(bool wrap);

  // Whether every page shows its rulers, with the text as wide as they set it (View menu);
  // turned off, the margins are those of a page without any. For the run only.
  static bool Rulers();
  static void RulerExecute();
  // Whether every page shows its line numbers at its left (View menu). For the run only.
  static bool LineNumbers();
  static void LineNumbersExecute();
  // Switches the PDF attachments under every page's text on or off (View menu), for the run.
  static void ShowPDFExecute();
  // For the attachment strip's PDF item (RichEditFramePdf.cpp).
  bool PdfCanShow() const override;
  std::vector<TTab> PdfTabs() const override;
  QString PdfAttachmentCID(int64_t idAttachment) const override;
  void ShowPdfOnTab(int64_t idAttachment, int64_t idTab) override;
  // The margins every page takes, in page pixels at 96 dpi and 100 %: left and top apart from
  // the fixed inset, right the width of the text with the rulers on and else the extra right
  // margin, and the ruler's item. A tab's own stored values replace them when it shows.
  struct TNoteMargins
  {
    int Left = 0, Right = 0, Top = 0, RulerItem = 0;
  };
  static TNoteMargins Margins();
  static void SetMargins(const TNoteMargins& margins);

  // How a page is laid out, in page pixels: its width, its margins, and whether it scrolls
  // sideways; MarginRight is the right margin value the rulers then hold.
  struct TPageGeometry
  {
    int PageWidth = 0, Left = 0, Right = 0, Top = 0;
    bool HorizontalScroll = false;
    int MarginRight = 0;
  };
  // The page for a window W page pixels wide whose content needs at least M.
  static TPageGeometry PageGeometry(int W, int M);
  // Lays the page out for the window, the zoom, the margins and the modes.
  void ScaleUpdate();
  // The pause after a resize has passed: the page follows the window's new width.
  void ScaleUpdateTimerTimer();
  // The page's fixed inset from its edges, in page pixels.
  static constexpr int PageInset = 15;

  // The tags of the pictures the user sized on the tab shown.
  const QSet<QString>& ResizedPictures() const { return FResizedPictures; }
  // The tab's stored list of sized pictures (their numbers among the text's own pictures) as
  // tags, each picture tagged first.
  void ProcessResizedIndexes(QTextDocument& document, const QString& list);
  // The selected picture's size handles, when one picture is selected.
  TPictureHandle* SizeHandles[3];

  std::function<void(const QString& message)> OnStoreError;

  // Reads the tab shown again, after storing what the user typed, so that a change of the
  // note's attachments (a PDF now shown on this tab) reaches the page.
  Q_INVOKABLE void TabsTCChange();

  // PDFs under the text (while CanShowPDF): the note's PDF attachments that belong to the tab
  // shown or to no tab, one viewer frame each, in the list's order below the end of the text;
  // the page scrolls past the text far enough to show them all.
  void UpdatePDFFrames();
  // Places the rule and the frames for the page's scroll position.
  void UpdatePDFPosAndVis();
  // Makes sure there are at least count frames; new ones show nothing and are hidden.
  void CreateFrames(int count);
  // Some frame shows a PDF under the text.
  bool HasPDFFrames() const;
  // Hides every frame and gives the page back its room; with forget a frame loads its file
  // again the next time it shows it.
  void HidePdfFrames(bool forget);
  // The frames in use and those kept for reuse (an empty id: showing nothing).
  struct TPdfEntry
  {
    QString idAttachment;
    TFramePdf* Frame = nullptr;
  };
  const std::vector<TPdfEntry>& PDFFrames() const { return FPDFFrames; }
  // How far the page scrolls past the end of the text for the frames, screen pixels.
  int AdditionalScroll() const { return FAdditionalScroll; }
  // The formatting toolbar and the editing commands.

  // Shows the text style and the paragraph style at the caret on the toolbar.
  void RichViewEditCurTextStyleChanged();
  void RichViewEditCurParaStyleChanged(bool fromCaret = true);
  // Bold, italic, underline, strike-out, subscript and superscript, by the item's tag: the
  // style flips and goes to the selection (or the typing).
  void FontStyleBtnClick(int tag);
  // Alignment and indents, by the item's tag; in a list the indents change the list level.
  void ParaStyleBtnClick(int tag);
  void FontsCBEnter();
  void FontsCBChange();
  void FontsCBExit();
  // A size typed or chosen: applied when it is a whole number from 1 to 200, else the box shows
  // the size again and says why.
  void FontSizeCBChange();
  void FontSizeUpExecute();
  void FontSizeDownExecute();
  // The colour buttons apply their last colour.
  void FontColorBtnClick();
  void BackColorBtnClick();
  void ParaColorBtnClick();
  // The page takes the last page colour: one step to undo among the text's.
  void PageColorMIClick();
  TColor LastFontColor() const { return FLastFontColor; }
  TColor LastBackColor() const { return FLastBackColor; }
  TColor LastParaColor() const { return FLastParaColor; }
  TColor LastPageColor() const { return FLastPageColor; }
  // The palettes choose them; each button's bar shows its colour.
  void SetLastColors(TColor font, TColor back, TColor para, TColor page);

  // Undo and redo of the text and of the page colour, in the order they were done; undo keeps
  // the caret at its character.
  void UndoExecute();
  void RedoExecute();
  // The Edit menu's commands reach the same undo, redo and copy.
  bool FrameCanUndo() const override;
  bool FrameCanRedo() const override;
  void FrameUndo() override { UndoExecute(); }
  void FrameRedo() override { RedoExecute(); }
  bool FrameCopy() override { return CopyExecute(); }
  // Cut deletes only what the copy put on the clipboard.
  void CutExecute();
  // True when the clipboard holds the selection afterwards.
  bool CopyExecute();
  // The copy Cut makes (CopyExecute unless tests replace it).
  std::function<bool()> OnCopy;
  // A size the size box refused (tests watch it).
  std::function<void(const QString& typed)> OnSizeRefused;
  // Pastes the clipboard (RichViewEditPaste).
  void PasteExecute();
  // Pastes the data at the caret, in this order: item links; a picture without text, opaque;
  // a page's HTML, its web pictures got meanwhile off the window's thread (with progress, a
  // busy cursor and Cancel; local files are never read); else RTF or text, addresses becoming
  // links. One step to undo. False when nothing was pasted.
  bool RichViewEditPaste(const QMimeData& source);
  // Stops getting a pasted page's pictures: those not yet got show as placeholders.
  void CancelPictureImport();
  bool ImportingPictures() const;
  // Where web pictures come from; null (the default) over HTTP. Tests give their own.
  static IPictureFetcher*& PictureFetcher();
  // The link under the pointer while its hint shows, else the one at the caret: its record and
  // its target as text on the clipboard. The context menu offers it while a link's hint shows.
  QAction* CopyLink = nullptr;
  void CopyLinkExecute();
  // The tab shown as a link: the note's address with the tab's id, captioned by the note's and
  // the tab's names.
  void TabCopyLinkClick();
  // The tab shown as a note of its own on the clipboard (CF_NOTE, with its full text beside it),
  // after storing it: the note read afresh with that one tab, chosen by its id. The note's other
  // tabs stay as they are in the vault. Nothing when the note cannot be read as one note.
  void TabCopyMIClick();

  // The tab strip's commands (RichEditFrameTabs.cpp). The tab menu opens at a right-button
  // release over a tab row; TabPMPopup enables its items for the tab shown.
  QMenu* TabPM;
  QAction* TabRenameMI;
  QAction* TabDeleteMI;
  QMenu* TabColorMI;
  QAction* TabCutMI;
  QAction* TabCopyMI;
  QAction* TabCopyLink;
  QAction* TabPasteMI;
  QAction* TabSendMailMI;
  QAction* ConvertToNoteMI;
  QMenu* TabStatusMI;
  QAction* ReadOnlyMI;
  void TabPMPopup();
  // The tabs of the note: counted in the vault while a search is shown, since the strip may
  // then hold only some of them.
  int NoteTabCount();
  // Renaming in place (also a double click on a tab); its end names the tab and stores it.
  void TabRenameMIClick();
  void DoneEditTabName();
  // A new tab after the last (also the strip's add button), with the note's access, stored,
  // shown and the page focused; nothing on a read-only note.
  void TabAddMIClick();
  // Deletes the tab shown, after asking when it holds text: to the trash, or for good with
  // Shift held. The tab leaves the strip and the page, a search shown or not.
  void TabDeleteMIClick(bool atOnce);
  void TabDeleteMIClick();
  // The tab shown on the clipboard as TabCopyMIClick puts it, then deleted.
  void TabCutMIClick();
  // The colour palette of the tab shown; MoreColors asks through the colour dialog.
  void TabColorMIPopup();
  void SetTabColor(TColor color);
  // Public (0), private (1) or shared with the default readers (2).
  void TabStatusMIClick(int status);
  void ReadOnlyMIClick();
  // The tabs of notes on the clipboard are appended to the note as copies, the last one shown;
  // without such notes the clipboard is pasted into the page.
  void TabPasteMIClick();
  // The strip moved a tab: the note's tabs follow, the manual order renumbered from it.
  void TabsTCTabOrderChange(int oldIndex, int newIndex);
  // A drop of the tab shown with Ctrl held: a copy of it goes after the last tab, shown.
  void TabsTCDragDrop();
  // The tab shown as a mail: its text and the note's attachments to the compose window of the
  // mail account, or to the desktop's mail program when there is none; the note's title is the
  // subject.
  void TabSendMailMIClick();

  // The text commands (RichEditFrameText.cpp). Change case of the selection, or of the word at
  // the caret keeping the caret: lower (tag -530), upper (-531), capitalised words (-532), or
  // by the key (0) the next of lower, capitalised, upper as the letters are.
  QMenu* ChangeCasePM = nullptr;
  void ChangeCaseExecute(int tag);
  // The clipboard's text at the caret, addresses as links.
  void PastePlainExecute();
  // Check boxes for the selected paragraphs, or off again when they have some.
  void ChBoxesBtnClick();
  // A horizontal line at the caret, the caret after it.
  void InsHorLineExecute();
  // A new note in the note's tree holding a copy of the tab shown, named after it; the tab
  // leaves this note unless it or the note is read-only. Only with more than one tab. The new
  // note's id (0 when none was made), also told to OnNoteMade.
  QAction* ConvertToNote = nullptr;
  int64_t ConvertToNoteExecute();
  std::function<void(int64_t idNote)> OnNoteMade;

  // Anchors on the page (RichEditFrameAnchors.cpp): a marker at each anchor of the page's own
  // paragraphs in view, its corner where the anchor stands, in the page view's pixels.
  struct TAnchorMark
  {
    int Position = 0;
    int32_t idAnchor = 0;
    QPoint Corner;
  };
  QList<TAnchorMark> AnchorMarks() const;
  // Shows the note's tab idTab with the caret at its anchor idAnchor (at the tab's start for 0
  // or an anchor it no longer holds); false when the note has no such tab.
  bool GoToAnchor(int64_t idTab, int32_t idAnchor);
  // A press within 8 pixels each way of a marker's corner lists the items that link to the
  // anchor (ReferencesPopup); true when it opened. Choosing one opens it, a note at the first
  // of its tabs that link.
  bool SRichViewEditMouseDown(const QPoint& viewportPoint);
  // The marker within 8 pixels each way of a point of the page view, and an anchor's name.
  std::optional<TAnchorMark> AnchorMarkAt(const QPoint& viewportPoint) const;
  QString AnchorName(const TAnchorMark& mark) const;
  void OnRefItemSelected(int index);
  TPopListForm* ReferencesPopup() const { return FReferencesPopup; }
  // The anchor's link on the clipboard (the item-link record and the address as text), after
  // storing the tab so that a new anchor has its id. The context menu offers it at an anchor.
  QAction* AnchorMI = nullptr;
  void AnchorMIClick();
  // The anchors dialog for the tab shown; the tab is then stored and read again.
  void InsAnchorExecute();
  // A character picked in the symbol dialog, in the font chosen there, goes in at the caret;
  // typing goes on in the caret's format from before.
  void InsSymbolExecute();
  void SelectAllExecute();
  // The current date and time at the caret, in the default format or, with dialog, in the one
  // the user picks from the vault's list; nothing when the dialog is cancelled.
  void InsDateTimeExecute(bool dialog);
  // Numbers or bullets for the selected paragraphs, or off again when the caret's paragraph
  // already has them; only while the page has the keyboard.
  void NumberingBtnClick();
  // The link selected, or the one at or beside the caret, becomes plain text.
  void RemoveLinkMIClick();
  // Asks for the text and target of a link (the selection's text, unless it spans paragraphs,
  // and the target of the link selected or at the caret) and puts the link in place of the
  // selection.
  void InsHyperlinkBtnClick();
  // Opens the link at the caret.
  void FolowLinkMIClick();
  // The paragraph dialog for the selected paragraphs; the list dialog for them.
  void ParagraphMIClick();
  void BulNumMIClick();
  // The context menu's items for the caret: the link items for a link there, the paragraph
  // items while the page may be changed.
  void EditPMPopup();
  // The colour menus of the colour buttons and their twins in the overflow menus: the default
  // colour, a palette and more colours; a choice becomes the kind's last colour and is applied.
  QMenu* FontColorMI = nullptr;
  QMenu* FontColorSSMI = nullptr;
  QMenu* BackColorMI = nullptr;
  QMenu* BackColorSSMI = nullptr;
  QMenu* ParaColorMI = nullptr;
  QMenu* ParaColorSSMI = nullptr;
  QMenu* PageColorMI = nullptr;
  QMenu* PageColorSSMI = nullptr;
  void FontColorMIPopup(QMenu* menu);
  void BackColorMIPopup(QMenu* menu);
  void ParaColorMIPopup(QMenu* menu);
  void PageColorMIPopup(QMenu* menu);
  // A colour item chosen; MoreColors asks for the colour, starting at the kind's last one.
  void SetFontColor(TColor color);
  void SetBackColor(TColor color);
  void SetParaColor(TColor color);
  void SetPageColor(TColor color);
  // Asks for a colour (the colour dialog unless tests replace it); false when cancelled.
  static inline std::function<bool(QWidget* owner, TColor& color)> OnChooseColor;
  // The colour of the first selected cell of the cursor's table, row by row, or of the cell
  // the cursor stands in; clNone for none.
  static TColor GetSelectedCellsColor(const QTextCursor& cursor);
  QAction* ParagraphMI = nullptr;
  QAction* BulNumMI = nullptr;
  QAction* FolowLinkMI = nullptr;
  QAction* InsertLinkMI = nullptr;
  QAction* RemoveLinkMI = nullptr;
  // Opens the link under a point of the page's view (a click with Ctrl or Alt, or the middle
  // button); false when none is there.
  bool JumpAt(const QPoint& viewportPoint);
  // Whether a link lies under a point of the page's view.
  bool LinkUnder(const QPoint& viewportPoint) const;
  void BulletsBtnClick();
  // The enabled state of the commands.
  void UpdateActions();
  void CreateEmojiPalette(QToolButton* button);
  // The page colours undone and redone, newest last.
  const std::vector<TColor>& BCUndoStack() const { return FBCUndoStack; }
  const std::vector<TColor>& BCRedoStack() const { return FBCRedoStack; }
  // The default page colour of notes, clNone for the window's colour. For the run.
  static TColor NoteDefaultPageColor();
  static void SetNoteDefaultPageColor(TColor color);

  // Runs after every change of the text: the pending check box, the format painter, the page
  // colour's history, and the counts once typing pauses.
  void RichViewEditChange();
  // Words of the whole text and of the selection; told to OnCounts.
  void CountWords();
  // Characters of the selection, or of the whole text without one.
  void CountChars();
  int WordsCount() const { return FWordsCount; }
  int SelectedWordsCount() const { return FSelectedWordsCount; }
  int CharsCount() const { return FCharsCount; }
  int CharsNoSpaces() const { return FCharsNoSpaces; }
  std::function<void(int words, int selectedWords)> OnCounts;
  QTimer* CountTimer;
  QString GetTextForTitle() const;
  QString PlainText() const;
  // A check box is owed to the paragraph Enter makes next in a check-box paragraph.
  bool AddCheckboxPending() const { return FAddCheckbox; }
  void SetAddCheckbox(bool pending) { FAddCheckbox = pending; }

  // The format painter: one click picks up the caret's format for one use, a double click for
  // as many as the user makes until it is switched off.
  void CopyFormatExecute();
  bool CopyFormatOn() const;
  bool CopyFormatLocked() const { return FCopyFormatLocked; }
  // Gives the picked-up format to the selection, or to the paragraph under the caret.
  void ApplyCopyFormat();

  // The items the user hid (their tags as positive numbers) and whether the toolbar wraps, for
  // every page and the run.
  static QStringList& NoteToolbarHidden();
  static bool& NoteToolbarRows();
  // Shows the toolbar's items for the frame's width and the user's choices.
  void UpdateToolbarItems();
  // A palette choice: the item with the tag shown or hidden (tag 0: the row choice changed).
  void ToolbarMIClick(int tag, bool shown);
  // Opens the palette of the toolbar's items at the screen point.
  void TBXToolbar1RightClick(const QPoint& globalPos);

  TFormatToolbar* TBXToolbar1;
  QComboBox* FontsCB = nullptr;
  QComboBox* FontSizeCB;
  QComboBox* StyleCB;
  // The styles submenu of the context menu: one item per template line of the style box.
  QMenu* StyleSMI = nullptr;
  // Fills the style box from the program's templates, the edit and new lines last, after
  // saving changed templates; rebuilds the styles submenu and the template keys.
  void RefreshStyleCB();
  // The user chose another language: the lines made in code take its texts. The window that
  // holds the frame calls it, as it translates its own texts.
  void LanguageChanged();
  // Writes the program's templates when they changed; a failure is reported, not thrown.
  void SaveStyles();
  void UpdateStylesMenu();
  // A line of the style box chosen: a template is applied, the edit and new lines open the
  // template dialog.
  void StyleCBItemClick(int index);
  // The template of the chosen line (FOldStyle) on the selection or its whole paragraphs.
  void ApplyStyleTemplate();
  // The style box shows the template of the text at the caret.
  void UpdateStyleCBFromCaret();
  void ClearFormatExecute();
  QToolButton* FirstSMI;
  QToolButton* FontMoreSMI;
  QToolButton* AlignSMI;
  QToolButton* ParaMoreSMI;
  QToolButton* LastMoreSMI;
  QMenu* EditPM;
  TSpellDictMenu* SpellCheckSMI = nullptr;
  QAction* Undo = nullptr;
  QAction* Redo;
  QAction* Cut;
  QAction* Copy;
  QAction* Paste;
  QAction* PastePlain;
  QAction* SelectAll;
  QAction* Find;
  QAction* Replace;
  QAction* FindNext;
  QAction* CopyFormat;
  QAction* FontSizeUp;
  QAction* FontSizeDown;
  QAction* Bold;
  QAction* Italic;
  QAction* Underline;
  QAction* Strike;
  QAction* Subscript;
  QAction* Superscript;
  QAction* FontColor;
  QAction* BackColor;
  QAction* ParaColor;
  QAction* PageColor;
  QAction* ChangeCase;
  QAction* ClearFormat;
  QAction* Bullets;
  QAction* Numbering;
  QAction* ChBoxes;
  QAction* IndentLeft;
  QAction* IndentRight;
  QAction* AlignLeft;
  QAction* AlignRight;
  QAction* AlignCenter;
  QAction* AlignJustify;
  QAction* AttachFile;
  QAction* TableInsert;
  QAction* InsImage;
  QAction* InsHyperlink;
  QAction* InsAnchor;
  QAction* InsDateTime;
  QAction* InsDateTimeDialog;  // reached by its key only
  QAction* InsSymbol;
  QAction* InsHorLine;
  QAction* Emoji;

  // The table commands (RichEditFrameTable.cpp). A table by the dialog, at the caret.
  void TableInsertExecute();
  // A click on the size palette: a table of row + 1 rows by column + 1 columns, the dialog from
  // its last row.
  void TableTPCellClick(int column, int row);
  // Rows and columns inserted beside the selection or deleted, by the action's tag.
  void TableModifyExecute(int tag);
  void TableVAlignExecute(int tag);
  void TableMergeCellsExecute();
  void TableSplitCellsExecute();
  void TableSortExecute();
  void TablePropertMIClick();
  // Shows, enables and ticks the table commands for the caret and the selection.
  void TableModifyUpdate();
  QAction* TableInsRow;
  QAction* TableInsRowBelow;
  QAction* TableInsCol;
  QAction* TableInsColRight;
  QAction* TableDelRow;
  QAction* TableDelCol;
  QAction* TableAlignTop;
  QAction* TableAlignCenter;
  QAction* TableAlignBottom;
  QAction* TableSplitCells;
  QAction* TableMergeCells;
  QAction* TableSort;
  QAction* TablePropertMI;
  QMenu* TableSMI;
  TTableSizePalette* TableTP;
  // The palette of the overflow menu's table entry.
  TTableSizePalette* TableSTP;
  // The emoji palette, the Emoji button's menu; on while the tab is writable and the pictures
  // have arrived.
  QMenu* EmojiSMI;
  TEmojiPalette* EmojiTP;
  QMenu* EmojiSTPMenu;
  TEmojiPalette* EmojiSTP;
  // Inserts emoji number index of the palette at the caret as a 21 by 21 picture, one undo
  // step; its tag joins the pictures the user sized, so it keeps that size.
  void InsertEmoji(int index);
  void EmojiTPCellClick(int index);
  // The pictures' load ended: the palette follows.
  void EmojiLoadResult();
  // Has the palette's pictures read unless they are there or on their way; this page follows
  // the load's end.
  void LoadEmoji();

  // The picture at the caret: its properties, and saving it to a file in its own format (a
  // JPEG as the bytes it came in, any other as PNG).
  void ImagePropMIClick();
  void ImageSaveExecute();
  QMenu* ImageMI;
  QAction* SaveImageMI;
  QAction* ImagePropMI;
  // The file the picture is saved to, given the name proposed and the filter of its format (a
  // dialog asks unless tests answer); empty for none.
  std::function<QString(const QString& fileName, const QString& filter)> OnChooseImageFile;
  // Pictures chosen in a dialog (several at once) go in at the caret, as one undo step; files
  // that hold no picture within the limits of the page are passed over.
  void InsImageExecute();
  // The files the user picks for it, given the dialog's filter (a dialog asks unless tests
  // answer).
  std::function<QStringList(const QString& filter)> OnChoosePictureFiles;

  // The zones shown over the page while files are dragged over it: into the text (only while
  // every file is a picture), attached to the note, linked from it.
  TDropForm* DropInlineForm() const { return FDropInlineForm; }
  TDropForm* DropAttachForm() const { return FDropAttachForm; }
  TDropForm* DropLinkForm() const { return FDropLinkForm; }
  // Dropped files go by the zone they were dropped on: pictures into the text at the point,
  // other files to the note's strip as copies or links; off the zones a single picture goes into
  // the text and anything else is asked about.
  void DropFiles(const QStringList& files, const QPoint& viewportPoint);

  // Typing and the pointer on the page (RichEditFrameKeys.cpp). Insert switches between
  // inserting and overwriting, where a typed character takes the place of the one after the
  // caret; inserting after creation.
  bool InsertMode() const { return FInsertMode; }
  // A tag typed after "#" (handed over once the caret leaves it), chosen in its list or found
  // in pasted text: the host adds it to the note.
  std::function<void(const QString& tag)> OnInputTag;
  // Reports each tag of a pasted text through OnInputTag, a lone "#" none.
  void ScanForTags(const QString& text);
  // The list of tags ("#") or items ("@") open under the caret; null when none is.
  TPopListForm* PopList() const;
  // The double-hash setting: a tag's list opens only at a second "#" typed right after the
  // first. Off unless set.
  static inline bool DoubleHashTags = false;
  // The language of the keyboard layout, which chooses the direction the right Ctrl and Shift
  // give the text; the X display's layout unless tests replace it.
  static inline std::function<QLocale::Language()> KeyboardLayoutLanguage;
  // The words of a search to mark on the tab shown: set as the query the user typed, read as
  // its words joined by "|"; empty while no search is shown.
  void SetTextToFind(const QString& query);
  QString GetTextToFind() const;
  // Marks the words' hits, at most MaxSearchMarks, and puts the caret after the highest first
  // one, while the page does not have the focus; ClearMarks takes the marks away. Neither
  // changes the text, its modified flag or its steps to undo.
  void MarkText();
  void ClearMarks();
  bool Marked() const { return FMarked; }

  QTextEdit* Editor;
  TZELKTabControl* TabsTC;
  QWidget* ZoomPnl;
  QToolButton* ZoomOutBtn;
  QToolButton* ZoomInBtn;
  QSlider* ZoomTB;
  QLabel* ZoomLbl;
  // The zoom's usual sizes, under the percentage when it is clicked.
  QMenu* ScalePM;
  // Says why the tab shown is read-only when its text could not be read.
  QLabel* NoticeLbl;
  // The note's attachments; told the tab shown.
  TAttachmFrame2* AttachmFilesFrame1;
  // The list of the note's files of the window the page stands in, when it has one: told the tab
  // shown, as the strip is.
  TAttachmFilesFrame* AttachmFilesFrame = nullptr;
  // The rule between the end of the text and the PDFs under it.
  QWidget* HRPan;
  TSclRVRuler* RulerH;
  TSclRVRuler* RulerV;
  // The hard lines' numbers left of the page, while LineNumbers.
  TLineNumberGutter* RVLinesPB;
  // The kind of tab stop the ruler sets, at the rulers' corner; its choice is stored with the
  // tab as the rulers' margins are.
  TRVRulerItemSelector* RulerSel;
  // Lays the page out again a while after the frame's size changed, not at every step of a
  // resize.
  QTimer* ScaleUpdateTimer;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Lays the page out at once when the view's width is not the one it was laid out for.
  void ScaleUpdateForNewWidth();
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateToolbar();
  // The paragraph items and the link items of the context menu.
  void AddParagraphItems(QMenu& menu);
  void AddLinkItems(QMenu& menu);
  // The colour buttons' menus and their overflow twins.
  void CreateColorMenus();
  // A choice of a colour menu of the kind whose last colour is last: false when more colours
  // was cancelled.
  bool ChooseMenuColor(TColor& color, TColor last);
  void CreateTableCommands();
  void AddTableItems(QMenu& menu);
  // A new table at the caret, sized by size, the caret then in its first cell; one step to undo.
  void InsertTable(int rows, int columns, const std::function<void(QTextTable&)>& size);
  // The cell the split command offers (row, column); -1 for none.
  std::pair<int, int> FCellToSplit{-1, -1};
  QAction* NewAction(const char* name, int tag, const QKeySequence& key = QKeySequence());
  // The editor's own keys that are the frame's commands: the command runs instead.
  bool EditorShortcut(QKeyEvent* event, bool overrideOnly);
  TStyleConversion ConversionInputs() const;
  // The code on the selection, or on the typing without one.
  void ApplyStyleConversion(int code);
  void ApplyParaStyleConversion(int code);
  void UpdateColorBars();
  // The page colour of the tab shown; clNone for none.
  TColor PageColorOfTab() const;
  void SetPageColorOfTab(TColor color);
  // The page colour's step of the undo history was reached: the page takes the last colour of
  // one stack and the other remembers the colour it had.
  void StepBackColor(std::vector<TColor>& from, std::vector<TColor>& to);
  void ApplyShortCuts();
  void ListBtnClick(bool bulleted);
  void AddPendingCheckbox();
  void SwitchCopyFormat(bool on);
  void ShowSizeError();
  void ShowTab(int index);
  static void ListenToTabChanges(TDB& db);
  // The note's tabs into the strip; the index of the tab idTab, -1 when it has none.
  int FillStrip(int64_t idTab);
  void UpdateReadOnly();
  // The page takes the tab's colour, or the window colour for a tab without one.
  void SetRVBackColor();
  void UpdateScaleControls();
  void FitZoomSlider();
  void ApplyZoom();
  void SetLayoutZoom(QTextDocument& document);
  // Screen pixels per page pixel.
  double PageScale() const;
  void SetPageMargins(QTextDocument& document, int left, int top);
  void UpdateRulers();
  void RulerMarginChanged();
  void RulerIndentChanged();
  void RulerTabsChanged();
  // The kind of tab stop a choice of the ruler's corner square places.
  static QTextOption::TabType RulerTabKind(int item);
  void ContentChanged(int position, int added);
  // The picture selected alone, -1 for none; its rectangle on the viewport.
  int SelectedPicture() const;
  // The picture selected, else the one beside the caret; -1 for none.
  int PictureAtCaret() const;
  QRectF PictureRect(int position) const;
  void UpdateSizeHandles();
  // The user dragged a size handle of the selected picture this far.
  void ItemResize(const TPictureHandle& handle, const QPoint& moved);

  bool PastePage(QTextCursor& cursor, const QString& html);
  struct TPictureJob;
  std::shared_ptr<TPictureJob> FPictureJob;

  void SetAdditionalScroll(int pixels);
  // The drag's steps over the page and its zones; false leaves the event to the editor.
  bool RichViewEditOleDragEnter(QDragEnterEvent* event);
  bool RichViewEditOleDragOver(QDragMoveEvent* event);
  void RichViewEditOleDragLeave();
  bool RichViewEditOleDrop(QDropEvent* event, const QPoint& viewportPoint);
  void HideDropZones();
  // Text, a page or pictures dragged from another program: pasted at the drop point once the
  // drop is over. Text moved within the page stays the editor's own move.
  bool RichViewEditDropData(QDropEvent* event, const QPoint& viewportPoint);
  void InsertPictureFiles(const QStringList& files, QTextCursor cursor);
  void ApplyAdditionalScroll();
  // The end of the text on the viewport, the left edge of the frames and the width right of it.
  int PdfLeft() const;
  // Typing and the pointer (RichEditFrameKeys.cpp): true when the page's rules took the key,
  // which the editor then never sees.
  bool RichViewEditKeyDown(QKeyEvent* event);
  bool RichViewEditKeyPress(QChar& key, Qt::KeyboardModifiers shift);
  void RichViewEditKeyUp(QKeyEvent* event);
  void TrackModifier(quint32 keySym, bool down);
  void FocusPrevious();
  void NewPopList(QChar symbol);
  void OnPLUpdateList(TPopListForm* sender, const QString& word, QList<TPopListEntry>& list);
  // The items found for the word of the list open now, from its search thread.
  void OnItemsFound(TPopListForm* list, TItemSearchThread* search);
  void OnPLItemSelected(TPopListForm* sender, int index, const QString& word);
  void RichViewEditCaretMove();
  // A link whose text was edited follows it when it showed its own address.
  void RichViewEditItemTextEdit(int position, int removed, int added);
  // The link the caret stands in or at the end of, as it was before the next edit.
  TLinkRun FCaretLink;
  bool FAdjustingLink = false;
  // The check box under a point of the page's view; -1 for none.
  int CheckBoxAt(const QPointF& viewportPoint) const;
  void RichViewEditRVMouseDown(QMouseEvent* event);
  bool RichViewEditRVMouseUp(QMouseEvent* event);
  void RichViewEditMouseMove(QMouseEvent* event);
  bool RichViewEditMouseWheel(QWheelEvent* event);
  QPointer<TPopListForm> FPopListForm;
  // A character of the link whose hint shows, -1 while none does.
  int FHintLink = -1;
  std::unique_ptr<TZELKSearchInfoList> FSearchItems;
  // The item search of the "@" list open now; the list owns it, so that it ends with the list.
  QPointer<TItemSearchThread> FItemSearch;
  bool FInsertMode = true;
  bool FDontCapitalize = false;
  bool FWaitForHash = false;
  QString FTagCandidate;
  int FClickedCheckBoxItem = -1;
  // Which Ctrl and Shift keys are down, by side.
  bool FLeftCtrl = false, FRightCtrl = false, FLeftShift = false, FRightShift = false;
  QStringList FTextToFind;
  bool FMarked = false;
  // What the next style command gives: the styles, the shift, the paragraph's alignment.
  TFontStyles FFontStyles = 0;
  int FVShift = 0;
  Qt::Alignment FAlignment = Qt::AlignLeft;
  int FLastValidFont = -1;
  int FOldFont = -1;
  int FOldStyle = -1;
  // The template keys: actions of the page, reached through EditorShortcut like the others.
  std::vector<QAction*> FStyleActions;
  // The template dialogs' text style when a new template starts from the text at the caret.
  void OpenStyleDialog(bool newStyle);
  // Set while the toolbar shows the caret's style: the boxes then change nothing.
  bool FRVIgnoreChanges = false;
  TColor FLastFontColor = clWindowText;
  TColor FLastBackColor = clNone;
  TColor FLastParaColor = clNone;
  TColor FLastPageColor = clNone;
  bool FColorsSet = false;
  std::vector<TColor> FBCUndoStack;
  std::vector<TColor> FBCRedoStack;
  int FWordsCount = 0;
  int FSelectedWordsCount = 0;
  int FCharsCount = 0;
  int FCharsNoSpaces = 0;
  bool FInChange = false;
  bool FCanPaste = false;
  bool FAddCheckbox = false;
  QTextCharFormat FCopyFormatFontInfo;
  QTextBlockFormat FCopyFormatParaInfo;
  // The table cell's colour picked up; invalid for none.
  QColor FCopyFormatCellColor;
  qint64 FCopyFormatClicked = 0;
  bool FCopyFormatOn = false;
  bool FCopyFormatLocked = false;
  bool FDoNotResetCopyFormat = false;
  QActionGroup* FAlignGroup = nullptr;
  QList<QAction*> FShortcutActions;

  TNote* FNote = nullptr;
  void CreateTabCommands();
  void CreateTextCommands();
  void CreateAnchorCommands();
  // The position where the anchor at or just before the position stands; -1 for none.
  int AnchorAt(int position) const;
  bool ShowAnchorReferences(const TAnchorMark& mark, const QPoint& globalPoint);
  int FAnchorItemToCopy = -1;
  QList<TAnchorReference> FReferences;
  QPointer<TPopListForm> FReferencesPopup;
  // Runs a write of the tab commands; a failure is logged, told to OnStoreError and false.
  bool WriteTabs(const char* failure, const std::function<void()>& write);
  // The tabs of the note into the strip again, the tab idTab (else the one at index) shown.
  void ShowTabs(int64_t idTab, int index);
  std::vector<TPdfEntry> FPDFFrames;
  TDropForm* FDropInlineForm;
  TDropForm* FDropAttachForm;
  TDropForm* FDropLinkForm;
  bool FDropInline = false, FDropAttachment = false, FDropLink = false;
  QStringList FDraggedFiles;
  int FAdditionalScroll = 0;
  // The bottom margin of the page as the tab was read.
  double FBaseBottomMargin = 0;
  int FTabIndex = -1;
  bool FReadOnly = false;
  bool FUnreadable = false;
  bool FShowingTabs = false;
  int FAppliedZoom = 100;
  // The width the content of the tab shown needs, page pixels.
  int FContentWidth = 0;
  TPageGeometry FGeometry;
  // The view's width the page was last laid out for.
  int FLaidOutWidth = -1;
  QSet<QString> FResizedPictures;
  TPagePictures* FPictures;
  // The wrap mode the pictures were last laid out for.
  bool FPicturesWrap = false;
  // What the page is laid out for at a zoom other than 100 %: only its resolution counts. It
  // outlives the document, whose layout keeps a pointer to it.
  QImage FZoomDevice{1, 1, QImage::Format_RGB32};
  std::unique_ptr<TRichDocument> FDocument;

  // Stores written on the worker (RichEditFrameStore.cpp).
  // The page a background store took its text from.
  struct TStoreJob
  {
    int64_t idNote = 0;
    int64_t idTab = 0;
    QPointer<QTextDocument> Document;
    uint64_t Edits = 0;
    int Caret = 0;
  };
  // A background store of the job has ended: Error is empty when it committed.
  void BackgroundStoreDone(const TStoreJob& job, TDB& db, const TNoteTabRecord& record, const QString& error,
                           TDateTime lastChanged);
  // What the store of the page shown hands to the tab.
  TNoteTabStore StoreState() const;
  // Lets the note go, after its page was stored.
  void LetNoteGo();
  // Waits for the background stores running (every frame's, in order) and has their ends
  // reported; in a frame that goes, a text whose write failed is tried once more, then logged.
  void FinishBackgroundStores();
  // The changes of the document shown, counted: whatever changed it, a key, a paste or a command.
  uint64_t FEdits = 0;
  // This frame's background stores not reported yet, and the last one queued.
  int FStoresRunning = 0;
  // The notes those stores are of, one entry per store.
  std::multiset<int64_t> FNotesStoring;
  TStoreJob FLastQueued;
  // The note's tabs changed in the vault while a store of this frame ran: the strip follows
  // once the stores are over, so that the page's own write is not taken for another's.
  bool FTabsChangedMeanwhile = false;
  // Per note this frame showed (by vault and note), the tab-change alerts its vault had had when
  // the note's tabs were last as the vault held them. An alert heard since, while the note was
  // not shown, may be another connection's change the note's tabs in memory do not have.
  std::map<std::pair<const TDB*, int64_t>, uint64_t> FTabsCurrentAt;
  // The note shown has its tabs as the vault holds them now.
  void MarkTabsCurrent();
  // Reads the note's tabs from the vault; false, logged, when the read failed.
  bool ReadTabs();
  // The note shown again reads its tabs anew when an alert came since it was last shown, unless
  // the page has its own text of it still to store.
  void ReadTabsAgainIfStale();
  // Tabs whose background write failed after the page had moved on, by tab id: the text comes
  // back (as typing not stored) when the tab is shown again.
  struct TUnstoredTab
  {
    TDB* DB = nullptr;
    TNoteTabRecord Record;
  };
  std::map<int64_t, TUnstoredTab> FUnstored;
  // Set while the frame goes: a failure is only logged.
  bool FClosing = false;
};
