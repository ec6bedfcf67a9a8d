/*
 * Runs the window that edits one note: title and tags on top, then the text, attachments and
 * references as three pages, and a status bar with counts and dates. The functions at the end open
 * it through LoadedForm, which builds the window and calls Load before it is shown; Load reads the
 * note, fills the frames and sets FLoaded, from which on edits count as changes. StoreAll writes
 * title, note and text, and serves OK, printing, closing and the switch to another window. A modal
 * window with changes asks before it closes, while an ordinary one stores as it is used. Bounds,
 * maximized state and the choice of dates are shared by these windows.
 */
#include "app/notes/NoteEditForm.h"

#include "app/notes/RichEditFrame.h"
#include "app/shell/ModuleHost.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/ui/SyncForm.h"
#include "app/notes/NoteFind.h"
#include "app/notes/NotePrint.h"
#include "app/notes/NotePropDialog.h"
#include "richtext/HTMLImport.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/ZELKSpellForm.h"
#include "model/items/ItemAccess.h"
#include "model/items/Attachment.h"
#include "model/items/ItemURL.h"
#include "model/items/UndoStack.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "platform/core/Exception.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagExplorerForm.h"
#include "foundation/ui/TagChips.h"
#include "foundation/text/Colors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
// The numbers are text ids: they are given to GetLangStr, or set negated as a control's tag.
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int DeleteText = /*lang*/ 13;
constexpr int RestoreText = /*lang*/ 180;
constexpr int LastChangedText = /*lang*/ 186;
constexpr int CreatedText = /*lang*/ 17243;
constexpr int TextPageText = /*lang*/ 417;
constexpr int AttachmentsPageText = /*lang*/ 2300;
constexpr int ReferencesPageText = /*lang*/ 243;
constexpr int WordsText = /*lang*/ 518;
constexpr int SelectedWordsText = /*lang*/ 519;
constexpr int CountsText = /*lang*/ 520;
constexpr int CountsCaption = /*lang*/ 449;
constexpr int CountsHint = /*lang*/ 524;
constexpr int DatesHint = /*lang*/ 526;
constexpr int RemoveTagText = /*lang*/ 3279;
constexpr int ChooseTagsText = /*lang*/ 13229;
constexpr int DefaultTitleText = /*lang*/ 410;
constexpr int SpellingCaption = /*lang*/ 720;
constexpr int SpellingDoneText = /*lang*/ 733;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int InformationText = /*lang*/ 83;
constexpr int SaveNoteText = /*lang*/ 17240;
constexpr int NoteGoneText = /*lang*/ 17241;
constexpr int NoteInTrashText = /*lang*/ 17242;
constexpr int NoteNotStoredText = /*lang*/ 5109;
constexpr int PrintText = /*lang*/ 17247;
constexpr int PrintPreviewText = /*lang*/ 17248;
constexpr int SavePdfText = /*lang*/ 17249;
constexpr int MessageNotesTabText = /*lang*/ 226;
// The [ShortCuts] command of the line numbers.
constexpr int32_t LineNumbersCommand = 510;
constexpr int AdditionalTabText = /*lang*/ 1764;
// The form's client area at 96 dpi, the first size of a window.
constexpr int FormWidth = 632;
constexpr int FormHeight = 446;
// The trash view's number among the main window's views.
constexpr int TrashViewMode = 7;

// Which dates the status bar shows: 0 the last change, 1 the creation, 2 both. One value serves
// all these windows for the run.
int GStatusMode = 0;

// A flat button of the tag panel.
QToolButton* NewTagButton(QWidget* parent, const QString& name)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  // Without focus of its own, a click on a tag leaves the caret in the text and does not set off
  // the storing that follows the text's loss of focus.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}
}  // namespace

// Widths of the tag buttons: each text's width plus pad while the panel fits into room, otherwise
// the texts shrink in one proportion and pad stays whole. Texts of 60 and 40 in a panel of 200
// with room for 150: 100 of the panel is fixed, 50 is left for 100 of text, so the texts get 30
// and 20, each plus pad.
std::vector<int> FitTagWidths(const std::vector<int>& textWidths, int panelWidth, int room, int pad)
{
  std::vector<int> widths;
  widths.reserve(textWidths.size());
  int sum = 0;
  for (const int width : textWidths)
    sum += width;
  // The test of sum also keeps the division below from a zero when there are no tags.
  if (panelWidth <= room || sum <= 0)
  {
    for (const int width : textWidths)
      widths.push_back(width + pad);
    return widths;
  }
  // The room left for the texts once everything else of the panel keeps its width.
  const double factor = std::max(0.0, double(room - (panelWidth - sum)) / sum);
  // Rounding down keeps the total within the room. Where the fixed part alone exceeds it, the
  // factor is 0 and a button is only pad wide.
  for (const int width : textWidths)
    widths.push_back(int(std::floor(width * factor)) + pad);
  return widths;
}

int TNoteEditForm::StatusMode()
{
  return GStatusMode;
}

void TNoteEditForm::SetStatusMode(int mode)
{
  // The second % brings negative modes into 0 to 2 as well, since % keeps the sign of its left
  // side: 3 gives 0, and -1 gives (-1 + 3) % 3 = 2.
  GStatusMode = ((mode % 3) + 3) % 3;
}

QRect& TNoteEditForm::KeptRect()
{
  // A default QRect is invalid, which Load takes to mean that no window has kept its bounds yet.
  static QRect rect;
  return rect;
}

bool& TNoteEditForm::KeptMaximized()
{
  static bool maximized = false;
  return maximized;
}

TNoteEditForm::TNoteEditForm(IModuleHost& host, const TOpen& open)
  : TAppWindowForm(nullptr), FHost(host), FDB(host.DB()), FOpen(open)
{
  // Closing frees the window, so a caller that waits for it cannot ask it afterwards; the
  // destructor writes the answer through Confirmed.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("NoteEditForm");
  if (FOpen.Modal)
    setWindowModality(Qt::ApplicationModal);
  CreateControls();
  CreateCommands();
  // Key preview: the window's own keys come before its fields'. The filter also serves the
  // title, the page and the status bar's panels, so none of them installs it again (an event
  // would be seen twice).
  qApp->installEventFilter(this);
}

