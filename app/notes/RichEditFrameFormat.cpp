// The formatting toolbar of a note's page and its commands: styles, colours, the page colour
// with the undo history it shares with the text, the edit commands, the counts and the format
// painter.

#include "app/notes/RichEditFrame.h"

#include "app/notes/EmojiDialog.h"
#include "app/notes/NoteStyles.h"
#include "app/notes/StyleCBDelegate.h"
#include "controls/FormatToolbar.h"
#include "controls/SelTBItemsDialog.h"
#include "app/notes/TableSizePalette.h"
#include "controls/ToolbarIcons.h"
#include "controls/DateTimeDialog.h"
#include "controls/FontNameDelegate.h"
#include "controls/SpellDictMenu.h"
#include "controls/SpellDriver.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/LangControls.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/CheckBoxes.h"
#include "richtext/ClipboardPaste.h"
#include "richtext/Links.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"
#include "richtext/StyleConversion.h"
#include "richtext/TextCounts.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace
{
// Builds the toolbar and context menu of a note's page and carries out their commands. When the
// caret moves, the text's format is read into the buttons, the boxes and fields such as
// FFontStyles, FVShift and FAlignment; a command changes those fields first and then passes them
// on together as one TStyleConversion. The page colour lies outside the text, so its undo is a
// marker step in the document's history, paired with two stacks of colours. CreateToolbar has to
// run before the commands, which use its actions without a null test; UpdateActions returns early
// until then.
constexpr int SizeErrorText = /*lang*/ 5113;
// Words counted once typing has paused this long.
constexpr int CountDelayMs = 300;
// The name of the page colour's step in the undo history, followed by its depth.
const QString BackColorUndoName = QStringLiteral("_back_color_");

// These three are shared by the frames, not kept per page. A changed list or row setting shows on
// a toolbar once that frame calls UpdateToolbarItems.
TColor GNoteDefaultPageColor = clNone;
QStringList GNoteToolbarHidden;
bool GNoteToolbarRows = false;

// The page colour's step among the text's: nothing of the text changes, the frame swaps the
// page colours as the history passes it.
class TBackColorUndoItem : public QAbstractUndoItem
{
public:
  // The depth is the size of the undo stack after the old colour was pushed, so the first colour
  // change is named "_back_color_1" and the next "_back_color_2".
  TBackColorUndoItem(TRichEditFrame* frame, int depth, std::function<void()> undo, std::function<void()> redo)
    : FFrame(frame), FName(BackColorUndoName + QString::number(depth)), FUndo(std::move(undo)), FRedo(std::move(redo))
  {
  }
  void undo() override
  {
    if (FFrame)
      FUndo();
  }
  void redo() override
  {
    if (FFrame)
      FRedo();
  }
  const QString& Name() const { return FName; }

private:
  // Becomes null when the frame is destroyed. A step still held by a document then does nothing,
  // where the stored functions would call into a deleted frame.
  QPointer<TRichEditFrame> FFrame;
  QString FName;
  std::function<void()> FUndo, FRedo;
};

QComboBox* NewCombo(QWidget* parent, const char* name, int width, bool editable)
{
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(editable);
  combo->setMaxVisibleItems(20);
  combo->setFocusPolicy(Qt::ClickFocus);
  // Widths are given for 96 dpi: 110 becomes 165 at 144 dpi.
  combo->setFixedWidth(qRound(width * parent->logicalDpiX() / 96.0));
  // A font or size typed by the user is applied but does not become an entry of the list.
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

// Gives the cells of the rectangle the colour; an invalid colour takes theirs away.
void ColorCells(QTextTable& table, int firstRow, int rows, int firstColumn, int columns, const QColor& color)
{
  for (int row = firstRow; row < firstRow + rows; ++row)
    for (int column = firstColumn; column < firstColumn + columns; ++column)
    {
      QTextTableCell cell = table.cellAt(row, column);
      // The cell's whole format is read, changed in its background alone and written back, so its
      // other properties survive. A merged cell is met once for each grid place it covers and just
      // gets the same colour again.
      QTextCharFormat format = cell.format();
      if (color.isValid())
        format.setBackground(color);
      else
        format.clearBackground();
      cell.setFormat(format);
    }
}

// The painter's cursor: its picture with the hot spot at the brush's tip.
QCursor PainterCursor()
{
  QPixmap picture = NoteToolbarIcon(-445).pixmap(24, 24);
  return QCursor(picture, 2, 22);
}
}  // namespace

// The tag is negative and serves twice: negated it selects the text, as it stands it selects the
// icon. For -450 that is text 450 and icon -450.
QAction* TRichEditFrame::NewAction(const char* name, int tag, const QKeySequence& key)
{
  auto* action = new QAction(this);
  action->setObjectName(name);
  SetLangTag(action, -tag);
  action->setIcon(NoteToolbarIcon(tag));
  action->setShortcut(key);
  // The keys reach the commands through the editor (EditorShortcut), not through the window's
  // shortcuts, which the notes view's own Ctrl+Z or Del would make ambiguous.
  action->setShortcutContext(Qt::WidgetShortcut);
  return action;
}

// The order matters: actions first, then the buttons that show them, then their copies in the
// overflow submenus, then the folding steps and colour menus that refer to both, and last the
// context menu and the connections. The signals are connected late, so their handlers find the
// widgets they use.
void TRichEditFrame::CreateToolbar()
{
  const auto command = [this](QAction* action, auto slot) { connect(action, &QAction::triggered, this, slot); };
  Undo = NewAction("Undo", -111, QKeySequence(Qt::CTRL | Qt::Key_Z));
  // Replaces the icon NewAction took from -111; the text stays that of 111.
  Undo->setIcon(NoteToolbarIcon(-473));
  command(Undo, [this] { UndoExecute(); });
  Redo = NewAction("Redo", -112, QKeySequence(Qt::CTRL | Qt::Key_Y));
  Redo->setIcon(NoteToolbarIcon(-474));
  command(Redo, [this] { RedoExecute(); });
  Cut = NewAction("Cut", -113, QKeySequence(Qt::CTRL | Qt::Key_X));
  command(Cut, [this] { CutExecute(); });
  Copy = NewAction("Copy", -114, QKeySequence(Qt::CTRL | Qt::Key_C));
  command(Copy, [this] { CopyExecute(); });
  Paste = NewAction("Paste", -115, QKeySequence(Qt::CTRL | Qt::Key_V));
  command(Paste, [this] { PasteExecute(); });
  // Its command comes with the text commands.
  PastePlain = NewAction("PastePlain", -444);
  SelectAll = NewAction("SelectAll", -116, QKeySequence(Qt::CTRL | Qt::Key_A));
  command(SelectAll, [this] { SelectAllExecute(); });
  // Find, replace and find next are the host's (TNoteFind); here they do nothing.
  Find = NewAction("Find", -117, QKeySequence(Qt::CTRL | Qt::Key_F));
  Replace = NewAction("Replace", -510, QKeySequence(Qt::CTRL | Qt::Key_H));
  FindNext = NewAction("FindNext", -509, QKeySequence(Qt::Key_F3));
  CopyFormat = NewAction("CopyFormat", -445);
  CopyFormat->setCheckable(true);
  command(CopyFormat, [this] { CopyFormatExecute(); });
  FontSizeUp = NewAction("FontSizeUp", -489, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period));
  command(FontSizeUp, [this] { FontSizeUpExecute(); });
  FontSizeDown = NewAction("FontSizeDown", -490, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma));
  command(FontSizeDown, [this] { FontSizeDownExecute(); });
  const auto style = [&](const char* name, int tag, const QKeySequence& key) {
    QAction* action = NewAction(name, tag, key);
    action->setCheckable(true);
    // The tag is captured by value, since the connection outlives this call. The action's own
    // check mark is not passed on: FontStyleBtnClick toggles FFontStyles or FVShift, and the mark
    // is set from those afterwards.
    command(action, [this, tag] { FontStyleBtnClick(tag); });
    return action;
  };
  Bold = style("Bold", -450, QKeySequence(Qt::CTRL | Qt::Key_B));
  Italic = style("Italic", -451, QKeySequence(Qt::CTRL | Qt::Key_I));
  Underline = style("Underline", -452, QKeySequence(Qt::CTRL | Qt::Key_U));
  Strike = style("Strike", -475, QKeySequence(Qt::ALT | Qt::Key_X));
  Subscript = style("Subscript", -457, QKeySequence());
  Superscript = style("Superscript", -458, QKeySequence());
  FontColor = NewAction("FontColor", -455);
  command(FontColor, [this] { FontColorBtnClick(); });
  BackColor = NewAction("BackColor", -456);
  command(BackColor, [this] { BackColorBtnClick(); });
  ParaColor = NewAction("ParaColor", -471);
  command(ParaColor, [this] { ParaColorBtnClick(); });
  PageColor = NewAction("PageColor", -500);
  command(PageColor, [this] { PageColorMIClick(); });
  // The commands of these come with the text, list and insert commands; until then their items
  // stand in their places, disabled.
  ChangeCase = NewAction("ChangeCase", -497, QKeySequence(Qt::SHIFT | Qt::Key_F3));
  ClearFormat = NewAction("ClearFormat", -547);
  command(ClearFormat, [this] { ClearFormatExecute(); });
  Bullets = NewAction("Bullets", -466, QKeySequence(Qt::ALT | Qt::Key_L));
  Numbering = NewAction("Numbering", -465, QKeySequence(Qt::ALT | Qt::Key_N));
  ChBoxes = NewAction("ChBoxes", -483, QKeySequence(Qt::ALT | Qt::Key_C));
  for (QAction* list : {Bullets, Numbering, ChBoxes})
    list->setCheckable(true);
  command(Numbering, [this] { NumberingBtnClick(); });
  command(Bullets, [this] { BulletsBtnClick(); });
  const auto paragraph = [&](const char* name, int tag) {
    QAction* action = NewAction(name, tag);
    command(action, [this, tag] { ParaStyleBtnClick(tag); });
    return action;
  };
  IndentLeft = paragraph("IndentLeft", -463);
  IndentRight = paragraph("IndentRight", -464);
  AlignLeft = paragraph("AlignLeft", -459);
  AlignRight = paragraph("AlignRight", -461);
  AlignCenter = paragraph("AlignCenter", -460);
  AlignJustify = paragraph("AlignJustify", -462);
  // An action group is exclusive by default, so checking one alignment unchecks the other three;
  // RichViewEditCurParaStyleChanged relies on that.
  FAlignGroup = new QActionGroup(this);
  for (QAction* align : {AlignLeft, AlignRight, AlignCenter, AlignJustify})
  {
    align->setCheckable(true);
    FAlignGroup->addAction(align);
  }
  AttachFile = NewAction("AttachFile", -2322);
  TableInsert = NewAction("TableInsert", -468);
  CreateTableCommands();
  InsImage = NewAction("InsImage", -467);
  command(InsImage, [this] { InsImageExecute(); });
  InsHyperlink = NewAction("InsHyperlink", -470);
  command(InsHyperlink, [this] { InsHyperlinkBtnClick(); });
  InsAnchor = NewAction("InsAnchor", -493);
  InsDateTime = NewAction("InsDateTime", -476);
  command(InsDateTime, [this] { InsDateTimeExecute(false); });
  InsDateTimeDialog = NewAction("InsDateTimeDialog", -380);
  command(InsDateTimeDialog, [this] { InsDateTimeExecute(true); });
  InsSymbol = NewAction("InsSymbol", -477);
  command(InsSymbol, [this] { InsSymbolExecute(); });
  InsHorLine = NewAction("InsHorLine", -478);
  Emoji = NewAction("Emoji", -546);
  // The actions EditorShortcut looks through, in this order, followed by those of the styles. A
  // new action with a key must be added here, or its key does nothing in the editor.
  FShortcutActions = {
    Undo,     Redo,      Cut,     Copy,       Paste,       PastePlain,  SelectAll,         Find,
    Replace,  FindNext, Bold,      Italic,  Underline,  Strike,      FontSizeUp,  FontSizeDown,      ChangeCase,
    Bullets,  Numbering, ChBoxes, IndentLeft, IndentRight, InsDateTime, InsDateTimeDialog, InsHyperlink};

  TBXToolbar1 = new TFormatToolbar(this);
  TFormatToolbar& bar = *TBXToolbar1;
  FirstSMI = bar.AddButton(Paste, -115);
  FirstSMI->setObjectName("FirstSMI");
  auto* pasteMenu = new QMenu(FirstSMI);
  pasteMenu->addActions({Cut, Copy, PastePlain});
  FirstSMI->setMenu(pasteMenu);
  FirstSMI->setPopupMode(QToolButton::MenuButtonPopup);
  bar.AddButton(CopyFormat, -445);
  FontsCB = NewCombo(&bar, "FontsCB", 110, true);
  // The open list is wider than the box, 300 against 110 at 96 dpi, to leave room for long font
  // names.
  FontsCB->view()->setMinimumWidth(qRound(300 * logicalDpiX() / 96.0));
  // Each font's name is drawn in its face.
  FontsCB->view()->setItemDelegate(new TFontNameDelegate(FontsCB->view()));
  bar.AddControl(FontsCB, -453);
  FontSizeCB = NewCombo(&bar, "FontSizeCB", 40, true);
  for (const int size : FontSizeList())
    FontSizeCB->addItem(QString::number(size));
  bar.AddControl(FontSizeCB, -454);
  bar.AddButton(FontSizeUp);
  bar.AddButton(FontSizeDown);
  for (QAction* action : {Bold, Italic, Underline, Strike, Subscript, Superscript, FontColor, BackColor, ParaColor,
                          ChangeCase, ClearFormat})
    bar.AddButton(action);
  FontMoreSMI = bar.AddSubmenu(-536, tmOverflow);
  FontMoreSMI->setObjectName("FontMoreSMI");
  bar.AddSeparator();
  for (QAction* action : {Bullets, Numbering, ChBoxes, IndentLeft, IndentRight})
    bar.AddButton(action);
  AlignSMI = bar.AddSubmenu(-549, tmOverflow);
  AlignSMI->setObjectName("AlignSMI");
  for (QAction* action : {AlignLeft, AlignRight, AlignCenter, AlignJustify})
    bar.AddButton(action);
  ParaMoreSMI = bar.AddSubmenu(-537, tmOverflow);
  ParaMoreSMI->setObjectName("ParaMoreSMI");
  bar.AddSeparator();
  StyleCB = NewCombo(&bar, "StyleCB", 110, false);
  StyleCB->view()->setMinimumWidth(qRound(160 * logicalDpiX() / 96.0));
  // Each template is drawn in its own look.
  StyleCB->view()->setItemDelegate(new TStyleCBDelegate(StyleCB->view(), [](int id) -> const TRVStyleTemplate* {
    return id > 0 ? TNoteStyles::Instance().Templates().FindById(id) : nullptr;
  }));
  bar.AddControl(StyleCB, -696);
  // Qt sends activated for a choice by the user, not for an index set by code, so showing the
  // caret's style in the box does not apply that style.
  connect(StyleCB, &QComboBox::activated, this, [this](int index) { StyleCBItemClick(index); });
  // A page that changed the templates or the default font: every page shows them.
  connect(&TNoteStyles::Instance(), &TNoteStyles::TemplatesChanged, this, [this] { RefreshStyleCB(); });
  bar.AddSeparator();
  bar.AddButton(Undo, -473)->setObjectName("UndoTBXI");
  bar.AddButton(Redo, -474)->setObjectName("RedoTBXI");
  bar.AddSeparator();
  // Each of these actions gets a button, and the condition after the semicolon picks out the
  // table's. Its button opens the menu at once instead of triggering the action.
  for (QAction* action : {AttachFile, TableInsert, InsImage, InsHyperlink, InsAnchor})
    if (QToolButton* button = bar.AddButton(action); action == TableInsert)
    {
      button->setMenu(TableSMI);
      button->setPopupMode(QToolButton::InstantPopup);
    }
  for (QAction* action : {InsDateTime, InsSymbol, InsHorLine})
    bar.AddButton(action, 0, tmWrapOnly);
  bar.AddButton(PageColor);
  CreateEmojiPalette(bar.AddButton(Emoji));
  LastMoreSMI = bar.AddSubmenu(-548, tmLastOverflow);
  LastMoreSMI->setObjectName("LastMoreSMI");
  for (QAction* action : {FontSizeUp, FontSizeDown, Bold, Italic, Underline, Strike, Subscript, Superscript, BackColor,
                          FontColor, ParaColor, ChangeCase, ClearFormat})
    bar.AddCopy(FontMoreSMI, action);
  // The alignments are copied twice because they fold twice: the first step moves them into the
  // submenu -549, and a later step moves that submenu away and shows them in -537 with the other
  // paragraph commands.
  for (QAction* action : {AlignLeft, AlignRight, AlignCenter, AlignJustify})
    bar.AddCopy(AlignSMI, action);
  for (QAction* action :
       {Bullets, Numbering, ChBoxes, IndentLeft, IndentRight, AlignLeft, AlignRight, AlignCenter, AlignJustify})
    bar.AddCopy(ParaMoreSMI, action);
  for (QAction* action : {AttachFile, TableInsert, InsImage, InsHyperlink, InsAnchor})
    if (QAction* copy = bar.AddCopy(LastMoreSMI, action); action == TableInsert)
      copy->setMenu(qobject_cast<QMenu*>(TableSTP->parentWidget()));
  for (QAction* action : {InsDateTime, InsSymbol, InsHorLine})
    bar.AddCopy(LastMoreSMI, action, 0, tmLastOverflow);
  bar.AddCopy(LastMoreSMI, PageColor);
  bar.AddCopy(LastMoreSMI, Emoji)->setMenu(EmojiSTPMenu);
  // The order in which items leave the toolbar as it narrows: alignment first, bold, italic and
  // underline last.
  bar.SetFoldSteps({
    {-549, {-462, -460, -461, -459}},
    {-536, {-457, -458}},
    {-536, {-475}},
    {-536, {-497}},
    {-537, {-463, -464}},
    {-548, {-500}},
    {-548, {-493}},
    {-548, {-470}},
    {-548, {-467}},
    {-536, {-547}},
    {-536, {-489, -490}},
    {-537, {-549, -462, -460, -461, -459}},
    {-537, {-466}},
    {-537, {-465, -483}},
    {-548, {-468}},
    {-548, {-2322}},
    {-536, {-471}},
    {-536, {-456}},
    {-536, {-455}},
    {-536, {-450, -451}},
    {-536, {-452}},
  });
  connect(TBXToolbar1, &TFormatToolbar::RightClicked, this, [this](const QPoint& at) { TBXToolbar1RightClick(at); });
  CreateColorMenus();

  // A box reports an entry of its list as chosen, Enter included; Enter after a text of no entry
  // only through its edit field.
  for (QComboBox* box : {FontsCB, FontSizeCB})
  {
    // The box is captured by value, because the loop variable is gone by the time the signal
    // arrives.
    const auto change = [this, box] { box == FontsCB ? FontsCBChange() : FontSizeCBChange(); };
    connect(box, &QComboBox::activated, this, change);
    // A text that matches an entry is left to activated; without the test Enter would apply it
    // twice.
    connect(box->lineEdit(), &QLineEdit::returnPressed, this, [box, change] {
      if (box->findText(box->currentText()) < 0)
        change();
    });
  }
  FontsCB->installEventFilter(this);
  FontsCB->lineEdit()->installEventFilter(this);

  // The context menu holds the commands the page has; the table, link, picture, spelling and
  // style commands join it in their places when they come.
  EditPM = new QMenu(this);
  EditPM->setObjectName("EditPM");
  EditPM->addActions({Undo, Redo});
  EditPM->addSeparator();
  EditPM->addActions({Cut, Copy, Paste, PastePlain, SelectAll});
  AddTableItems(*EditPM);
  AddParagraphItems(*EditPM);
  StyleSMI = EditPM->addMenu(QString());
  StyleSMI->setObjectName("StyleSMI");
  SetLangTag(StyleSMI->menuAction(), /*lang*/ 709);
  // The styles are listed anew at each opening, so the menu follows changes to the templates.
  connect(StyleSMI, &QMenu::aboutToShow, this, [this] { UpdateStylesMenu(); });
  EditPM->addSeparator();
  ImageMI = EditPM->addMenu(QString());
  ImageMI->setObjectName("ImageMI");
  SetLangTag(ImageMI->menuAction(), -141);
  SaveImageMI = ImageMI->addAction(QString(), this, [this] { ImageSaveExecute(); });
  SaveImageMI->setObjectName("SaveImageMI");
  SetLangTag(SaveImageMI, -143);
  ImagePropMI = ImageMI->addAction(QString(), this, [this] { ImagePropMIClick(); });
  ImagePropMI->setObjectName("ImagePropMI");
  SetLangTag(ImagePropMI, -36);
  AddLinkItems(*EditPM);
  EditPM->addSeparator();
  SpellCheckSMI = new TSpellDictMenu(EditPM);
  // A dictionary switched on or off changes which words are wrong: the page is checked again
  // while the notes' bit of the spelling setting is on.
  SpellCheckSMI->AfterChange = [this] {
    if ((Params::Options.SpellCheckModules & (1 << itNote)) != 0 && FNote)
      if (TSpellDriver* driver = SpellDriver())
        driver->StartLiveSpelling(*Editor);
  };
  EditPM->addMenu(SpellCheckSMI);
  Editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // Both calls come before popup, so the menu is laid out with the final visibility of its
    // items.
    UpdateActions();
    EditPMPopup();
    EditPM->popup(Editor->mapToGlobal(at));
  });

  CountTimer = new QTimer(this);
  CountTimer->setObjectName("CountTimer");
  // Each start begins the wait again: with a key every 100 ms nothing is counted until 300 ms
  // after the last one.
  CountTimer->setSingleShot(true);
  CountTimer->setInterval(CountDelayMs);
  connect(CountTimer, &QTimer::timeout, this, [this] { CountWords(); });
  connect(Editor, &QTextEdit::currentCharFormatChanged, this, [this] { RichViewEditCurTextStyleChanged(); });
  connect(Editor, &QTextEdit::cursorPositionChanged, this, [this] {
    RichViewEditCurParaStyleChanged();
    UpdateStyleCBFromCaret();
    UpdateActions();
  });
  // The count of selected words depends on the selection, so a changed selection restarts the
  // timer just as typing does.
  connect(Editor, &QTextEdit::selectionChanged, this, [this] {
    CountTimer->start();
    UpdateActions();
  });
  connect(Editor, &QTextEdit::textChanged, this, [this] { RichViewEditChange(); });
  // Undo, cut, paste and others need the focus in the editor, so their state is worked out again
  // whenever the focus moves.
  connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
  // What the clipboard holds is asked when it changes, not at every move of the caret: another
  // program's clipboard answers across the display connection.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    FCanPaste = CanPasteData(QGuiApplication::clipboard()->mimeData());
    UpdateActions();
  });
  // The signal reports later changes only; what is on the clipboard already has to be asked for
  // here.
  FCanPaste = CanPasteData(QGuiApplication::clipboard()->mimeData());
  UpdateColorBars();
}

