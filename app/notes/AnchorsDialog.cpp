/*
 * Lists the anchors of the vault's note tabs in a modal dialog and lets the user add, rename,
 * delete, link to or jump to them. Rows come from two sources: the open tab's anchors are read
 * live from the editor's document and carry a position of 0 or more, while those of other tabs
 * come from the database with position -1. The button handlers choose their way by that position:
 * editing the document in place, or going through the stored tab or anchor list. UpdateAnchors
 * fills FRows, ShowRows sorts and displays it, and SelectedRows turns the tree's selection back
 * into indexes, which hold until the next fill.
 */
#include "app/notes/AnchorsDialog.h"

#include "app/notes/RichEditFrame.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/db/DB.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/InputTextDialog.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/Anchor.h"
#include "model/items/ItemURL.h"
#include "model/items/ParamStore.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"
#include "platform/core/Exception.h"
#include "richtext/ClipboardCopy.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
// Text numbers, handed to GetLangStr and to the helpers that caption the controls.
constexpr int CaptionText = /*lang*/ 590;
constexpr int NameText = /*lang*/ 591;
constexpr int FindText = /*lang*/ 200;
constexpr int NameColumnText = /*lang*/ 405;
constexpr int PathColumnText = /*lang*/ 1966;
constexpr int AddText = /*lang*/ 12;
constexpr int RenameText = /*lang*/ 17182;
constexpr int CopyLinkText = /*lang*/ 118;
constexpr int GoToText = /*lang*/ 804;
constexpr int DeleteText = /*lang*/ 13;
constexpr int CancelText = /*lang*/ 11;
constexpr int CloseText = /*lang*/ 41;
constexpr int OnlyNoteText = /*lang*/ 596;
constexpr int NewNameText = /*lang*/ 6094;
constexpr int LinkCopiedText = /*lang*/ 496;
constexpr int SortHintText = /*lang*/ 2320;
// Limits the offered name, not a typed one: IsValidName checks no length.
constexpr int MaxProposedName = 43;

// Window state kept for the run of the program. ShowAnchors builds a new dialog for each call, so
// members could not carry it from one opening to the next.
QRect GBounds;
bool GMaximized = false;
bool GOnlyThisNote = false;

// The anchors standing in the document, cells included: each name once, at the first
// character it marks.
std::vector<TAnchorsDialog::TRow> DocumentAnchors(const QTextDocument& document, int64_t idTab)
{
  // Fragments are visited in document order, so the first one bearing a name gives its row the
  // position. A name spread over several differently formatted runs, say half of it bold, still
  // makes one row.
  std::vector<TAnchorsDialog::TRow> rows;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextCharFormat format = it.fragment().charFormat();
      for (const QString& name : format.anchorNames())
        if (std::none_of(rows.begin(), rows.end(), [&](const TAnchorsDialog::TRow& row) { return row.Name == name; }))
        {
          // The format holds one id, so two names on the same run get the same id. A missing or
          // out-of-range id becomes 0, which the handlers take as an anchor not yet stored.
          const qlonglong id = format.property(rpAnchorId).toLongLong();
          rows.push_back({id > 0 && id <= INT32_MAX ? int32_t(id) : 0, idTab, name, QString(), it.fragment().position()});
        }
    }
  return rows;
}

// Changes the anchor names of the document's runs; a run left without names is no anchor.
bool ChangeAnchorNames(QTextDocument& document, const QString& name, const QString& renamed)
{
  // A run to reformat, with the format it is to get.
  struct TRun
  {
    int Position, Length;
    QTextCharFormat Format;
  };
  // The runs are gathered first and changed afterwards, because setting formats can split and
  // merge the fragments the loop is walking over. Formatting leaves the text's length alone, so
  // the gathered positions stay right.
  std::vector<TRun> runs;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      QTextCharFormat format = it.fragment().charFormat();
      QStringList names = format.anchorNames();
      if (!names.contains(name))
        continue;
      // With names a and b on a run, renaming a to c gives b and c, and renaming a to b leaves b
      // alone, without a duplicate. An empty new name just takes the old one away.
      names.removeAll(name);
      if (!renamed.isEmpty() && !names.contains(renamed))
        names << renamed;
      if (names.isEmpty())
      {
        // With the last name gone the id goes too. The anchor flag stays on a run that is also a
        // link, since Qt marks links with the same flag.
        format.clearProperty(QTextFormat::AnchorName);
        format.clearProperty(rpAnchorId);
        if (!format.hasProperty(QTextFormat::AnchorHref) && !format.hasProperty(rpLinkStyle))
          format.setAnchor(false);
      }
      else
        format.setAnchorNames(names);
      runs.push_back({it.fragment().position(), it.fragment().length(), format});
    }
  QTextCursor cursor(&document);
  // One edit block makes the whole change a single undo step.
  cursor.beginEditBlock();
  for (const TRun& run : runs)
  {
    cursor.setPosition(run.Position);
    cursor.setPosition(run.Position + run.Length, QTextCursor::KeepAnchor);
    // Set, not merged: a merge can add or replace properties but cannot remove the cleared ones.
    cursor.setCharFormat(run.Format);
  }
  cursor.endEditBlock();
  // False tells the caller that no run had the name and the document is unchanged.
  return !runs.empty();
}