TNoteEditForm::~TNoteEditForm()
{
  FHost.DeleteItemWindow(this);
  KeptMaximized() = isMaximized();
  // OKBtnClick and DeleteBtnClick both set mrOk, so deleting or restoring the note counts as
  // confirmed too.
  if (Confirmed)
    *Confirmed = FModalResult == mrOk;
  // Closing stores (a modal window only on OK, which stored already).
  RichEditFrame1->OnStoreError = nullptr;
  // A modal window keeps only what OK stored.
  if (FOpen.Modal || FOpen.History)
    RichEditFrame1->Editor->document()->setModified(false);
  // The frames finish here because FNotes, which holds the note they show, is freed right after
  // this body, while Qt deletes the child widgets only after that.
  RichEditFrame1->Done();
  AttachmFilesFrame1->Done();
  LinksFrame1->Done();
}

// Builds the window from top to bottom. CreatePages must run before CreateStatusBar, which takes
// the zoom panel out of RichEditFrame1.
void TNoteEditForm::CreateControls()
{
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  HeaderPan = new QWidget(this);
  HeaderPan->setObjectName("HeaderPan");
  HeaderPan->setAutoFillBackground(true);
  QPalette header = HeaderPan->palette();
  // An auto-filled widget paints its Window role, so that role gets the colour of edit fields and
  // the header blends with the title.
  header.setColor(QPalette::Window, header.color(QPalette::Base));
  HeaderPan->setPalette(header);
  CreateHeader(*HeaderPan);
  layout->addWidget(HeaderPan);

  auto* buttons = new QWidget(this);
  buttons->setObjectName("NoteTabBtnsPnl");
  auto* buttonsLayout = new QHBoxLayout(buttons);
  buttonsLayout->setContentsMargins(5, 5, 5, 5);
  const auto pageButton = [buttons, buttonsLayout](const char* name) {
    auto* button = new QToolButton(buttons);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Tab goes between the title and the page; the pages are the mouse's.
    button->setFocusPolicy(Qt::NoFocus);
    buttonsLayout->addWidget(button);
    return button;
  };
  MainTabBtn = pageButton("MainTabBtn");
  AttachmTabBtn = pageButton("AttachmTabBtn");
  ReferencesTabBtn = pageButton("ReferencesTabBtn");
  buttonsLayout->addStretch();
  layout->addWidget(buttons);

  CreatePages();
  layout->addWidget(PageControl1, 1);
  connect(MainTabBtn, &QToolButton::clicked, this, [this] { ShowPage(TextTS); });
  connect(AttachmTabBtn, &QToolButton::clicked, this, [this] { ShowPage(AttachmTS); });
  connect(ReferencesTabBtn, &QToolButton::clicked, this, [this] { ShowPage(ReferencesTS); });

  auto* shape = new QFrame(this);
  shape->setObjectName("Shape1");
  shape->setFrameShape(QFrame::HLine);
  shape->setFrameShadow(QFrame::Plain);
  layout->addWidget(shape);
  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(8, 6, 8, 6);
  DeleteBtn = new QPushButton(this);
  DeleteBtn->setObjectName("DeleteBtn");
  OKBtn = new QPushButton(this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  // A window that stores as the user types needs no Cancel: OK takes its place.
  CancelBtn->setVisible(FOpen.Modal);
  for (QPushButton* button : {DeleteBtn, OKBtn, CancelBtn})
    button->setAutoDefault(false);
  foot->addWidget(DeleteBtn);
  // The note on paper or in a PDF file.
  PrintBtn = new QToolButton(this);
  PrintBtn->setObjectName("PrintBtn");
  PrintBtn->setPopupMode(QToolButton::InstantPopup);
  PrintBtn->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  auto* printMenu = new QMenu(PrintBtn);
  // Adds one item to the print menu. The action also belongs to the window, so its key works while
  // the menu is closed. The slot runs only after StoreAll succeeded, so what is printed or
  // exported has been stored before.
  const auto printItem = [this, printMenu](const char* name, int text, const QKeySequence& key, auto slot) {
    auto* action = printMenu->addAction(QString());
    action->setObjectName(name);
    SetLangTag(action, text);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, slot] {
      if (FNote && StoreAll())
        slot();
    });
    return action;
  };
  PrintMI = printItem("PrintMI", PrintText, QKeySequence::Print, [this] {
    TNoteTab* tab = RichEditFrame1->CurrentTab();
    PrintNote(this, *FNote, tab ? tab->GetidItem() : 0);
  });
  printItem("PrintPreviewMI", PrintPreviewText, QKeySequence(), [this] { PreviewNote(this, *FNote); });
  printItem("SavePdfMI", SavePdfText, QKeySequence(), [this] { SaveNotePdf(this, *FNote); });
  PrintBtn->setMenu(printMenu);
  foot->addWidget(PrintBtn);
  foot->addStretch();
  foot->addWidget(OKBtn);
  foot->addWidget(CancelBtn);
  layout->addLayout(foot);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // Shift is read at the moment of the click: held down, it deletes at once instead of moving the
  // note to the trash.
  connect(DeleteBtn, &QPushButton::clicked, this,
          [this] { DeleteBtnClick(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // FClosing stays unset here, so closeEvent still puts its question when something was changed.
    FModalResult = mrCancel;
    close();
  });

  CreateStatusBar();
  layout->addWidget(StatusBar1);

  SetTag(MainTabBtn, -TextPageText);
  SetTag(OKBtn, -OKText);
  SetTag(CancelBtn, -CancelText);
}

void TNoteEditForm::CreateHeader(QWidget& parent)
{
  auto* row = new QHBoxLayout(&parent);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  HeaderTEF = new TTagEditFrame(&parent);
  HeaderTEF->setObjectName("HeaderTEF");
  HeaderTEF->SetCapitalizeable(true);
  HeaderTEF->SetDB(&FDB);
  HeaderTEF->setFrameShape(QFrame::NoFrame);
  // The field gives its font to the text it loads.
  QFont font = HeaderTEF->font();
  // Follows the main window's font size only up to 12: size 10 gives 15, size 14 gives 17.
  font.setPointSize(std::min(Params::MainForm.FontSize, 12) + 5);
  HeaderTEF->setFont(font);
  // One line: the field is single-line below two of its lines and their margins.
  HeaderTEF->setFixedHeight(QFontMetrics(font).height() + 14);
  row->addWidget(HeaderTEF, 1);
  TagsPnl = new QWidget(&parent);
  TagsPnl->setObjectName("TagsPnl");
  auto* tags = new QHBoxLayout(TagsPnl);
  tags->setContentsMargins(0, 0, 0, 0);
  tags->setSpacing(0);
  row->addWidget(TagsPnl, 0, Qt::AlignVCenter | Qt::AlignRight);
  connect(HeaderTEF, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) { AddTag(tag); });
  // Load fills the field before it sets FLoaded, so a title put in by the program does not count
  // as a change.
  connect(HeaderTEF->RichViewEdit, &QTextEdit::textChanged, this, [this] {
    if (FLoaded)
      FModified = true;
  });
}