// Replaces the keys set in CreateToolbar, such as F3 for FindNext, with those from the settings.
// An action whose setting gives an empty key is skipped by EditorShortcut and cannot be reached by
// keyboard.
void TRichEditFrame::ApplyShortCuts()
{
  // The keys the user may choose; the indents keep theirs.
  InsDateTime->setShortcut(ShortCutToKeySequence(Params::GetShortCut(199, false)));
  InsDateTimeDialog->setShortcut(ShortCutToKeySequence(Params::GetShortCut(198, false)));
  PastePlain->setShortcut(ShortCutToKeySequence(Params::GetShortCut(708, false)));
  FindNext->setShortcut(ShortCutToKeySequence(Params::GetShortCut(709, false)));
  InsHyperlink->setShortcut(ShortCutToKeySequence(Params::GetShortCut(710, false)));
  IndentRight->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  IndentLeft->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
}

// With overrideOnly the answer tells whether the key would run a command, and nothing is run. The
// first action with the pressed key decides: if it is disabled the result is false and later
// actions are not tried.
bool TRichEditFrame::EditorShortcut(QKeyEvent* event, bool overrideOnly)
{
  const QKeySequence pressed(event->keyCombination());
  QList<QAction*> actions = FShortcutActions;
  actions.append(QList<QAction*>(FStyleActions.begin(), FStyleActions.end()));
  for (QAction* action : actions)
  {
    if (action->shortcut().isEmpty() || action->shortcut() != pressed)
      continue;
    // The states are refreshed before the test, so the key is judged by the present focus,
    // selection and undo history.
    UpdateActions();
    if (!action->isEnabled())
      return false;
    if (!overrideOnly)
      action->trigger();
    return true;
  }
  return false;
}

