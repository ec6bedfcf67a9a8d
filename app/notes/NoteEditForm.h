#pragma once

#include "foundation/ui/AppWindowForm.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IModuleHost;
class QAction;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;
class TAttachmFilesFrame;
class TAttachmentList;
class TDB;
class TNoteFind;
class TLinksFrame;
class TNote;
class TNoteList;
class TRichEditFrame;
class TTagEditFrame;
class TUndoStack;
class TZELKItem;
class TZELKPageControl;
class TZELKTabSheet;

// The window in which one note is edited on its own, beside the main window with a taskbar
// entry of its own: the title with the note's tags as buttons, the note's pages, its
// attachments and its related items, a status bar with the word counts, the dates and the zoom.
// What the user types is stored whenever the window loses the focus, so that no button has to
// be pressed for it to last; a modal window (an earlier version shown read-only) stores nothing
// until OK.
class TNoteEditForm : public TAppWindowForm
{
  Q_OBJECT

public:
  // How a window is opened: the note (for History the version's id; 0 with a tab id for a
  // deleted tab shown alone, 0 alone for a new note), the tab to select, and whether the note
  // or tab is in the trash.
  struct TOpen
  {
    int64_t idNote = 0;
    int64_t idNoteTab = 0;
    bool Deleted = false;
    bool History = false;
    bool Modal = false;
    TUndoStack* UndoStack = nullptr;
    // A note made from another item (a message, an event, a contact): the text that goes into
    // its page, as plain text or HTML, and a text for a tab of its own.
    bool FromMessage = false;
    QString Body;
    bool PlainText = false;
    QString AdditionalText;
    // The item's attachments: those that are no inline object of its text are copied.
    const TAttachmentList* Attachments = nullptr;
  };
  TNoteEditForm(IModuleHost& host, const TOpen& open);
  ~TNoteEditForm() override;

  // Reads the note and fills the window; false when there is no note to show (it was purged,
  // or is in the trash while a live note was asked for): the user was told why, and the
  // window must not be shown.
  bool Load();

  void LanguageChanged() override;
  void AddTag(const QString& tagName) override;

  // The note shown: the one asked for, not the first of its tree.
  TNote* Note() const { return FNote; }
  TDB& DB() const { return FDB; }

  // Stores the title and tags when they changed and the page shown; false when a write failed
  // (the user was told, and what was typed stays).
  bool StoreAll();
  // OK: stores everything and closes (a modal window closes with OK).
  void OKBtnClick();
  // Delete: a note in the trash (or a tab shown alone) comes back; a live note goes to the
  // trash, for good with Shift held.
  void DeleteBtnClick(bool atOnce = false);
  // Lays out the tag buttons for the note's tags and the header's width.
  void UpdateTags();
  // The word count and the dates in the status bar.
  void UpdateStatusBar(int words, int selectedWords);
  // A click on the dates: created, both, last changed, in turn.
  void DatesClick();
  // A click on the counts: the words and characters of the selection or of the whole page.
  void CountsClick();
  // Shows the page of the button.
  void ShowPage(TZELKTabSheet* page);

  // The dates shown by every note window: 0 last changed, 1 created, 2 both. For the run.
  static int StatusMode();
  static void SetStatusMode(int mode);
  // The bounds the next window opens with, kept from the last one resized or moved for the
  // run; maximised when the last one closed maximised.
  static QRect& KeptRect();
  static bool& KeptMaximized();

  // Find and replace on the page (Ctrl+F, Ctrl+H) and the next find (F3).
  TNoteFind* Finder;
  // Set when the window closes: whether it closed with OK.
  bool* Confirmed = nullptr;

  TTagEditFrame* HeaderTEF;
  QWidget* HeaderPan;
  QWidget* TagsPnl;
  QToolButton* MainTabBtn;
  QToolButton* AttachmTabBtn;
  QToolButton* ReferencesTabBtn;
  TZELKPageControl* PageControl1;
  TZELKTabSheet* TextTS;
  TZELKTabSheet* AttachmTS;
  TZELKTabSheet* ReferencesTS;
  TRichEditFrame* RichEditFrame1;
  TAttachmFilesFrame* AttachmFilesFrame1;
  TLinksFrame* LinksFrame1;
  QStatusBar* StatusBar1;
  QLabel* WordsPnl;
  QLabel* DatesPnl;
  QPushButton* DeleteBtn;
  // Print, print preview and save as PDF.
  QToolButton* PrintBtn;
  QAction* PrintMI;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateControls();
  void CreateHeader(QWidget& parent);
  void CreatePages();
  void CreateStatusBar();
  void CreateCommands();
  // The note asked for, read; false when it is gone.
  bool ReadNote();
  // A note made from another item gets a tab when it has none, and two more for an additional
  // text: one for notes and one holding the text; and the item's attachments.
  void AddMessageTabs();
  void AddMessageAttachments();
  void UpdateTabButtons();
  void UpdateCaption();
  void NoteChange();
  void TitleChanged();
  void RemoveTag(const QString& tag);
  void KeepBounds();
  bool Writable() const;
  // Ctrl with plus or minus (not with Alt): the page's zoom steps; true for such a key.
  bool ZoomKey(QKeyEvent& event);

  IModuleHost& FHost;
  TDB& FDB;
  TOpen FOpen;
  std::unique_ptr<TNoteList> FNotes;
  TNote* FNote = nullptr;
  bool FModified = false;
  bool FLoaded = false;
  bool FClosing = false;
};

// Opens the note's window, or brings its open one forward. Null when there is nothing to show
// (the user was told why).
TNoteEditForm* EditNote(IModuleHost& host, int64_t idNote, int64_t idNoteTab = 0, bool deleted = false,
                        TUndoStack* undoStack = nullptr);
// Shows the note (an earlier version with history: its id is the version's) in a modal window;
// true when it was closed with OK.
bool EditNoteModal(IModuleHost& host, bool deleted, bool history, int64_t idNoteTab, int64_t idNote);

// Makes a note of another item: the properties dialog first (Cancel makes nothing), then a
// window with the body in its page and, with an additional text, two more tabs (one with that
// text). Silent: the properties as they come and the note stored without showing anything.
// Returns the note's id, 0 when nothing was made.
int64_t NoteFromMessage(IModuleHost& host, const QString& titleHTML, const QString& body,
                        const TAttachmentList* attachments, bool silent, const TZELKItem* source,
                        const QString& additionalText, bool plainText);
// The properties step of NoteFromMessage (tests answer it): EditNoteProp.
inline std::function<bool(TNote& note, bool apply)> OnNewNoteProperties;

// The widths of tag buttons whose tag texts are textWidths wide, each with pad pixels around
// its text, in a panel that is panelWidth wide with them and may be room wide: as they are when
// they fit, else each text shrunk by the same factor (the rest of the panel keeps its width).
std::vector<int> FitTagWidths(const std::vector<int>& textWidths, int panelWidth, int room, int pad);