QPushButton* NewButton(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetLangTag(button, text);
  return button;
}
}  // namespace

// These three accessors return references, so code outside can set the values as well as read
// them.
QRect& TAnchorsDialog::Bounds()
{
  return GBounds;
}

bool& TAnchorsDialog::Maximized()
{
  return GMaximized;
}

bool& TAnchorsDialog::OnlyThisNote()
{
  return GOnlyThisNote;
}

// Makes a name from document text: "Trip to Rome!" becomes "Trip_to_Rome_". Trimming comes first
// so that blanks at the edges do not turn into underscores. Empty text gives an empty name, which
// leaves Add disabled.
QString TAnchorsDialog::ProposedName(const QString& text)
{
  QString name;
  for (const QChar c : text.trimmed())
  {
    if (name.size() >= MaxProposedName)
      break;
    name += c.isLetterOrNumber() ? c : QChar(u'_');
  }
  return name;
}

// Letters, digits, blanks and underscores pass. The empty name needs its own test, as all_of is
// true for an empty range.
bool TAnchorsDialog::IsValidName(const QString& name)
{
  return !name.isEmpty() &&
         std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber() || c == u' ' || c == u'_'; });
}

TAnchorsDialog::TAnchorsDialog(QWidget* owner, TRichEditFrame& frame, int64_t idTab)
  : TParentModalForm(owner), FREF(frame), FidParent(idTab)
{
  setObjectName("AnchorsDialog");
  SetTag(this, -CaptionText);
  setSizeGripEnabled(true);
  NameEd = new QLineEdit(this);
  NameEd->setObjectName("NameEd");
  Label1 = NewLangLabel(this, NameText, NameEd);
  FindCB = new QLineEdit(this);
  FindCB->setObjectName("FindCB");
  AnchorsVT = new QTreeWidget(this);
  AnchorsVT->setObjectName("AnchorsVT");
  AnchorsVT->setRootIsDecorated(false);
  AnchorsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  AnchorsVT->setHeaderLabels({GetLangStr(NameColumnText), GetLangStr(PathColumnText)});
  AnchorsVT->headerItem()->setToolTip(0, GetLangStr(SortHintText).arg(GetLangStr(NameColumnText)));
  AnchorsVT->headerItem()->setToolTip(1, GetLangStr(SortHintText).arg(GetLangStr(PathColumnText)));
  AnchorsVT->header()->setSectionsClickable(true);
  AnchorsVT->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  AnchorsVT->setColumnWidth(0, SPix(this, 145));
  FieldsPM = new QMenu(this);
  FieldsPM->setObjectName("FieldsPM");
  PathMI = FieldsPM->addAction(GetLangStr(PathColumnText));
  PathMI->setObjectName("PathMI");
  PathMI->setCheckable(true);
  PathMI->setChecked(true);
  // Connected to triggered, which setChecked does not emit, so SetPathHidden can set the check
  // mark without coming back here.
  connect(PathMI, &QAction::triggered, this, [this](bool shown) {
    SetPathHidden(!shown);
    FWidthsChanged = true;
  });
  connect(AnchorsVT->header(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FieldsPM->popup(AnchorsVT->header()->mapToGlobal(at)); });
  connect(AnchorsVT->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
  // Remembers the path column's width as the user drags it. Width 0 is skipped so that hiding the
  // column does not lose the width it should return to, and resizes before the window is visible
  // do not count.
  connect(AnchorsVT->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
    if (column == 1 && width > 0 && isVisible())
    {
      FPathWidth = width;
      FWidthsChanged = true;
    }
  });
  AddBtn = NewButton(this, "AddBtn", AddText);
  // Enter adds the anchor under the name offered.
  AddBtn->setDefault(true);
  RenameBtn = NewButton(this, "RenameBtn", RenameText);
  CopyLinkBtn = NewButton(this, "CopyLinkBtn", CopyLinkText);
  GoToBtn = NewButton(this, "GoToBtn", GoToText);
  DeleteBtn = NewButton(this, "DeleteBtn", DeleteText);
  CancelBtn = NewButton(this, "CancelBtn", CancelText);
  OnlyNoteCB = NewLangCheckBox(this, "OnlyNoteCB", OnlyNoteText);

  auto* top = new QGridLayout;
  top->addWidget(Label1, 0, 0);
  top->addWidget(NameEd, 0, 1);
  top->addWidget(NewLangLabel(this, FindText, FindCB), 1, 0);
  top->addWidget(FindCB, 1, 1);
  top->setColumnStretch(1, 1);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {AddBtn, RenameBtn, CopyLinkBtn, GoToBtn, DeleteBtn})
    buttons->addWidget(button);
  buttons->addStretch(1);
  buttons->addWidget(CancelBtn);
  auto* middle = new QHBoxLayout;
  middle->addWidget(AnchorsVT, 1);
  middle->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addWidget(OnlyNoteCB);
  setMinimumSize(layout->minimumSize());

  connect(NameEd, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(FindCB, &QLineEdit::textChanged, this, [this] { UpdateAnchors(); });
  connect(OnlyNoteCB, &QCheckBox::toggled, this, [this](bool only) {
    GOnlyThisNote = only;
    UpdateAnchors();
  });
  // Picking a row puts its name in the edit field, where Rename starts from it. Code that moves
  // the current row itself blocks the tree's signals to keep what the user typed.
  connect(AnchorsVT, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (current)
      NameEd->setText(current->text(0));
    UpdateButtons();
  });
  // The buttons depend on how many rows are selected as well as on the current one, so both
  // signals refresh them.
  connect(AnchorsVT, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(AnchorsVT, &QTreeWidget::itemDoubleClicked, this, [this] { GoToBtnClick(); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(RenameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
  connect(CopyLinkBtn, &QPushButton::clicked, this, [this] { CopyLinkBtnClick(); });
  connect(GoToBtn, &QPushButton::clicked, this, [this] { GoToBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  resize(SPix(this, 592), SPix(this, 416));
  SetLangStr(this);

  // The name offered: the selection, else the word at the caret, else the text beside it.
  QTextCursor cursor = FREF.Editor->textCursor();
  // Each later source is tried only while the text is still empty. With the caret in an empty
  // paragraph they all fail and the name field starts blank.
  QString text = cursor.selectedText().trimmed();
  if (text.isEmpty())
  {
    QTextCursor word = cursor;
    word.select(QTextCursor::WordUnderCursor);
    text = word.selectedText().trimmed();
  }
  for (const QTextCursor::MoveOperation move : {QTextCursor::EndOfBlock, QTextCursor::StartOfBlock})
    if (text.isEmpty())
    {
      QTextCursor beside = cursor;
      beside.movePosition(move, QTextCursor::KeepAnchor);
      text = beside.selectedText().trimmed();
    }
  NameEd->setText(ProposedName(text));
  {
    // Without the blocker, checking the box would run the toggled handler and fill the list before
    // the tree names are loaded.
    const QSignalBlocker blocker(OnlyNoteCB);
    OnlyNoteCB->setChecked(GOnlyThisNote);
  }
  // The names must be in place before UpdateAnchors builds the paths. With a single tree the map
  // stays empty and paths are shown without a tree name.
  TNoteTreeInfoList trees(FREF.Note()->GetDB());
  trees.Load();
  if (trees.Count() > 1)
    for (int i = 0; i < trees.Count(); ++i)
      FNoteTrees.insert(trees.Items(i)->GetidItem(), trees.Items(i)->GetName());
  UpdateAnchors();
}

// An empty path or a tree missing from FNoteTrees gives the path back unchanged.
QString TAnchorsDialog::TreePath(int64_t idTree, const QString& path) const
{
  // Paths start with the separator, so the tree's name goes right before them (Work\Trip\One\ for a tab).
  const auto tree = FNoteTrees.constFind(idTree);
  return tree == FNoteTrees.constEnd() || path.isEmpty() ? path : *tree + path;
}

TAnchorsDialog::~TAnchorsDialog() = default;

// Sort order, path width and path visibility come from the vault's parameters, the window's place
// from the program-wide variables. The rows are shown again at the end because the constructor
// laid them out before the sort order was read.
void TAnchorsDialog::showEvent(QShowEvent* event)
{
  TDB& db = FREF.Note()->GetDB();
  // A missing or unreadable number gives 0, which means unsorted here and the default width below.
  FSortBy = LoadParam(db, QStringLiteral("AnchorsSort")).toInt();
  const int width = LoadParam(db, QStringLiteral("AnchorsPathWidth")).toInt();
  FPathWidth = width > 0 ? width : SPix(this, 327);
  AnchorsVT->setColumnWidth(1, FPathWidth);
  SetPathHidden(LoadParam(db, QStringLiteral("AnchorsHidePath")) == QLatin1String("1"));
  // The window may already count as visible here, so setting the column width above can raise the
  // flag. Clearing it afterwards leaves it for the user's own changes.
  FWidthsChanged = false;
  // The rectangle is invalid until it is first set, and the dialog then keeps the size from its
  // constructor.
  if (GBounds.isValid())
    setGeometry(GBounds);
  TParentModalForm::showEvent(event);
  if (GMaximized)
    setWindowState(windowState() | Qt::WindowMaximized);
  ShowRows();
}

void TAnchorsDialog::hideEvent(QHideEvent* event)
{
  TDB& db = FREF.Note()->GetDB();
  // A failed write is logged and goes no further: an exception must not leave a Qt event handler,
  // and the hiding has to be completed.
  try
  {
    StoreParam(db, QStringLiteral("AnchorsSort"), QString::number(FSortBy));
    if (FWidthsChanged)
      StoreParam(db, QStringLiteral("AnchorsPathWidth"), QString::number(FPathWidth));
    StoreParam(db, QStringLiteral("AnchorsHidePath"), AnchorsVT->isColumnHidden(1) ? QStringLiteral("1") : QString());
  }
  catch (const Exception& error)
  {
    LogAdd("Anchors dialog settings not stored: " + error.Message());
  }
  // The bounds are not taken from a maximized window, so the last normal size survives for when it
  // is restored.
  GMaximized = isMaximized();
  if (!GMaximized)
    GBounds = geometry();
  TParentModalForm::hideEvent(event);
}

// Keeps the menu's check mark and the column in step. The width is set again on showing, so a
// hidden column comes back at FPathWidth.
void TAnchorsDialog::SetPathHidden(bool hidden)
{
  PathMI->setChecked(!hidden);
  AnchorsVT->setColumnHidden(1, hidden);
  if (!hidden)
    AnchorsVT->setColumnWidth(1, FPathWidth);
}

// Refills FRows under the current filter and tries to keep the same anchor current. Indexes taken
// from SelectedRows before this call are void after it.
void TAnchorsDialog::UpdateAnchors()
{
  // The selection is read first, because its indexes point into the FRows about to be cleared.
  const std::vector<size_t> selected = SelectedRows();
  const int32_t focused = selected.empty() ? 0 : FRows[selected.front()].idAnchor;
  const QString focusedName = selected.empty() ? QString() : FRows[selected.front()].Name;
  const QString find = FindCB->text().trimmed();
  const auto passes = [&](const QString& name) { return find.isEmpty() || name.contains(find, Qt::CaseInsensitive); };
  FRows.clear();
  TDB& db = FREF.Note()->GetDB();
  if (!GOnlyThisNote)
  {
    TAnchorList all(db, 0);
    all.LoadAll();
    for (int i = 0; i < all.Count(); ++i)
    {
      const TAnchor* anchor = all.Get(i);
      // The open tab's stored anchors are passed over: its document is read below and may hold
      // changes that are not stored yet.
      if (anchor->FidParent != FidParent && passes(anchor->FName))
        FRows.push_back(
          {anchor->FidAnchor, anchor->FidParent, anchor->FName, TreePath(anchor->GetidTree(), anchor->GetPath()), -1});
    }
  }
  // One path serves every anchor of the open tab, and ends in the tab's own name and a separator.
  QString path;
  if (const TNoteTab* tab = FREF.CurrentTab())
    path = TreePath(FREF.Note()->GetidTree(), const_cast<TNoteTab*>(tab)->GetPath() + tab->FSubject + u'\\');
  for (TRow& row : DocumentAnchors(*FREF.Editor->document(), FidParent))
    if (passes(row.Name))
    {
      row.Path = path;
      FRows.push_back(row);
    }
  ShowRows();
  for (int i = 0; i < AnchorsVT->topLevelItemCount(); ++i)
  {
    const TRow& row = FRows[size_t(AnchorsVT->topLevelItem(i)->data(0, Qt::UserRole).toInt())];
    // A stored anchor is found again by id, which still fits after a rename. One without an id has
    // nothing but its name to go by.
    if ((focused != 0 && row.idAnchor == focused) || (focused == 0 && !focusedName.isEmpty() && row.Name == focusedName))
    {
      // Blocked so that the row handler does not overwrite the name field while the user types in
      // the search field. UpdateButtons below does the handler's other part.
      const QSignalBlocker blocker(AnchorsVT);
      AnchorsVT->setCurrentItem(AnchorsVT->topLevelItem(i));
    }
  }
  UpdateButtons();
}

void TAnchorsDialog::ShowRows()
{
  // Sorts indexes and leaves FRows in place, so an index stays good however the rows are
  // displayed.
  std::vector<size_t> order(FRows.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  if (FSortBy != 0)
  {
    // FSortBy is the column plus one, negative for descending: 1 is name upwards, -2 is path
    // downwards, 0 keeps the order of filling.
    const int column = std::abs(FSortBy) - 1;
    // Stable, so rows that compare equal, such as several anchors on one path, keep their order of
    // filling.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const QString& left = column == 1 ? FRows[a].Path : FRows[a].Name;
      const QString& right = column == 1 ? FRows[b].Path : FRows[b].Name;
      const int compared = QString::localeAwareCompare(left.toLower(), right.toLower());
      return FSortBy > 0 ? compared < 0 : compared > 0;
    });
  }
  const QSignalBlocker blocker(AnchorsVT);
  AnchorsVT->clear();
  for (const size_t index : order)
  {
    auto* item = new QTreeWidgetItem(AnchorsVT, {FRows[index].Name, FRows[index].Path});
    // Ties the displayed row to its data. If FRows holds "b" then "a" and is sorted by name, the
    // top item shows "a" and stores 1.
    item->setData(0, Qt::UserRole, int(index));
  }
}

void TAnchorsDialog::SortBy(int column)
{
  // A second click on the same header flips the sign. From 1, clicking the path header gives 2,
  // again -2, again 2.
  FSortBy = std::abs(FSortBy) == column + 1 ? -FSortBy : column + 1;
  ShowRows();
  // Rebuilding the tree dropped the current row with signals blocked, so the buttons are refreshed
  // by hand.
  UpdateButtons();
}

// Returns indexes into FRows, the current row first and then the other selected ones without
// repeating it. The current row counts even when it is not selected.
std::vector<size_t> TAnchorsDialog::SelectedRows() const
{
  std::vector<size_t> rows;
  if (QTreeWidgetItem* current = AnchorsVT->currentItem())
    rows.push_back(size_t(current->data(0, Qt::UserRole).toInt()));
  for (QTreeWidgetItem* item : AnchorsVT->selectedItems())
    if (const size_t index = size_t(item->data(0, Qt::UserRole).toInt()); std::find(rows.begin(), rows.end(), index) == rows.end())
      rows.push_back(index);
  return rows;
}

void TAnchorsDialog::UpdateButtons()
{
  AddBtn->setEnabled(IsValidName(NameEd->text()));
  const bool focused = AnchorsVT->currentItem() != nullptr;
  // Going to, linking and renaming work on one anchor; deleting takes several.
  const bool one = focused && AnchorsVT->selectedItems().size() <= 1;
  DeleteBtn->setEnabled(focused);
  GoToBtn->setEnabled(one);
  CopyLinkBtn->setEnabled(one);
  RenameBtn->setEnabled(one);
}

// Puts the anchor into the editor's document and closes the dialog. The tab is not stored here, so
// the anchor has no id until it is.
void TAnchorsDialog::AddBtnClick()
{
  if (!IsValidName(NameEd->text()))
    return;
  const QString name = ValidBookmarkName(NameEd->text());
  QTextEdit& editor = *FREF.Editor;
  QTextDocument& document = *editor.document();
  // An anchor of that name elsewhere in the tab moves to the caret.
  ChangeAnchorNames(document, name, QString());
  QTextCursor cursor = editor.textCursor();
  // With text selected, the anchor goes to the start of the selection. In the paragraph "abc" a
  // caret at 1 marks "b", and one at the end, 3, marks "c".
  const int caret = cursor.selectionStart();
  cursor.setPosition(caret);
  // The anchor marks the character after the caret, or the one before it at the end of a
  // paragraph; an empty paragraph gets a blank to carry it.
  if (!cursor.atBlockEnd())
    cursor.setPosition(caret + 1, QTextCursor::KeepAnchor);
  else if (!cursor.atBlockStart())
    cursor.setPosition(caret - 1, QTextCursor::KeepAnchor);
  else
  {
    // Inserting moves the cursor past the blank, so it is set back to select the blank.
    cursor.insertText(QStringLiteral(" "), editor.currentCharFormat());
    cursor.setPosition(caret);
    cursor.setPosition(caret + 1, QTextCursor::KeepAnchor);
  }
  // Merged, so the character keeps its font and colour. Id 0 marks the anchor as new.
  cursor.mergeCharFormat(AnchorFormat(name, 0));
  accept();
}

// Gives code outside this file a way to the helper above. An empty new name would delete the
// anchor.
bool TAnchorsDialog::RenameInDocument(QTextDocument& document, const QString& from, const QString& to)
{
  return ChangeAnchorNames(document, from, to);
}

// Renames an anchor in a tab that is not open in the editor, by loading its text into a document,
// changing it there and storing the tab. If the tab cannot be loaded, nothing happens.
void TAnchorsDialog::RenameAnchor(int64_t idTab, const QString& from, const QString& to)
{
  TDB& db = FREF.Note()->GetDB();
  TNoteList notes(db);
  TNoteTab* loaded = LoadNoteTab(notes, idTab);
  if (!loaded)
    return;
  TNoteTab& tab = *loaded;
  // The tab's text read as its page would show it, the anchor renamed there, written back.
  TRichDocument document;
  int32_t none = 0;
  TNoteTabContent::Load(tab, document, none);
  // When the text does not contain the name, the tab is left unwritten.
  if (!RenameInDocument(document, from, to))
    return;
  TAnchorList& anchors = tab.GetAnchors();
  // The anchor list is emptied and filled again from the changed document, so that the list and
  // the text are stored with the same names. This has to come after the rename.
  anchors.Clear();
  TNoteTabContent::StoreCheckpoints(document, anchors);
  tab.SetContent(TNoteTabContent::PlainTextOf(document), DocumentToRTF(document));
  tab.Store(false);
}

void TAnchorsDialog::RenameBtnClick()
{
  const std::vector<size_t> selected = SelectedRows();
  if (selected.size() != 1)
    return;
  // A copy, since the old name is still needed for the links after the rename.
  const TRow row = FRows[selected.front()];
  QString answer = ValidBookmarkName(NameEd->text());
  if (!InputText(this, GetLangStr(RenameText).remove(u'&'), GetLangStr(NewNameText), true, answer) ||
      answer == NameEd->text())
    return;
  const QString renamed = ValidBookmarkName(answer);
  if (renamed == row.Name)
    return;
  TDB& db = FREF.Note()->GetDB();
  try
  {
    // The open tab is changed in the editor and stored through the frame; a tab stored elsewhere
    // is loaded, changed and written by RenameAnchor.
    if (row.Position >= 0)
    {
      RenameInDocument(*FREF.Editor->document(), row.Name, renamed);
      FREF.Editor->document()->setModified(true);
      // The links are corrected from the stored anchors, so when the store does not succeed the
      // work ends here.
      if (!FREF.Store())
        return;
    }
    else
      RenameAnchor(row.idTab, row.Name, renamed);
    // The links that show the old name show the new one.
    TAnchorList anchors(db, row.idTab);
    // Loaded after the store, so that the list has the new name and the id a new anchor has just
    // received.
    anchors.Load();
    // In the open tab the id is looked up by the new name, because the row may date from before
    // the anchor had one. For other tabs the row's id is already known.
    const int32_t id = row.Position >= 0 ? anchors.Get(std::max(0, anchors.IndexOfAnchor(renamed)))->FidAnchor : row.idAnchor;
    if (const int index = anchors.IndexOfAnchor(id); index >= 0)
      anchors.Get(index)->CheckLinks(row.Name);
  }
  catch (const Exception& error)
  {
    LogAdd("Anchor not renamed: " + error.Message());
    PromptMessageBox(error.Message(), QString(), MB_OK | MB_ICONERROR);
  }
  NameEd->setText(renamed);
  UpdateAnchors();
}

// Deletes the selected anchors. Those of the open tab leave the editor's document, which is not
// stored here; those of other tabs are deleted through their stored list at once.
void TAnchorsDialog::DeleteBtnClick()
{
  TDB& db = FREF.Note()->GetDB();
  for (const size_t index : SelectedRows())
  {
    const TRow& row = FRows[index];
    if (row.Position >= 0)
      ChangeAnchorNames(*FREF.Editor->document(), row.Name, QString());
    else
    {
      TAnchorList anchors(db, row.idTab);
      anchors.Load();
      // Caught for each row, so one failure is logged and the remaining rows are still handled.
      try
      {
        anchors.DeleteAnchor(row.idAnchor, false);
      }
      catch (const Exception& error)
      {
        LogAdd("Anchor not deleted: " + error.Message());
      }
    }
  }
  NameEd->clear();
  // Closing the dialog does not bring deleted anchors back, so the button no longer says Cancel.
  SetLangTag(CancelBtn, CloseText);
  {
    // Cleared before the refill, or UpdateAnchors would look for the deleted row's id or name and
    // could make another anchor of that name current.
    const QSignalBlocker blocker(AnchorsVT);
    AnchorsVT->clearSelection();
    AnchorsVT->setCurrentItem(nullptr);
  }
  UpdateAnchors();
}

void TAnchorsDialog::GoToBtnClick()
{
  const std::vector<size_t> selected = SelectedRows();
  if (selected.size() != 1)
    return;
  const TRow& row = FRows[selected.front()];
  // An anchor in the open tab needs just the caret moved; one elsewhere is opened through its item
  // link.
  if (row.Position >= 0)
  {
    QTextCursor cursor = FREF.Editor->textCursor();
    cursor.setPosition(row.Position);
    FREF.Editor->setTextCursor(cursor);
    FREF.Editor->ensureCursorVisible();
  }
  else
    ShellOpen(GetItemLink(FREF.Note()->GetDB(), itAnchor, row.idAnchor, row.idTab));
  accept();
}

void TAnchorsDialog::CopyLinkBtnClick()
{
  const std::vector<size_t> selected = SelectedRows();
  if (selected.size() != 1)
    return;
  // Copied because the id may be filled in below. After the store the document is read again and
  // the anchor found by its name, as the list's row still has id 0.
  TRow row = FRows[selected.front()];
  // A new anchor of this tab gets its id when the tab is stored.
  if (row.Position >= 0 && row.idAnchor == 0 && FREF.Store())
    for (const TRow& stored : DocumentAnchors(*FREF.Editor->document(), FidParent))
      if (stored.Name == row.Name)
        row.idAnchor = stored.idAnchor;
  CopyLinkToClipboard(GetItemLink(FREF.Note()->GetDB(), itAnchor, row.idAnchor, row.idTab), row.Name);
  // Shown above the button, 24 scaled pixels up, so the hint does not cover it.
  QToolTip::showText(CopyLinkBtn->mapToGlobal(QPoint(0, -SPix(this, 24))), GetLangStr(LinkCopiedText), CopyLinkBtn);
}

bool ShowAnchors(QWidget* owner, TRichEditFrame& frame, int64_t idTab)
{
  // Built afresh for each call, so the list reflects the vault and the editor as they are now.
  TAnchorsDialog dialog(owner, frame, idTab);
  return dialog.ShowParentModal() == IDOK;
}