// Returns the shared list itself, so a caller that writes to it changes it for the other pages
// too.
QStringList& TRichEditFrame::NoteToolbarHidden()
{
  return GNoteToolbarHidden;
}

bool& TRichEditFrame::NoteToolbarRows()
{
  return GNoteToolbarRows;
}

TColor TRichEditFrame::NoteDefaultPageColor()
{
  return GNoteDefaultPageColor;
}

void TRichEditFrame::SetNoteDefaultPageColor(TColor color)
{
  GNoteDefaultPageColor = color;
}

// Collects what a conversion may need, whichever command was given; the code passed beside it
// tells which part applies. Callers must therefore update the fields and boxes before they
// convert.
TStyleConversion TRichEditFrame::ConversionInputs() const
{
  TStyleConversion in;
  in.FontStyles = FFontStyles;
  in.VShift = FVShift;
  in.FontName = FontsCB->currentText();
  // A size text that cannot be read counts as 10. FontSizeCBChange refuses such a text earlier,
  // but another command, such as bold, can arrive while the box holds one.
  in.FontSize = FontSizeOfText(FontSizeCB->currentText()).value_or(10);
  in.LastFontColor = FLastFontColor;
  in.LastBackColor = FLastBackColor;
  in.LastParaColor = FLastParaColor;
  in.Alignment = FAlignment;
  in.DarkTheme = Params::IsZELKDarkTheme();
  in.Sizes = FontSizeList();
  in.DefaultFont = FDocument->defaultFont();
  return in;
}

