/*
 * Runs a dialog with two lists, the hidden and the shown buttons of a tool bar, and turns the
 * result into an order text. UpdateLists builds the rows from the tool bar's actions, the click
 * handlers move rows between or within the lists, and Order reads the shown list back. Each row
 * carries its kind and its action's tag as item data, so the lists themselves are the working
 * state until CustomizeToolbar applies it. FSelecting keeps the row steering in
 * EnabledItemsLBClick quiet while code rearranges rows.
 */
#include "controls/CustomizeToolbar.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/ToolbarOrder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdlib>

namespace
{
constexpr int CaptionText = /*lang*/ 540;
constexpr int HiddenText = /*lang*/ 543;
constexpr int ShownText = /*lang*/ 693;
constexpr int IncludeText = /*lang*/ 12;
constexpr int ExcludeText = /*lang*/ 632;
constexpr int HideTextText = /*lang*/ 539;
constexpr int ResetText = /*lang*/ 57;
constexpr int HeaderText = /*lang*/ 3914;
constexpr int SplitText = /*lang*/ 691;
constexpr int SeparatorText = /*lang*/ 692;

// Item data of every row: its TRowKind, and the tag of its action (0 for rows that stand for no
// button).
constexpr int KindRole = Qt::UserRole;
constexpr int TagRole = Qt::UserRole + 1;
// Compared with the absolute value of an action's group index: this one marks a hidden button, the
// next one a button of the second part.
constexpr int HiddenGroup = 999;
constexpr int SecondGroup = 2;

QString WithoutAmpersands(const QString& text)
{
  return QString(text).remove(u'&');
}

// The row numbers come back in ascending order. The callers rely on it: they delete from the back
// of the list and take the first entry as the topmost row.
QList<int> SelectedRows(const QListWidget* list)
{
  QList<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      rows << i;
  return rows;
}
}

TCustomizeToolbarDlg::TRowKind TCustomizeToolbarDlg::RowKind(const QListWidgetItem* row)
{
  return static_cast<TRowKind>(row->data(KindRole).toInt());
}

QListWidgetItem* TCustomizeToolbarDlg::MakeRow(TRowKind kind, const QString& text, int tag) const
{
  // The row has no owner yet; the list it is put into takes it over.
  auto* row = new QListWidgetItem(text);
  row->setData(KindRole, kind);
  row->setData(TagRole, tag);
  row->setSizeHint(QSize(0, SPix(18)));
  if (kind == rkHeader || kind == rkSplit)
  {
    // Header and split row mark places: they are never selected, moved or hidden.
    row->setFlags(Qt::ItemIsEnabled);
    QFont bold = row->font();
    bold.setBold(true);
    row->setFont(bold);
    row->setBackground(Params::IsZELKDarkTheme() ? QColor(74, 74, 74) : QColor(235, 235, 235));
  }
  return row;
}