void TNoteEditForm::CreatePages()
{
  PageControl1 = new TZELKPageControl(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->SetShowCardFrame(false);
  PageControl1->SetNoTabs(true);
  // Shift+Tab from the page goes to the title: the control shows no tabs to go to.
  PageControl1->setFocusPolicy(Qt::NoFocus);
  const auto page = [this](const char* name, int text) {
    auto* sheet = new TZELKTabSheet(PageControl1);
    sheet->setObjectName(name);
    SetTag(sheet, -text);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
  };
  TextTS = page("TextTS", TextPageText);
  RichEditFrame1 = new TRichEditFrame(TextTS);
  RichEditFrame1->setObjectName("RichEditFrame1");
  TextTS->layout()->addWidget(RichEditFrame1);
  RichEditFrame1->OnStoreError = [](const QString& message) {
    PromptMessageBox(GetLangStr(NoteNotStoredText) + "\n\n" + message, GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
  };
  RichEditFrame1->OnCounts = [this](int words, int selected) { UpdateStatusBar(words, selected); };
  RichEditFrame1->OnInputTag = [this](const QString& tag) { AddTag(tag); };

  AttachmTS = page("AttachmTS", AttachmentsPageText);
  AttachmFilesFrame1 = new TAttachmFilesFrame(AttachmTS);
  AttachmFilesFrame1->setObjectName("AttachmFilesFrame1");
  // The page tells the list which tab it shows, for the list's PDF item.
  RichEditFrame1->AttachmFilesFrame = AttachmFilesFrame1;
  AttachmTS->layout()->addWidget(AttachmFilesFrame1);
  // The page buttons show copies of the pages' captions and must be refreshed when the list
  // renames its page.
  AttachmFilesFrame1->OnCaptionChange = [this](const QString& caption) {
    AttachmTS->SetCaption(caption);
    UpdateTabButtons();
  };
  AttachmFilesFrame1->OnDataChange = [this] { NoteChange(); };

  ReferencesTS = page("ReferencesTS", ReferencesPageText);
  LinksFrame1 = new TLinksFrame(ReferencesTS);
  LinksFrame1->setObjectName("LinksFrame1");
  ReferencesTS->layout()->addWidget(LinksFrame1);
  PageControl1->Loaded();
  PageControl1->SetActivePage(TextTS);
}

void TNoteEditForm::CreateStatusBar()
{
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  const auto panel = [this](const char* name) {
    auto* label = new QLabel(StatusBar1);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    // A long text is cut rather than widening the window for good.
    label->setMinimumWidth(1);
    return label;
  };
  WordsPnl = panel("WordsPnl");
  DatesPnl = panel("DatesPnl");
  StatusBar1->addWidget(new QWidget(StatusBar1), 1);
  StatusBar1->addPermanentWidget(WordsPnl);
  StatusBar1->addPermanentWidget(DatesPnl);
  // The page's zoom lives in the window's status bar.
  RichEditFrame1->ZoomPnl->setFixedWidth(SPix(this, 200));
  StatusBar1->addPermanentWidget(RichEditFrame1->ZoomPnl);
  // The status bar becomes the panel's new parent, and a change of parent hides a widget, so it is
  // shown again.
  RichEditFrame1->ZoomPnl->show();
}

void TNoteEditForm::CreateCommands()
{
  // Ctrl+Shift+0 belongs to this window while it is active, never to the whole desktop.
  auto* resetZoom = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0), this);
  resetZoom->setObjectName("ResetZoom");
  connect(resetZoom, &QShortcut::activated, this, [this] {
    if (FNote)
      RichEditFrame1->SetZoom(100);
  });
  Finder = new TNoteFind(*RichEditFrame1, *this);
  // The line numbers have no menu here: the user's key of the notes view's item works.
  auto* lineNumbers = new QShortcut(ShortCutToKeySequence(Params::GetShortCut(LineNumbersCommand, false)), this);
  lineNumbers->setObjectName("LineNumbersShortcut");
  connect(lineNumbers, &QShortcut::activated, this, [] { TRichEditFrame::LineNumbersExecute(); });
}