void TRichEditFrame::ApplyStyleConversion(int code)
{
  if (FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  const QTextCharFormat typing = ::ApplyStyleConversion(cursor, code, ConversionInputs());
  // With a selection the text itself was changed through the cursor. Without one there is nothing
  // to change, and the returned format is set for what is typed next.
  if (!cursor.hasSelection())
    Editor->setCurrentCharFormat(typing);
  Editor->viewport()->update();
  RichViewEditCurTextStyleChanged();
}

void TRichEditFrame::ApplyParaStyleConversion(int code)
{
  if (FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  ::ApplyParaStyleConversion(cursor, code, ConversionInputs());
  // False keeps FAlignment as the command set it instead of reading it back from the caret's
  // paragraph.
  RichViewEditCurParaStyleChanged(false);
}

void TRichEditFrame::RichViewEditCurTextStyleChanged()
{
  // FontsCBChange and FontSizeCBChange return at once while this is set, so showing the caret's
  // font cannot apply it to the text. It must be cleared again at the end, or the boxes would stop
  // working.
  FRVIgnoreChanges = true;
  const QTextCharFormat format = Editor->currentCharFormat();
  // Properties the text does not set itself are filled in from the document's default font.
  const QFont font = format.font().resolve(FDocument->defaultFont());
  const QStringList families = format.fontFamilies().toStringList();
  const QString family = families.isEmpty() ? FDocument->defaultFont().family() : families.first();
  if (isEnabled())
  {
    // The match ignores case, so "arial" finds "Arial". A family outside the list is still shown
    // as text, but FLastValidFont keeps the last font that was in it.
    const int index = FontsCB->findText(family, Qt::MatchFixedString);
    if (index >= 0)
    {
      FontsCB->setCurrentIndex(index);
      FLastValidFont = index;
    }
    FontsCB->setEditText(family);
  }
  else
    FontsCB->setCurrentIndex(-1);
  FontSizeCB->setEditText(QString::number(PointSizeOf(format, FDocument->defaultFont())));
  FFontStyles = 0;
  if (font.bold())
    FFontStyles |= fsBold;
  if (font.italic())
    FFontStyles |= fsItalic;
  if (font.underline())
    FFontStyles |= fsUnderline;
  if (font.strikeOut())
    FFontStyles |= fsStrikeOut;
  const int shift = VShiftOf(format);
  // Only the direction is kept: a shift of -30 becomes -1, one of 25 becomes 1. Subscript and
  // superscript can therefore not be checked together.
  FVShift = shift < 0 ? -1 : shift > 0 ? 1 : 0;
  Bold->setChecked(FFontStyles & fsBold);
  Italic->setChecked(FFontStyles & fsItalic);
  Underline->setChecked(FFontStyles & fsUnderline);
  Strike->setChecked(FFontStyles & fsStrikeOut);
  Subscript->setChecked(FVShift < 0);
  Superscript->setChecked(FVShift > 0);
  FRVIgnoreChanges = false;
}

// With fromCaret the alignment is read from the caret's paragraph. Without it the remembered
// FAlignment stands, which a command has just chosen and the paragraph may not have, as in a list.
void TRichEditFrame::RichViewEditCurParaStyleChanged(bool fromCaret)
{
  const QTextCursor cursor = Editor->textCursor();
  if (fromCaret)
  {
    const Qt::Alignment align = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    FAlignment = align & Qt::AlignHCenter   ? Qt::AlignHCenter
                 : align & Qt::AlignRight   ? Qt::AlignRight
                 : align & Qt::AlignJustify ? Qt::AlignJustify
                                            : Qt::AlignLeft;
  }
  QAction* shown = FAlignment == Qt::AlignHCenter   ? AlignCenter
                   : FAlignment == Qt::AlignRight   ? AlignRight
                   : FAlignment == Qt::AlignJustify ? AlignJustify
                                                    : AlignLeft;
  shown->setChecked(true);
  // The list buttons show the list the caret stands in.
  const QTextList* list = cursor.currentList();
  const QTextListFormat::Style listStyle = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
  // Qt's bullet styles run from ListSquare, -3, to ListDisc, -1, which is why the square is the
  // lower bound. A decimal list is -4 and falls outside, so it checks the numbering button.
  Bullets->setChecked(list && listStyle >= QTextListFormat::ListSquare && listStyle <= QTextListFormat::ListDisc);
  Numbering->setChecked(list && !Bullets->isChecked());
  if (Rulers())
    UpdateRulers();
}

// Changes the remembered state first and then applies it under the same code. A tag outside the
// listed cases changes nothing.
void TRichEditFrame::FontStyleBtnClick(int tag)
{
  switch (-tag)
  {
  case scBold: FFontStyles ^= fsBold; break;
  case scItalic: FFontStyles ^= fsItalic; break;
  case scUnderline: FFontStyles ^= fsUnderline; break;
  case scStrikeOut: FFontStyles ^= fsStrikeOut; break;
  case scSubscript:
  case scSuperscript:
  {
    const int wanted = -tag == scSubscript ? -1 : 1;
    // From superscript, 1, a click on subscript gives -1, and a second click gives 0, the normal
    // line.
    FVShift = FVShift == wanted ? 0 : wanted;
    break;
  }
  default: return;
  }
  ApplyStyleConversion(-tag);
}

void TRichEditFrame::ParaStyleBtnClick(int tag)
{
  switch (-tag)
  {
  case pcAlignLeft: FAlignment = Qt::AlignLeft; break;
  case pcAlignCenter: FAlignment = Qt::AlignHCenter; break;
  case pcAlignRight: FAlignment = Qt::AlignRight; break;
  case pcJustify: FAlignment = Qt::AlignJustify; break;
  // The two indent commands end up here. They have no alignment to store but must go on to the
  // code below, so this case may not return.
  default: break;
  }
  // The checks of the two buttons stand for "the caret is in a list", so they have to be up to
  // date with the caret.
  if (Bullets->isChecked() || Numbering->isChecked())
  {
    // In a list the indent buttons move its items between levels; an alignment is only
    // remembered.
    if (-tag == pcIndentLess || -tag == pcIndentMore)
    {
      QTextCursor cursor = Editor->textCursor();
      ChangeListLevel(cursor, -tag == pcIndentMore ? 1 : -1);
    }
    // False leaves the alignment just remembered showing; reading the caret's paragraph would put
    // the old one back.
    RichViewEditCurParaStyleChanged(false);
    return;
  }
  ApplyParaStyleConversion(-tag);
}

void TRichEditFrame::FontsCBEnter()
{
  FOldFont = FontsCB->currentIndex();
}

void TRichEditFrame::FontsCBChange()
{
  if (FRVIgnoreChanges)
    return;
  const QString typed = FontsCB->currentText().trimmed();
  if (typed.isEmpty())
    return;
  const int index = FontsCB->findText(typed, Qt::MatchFixedString);
  if (index >= 0)
    FLastValidFont = index;
  // A font not in the list is applied as typed.
  ApplyStyleConversion(scFont);
  // The box took the focus when it was used; this gives it back, so that typing goes on in the
  // text.
  Editor->setFocus();
}

void TRichEditFrame::FontsCBExit()
{
  // The stored index is tested against the present list, which may have been filled again since.
  // One that no longer fits leaves the box as it is.
  if (FLastValidFont >= 0 && FLastValidFont < FontsCB->count())
  {
    FRVIgnoreChanges = true;
    FontsCB->setEditText(FontsCB->itemText(FLastValidFont));
    FRVIgnoreChanges = false;
  }
}

void TRichEditFrame::FontSizeCBChange()
{
  if (FRVIgnoreChanges)
    return;
  if (!FontSizeOfText(FontSizeCB->currentText()))
  {
    ShowSizeError();
    return;
  }
  ApplyStyleConversion(scFontSize);
  Editor->setFocus();
}

void TRichEditFrame::ShowSizeError()
{
  // The text keeps its size; the box shows it again and says why.
  const QString typed = FontSizeCB->currentText();
  // Overwrites the box with the caret's size, so the refused text had to be taken before this call
  // to reach OnSizeRefused.
  RichViewEditCurTextStyleChanged();
  QToolTip::showText(FontSizeCB->mapToGlobal(QPoint(0, FontSizeCB->height())), GetLangStr(SizeErrorText), FontSizeCB);
  if (OnSizeRefused)
    OnSizeRefused(typed);
}

void TRichEditFrame::FontSizeUpExecute()
{
  ApplyStyleConversion(scLargerSize);
}

void TRichEditFrame::FontSizeDownExecute()
{
  ApplyStyleConversion(scSmallerSize);
}

void TRichEditFrame::FontColorBtnClick()
{
  ApplyStyleConversion(scFontColor);
}

void TRichEditFrame::BackColorBtnClick()
{
  ApplyStyleConversion(scBackColor);
}

void TRichEditFrame::ParaColorBtnClick()
{
  if (FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  QTextTable* table = cursor.currentTable();
  if (!table)
  {
    ApplyParaStyleConversion(pcParaColor);
    return;
  }
  // In a table the selected cells, or the cell edited, take the colour.
  int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
  cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
  // No cells are selected as a block, so the caret's own cell becomes a rectangle of one by one.
  if (rows <= 0 || columns <= 0)
  {
    const QTextTableCell cell = table->cellAt(cursor);
    firstRow = cell.row();
    firstColumn = cell.column();
    rows = columns = 1;
  }
  // One edit block makes one undo step: colouring two rows of three cells is undone at once, not
  // in six steps.
  cursor.beginEditBlock();
  ColorCells(*table, firstRow, rows, firstColumn, columns,
             FLastParaColor == clNone ? QColor() : ColorToQColor(FLastParaColor));
  cursor.endEditBlock();
}

void TRichEditFrame::SetLastColors(TColor font, TColor back, TColor para, TColor page)
{
  FLastFontColor = font;
  FLastBackColor = back;
  FLastParaColor = para;
  FLastPageColor = page;
  FColorsSet = true;
  UpdateColorBars();
}

void TRichEditFrame::UpdateColorBars()
{
  FontColor->setIcon(ColorBarIcon(-455, FLastFontColor));
  BackColor->setIcon(ColorBarIcon(-456, FLastBackColor));
  ParaColor->setIcon(ColorBarIcon(-471, FLastParaColor));
  PageColor->setIcon(ColorBarIcon(-500, FLastPageColor));
}

TColor TRichEditFrame::PageColorOfTab() const
{
  const TNoteTab* tab = CurrentTab();
  // A tab stores "no colour" as NoteTabNoColor, while the menus and stacks use clNone;
  // SetPageColorOfTab turns it back. A frame without a tab gives clNone as well.
  return tab && tab->FBackColor != NoteTabNoColor ? TColor(tab->FBackColor) : clNone;
}

// Sets, stores and shows the colour but leaves both stacks alone, so it serves a new choice and a
// step through the history alike.
void TRichEditFrame::SetPageColorOfTab(TColor color)
{
  TNoteTab* tab = CurrentTab();
  if (!tab)
    return;
  tab->SetBackColor(color == clNone ? NoteTabNoColor : uint32_t(color));
  Store();
  SetRVBackColor();
  Editor->viewport()->update();
}

void TRichEditFrame::PageColorMIClick()
{
  if (FReadOnly || !CurrentTab())
    return;
  // The old colour has to be pushed before the new one is set. From none to yellow to blue, the
  // stack holds none and yellow while the page is blue.
  FBCUndoStack.push_back(PageColorOfTab());
  FBCRedoStack.clear();
  SetPageColorOfTab(FLastPageColor);
  if (Editor->isEnabled())
    Editor->setFocus();
  // The history gets a step of its own for the colour, named with its depth; a new step drops
  // everything that could be redone.
  FDocument->appendUndoItem(new TBackColorUndoItem(
    this, int(FBCUndoStack.size()), [this] { StepBackColor(FBCUndoStack, FBCRedoStack); },
    [this] { StepBackColor(FBCRedoStack, FBCUndoStack); }));
  UpdateActions();
}

// Serves undo and redo with the stacks swapped. Undoing with none and yellow on the stack and a
// blue page pushes blue for redo, shows yellow and leaves none on the undo stack.
void TRichEditFrame::StepBackColor(std::vector<TColor>& from, std::vector<TColor>& to)
{
  // A step whose colour is no longer known passes as an empty one.
  if (from.empty())
    return;
  to.push_back(PageColorOfTab());
  const TColor color = from.back();
  from.pop_back();
  SetPageColorOfTab(color);
}

bool TRichEditFrame::FrameCanUndo() const
{
  return FDocument->isUndoAvailable();
}

bool TRichEditFrame::FrameCanRedo() const
{
  return FDocument->isRedoAvailable();
}

void TRichEditFrame::UndoExecute()
{
  if (!FDocument->isUndoAvailable())
    return;
  // The caret stays at its character, also where the step changed formats only.
  const int caret = Editor->textCursor().position();
  // A colour step takes an entry off this stack and a step of the text normally does not, so an
  // unchanged size means that the text was undone and the caret should be put back.
  const size_t colours = FBCUndoStack.size();
  FDocument->undo();
  if (FBCUndoStack.size() == colours)
  {
    QTextCursor cursor(FDocument.get());
    // The undone step may have shortened the text. characterCount includes the final paragraph
    // mark, so "abc" counts 4 and its last position is 3; a caret that stood at 10 goes to 3.
    cursor.setPosition(std::clamp(caret, 0, FDocument->characterCount() - 1));
    Editor->setTextCursor(cursor);
  }
  UpdateActions();
}

void TRichEditFrame::RedoExecute()
{
  if (!FDocument->isRedoAvailable())
    return;
  QTextCursor cursor = Editor->textCursor();
  // Given a cursor, Qt moves it to where the redone change took place, and the editor follows it.
  FDocument->redo(&cursor);
  Editor->setTextCursor(cursor);
  UpdateActions();
}

void TRichEditFrame::CutExecute()
{
  if (FReadOnly)
    return;
  // A host's OnCopy takes the place of the frame's own copy. The text is removed only after a copy
  // that reported success, or a failed one would lose it.
  if (!(OnCopy ? OnCopy() : CopyExecute()))
    return;
  Editor->textCursor().removeSelectedText();
}

void TRichEditFrame::SelectAllExecute()
{
  Editor->selectAll();
  Editor->viewport()->update();
}

void TRichEditFrame::InsDateTimeExecute(bool dialog)
{
  if (!FNote || FReadOnly)
    return;
  const QString text = SelectDateTimeStr(window(), dialog, &FNote->GetDB());
  // An empty text inserts nothing, which also spares a selection that insertText would replace.
  if (!text.isEmpty())
    Editor->textCursor().insertText(text);
}

void TRichEditFrame::NumberingBtnClick()
{
  ListBtnClick(false);
}

void TRichEditFrame::BulletsBtnClick()
{
  ListBtnClick(true);
}

void TRichEditFrame::ListBtnClick(bool bulleted)
{
  QWidget* focus = QApplication::focusWidget();
  // The list buttons stay enabled without the focus, so the focus is tested here: a click made
  // while another field has it leaves the text unchanged.
  if (FNote && !FReadOnly && focus && (focus == Editor || Editor->isAncestorOf(focus)))
  {
    QTextCursor cursor = Editor->textCursor();
    ToggleList(cursor, bulleted);
  }
  // The button shows the list the caret stands in, whatever the click made of its check.
  RichViewEditCurParaStyleChanged(true);
}

// Derives the state of the commands from four things: a writable note, the focus, the selection
// and the undo history. It runs after caret, selection, focus and clipboard changes, so it should
// stay quick and change no text.
void TRichEditFrame::UpdateActions()
{
  if (!Undo)
    return;
  QWidget* focus = QApplication::focusWidget();
  // The focus may lie in a child of the editor, which counts as the editor's.
  const bool focused = focus && (focus == Editor || Editor->isAncestorOf(focus));
  const bool writable = FNote && !FReadOnly;
  const bool selection = Editor->textCursor().hasSelection();
  Undo->setEnabled(writable && focused && FDocument->isUndoAvailable());
  Redo->setEnabled(writable && focused && FDocument->isRedoAvailable());
  Cut->setEnabled(writable && focused && selection);
  Copy->setEnabled(focused && selection);
  Paste->setEnabled(writable && focused && FCanPaste);
  SelectAll->setEnabled(focused);
  // The host finds in the page shown.
  Find->setEnabled(FNote != nullptr);
  Replace->setEnabled(FNote != nullptr);
  FindNext->setEnabled(FNote != nullptr);
  // The painter needs a page it may change, not something on the clipboard to paste.
  CopyFormat->setEnabled(focused && writable);
  // A painter in use stays enabled without the focus, so that it can still be switched off.
  if (CopyFormatOn())
    CopyFormat->setEnabled(true);
  FontSizeUp->setEnabled(writable && focused);
  FontSizeDown->setEnabled(writable && focused);
  // These need a writable page but no focus, so they remain usable while a box of the toolbar has
  // it.
  for (QAction* action : {Bold, Italic, Underline, Strike, Subscript, Superscript, FontColor, BackColor, ParaColor,
                          PageColor, IndentLeft, IndentRight, AlignLeft, AlignRight, AlignCenter, AlignJustify})
    action->setEnabled(writable);
  FontsCB->setEnabled(writable);
  FontSizeCB->setEnabled(writable);
  InsDateTime->setEnabled(writable);
  Numbering->setEnabled(writable);
  Bullets->setEnabled(writable);
  InsDateTimeDialog->setEnabled(writable);
  InsHyperlink->setEnabled(writable);
  PastePlain->setEnabled(writable && focused);
  ChangeCase->setEnabled(writable);
  ChBoxes->setEnabled(writable && focused);
  {
    QTextCursor cursor = Editor->textCursor();
    // Setting the check by code does not send triggered, so the check box command is not run by
    // this.
    ChBoxes->setChecked(RVInCheckBoxes(cursor));
  }
  // The action may be absent, hence the null test. It needs a note with at least two tabs.
  if (ConvertToNote)
    ConvertToNote->setEnabled(FNote && FNote->GetTabs().Count() > 1);
  // Their commands come later.
  InsAnchor->setEnabled(writable);
  InsHorLine->setEnabled(writable);
  AttachFile->setEnabled(false);
  InsImage->setEnabled(writable && focused);
  // Disabled until the pictures are loaded; EmojiLoadResult calls this method again once the
  // loading reports back.
  Emoji->setEnabled(writable && TEmojiDialog::Instance().Loaded());
  ClearFormat->setEnabled(writable && focused);
  StyleCB->setEnabled(writable);
  StyleSMI->menuAction()->setEnabled(writable);
  TableInsert->setEnabled(writable && focused);
  InsSymbol->setEnabled(writable && focused);
  TableModifyUpdate();
  ImageMI->menuAction()->setVisible(PictureAtCaret() >= 0);
  ImagePropMI->setEnabled(writable);
}

void TRichEditFrame::RichViewEditChange()
{
  // Leaves out changes made while tabs are being shown, and those that the steps below might cause
  // themselves.
  if (FInChange || FShowingTabs)
    return;
  FInChange = true;
  // The page colour's history follows the text's: a colour step the text's history dropped is
  // gone.
  if (!FDocument->isUndoAvailable())
    FBCUndoStack.clear();
  // After a colour is undone, a typed key drops the document's redo steps. The colour kept for
  // redo must go with them, or a later step would find an old one.
  if (!FDocument->isRedoAvailable())
    FBCRedoStack.clear();
  // A single use of the painter ends with the change it made.
  if (!FDoNotResetCopyFormat && FCopyFormatOn)
    SwitchCopyFormat(false);
  // Holds for one change only, which is why ApplyCopyFormat sets it again before each of its own.
  FDoNotResetCopyFormat = false;
  // Counting a large note at every key would hold each key; the counts follow once typing
  // pauses.
  CountTimer->start();
  // The box goes in once the change that made the paragraph is over, not inside it.
  if (FAddCheckbox)
    QTimer::singleShot(0, this, [this] {
      // Several changes may have queued this call before the first one ran; the flag is tested
      // again so that only one box is added.
      if (FAddCheckbox)
        AddPendingCheckbox();
    });
  FInChange = false;
  UpdateActions();
}

// Puts a check box at the start of the caret's paragraph and gives the text typed after it a plain
// look. If the caret is not at the start, or a box is already there, it returns with FAddCheckbox
// still set, and the next change tries again.
void TRichEditFrame::AddPendingCheckbox()
{
  QTextCursor cursor = Editor->textCursor();
  const QTextCharFormat current = Editor->currentCharFormat();
  // Checked text is grey and struck out: the new paragraph's text takes the default colour.
  TColor color = TextColorOf(current);
  if (current.fontStrikeOut() && color == clGray)
    color = 0;
  const QTextBlock block = cursor.block();
  // A block's length includes its end mark, so 1 means an empty paragraph, with no first character
  // to test for a box.
  if (cursor.position() != block.position() || (block.length() > 1 && RVItemIsCheckbox(*FDocument, block.position())))
    return;
  // Cleared before the box is added, because adding it is a change too and would otherwise queue
  // this method once more.
  FAddCheckbox = false;
  QTextCursor box(block);
  RVAddCheckBoxes(box);
  // The box takes up one character: in a paragraph that starts at 40 it stands at 40 and the caret
  // goes to 41.
  cursor.setPosition(block.position() + 1);
  Editor->setTextCursor(cursor);
  FFontStyles &= ~fsStrikeOut;
  QTextCharFormat typing = Editor->currentCharFormat();
  typing.setFontStrikeOut(false);
  SetTextColor(typing, color);
  Editor->setCurrentCharFormat(typing);
  FLastFontColor = color == 0 ? clWindowText : color;
  UpdateColorBars();
  RichViewEditCurTextStyleChanged();
}

void TRichEditFrame::CountWords()
{
  // A direct call makes the waiting count needless, so the timer is stopped first.
  CountTimer->stop();
  const QTextCursor cursor = Editor->textCursor();
  const QString all = ::PlainText(*FDocument);
  FWordsCount = WordCount(all);
  FSelectedWordsCount = cursor.hasSelection() ? WordCount(CountedText(cursor)) : 0;
  if (OnCounts)
    OnCounts(FWordsCount, FSelectedWordsCount);
}

void TRichEditFrame::CountChars()
{
  const TCharCounts counts = ::CountChars(CountedText(Editor->textCursor()));
  FCharsCount = counts.Chars;
  FCharsNoSpaces = counts.NoSpaces;
}

QString TRichEditFrame::GetTextForTitle() const
{
  return ::GetTextForTitle(*FDocument);
}

QString TRichEditFrame::PlainText() const
{
  return ::PlainText(*FDocument);
}

bool TRichEditFrame::CopyFormatOn() const
{
  return FCopyFormatOn;
}

void TRichEditFrame::CopyFormatExecute()
{
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The first click of a double click has already switched the painter on. If the second comes 200
  // ms later and the system's interval is 400, it locks the painter instead of switching it off; a
  // click after the interval switches it off.
  if (FCopyFormatOn && now - FCopyFormatClicked <= QGuiApplication::styleHints()->mouseDoubleClickInterval())
  {
    // A double click keeps the painter on until it is switched off.
    FCopyFormatLocked = true;
    // The second click has unchecked the action, so the check is put back.
    CopyFormat->setChecked(true);
    return;
  }
  FCopyFormatClicked = now;
  SwitchCopyFormat(!FCopyFormatOn);
}

// Switching on takes a sample at the caret: character format, paragraph format and, in a table,
// the cell's background. Switching off releases the lock and the cursor but keeps the sample,
// which the next use overwrites.
void TRichEditFrame::SwitchCopyFormat(bool on)
{
  FCopyFormatOn = on;
  CopyFormat->setChecked(on);
  if (!on)
  {
    FCopyFormatLocked = false;
    Editor->viewport()->unsetCursor();
    return;
  }
  // Cleared first, so a sample taken outside a table does not carry the cell colour of an earlier
  // one.
  FCopyFormatCellColor = QColor();
  FCopyFormatLocked = false;
  Editor->viewport()->setCursor(PainterCursor());
  const QTextCursor cursor = Editor->textCursor();
  FCopyFormatFontInfo = Editor->currentCharFormat();
  FCopyFormatParaInfo = cursor.blockFormat();
  if (const QTextTable* table = cursor.currentTable())
  {
    const QBrush back = table->cellAt(cursor).format().background();
    if (back.style() != Qt::NoBrush)
      FCopyFormatCellColor = back.color();
  }
}

void TRichEditFrame::ApplyCopyFormat()
{
  if (!CopyFormatOn() || FReadOnly)
    return;
  QTextCursor cursor = Editor->textCursor();
  QTextTable* table = cursor.currentTable();
  int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
  if (table)
    cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
  // Three cases follow: selected cells, which also take the sampled background, a plain selection,
  // and no selection at all, where the caret's whole paragraph is painted.
  const bool cells = table && rows > 0 && columns > 0;
  const QTextCursor remembered = cursor;
  const bool wholeParagraph = !cells && !cursor.hasSelection();
  if (wholeParagraph)
  {
    cursor.setPosition(cursor.block().position());
    // Stops before the paragraph's end mark: a block at 40 with length 11 is selected from 40 to
    // 50, so the next paragraph is not touched.
    cursor.setPosition(cursor.block().position() + cursor.block().length() - 1, QTextCursor::KeepAnchor);
  }
  cursor.beginEditBlock();
  if (cells && FCopyFormatCellColor.isValid())
    ColorCells(*table, firstRow, rows, firstColumn, columns, FCopyFormatCellColor);
  FDoNotResetCopyFormat = FCopyFormatLocked;
  cursor.setCharFormat(FCopyFormatFontInfo);
  // Set again because RichViewEditChange clears it after a reported change. Unlocked, it is false,
  // and the change itself ends the painter.
  FDoNotResetCopyFormat = FCopyFormatLocked;
  cursor.setBlockFormat(FCopyFormatParaInfo);
  cursor.endEditBlock();
  if (wholeParagraph)
    Editor->setTextCursor(remembered);
  // The change ended a single use; so does a use that changed nothing.
  if (!FCopyFormatLocked && FCopyFormatOn)
    SwitchCopyFormat(false);
}

void TRichEditFrame::UpdateToolbarItems()
{
  TBXToolbar1->UpdateItems(GNoteToolbarHidden, GNoteToolbarRows);
}

// Hidden items are kept as positive numbers in text: hiding -450 stores "450". The old entry is
// removed first, so hiding twice leaves one. A tag of 0 changes no item and just refreshes the
// toolbar.
void TRichEditFrame::ToolbarMIClick(int tag, bool shown)
{
  if (tag != 0)
  {
    const QString text = QString::number(-tag);
    GNoteToolbarHidden.removeAll(text);
    if (!shown)
      GNoteToolbarHidden << text;
  }
  UpdateToolbarItems();
}

void TRichEditFrame::TBXToolbar1RightClick(const QPoint& globalPos)
{
  const int offset = qRound(8 * logicalDpiX() / 96.0);
  // The dialog gets pointers to the shared settings, so what is chosen here also holds for the
  // other pages' toolbars when they update.
  SelectToolBarItems(
    globalPos.x() + offset, globalPos.y() + offset, *TBXToolbar1, &GNoteToolbarHidden, &GNoteToolbarRows,
    [this](int tag, bool shown) { ToolbarMIClick(tag, shown); }, this);
}