// The order matters here: the tags must be set before SetLangStr fills in the texts, and all
// buttons must exist before UpdateLists, which ends in SetButtons.
TCustomizeToolbarDlg::TCustomizeToolbarDlg(QToolBar* toolbar, const QString& defaultOrder, QWidget* owner)
  : TParentModalForm(owner), FToolbar(toolbar), FDefOrder(defaultOrder)
{
  setObjectName(QStringLiteral("CustomizeToolbarDlg"));
  SetTag(this, -CaptionText);
  auto* grid = new QGridLayout;
  auto* hiddenLabel = new QLabel(this);
  SetTag(hiddenLabel, -HiddenText);
  auto* shownLabel = new QLabel(this);
  SetTag(shownLabel, -ShownText);
  grid->addWidget(hiddenLabel, 0, 0);
  grid->addWidget(shownLabel, 0, 2);
  DisabledItemsLB = new QListWidget(this);
  DisabledItemsLB->setObjectName("DisabledItemsLB");
  EnabledItemsLB = new QListWidget(this);
  EnabledItemsLB->setObjectName("EnabledItemsLB");
  for (QListWidget* list : {DisabledItemsLB, EnabledItemsLB})
  {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumWidth(SPix(200));
  }
  hiddenLabel->setBuddy(DisabledItemsLB);
  shownLabel->setBuddy(EnabledItemsLB);
  grid->addWidget(DisabledItemsLB, 1, 0);
  grid->addWidget(EnabledItemsLB, 1, 2);
  auto* buttons = new QVBoxLayout;
  // Creates one button of the middle column, stores it in the member passed by reference and
  // appends it to the column, so the order of the calls is the order on screen.
  const auto button = [&](QPushButton*& target, const char* name, const QString& text, auto handler) {
    target = new QPushButton(text, this);
    target->setObjectName(name);
    connect(target, &QPushButton::clicked, this, handler);
    buttons->addWidget(target);
  };
  // With Ctrl held the two move every row.
  button(IncludeBtn, "IncludeBtn", WithoutAmpersands(GetLangStr(IncludeText)) + "  >",
         [this] { QApplication::keyboardModifiers() & Qt::ControlModifier ? IncludeAllClick() : IncludeClick(); });
  button(ExcludeBtn, "ExcludeBtn", "<  " + WithoutAmpersands(GetLangStr(ExcludeText)),
         [this] { QApplication::keyboardModifiers() & Qt::ControlModifier ? ExcludeAllClick() : ExcludeClick(); });
  buttons->addSpacing(SPix(8));
  button(MoveUpBtn, "MoveUpBtn", QStringLiteral("\u02C4"), [this] { MoveUpClick(); });
  button(MoveDownBtn, "MoveDownBtn", QStringLiteral("\u02C5"), [this] { MoveDownClick(); });
  buttons->addStretch();
  button(ResetBtn, "ResetBtn", QString(), [this] { ResetClick(); });
  SetTag(ResetBtn, -ResetText);
  grid->addLayout(buttons, 1, 1);
  HideTextCB = new QCheckBox(this);
  HideTextCB->setObjectName("HideTextCB");
  SetTag(HideTextCB, -HideTextText);
  grid->addWidget(HideTextCB, 2, 0, 1, 3);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  SetLangStr(this);

  connect(DisabledItemsLB, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
  connect(EnabledItemsLB, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
  // Just the shown list needs this: it holds the header and the split row, which the current row
  // has to step over.
  connect(EnabledItemsLB, &QListWidget::currentRowChanged, this, [this] { EnabledItemsLBClick(); });
  connect(DisabledItemsLB, &QListWidget::itemDoubleClicked, this, [this] { IncludeClick(); });
  connect(EnabledItemsLB, &QListWidget::itemDoubleClicked, this, [this] { ExcludeClick(); });
  UpdateLists();
}

void TCustomizeToolbarDlg::UpdateLists()
{
  // Clearing and filling change the current row; without the flag EnabledItemsLBClick would run on
  // half-built lists.
  FSelecting = true;
  DisabledItemsLB->clear();
  EnabledItemsLB->clear();
  const QList<QAction*> items = FToolbar->actions();
  // Finds the first separator. What stands up to and including it is fixed and gets no row;
  // without a separator the loop below finds nothing to list.
  int first = 0;
  while (first < items.size() && !items[first]->isSeparator())
    ++first;
  EnabledItemsLB->addItem(MakeRow(rkHeader, GetLangStr(HeaderText)));
  bool split = false;
  for (int i = first + 1; i < items.size(); ++i)
  {
    QAction* item = items[i];
    const int tag = ActionTag(item);
    // A partner gets no row, so its tag does not appear in the order text either.
    if (IsToolbarPartner(tag))
      continue;
    const bool hidden = std::abs(ActionGroupIndex(item)) == HiddenGroup;
    if (item->isSeparator())
    {
      // The separator before the hidden buttons, and one at the end, mark nothing.
      if (hidden || i + 1 == items.size() || std::abs(ActionGroupIndex(items[i + 1])) == HiddenGroup)
        continue;
      // The first separator followed by a button of the second group becomes the split row; others
      // become plain separators. With a fixed button, a separator, buttons tagged 10 and 11, a
      // separator and button 12 of group 2, the rows are header, 10, 11, split, 12, and Order
      // gives "10,11,2,12".
      if (!items[i + 1]->isSeparator() && std::abs(ActionGroupIndex(items[i + 1])) == SecondGroup && !split)
      {
        EnabledItemsLB->addItem(MakeRow(rkSplit, GetLangStr(SplitText)));
        split = true;
      }
      else
        EnabledItemsLB->addItem(MakeRow(rkSeparator, "- " + GetLangStr(SeparatorText) + " -"));
      continue;
    }
    (hidden ? DisabledItemsLB : EnabledItemsLB)->addItem(MakeRow(rkItem, WithoutAmpersands(item->text()), tag));
  }
  // Without a second part the split row stands at the end, so the user can still begin one by
  // moving buttons below it.
  if (!split)
    EnabledItemsLB->addItem(MakeRow(rkSplit, GetLangStr(SplitText)));
  // The supply must be the last row of the hidden list: ExcludeClick inserts just before that
  // position.
  DisabledItemsLB->addItem(MakeRow(rkSeparator, "- " + GetLangStr(SeparatorText) + " -"));
  // No previous row is known now, so the next step over the split row counts as going down.
  FLastItemIndex = -1;
  FSelecting = false;
  SetButtons();
}

// Writes one entry per shown row: "2" for the split, "0" for a separator, else the button's tag.
// The header gives none. If nothing is left, the result is the word "empty" rather than an empty
// string.
QString TCustomizeToolbarDlg::Order() const
{
  QStringList entries;
  for (int i = 0; i < EnabledItemsLB->count(); ++i)
  {
    const QListWidgetItem* row = EnabledItemsLB->item(i);
    switch (RowKind(row))
    {
    case rkHeader: break;
    case rkSplit: entries << QStringLiteral("2"); break;
    case rkSeparator: entries << QStringLiteral("0"); break;
    case rkItem: entries << QString::number(row->data(TagRole).toInt()); break;
    }
  }
  // Separators with nothing after them mark nothing.
  while (!entries.isEmpty() && (entries.last() == "0" || entries.last() == "2"))
    entries.removeLast();
  return entries.isEmpty() ? QStringLiteral("empty") : entries.join(u',');
}

void TCustomizeToolbarDlg::SetButtons()
{
  const QList<int> shown = SelectedRows(EnabledItemsLB);
  // One button or separator in the selection is enough, since ExcludeClick skips whatever else is
  // selected.
  bool excludable = false;
  for (int row : shown)
    excludable =
      excludable || RowKind(EnabledItemsLB->item(row)) == rkItem || RowKind(EnabledItemsLB->item(row)) == rkSeparator;
  ExcludeBtn->setEnabled(excludable);
  IncludeBtn->setEnabled(!SelectedRows(DisabledItemsLB).isEmpty());
  // Row 0 is the header and must stay on top, so row 1 cannot go up. Of five rows, row 1 can go
  // down only and row 4 up only.
  MoveUpBtn->setEnabled(shown.size() == 1 && shown[0] > 1);
  MoveDownBtn->setEnabled(shown.size() == 1 && shown[0] != 0 && shown[0] < EnabledItemsLB->count() - 1);
  OKBtn->setEnabled(true);
}

// Makes a row current and selects it after rows were added or removed. The row may lie past the
// new end and is then moved to the last one. In the shown list the change of the current row also
// runs EnabledItemsLBClick, which may step on from the header or the split row.
void TCustomizeToolbarDlg::SelectAfterMove(QListWidget* list, int row)
{
  if (list->count() == 0)
    return;
  row = std::clamp(row, 0, list->count() - 1);
  list->setFocus();
  // This flag moves the current row without selecting it; the selection follows separately, for
  // rows that allow it.
  list->setCurrentRow(row, QItemSelectionModel::Current);
  if (list->item(row)->flags() & Qt::ItemIsSelectable)
    list->item(row)->setSelected(true);
}

void TCustomizeToolbarDlg::IncludeClick()
{
  const QList<int> rows = SelectedRows(DisabledItemsLB);
  if (rows.isEmpty())
    return;
  // New rows go below the last selected shown row, or to the end when none is selected.
  int at = -1;
  for (int row : SelectedRows(EnabledItemsLB))
    if (RowKind(EnabledItemsLB->item(row)) != rkSplit)
      at = row + 1;
  const bool appending = at < 0;
  if (appending)
    at = EnabledItemsLB->count();
  const int firstInserted = at;
  for (int row : rows)
  {
    // Rows are copied, not moved, so the separator supply can serve as a source again and again.
    const QListWidgetItem* source = DisabledItemsLB->item(row);
    EnabledItemsLB->insertItem(at++, MakeRow(RowKind(source), source->text(), source->data(TagRole).toInt()));
  }
  // Items leave the hidden list; the separator supply stays.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (RowKind(DisabledItemsLB->item(*it)) == rkItem)
      delete DisabledItemsLB->takeItem(*it);
  DisabledItemsLB->clearSelection();
  // The topmost taken row's number now belongs to the row that followed it, so repeated clicks
  // walk through the list.
  SelectAfterMove(DisabledItemsLB, rows.first());
  EnabledItemsLB->clearSelection();
  // After an insertion the last new row is selected, so the next one goes below it: three rows
  // inserted at 3 leave at on 6 and select row 5. After appending, the first new row is selected.
  SelectAfterMove(EnabledItemsLB, appending ? firstInserted : at - 1);
  SetButtons();
}

void TCustomizeToolbarDlg::IncludeAllClick()
{
  // The first appended row will get this number; it is noted before the list grows.
  const int firstAppended = EnabledItemsLB->count();
  // The supply row is copied as well, so a separator follows the appended buttons.
  for (int row = 0; row < DisabledItemsLB->count(); ++row)
  {
    const QListWidgetItem* source = DisabledItemsLB->item(row);
    EnabledItemsLB->addItem(MakeRow(RowKind(source), source->text(), source->data(TagRole).toInt()));
  }
  for (int row = DisabledItemsLB->count() - 1; row >= 0; --row)
    if (RowKind(DisabledItemsLB->item(row)) == rkItem)
      delete DisabledItemsLB->takeItem(row);
  DisabledItemsLB->clearSelection();
  SelectAfterMove(DisabledItemsLB, 0);
  EnabledItemsLB->clearSelection();
  SelectAfterMove(EnabledItemsLB, firstAppended);
  SetButtons();
}

// Works in two passes: buttons are first copied to the hidden list in their order, then the rows
// are deleted from the shown list. Separators are just deleted, since the hidden list keeps its
// supply.
void TCustomizeToolbarDlg::ExcludeClick()
{
  const QList<int> rows = SelectedRows(EnabledItemsLB);
  if (rows.isEmpty())
    return;
  int firstMovedIn = -1;
  for (int row : rows)
  {
    const QListWidgetItem* source = EnabledItemsLB->item(row);
    if (row == 0 || RowKind(source) != rkItem)
      continue;
    // Before the separator supply, the hidden list's last row.
    const int at = DisabledItemsLB->count() - 1;
    // The count grows with each insertion, so the position moves along and the buttons keep their
    // order ahead of the supply.
    DisabledItemsLB->insertItem(at, MakeRow(rkItem, source->text(), source->data(TagRole).toInt()));
    if (firstMovedIn < 0)
      firstMovedIn = at;
  }
  // Again from the bottom up, so the row numbers collected before stay right. Header and split row
  // are left in place.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
  {
    const TRowKind kind = RowKind(EnabledItemsLB->item(*it));
    if (*it > 0 && (kind == rkItem || kind == rkSeparator))
      delete EnabledItemsLB->takeItem(*it);
  }
  EnabledItemsLB->clearSelection();
  SelectAfterMove(EnabledItemsLB, rows.first());
  DisabledItemsLB->clearSelection();
  // When just separators were removed, nothing arrived in the hidden list and nothing is selected
  // there.
  if (firstMovedIn >= 0)
    SelectAfterMove(DisabledItemsLB, firstMovedIn);
  SetButtons();
}

void TCustomizeToolbarDlg::ExcludeAllClick()
{
  EnabledItemsLB->clearSelection();
  // Selects whatever can be selected below the header and leaves the work to ExcludeClick; the
  // split row cannot be selected and so survives.
  for (int row = 1; row < EnabledItemsLB->count(); ++row)
    if (EnabledItemsLB->item(row)->flags() & Qt::ItemIsSelectable)
      EnabledItemsLB->item(row)->setSelected(true);
  ExcludeClick();
  EnabledItemsLB->clearSelection();
  SelectAfterMove(EnabledItemsLB, 0);
}

// Exchanges the selected row with the one above it. If that is the split row, the button changes
// to the other part of the tool bar. The checks repeat those of SetButtons, so a call without the
// button is harmless too.
void TCustomizeToolbarDlg::MoveUpClick()
{
  const QList<int> rows = SelectedRows(EnabledItemsLB);
  if (rows.size() != 1 || rows[0] <= 1)
    return;
  // Taking the row out makes another one current for a moment; the flag stops EnabledItemsLBClick
  // from steering the selection meanwhile.
  FSelecting = true;
  // takeItem hands the row over without deleting it, so the same item with its data goes back in.
  QListWidgetItem* row = EnabledItemsLB->takeItem(rows[0]);
  EnabledItemsLB->insertItem(rows[0] - 1, row);
  EnabledItemsLB->setCurrentItem(row);
  row->setSelected(true);
  FLastItemIndex = rows[0] - 1;
  FSelecting = false;
  SetButtons();
}

// The counterpart of MoveUpClick: the last row stays where it is, and passing the split row puts a
// button into the second part.
void TCustomizeToolbarDlg::MoveDownClick()
{
  const QList<int> rows = SelectedRows(EnabledItemsLB);
  if (rows.size() != 1 || rows[0] == 0 || rows[0] >= EnabledItemsLB->count() - 1)
    return;
  FSelecting = true;
  QListWidgetItem* row = EnabledItemsLB->takeItem(rows[0]);
  EnabledItemsLB->insertItem(rows[0] + 1, row);
  EnabledItemsLB->setCurrentItem(row);
  row->setSelected(true);
  FLastItemIndex = rows[0] + 1;
  FSelecting = false;
  SetButtons();
}

// Keeps the current row off the header and the split row. Its own setCurrentRow call raises the
// same signal again, which FSelecting cuts short.
void TCustomizeToolbarDlg::EnabledItemsLBClick()
{
  if (FSelecting)
    return;
  int row = EnabledItemsLB->currentRow();
  if (row < 0)
    return;
  FSelecting = true;
  // The header passes the selection on to the first row below it.
  if (row == 0 && EnabledItemsLB->count() > 1)
    row = 1;
  if (RowKind(EnabledItemsLB->item(row)) == rkSplit)
  {
    // The split row is passed over in the direction the selection travels.
    const bool up = FLastItemIndex > row;
    if (up)
      row = row - 1 > 0 ? row - 1 : FLastItemIndex;
    else
      row = row + 1 < EnabledItemsLB->count() ? row + 1 : FLastItemIndex;
  }
  // The fallback may be -1 when no earlier row is known; the range check then leaves the current
  // row alone.
  if (row >= 0 && row < EnabledItemsLB->count() && row != EnabledItemsLB->currentRow())
  {
    EnabledItemsLB->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    if (!(EnabledItemsLB->item(row)->flags() & Qt::ItemIsSelectable))
      EnabledItemsLB->clearSelection();
  }
  FLastItemIndex = EnabledItemsLB->currentRow();
  FSelecting = false;
  SetButtons();
}

void TCustomizeToolbarDlg::ResetClick()
{
  // Only the lists change: the tool bar is put back at once.
  const QString current = ToolbarOrderString(FToolbar);
  // The former setting is put back afterwards instead of plain true, in case the caller had
  // switched updates off already.
  const bool updates = FToolbar->updatesEnabled();
  FToolbar->setUpdatesEnabled(false);
  // UpdateLists can read an order from the tool bar alone, so the default order is applied to it,
  // read, and replaced by the one saved above. Painting is off so the detour does not show.
  OrderToolbar(FToolbar, FDefOrder, true);
  UpdateLists();
  OrderToolbar(FToolbar, current, true);
  FToolbar->setUpdatesEnabled(updates);
}

bool CustomizeToolbar(QToolBar* toolbar, const QString& defaultOrder, bool& hideText, QWidget* owner)
{
  TCustomizeToolbarDlg dialog(toolbar, defaultOrder, owner);
  dialog.HideTextCB->setChecked(hideText);
  // Until here the caller's flag and the tool bar's order are as they were, which is why a
  // cancelled dialog needs no undoing.
  if (dialog.ShowParentModal() != IDOK)
    return false;
  hideText = dialog.HideTextCB->isChecked();
  OrderToolbar(toolbar, dialog.Order());
  return true;
}