// Fills FNotes and points FNote into it, by the first case that fits: a history entry, a note by
// its id, a single tab in the trash, else a new note. False means there is nothing to show; for a
// note or tab that was not found the user has been told by then, for a history entry not.
bool TNoteEditForm::ReadNote()
{
  FNotes = std::make_unique<TNoteList>(FDB, FOpen.Deleted);
  // AddTag and RemoveTag do not redraw the panel themselves; they rely on this callback. FLoaded
  // keeps tags set while the note is being read from counting as a change.
  FNotes->OnTagsChange = [this](TZELKItem&) {
    if (FLoaded)
      FModified = true;
    UpdateTags();
  };
  if (FOpen.History)
  {
    FNotes->LoadHistory(int32_t(FOpen.idNote));
    FNote = FNotes->Count() > 0 ? FNotes->Items(0) : nullptr;
    return FNote != nullptr;
  }
  if (FOpen.idNote != 0)
  {
    // The note's tree is read with it, so that its parent and sub-notes are at hand; the window
    // shows the note asked for, whichever comes first in the tree.
    const int32_t idTree = FOpen.Deleted ? 0
                                         : FDB.ReadFieldAsInteger(
                                             "select idNoteTree from NoteEditView where idNote=:P0", FOpen.idNote);
    if (idTree > 0)
      FNotes->LoadTree(idTree);
    // Covers a note without a tree, a tree that does not hold the note, and a note in the trash,
    // for which no tree is looked up.
    if (!FNotes->FindItem(FOpen.idNote))
      FNotes->Load(QString::number(FOpen.idNote));
    FNote = static_cast<TNote*>(FNotes->FindItem(FOpen.idNote));
    if (FNote)
      return true;
    // A link to a note that went to the trash or was purged: its id must not come back as a
    // new, empty note that links and sync records would take for the old one.
    const bool inTrash =
      FDB.ReadFieldAsInteger("select count(*) from Notes where Status=1 and idNote=:P0", FOpen.idNote) > 0;
    // The trash message fits only a window that looked among the live notes; one opened for the
    // trash that finds nothing says the note is gone.
    PromptMessageBox(GetLangStr(inTrash && !FOpen.Deleted ? NoteInTrashText : NoteGoneText),
                     GetLangStr(InformationText), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  if (FOpen.idNoteTab != 0 && FOpen.Deleted)
  {
    // A tab in the trash shown alone: a copy of its live note that holds only that tab.
    const int64_t idNote =
      FDB.ReadFieldAsInt64("select idNote from NoteTabs where Status=1 and idNoteTab=:P0", FOpen.idNoteTab);
    // The live note is read into a list of its own, freed at the end of this branch, so FNotes
    // holds the copy alone.
    TNoteList live(FDB);
    if (idNote > 0)
      live.Load(QString::number(idNote));
    if (live.Count() == 0)
    {
      PromptMessageBox(GetLangStr(NoteGoneText), GetLangStr(InformationText), MB_OK | MB_ICONINFORMATION);
      return false;
    }
    FNote = FNotes->AddNew();
    FNote->Assign(*live.Items(0), true);
    // Whatever tabs the copy brought along are dropped, so that the one from the trash stands by
    // itself.
    FNote->GetTabs().Clear();
    FNote->GetTabs().Load(FOpen.idNoteTab);
    if (FNote->GetTabs().Count() == 0)
    {
      PromptMessageBox(GetLangStr(NoteGoneText), GetLangStr(InformationText), MB_OK | MB_ICONINFORMATION);
      return false;
    }
    return true;
  }
  FNote = FNotes->AddNew();
  return true;
}

// Reads the note and fills the window; on false the caller deletes it unshown. FLoaded is set
// last, since the steps before it change the same fields and bounds as the user does and must not
// pass for edits.
bool TNoteEditForm::Load()
{
  if (!FHost.Connected())
    return false;
  try
  {
    if (!ReadNote())
      return false;
    if (FOpen.UndoStack)
      FOpen.UndoStack->RegisterList(*FNotes);
    // The message's tabs and files are stored before the frames are filled, so the text frame and
    // the attachment list below load them like any others.
    if (FOpen.FromMessage)
    {
      AddMessageTabs();
      AddMessageAttachments();
    }
    RichEditFrame1->Load(FNote);
    if (FOpen.idNoteTab != 0)
      for (int i = 0; i < FNote->GetTabs().Count(); ++i)
        if (FNote->GetTabs().Items(i)->GetidItem() == FOpen.idNoteTab)
          RichEditFrame1->SelectTab(i);
  }
  catch (const Exception& error)
  {
    LogAdd("Note not read: " + error.Message());
    PromptMessageBox(error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
  const bool readOnly = Writable() ? false : true;
  const QString title = FNote->GetSubjectHTML();
  // The default title shows as an empty field; TitleChanged does the reverse and gives an emptied
  // title the default one.
  HeaderTEF->SetText(title == GetLangStr(DefaultTitleText) ? QString() : title);
  HeaderTEF->RichViewEdit->setReadOnly(readOnly);
  // In a window for deleted items the button restores, so a read-only note does not disable it
  // there.
  DeleteBtn->setEnabled(!FOpen.History && (FOpen.Deleted || !FNote->GetReadOnly()));
  AttachmFilesFrame1->Load(FDB, FNote->GetidItem(), readOnly, false);
  if (!FOpen.History && !FOpen.Deleted && !FNote->GetReadOnly())
  {
    // Noting the time of viewing is not worth stopping for: a failure is logged and the note is
    // shown all the same.
    try
    {
      FNote->SetLastViewed(Clock::Now());
      FNote->Store(false);
    }
    catch (const Exception& error)
    {
      LogAdd("Note's last view not stored: " + error.Message());
    }
  }
  LinksFrame1->Load(FNote, QString(), !FOpen.Modal, false);
  // A history window is entered under 0, an id that EditNote does not look up, so it is not
  // entered as the note's own editor.
  FHost.AddItemWindow(this, FOpen.History ? 0 : FNote->GetidItem());
  RichEditFrame1->SetZoom(TRichEditFrame::Zoom());

  // The first window opens at the form's size; later ones where the last one was, on screen.
  QRect bounds = KeptRect();
  if (!bounds.isValid())
    bounds = QRect(QPoint(0, 0), QSize(SPix(this, FormWidth), SPix(this, FormHeight)));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
  {
    const QRect desktop = screen->availableGeometry();
    // The size is limited first, because std::clamp needs its lower bound not above its upper one.
    // On a desktop from 0 to 1919 a window 632 wide may start at 0 to 1919 - 632 + 1 = 1288; one
    // wider than the desktop would turn the bounds around.
    bounds.setSize(bounds.size().boundedTo(desktop.size()));
    if (!KeptRect().isValid())
      bounds.moveCenter(desktop.center());
    bounds.moveLeft(std::clamp(bounds.left(), desktop.left(), desktop.right() - bounds.width() + 1));
    bounds.moveTop(std::clamp(bounds.top(), desktop.top(), desktop.bottom() - bounds.height() + 1));
  }
  resize(bounds.size());
  move(bounds.topLeft());
  if (KeptMaximized())
    setWindowState(windowState() | Qt::WindowMaximized);

  if (FOpen.FromMessage && !FOpen.Body.isEmpty() && !RichEditFrame1->ReadOnly())
  {
    // A cursor made from the document stands at its start, so the body goes ahead of text already
    // there; a second such cursor then takes the caret back to the top.
    QTextCursor start(RichEditFrame1->Editor->document());
    if (FOpen.PlainText)
      start.insertText(FOpen.Body);
    else
      InsertHTML2(start, FOpen.Body);
    RichEditFrame1->Editor->setTextCursor(QTextCursor(RichEditFrame1->Editor->document()));
  }
  LanguageChanged();
  UpdateTags();
  RichEditFrame1->CountWords();
  UpdateStatusBar(RichEditFrame1->WordsCount(), RichEditFrame1->SelectedWordsCount());
  // A note made from a message counts as changed from the beginning, so the first StoreAll writes
  // it even if the user types nothing.
  FModified = FOpen.FromMessage;
  FLoaded = true;
  return true;
}

// Copies the files of FOpen.Attachments to the note, leaving out those with an FCID. The list of
// copies is temporary: once it is stored, the attachments page reads the files from the database
// by the note's id. A missing list means there is nothing to copy.
void TNoteEditForm::AddMessageAttachments()
{
  if (!FOpen.Attachments)
    return;
  TAttachmentList copies(FDB, FNote->GetidItem());
  for (int i = 0; i < FOpen.Attachments->Count(); ++i)
  {
    TAttachment& attachment = *(*FOpen.Attachments)[i];
    if (!attachment.FCID.isEmpty())
      continue;
    TAttachment* copy = copies.AddNew();
    copy->SetFileName(attachment.GetFileName());
    attachment.StoreDataToAttachment(*copy);
  }
  if (copies.Count() > 0)
    copies.Store(false, false);
}

// Sees to it that the note has a stored tab before Load puts the message's body into the editor.
// An additional text brings two more tabs: one with just a caption and one holding that text.
void TNoteEditForm::AddMessageTabs()
{
  TNoteTabList& tabs = FNote->GetTabs();
  if (tabs.Count() == 0)
    FNote->LoadTabs(true);
  if (tabs.Count() == 0)
    tabs.AddNew()->Store(false);
  if (FOpen.AdditionalText.isEmpty())
    return;
  TNoteTab* notes = tabs.AddNew();
  notes->SetSubject(GetLangStr(MessageNotesTabText));
  notes->Store(false);
  TNoteTab* extra = tabs.AddNew();
  extra->SetSubject(GetLangStr(AdditionalTabText));
  extra->SetText(FOpen.AdditionalText);
  extra->Store(false);
}

// Guards the changes of title and tags and the storing of the note. It is false before a note was
// read and again once DeleteBtnClick has cleared FNote.
bool TNoteEditForm::Writable() const
{
  return FNote && !FOpen.History && !FOpen.Deleted && !FNote->GetReadOnly();
}

void TNoteEditForm::showEvent(QShowEvent* event)
{
  TAppWindowForm::showEvent(event);
  // The window can be shown again while it is open, as EditNote does, and that must not pull the
  // caret out of the title.
  if (!RichEditFrame1->Editor->hasFocus() && !HeaderTEF->RichViewEdit->hasFocus())
    RichEditFrame1->Editor->setFocus();
}

void TNoteEditForm::UpdateCaption()
{
  setWindowTitle(FNote ? FNote->FSubject : QString());
}

// Load calls this too, to give the controls their first texts. UpdateTabButtons comes last because
// it copies the pages' captions, which the calls before it may change.
void TNoteEditForm::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  DeleteBtn->setText(GetLangStr(FOpen.Deleted ? RestoreText : DeleteText));
  WordsPnl->setToolTip(GetLangStr(CountsHint));
  DatesPnl->setToolTip(GetLangStr(DatesHint));
  LinksFrame1->LanguageChanged();
  RichEditFrame1->LanguageChanged();
  UpdateCaption();
  UpdateTabButtons();
}

void TNoteEditForm::UpdateTabButtons()
{
  const std::pair<QToolButton*, TZELKTabSheet*> buttons[] = {
    {MainTabBtn, TextTS}, {AttachmTabBtn, AttachmTS}, {ReferencesTabBtn, ReferencesTS}};
  for (const auto& [button, page] : buttons)
  {
    const bool active = PageControl1->ActivePage() == page;
    QFont font = button->font();
    font.setPointSize(12);
    font.setWeight(QFont::DemiBold);
    const QString caption = page->Caption();
    button->setText(caption);
    // Measured bold, so that a button keeps its width when its page becomes the active one.
    button->setFixedWidth(QFontMetrics(font).horizontalAdvance(QString(caption).remove(u'&')) + SPix(button, 20));
    font.setWeight(active ? QFont::DemiBold : QFont::Normal);
    button->setFont(font);
    // A click toggles a checkable button by itself. This puts the tick back where it belongs, also
    // when the active page's button was clicked again.
    button->setChecked(active);
  }
}

void TNoteEditForm::ShowPage(TZELKTabSheet* page)
{
  PageControl1->SetActivePage(page);
  UpdateTabButtons();
}

void TNoteEditForm::AddTag(const QString& tagName)
{
  if (!Writable() || tagName.trimmed().isEmpty())
    return;
  FNotes->AddTag(tagName.trimmed(), QString::number(FNote->GetidItem()));
}

void TNoteEditForm::RemoveTag(const QString& tag)
{
  if (!Writable())
    return;
  FNotes->RemoveTag(tag, QString::number(FNote->GetidItem()));
}

// Runs when the attachments changed. FModified makes StoreAll write the note itself as well; a
// modal window only keeps the mark until its user decides.
void TNoteEditForm::NoteChange()
{
  FModified = true;
  if (!FOpen.Modal)
    StoreAll();
}

// Takes the title over from its field if the field's document is marked modified, then clears that
// mark so the same title is not set twice. It runs when the field loses the focus and again from
// StoreAll, which catches a title still being typed.
void TNoteEditForm::TitleChanged()
{
  if (!Writable() || !HeaderTEF->RichViewEdit->document()->isModified())
    return;
  const QString title = HeaderTEF->GetText();
  FNote->SetTitleHTML(title.isEmpty() ? GetLangStr(DefaultTitleText) : title);
  HeaderTEF->RichViewEdit->document()->setModified(false);
  FModified = true;
  UpdateCaption();
}

// Stores title, note and text, and returns false as soon as one step fails; OKBtnClick and the
// print items then stop. Without a note, or in a history window, there is nothing to store and the
// answer is true, so closing is not held up.
bool TNoteEditForm::StoreAll()
{
  if (!FNote || FOpen.History)
    return true;
  // Comes first because it may set FModified, which decides whether the note is written.
  TitleChanged();
  if (FModified && Writable())
  {
    try
    {
      FNote->Store(false);
    }
    catch (const Exception& error)
    {
      LogAdd("Note not stored: " + error.Message());
      PromptMessageBox(GetLangStr(NoteNotStoredText) + "\n\n" + error.Message(), GetLangStr(ErrorCaptionText),
                       MB_OK | MB_ICONERROR);
      return false;
    }
    // Reached only after a successful Store: after a failure the mark stays, and the next StoreAll
    // tries again.
    FModified = false;
  }
  return RichEditFrame1->Store();
}

void TNoteEditForm::OKBtnClick()
{
  if (!StoreAll())
    return;
  if (FNote && !FOpen.History)
    ItemLinkStored(GetItemLink(FDB, itNote, FNote->GetidItem(), 0));
  FModalResult = mrOk;
  // Tells closeEvent and changeEvent that storing is done; without it an ordinary window would
  // store once more on its way out.
  FClosing = true;
  close();
}

// Deletes the note, or restores it in a window for deleted items, and then closes the window as
// confirmed. An error is logged and shown, and the window stays open.
void TNoteEditForm::DeleteBtnClick(bool atOnce)
{
  if (!FNote || FOpen.History)
    return;
  try
  {
    if (FOpen.Deleted)
    {
      // Opened by a tab id alone, FNote is just the copy ReadNote made around the tab, so the tab
      // is restored and not a note.
      if (FOpen.idNote == 0 && FOpen.idNoteTab != 0)
        UndeleteTabs(FDB, QString::number(FOpen.idNoteTab), FNote->GetidItem());
      else
        UndeleteNotes(FDB, QString::number(FNote->GetidItem()), FNote->GetidTree());
      // The main window may be showing the trash, whose list would still hold the restored item.
      if (FHost.ViewMode() == TrashViewMode && FHost.ActiveForm())
        FHost.ActiveForm()->UpdateData();
    }
    else
    {
      if (FNote->GetReadOnly())
        return;
      // The text is stored and then taken out of the frame before the note goes, so that the frame
      // does not hold on to a note being removed from the list.
      RichEditFrame1->Store();
      RichEditFrame1->Load(nullptr);
      // A note being made from another item leaves nothing behind.
      if (atOnce || FOpen.FromMessage)
        FNotes->DeleteItem(FNote, false, nullptr, false);
      else
        FNotes->MoveToTrash(FNote, false);
      // The window lives on until its closing is over; StoreAll, UpdateTags and the status bar
      // test FNote and so do nothing with the removed note.
      FNote = nullptr;
    }
  }
  catch (const Exception& error)
  {
    LogAdd("Note not deleted or restored: " + error.Message());
    PromptMessageBox(error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  FModalResult = mrOk;
  FClosing = true;
  close();
}

// Three ways lead here. After OK or Delete, FClosing is set and nothing more is stored. A modal
// window with changes asks, with StoreAll as the way to save, and stops closing when CloseAsked
// returns false. An ordinary window stores without a question and closes whatever comes of it.
void TNoteEditForm::closeEvent(QCloseEvent* event)
{
  // Changes can sit in three places: the note itself, the text frame, and a title that
  // TitleChanged has not taken over yet.
  if (!FClosing && FOpen.Modal && !FOpen.History &&
      (FModified || RichEditFrame1->Modified() || HeaderTEF->RichViewEdit->document()->isModified()))
  {
    if (!CloseAsked(event, true, GetLangStr(SaveNoteText), GetLangStr(QuestionCaption), [this] { return StoreAll(); }))
      return;
  }
  else if (!FClosing && !FOpen.Modal)
    StoreAll();
  TAppWindowForm::closeEvent(event);
}

void TNoteEditForm::keyPressEvent(QKeyEvent* event)
{
  // Enter on the number pad carries the keypad modifier, which would make the comparison with Ctrl
  // alone fail.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_F7 && mods == Qt::NoModifier && FNote)
  {
    int shown = 0;
    if (CheckSpelling(*RichEditFrame1->Editor, &shown) && shown == 0)
      PromptMessageBox(GetLangStr(SpellingDoneText), GetLangStr(SpellingCaption), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::ControlModifier)
  {
    OKBtnClick();
    return;
  }
  if (CancelledByEscape(event))
    return;
  TAppWindowForm::keyPressEvent(event);
}

void TNoteEditForm::changeEvent(QEvent* event)
{
  TAppWindowForm::changeEvent(event);
  // What was typed lasts once the user turns to another window.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && FLoaded && !FOpen.Modal && !FClosing)
    StoreAll();
}

// Remembers the bounds for the next window. Load's own placement comes before FLoaded and is
// passed over. The geometry of a maximized or minimized window is not kept, so the last normal
// size survives; the destructor keeps the maximized state separately.
void TNoteEditForm::KeepBounds()
{
  if (FLoaded && isVisible() && !isMaximized() && !isMinimized())
    KeptRect() = geometry();
}

void TNoteEditForm::moveEvent(QMoveEvent* event)
{
  TAppWindowForm::moveEvent(event);
  KeepBounds();
}

void TNoteEditForm::resizeEvent(QResizeEvent* event)
{
  TAppWindowForm::resizeEvent(event);
  KeepBounds();
  // The tags share the header's width with the title, so a new width means fitting them again.
  UpdateTags();
}

// Zooms on Ctrl with plus, equals or minus, and returns true when the key was one of these. Equals
// counts as plus, since on many keyboards the two share a key and plus would need Shift. Alt rules
// the key out, because AltGr can arrive as Ctrl+Alt.
bool TNoteEditForm::ZoomKey(QKeyEvent& event)
{
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (!FNote || !(mods & Qt::ControlModifier) || (mods & Qt::AltModifier) ||
      (event.key() != Qt::Key_Plus && event.key() != Qt::Key_Equal && event.key() != Qt::Key_Minus))
    return false;
  // One press arrives first as ShortcutOverride and then as KeyPress; acting on both would zoom
  // two steps.
  if (event.type() == QEvent::KeyPress)
    RichEditFrame1->SetZoom(TRichEditFrame::ZoomStep(TRichEditFrame::Zoom(), event.key() != Qt::Key_Minus));
  return true;
}

// Installed on the application, this sees the events of every widget in the program, so each
// branch first tests that the target belongs to this window.
bool TNoteEditForm::eventFilter(QObject* watched, QEvent* event)
{
  // The window sees the zoom keys before its fields do, whichever of them has the focus.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this && ZoomKey(*static_cast<QKeyEvent*>(event)))
  {
    // An accepted ShortcutOverride makes Qt deliver the key as a KeyPress instead of triggering a
    // shortcut. That KeyPress is then swallowed here, so the field neither types nor handles it.
    event->accept();
    return event->type() == QEvent::KeyPress;
  }
  if (watched == HeaderTEF->RichViewEdit)
  {
    // While it is edited, the title has the whole width of the header.
    if (event->type() == QEvent::FocusIn)
      TagsPnl->hide();
    else if (event->type() == QEvent::FocusOut)
    {
      // TitleChanged goes before UpdateTags, which measures the note's subject to find the room
      // left for the tags.
      TagsPnl->show();
      TitleChanged();
      UpdateTags();
    }
    else if (event->type() == QEvent::KeyPress)
    {
      // Tab, Enter and Esc in the title go on to the page.
      const auto* key = static_cast<QKeyEvent*>(event);
      // With Ctrl or Alt held the key keeps its other meaning, such as Ctrl+Enter, which
      // keyPressEvent takes as OK.
      if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
           key->key() == Qt::Key_Escape) &&
          !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      {
        RichEditFrame1->Editor->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
  }
  else if (watched == RichEditFrame1->Editor && event->type() == QEvent::FocusOut && FLoaded && !FOpen.Modal)
    RichEditFrame1->StoreInBackground();
  else if (watched == DatesPnl && event->type() == QEvent::MouseButtonRelease)
    DatesClick();
  else if (watched == WordsPnl && event->type() == QEvent::MouseButtonRelease)
    CountsClick();
  return TAppWindowForm::eventFilter(watched, event);
}

void TNoteEditForm::UpdateStatusBar(int words, int selectedWords)
{
  if (!FNotes)
    return;
  // arg fills the lowest-numbered place first, so the text for a selection needs the selected
  // count before the total.
  WordsPnl->setText(selectedWords > 0 ? GetLangStr(SelectedWordsText).arg(selectedWords).arg(words)
                                      : GetLangStr(WordsText).arg(words));
  QString dates;
  if (FNote)
  {
    const QString created = " " + GetLangStr(CreatedText) + " " + DateTimeText(FNote->FCreated);
    const QString changed = " " + GetLangStr(LastChangedText) + " " + DateTimeText(FNote->GetLastChanged());
    dates = GStatusMode == 0 ? changed : GStatusMode == 1 ? created : created + "      " + changed;
  }
  DatesPnl->setText(dates);
  DatesPnl->setVisible(!dates.isEmpty());
}

void TNoteEditForm::DatesClick()
{
  if (DatesPnl->text().isEmpty())
    return;
  // The step past 2 wraps to 0 in SetStatusMode. Other open windows take up the new mode at their
  // next update.
  SetStatusMode(GStatusMode + 1);
  RichEditFrame1->CountWords();
  UpdateStatusBar(RichEditFrame1->WordsCount(), RichEditFrame1->SelectedWordsCount());
}

void TNoteEditForm::CountsClick()
{
  RichEditFrame1->CountWords();
  RichEditFrame1->CountChars();
  // A selection takes precedence: the words of the whole text are reported only when nothing is
  // selected.
  const int words =
    RichEditFrame1->SelectedWordsCount() > 0 ? RichEditFrame1->SelectedWordsCount() : RichEditFrame1->WordsCount();
  PromptMessageBox(FormatText(GetLangStr(CountsText), {QString::number(words),
                                                        QString::number(RichEditFrame1->CharsNoSpaces()),
                                                        QString::number(RichEditFrame1->CharsCount())}),
                   GetLangStr(CountsCaption), MB_OK | MB_ICONINFORMATION);
}

// Rebuilds the tag panel from the note's tags. The buttons are made first and their texts
// measured, then FitTagWidths divides what the title leaves, and the final widths are set at the
// end. It runs after each change that can matter: tags, title or window size.
void TNoteEditForm::UpdateTags()
{
  if (!FNote || !TagsPnl)
    return;
  // Holds back painting until the new buttons have their widths, so the half-built panel is not
  // seen.
  TagsPnl->setUpdatesEnabled(false);
  for (QWidget* child : TagsPnl->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    delete child;
  // The margin at the right goes with the buttons.
  while (QLayoutItem* item = TagsPnl->layout()->takeAt(0))
    delete item;
  QStringList tags;
  // The tags are one comma-separated text; empty or blank parts get no button, so "a, ,b" gives
  // two.
  for (const QString& tag : FNote->GetTags().split(u',', Qt::SkipEmptyParts))
    if (!tag.trimmed().isEmpty())
      tags << tag.trimmed();
  const bool writable = Writable();
  auto* layout = static_cast<QHBoxLayout*>(TagsPnl->layout());
  QFont font = TagsPnl->font();
  font.setPixelSize(SPix(this, 11));
  const QFontMetrics metrics(font);
  const int pad = SPix(this, 12);
  const int removeWidth = SPix(this, 15);
  std::vector<int> textWidths;
  std::vector<QToolButton*> buttons;
  for (const QString& tag : tags)
  {
    auto* button = NewTagButton(TagsPnl, "TagBtn");
    button->setFont(font);
    button->setText(CropTag(tag));
    button->setToolTip(tag);
    button->setProperty("tag", tag);
    const int32_t color = GetTagColor(tag);
    if (color != clNone && color >= 0)
    {
      // Black or white text is chosen by the background's lightness, from 0 to 255: #c0c0c0 has
      // 192 and gets black, #800000 has 64 and gets white.
      const QColor background = ColorToQColor(color);
      button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 3px; }")
                              .arg(background.name(), background.lightness() > 140 ? "black" : "white"));
    }
    connect(button, &QToolButton::clicked, this, [this, tag] {
      if (FNote)
        ShowTagExplorer(FDB, FNote->GetTags(), tag, FNote);
    });
    if (writable)
    {
      // A child of the tag's button, not an item of the layout: it is placed by hand below and is
      // deleted along with its button.
      auto* remove = NewTagButton(button, "RemoveTagBtn");
      remove->setToolTip(GetLangStr(RemoveTagText));
      remove->setText(QStringLiteral("×"));
      remove->setFixedSize(removeWidth, removeWidth);
      connect(remove, &QToolButton::clicked, this, [this, tag] {
        // The panel is laid out anew, which frees this button: once its click is over.
        QMetaObject::invokeMethod(this, [this, tag] { RemoveTag(tag); }, Qt::QueuedConnection);
      });
    }
    // The bare text width: FitTagWidths adds pad, and the room for the remove button is added
    // after that, so neither shrinks with the text.
    textWidths.push_back(metrics.horizontalAdvance(CropTag(tag)));
    buttons.push_back(button);
    layout->addWidget(button);
  }
  QToolButton* picker = nullptr;
  if (writable)
  {
    picker = NewTagButton(TagsPnl, "SelectTagsBtn");
    picker->setText(QStringLiteral("#"));
    picker->setToolTip(GetLangStr(ChooseTagsText));
    const int side = SPix(this, 22);
    picker->setFixedSize(side + SPix(this, 5), side);
    connect(picker, &QToolButton::clicked, this, [this] {
      if (FNote && Writable() && SelectTags(this, FDB, QCursor::pos(), *FNote, false))
      {
        FModified = true;
        UpdateTags();
      }
    });
    layout->addWidget(picker);
  }
  const int rightMargin = SPix(this, writable ? 10 : 15);
  layout->addSpacing(rightMargin);
  const int extra = rightMargin + (picker ? picker->width() : 0);
  const int removes = writable ? removeWidth : 0;
  // At 96 dpi in a writable note the fixed part is 10 + 27 = 37, and a tag adds 12 + 15 to its
  // text. Texts of 30 and 50 make 37 + 57 + 77 = 171. If room is only 131, 91 is fixed and 40 is
  // left for 80 of text: the texts get 15 and 25, the buttons 42 and 52, and the panel is 131
  // wide.
  int panelWidth = extra;
  for (const int width : textWidths)
    panelWidth += width + pad + removes;
  // The title keeps room for its text; the tags get the rest, and at least 100 pixels.
  const QFontMetrics titleMetrics(HeaderTEF->font());
  const int titleWidth = std::max(SPix(this, 20), titleMetrics.horizontalAdvance(FNote->FSubject) + SPix(this, 20));
  const int room = std::max(SPix(this, 100), HeaderPan->width() - titleWidth);
  const std::vector<int> widths = FitTagWidths(textWidths, panelWidth, room, pad);
  panelWidth = extra;
  for (size_t i = 0; i < buttons.size(); ++i)
  {
    const int width = widths[i] + removes;
    buttons[i]->setFixedWidth(width);
    // The remove button sits at the right end, centred in height; max keeps it from starting above
    // a low button's top.
    if (auto* remove = buttons[i]->findChild<QToolButton*>("RemoveTagBtn"))
      remove->move(width - removes, std::max(0, (buttons[i]->sizeHint().height() - removeWidth) / 2));
    panelWidth += width;
  }
  // With neither tags nor the picker even the margin is given up, and the title gets the full
  // width.
  TagsPnl->setFixedWidth(tags.isEmpty() && !writable ? 0 : panelWidth);
  TagsPnl->setUpdatesEnabled(true);
}

namespace
{
// A window for the note, read; null when there is nothing to show.
TNoteEditForm* LoadedForm(IModuleHost& host, const TNoteEditForm::TOpen& open)
{
  auto* form = new TNoteEditForm(host, open);
  if (form->Load())
    return form;
  // The window was never shown or closed, so deletion on closing would not free it.
  delete form;
  return nullptr;
}

TNoteEditForm::TOpen OpenOf(int64_t idNote, int64_t idNoteTab, bool deleted)
{
  TNoteEditForm::TOpen open;
  open.idNote = idNote;
  open.idNoteTab = idNoteTab;
  open.Deleted = deleted;
  return open;
}
}  // namespace

// Opens a note in an ordinary window. A live note that is open already has its window brought up
// instead of getting a second editor for the same text; idNoteTab and undoStack then play no part.
// The result is null when nothing could be loaded.
TNoteEditForm* EditNote(IModuleHost& host, int64_t idNote, int64_t idNoteTab, bool deleted, TUndoStack* undoStack)
{
  if (idNote != 0 && !deleted)
    if (auto* open = qobject_cast<TNoteEditForm*>(host.FindItemWindow(idNote)))
    {
      open->Show();
      return open;
    }
  TNoteEditForm::TOpen open = OpenOf(idNote, idNoteTab, deleted);
  open.UndoStack = undoStack;
  TNoteEditForm* form = LoadedForm(host, open);
  if (form)
    form->Show();
  return form;
}

bool EditNoteModal(IModuleHost& host, bool deleted, bool history, int64_t idNoteTab, int64_t idNote)
{
  TNoteEditForm::TOpen open = OpenOf(idNote, idNoteTab, deleted);
  open.History = history;
  open.Modal = true;
  TNoteEditForm* form = LoadedForm(host, open);
  if (!form)
    return false;
  // The window frees itself when it closes, so its destructor leaves the answer in this local
  // variable, and form is not touched after ShowAndWait.
  bool confirmed = false;
  form->Confirmed = &confirmed;
  form->ShowAndWait();
  return confirmed;
}

// Makes a note out of a message or another item and returns its id, or 0 when there is no
// connection, the properties step did not store it, or its window could not load. The note gets
// its title and tags and is stored first; the window then reads it back by id and adds tabs, files
// and body. With silent the window is never shown.
int64_t NoteFromMessage(IModuleHost& host, const QString& titleHTML, const QString& body,
                        const TAttachmentList* attachments, bool silent, const TZELKItem* source,
                        const QString& additionalText, bool plainText)
{
  if (!host.Connected())
    return 0;
  TNoteList notes(host.DB());
  TNote* note = notes.AddNew();
  note->SetTitleHTML(titleHTML);
  if (source)
  {
    // A message's sharing is the mailbox's, not the note's; other items lend theirs.
    if (GetItemType(source->GetidItem()) != itMessage)
      note->SetStatus(source->GetStatus());
    note->SetTags(source->GetTags());
  }
  // OnNewNoteProperties, when set, takes the place of the properties dialog. The window below
  // finds the note by its id, so it must be stored by now.
  const bool stored = OnNewNoteProperties ? OnNewNoteProperties(*note, silent)
                                          : EditNoteProp(*note, nullptr, nullptr, silent, host.Window());
  if (!stored)
    return 0;
  const int64_t id = note->GetidItem();
  TNoteEditForm::TOpen open = OpenOf(id, 0, false);
  open.FromMessage = true;
  open.Body = body;
  open.PlainText = plainText;
  open.AdditionalText = additionalText;
  // Only the pointer is passed on. Load copies the files before this function returns, so the
  // caller's list has to live just that long.
  open.Attachments = attachments;
  TNoteEditForm* form = LoadedForm(host, open);
  if (!form)
    return 0;
  if (silent)
  {
    // Stored and closed without having been seen.
    form->OKBtnClick();
    // Closing a window that frees itself only schedules the deletion, and an OK that could not
    // store leaves the window open. Deleting it here settles both cases before returning.
    if (QPointer<TNoteEditForm> left = form)
      delete left.data();
  }
  else
    form->Show();
  return id;
}
