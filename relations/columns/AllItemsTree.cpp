/*
 * Shows items of mixed kinds in a tree whose header follows a view. UpdateColumns must run first:
 * it remembers the view and builds FIDs, the all-items id of each column, from which AddRow fills
 * its cells. The owner orders the items with SortItems and adds the rows; the tree does not sort
 * by itself. A header click or a choice in the header menu changes the view and then calls
 * OnChanged, so that the owner can fill the list again.
 */
#include "relations/columns/AllItemsTree.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/TreeHeader.h"
#include "model/items/ItemText.h"
#include "model/items/ZELKItem.h"
#include "model/views/Field.h"
#include "model/views/SearchView.h"
#include "relations/columns/AllItemsColumnSet.h"
#include "relations/columns/AllItemsColumns.h"
#include "relations/columns/CustomizeDialog.h"

namespace
{
constexpr int ColumnHintText = /*lang*/ 2320;
constexpr int CustomizeText = /*lang*/ 223;
// Column 0 of a row holds the item's id under Qt::UserRole and the pointer to the item under this
// role, so the two must differ.
constexpr int ItemRole = Qt::UserRole + 1;

// The module columns that show icons, as module view ids.
bool IsModuleIconField(int32_t id)
{
  // These are ids in the modules' own numbering, so they are compared with FidField and not with
  // the result of GetFieldID.
  static const QList<int32_t> Icons{91,  92,  201, 202, 209, 210, 216, 217, 302, 309,
                                    310, 316, 317, 401, 701, 702, 703, 712, 891, 892};
  return Icons.contains(id);
}

QIcon KindIcon(const TZELKItem& item)
{
  QStyle* style = QApplication::style();
  // Kinds that hold other items, such as folders, groups and lists, get the folder icon; anything
  // else gets the file icon.
  switch (item.GetListItemType())
  {
  case itPassGroup:
  case itContGroup:
  case itNoteTree:
  case itToDoList:
  case itMailFolder: return style->standardIcon(QStyle::SP_DirIcon);
  default: return style->standardIcon(QStyle::SP_FileIcon);
  }
}
}  // namespace

bool IsIconColumn(int32_t id)
{
  // These ids are already in all-items numbering: 2191 is contact field 91 after the shift by
  // 2100.
  static const QList<int32_t> Icons{1001, 1006, 2191, 2302, 2310, 2316, 2317, 2402,
                                    2410, 2416, 2417, 2801, 2803, 2812, 2991};
  return Icons.contains(id);
}

// The tree is the QObject parent, so this object is deleted with the tree at the latest.
TAllItemsTree::TAllItemsTree(QTreeWidget& tree, TAllItemsColumns& columns, QWidget* owner)
  : QObject(&tree), FTree(tree), FColumns(columns), FOwner(owner), FColumnSet(new TAllItemsColumnSet(columns))
{
  // The header has to stay a TTreeHeader, because UpdateColumns and HeaderClicked cast it back
  // without a check.
  auto* header = new TTreeHeader(&FTree);
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  FTree.setHeader(header);
  // Qt's own sorting would reorder rows by cell text and undo the order made by SortItems.
  FTree.setSortingEnabled(false);
  connect(header, &QHeaderView::sectionClicked, this, &TAllItemsTree::HeaderClicked);
  connect(header, &QWidget::customContextMenuRequested, this, &TAllItemsTree::ShowHeaderMenu);
}

TAllItemsTree::~TAllItemsTree()
{
  // The column set is not a QObject child, so nothing else would delete it.
  delete FColumnSet;
}

void TAllItemsTree::UpdateColumns(TView& view)
{
  // Only the pointer is kept, and later clicks and menus use it, so the view must live as long as
  // it is shown here.
  FView = &view;
  auto* header = static_cast<TTreeHeader*>(FTree.header());
  header->SetView(&view);
  TFieldList& fields = view.GetFields();
  const bool allItems = view.GetidView() == TSearchView::ViewID;
  FIDs.clear();
  FMainColumn = -1;
  FTree.setColumnCount(fields.Count());
  auto* captions = new QTreeWidgetItem;
  for (int i = 0; i < fields.Count(); ++i)
  {
    const TField* field = fields.Get(i);
    const int32_t id = TAllItemsColumns::GetFieldID(view.GetidView(), field->FidField);
    FIDs << id;
    // The all-items view takes its captions from FColumns, which knows the fields of the modules;
    // a module view's fields are asked for their own names.
    const QString caption = allItems ? FColumns.GetAllItemsFieldName(id) : field->GetName();
    const bool icon = IsIconColumn(id) || (!allItems && IsModuleIconField(field->FidField));
    if (icon)
      captions->setIcon(i, id == 1006 ? QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon)
                                      : QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    else
      captions->setText(i, caption.toUpper());
    captions->setToolTip(i, GetLangStr(ColumnHintText).arg(caption.toUpper()));
    if (id == TSearchView::TitleField)
      FMainColumn = i;
  }
  FTree.setHeaderItem(captions);
  // Sections are laid out in the view's order, then sized and hidden as stored.
  for (int i = 0; i < fields.Count(); ++i)
  {
    // Moving one section shifts others, so the current place is read afresh in each pass. The
    // stored index is clamped to the existing columns: with 5 columns, an index of 9 becomes 4.
    const int from = header->visualIndex(i);
    const int to = std::clamp(int(fields.Get(i)->GetIndex()), 0, fields.Count() - 1);
    if (from != to)
      header->moveSection(from, to);
  }
  for (int i = 0; i < fields.Count(); ++i)
  {
    // A stored width below 16, zero included, is raised to 16 so that the column can still be seen
    // and grabbed.
    header->resizeSection(i, std::max(fields.Get(i)->GetWidth(), 16));
    header->setSectionHidden(i, !fields.Get(i)->GetVisible());
  }
  // Branches and indentation go to the title column wherever it stands. Without a title column the
  // value is -1, and Qt then uses the column shown first.
  FTree.setTreePosition(FMainColumn);
  VTHeaderUpdateSort(*header, view);
}

int32_t TAllItemsTree::ColumnID(int column) const
{
  return column >= 0 && column < FIDs.size() ? FIDs[column] : 0;
}

void TAllItemsTree::FillCells(QTreeWidgetItem* row, TZELKItem& item)
{
  for (int i = 0; i < FIDs.size(); ++i)
  {
    const int32_t id = FIDs[i];
    // Kind and attachments are drawn as icons, since GetAllItemsFieldText has no text for them. An
    // item without attachments keeps an empty cell.
    if (id == TSearchView::KindField)
      row->setIcon(i, KindIcon(item));
    else if (id == TSearchView::AttachmentsField)
    {
      if (!item.GetAttachmentNames().isEmpty())
        row->setIcon(i, QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon));
    }
    else
      row->setText(i, FColumns.GetAllItemsFieldText(item, id));
  }
}

QTreeWidgetItem* TAllItemsTree::AddRow(TZELKItem& item, QTreeWidgetItem* parent)
{
  // The constructor inserts the row at once, at the end of the parent or of the top level, and the
  // tree then owns it.
  auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&FTree);
  row->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(item.GetidItem()));
  // The row holds a bare pointer, so the item must outlive the row for as long as ItemOf is used
  // on it.
  row->setData(0, ItemRole, QVariant::fromValue<void*>(&item));
  FillCells(row, item);
  return row;
}

TZELKItem* TAllItemsTree::ItemOf(const QTreeWidgetItem* row)
{
  return row ? static_cast<TZELKItem*>(row->data(0, ItemRole).value<void*>()) : nullptr;
}

int64_t TAllItemsTree::IDOf(const QTreeWidgetItem* row)
{
  return row ? row->data(0, Qt::UserRole).toLongLong() : 0;
}

void TAllItemsTree::SortItems(QList<TZELKItem*>& items)
{
  if (!FView)
    return;
  // Only the all-items view needs CompareNodes, which can mix module keys; a module view compares
  // its own items. The stable sort leaves items that compare as 0 in their incoming order.
  if (FView->GetidView() == TSearchView::ViewID)
    std::stable_sort(items.begin(), items.end(),
                     [this](TZELKItem* a, TZELKItem* b) { return FColumns.CompareNodes(a, b) < 0; });
  else
    std::stable_sort(items.begin(), items.end(),
                     [this](TZELKItem* a, TZELKItem* b) { return FView->CompareItem(a, b) < 0; });
}

void TAllItemsTree::ShowItemHint(const QHelpEvent& event, TDB& db)
{
  const QTreeWidgetItem* row = FTree.itemAt(event.pos());
  if (!row || Params::Options.DisableTooltips)
  {
    QToolTip::hideText();
    return;
  }
  const int64_t id = IDOf(row);
  const QString text = GetItemText(db, GetItemType(id), false, id, 0);
  // The text is escaped before the line breaks become <br>; the other way round the tags would be
  // escaped too and show as text.
  QToolTip::showText(event.globalPos() + QPoint(8, 16), text.toHtmlEscaped().replace("\r\n", "<br>"), &FTree);
}

void TAllItemsTree::StoreHeader()
{
  // When the counts differ, the header was built for another set of columns, and its widths and
  // places would land on the wrong fields.
  if (FView && FTree.header()->count() == FView->GetColumnCount())
    VTHeaderStoreColumns(*FTree.header(), *FView);
}

void TAllItemsTree::HeaderClicked(int column)
{
  if (!FView)
    return;
  VTSortOnHeaderClick(FTree, *FView, column, static_cast<TTreeHeader*>(FTree.header())->ClickModifiers(), false);
  // The new sort order is stored before OnChanged, so it is already in the view when the owner
  // fills the list again.
  FView->Store();
  if (OnChanged)
    OnChanged();
}

void TAllItemsTree::FillHeaderMenu(QMenu& menu)
{
  menu.clear();
  if (!FView)
    return;
  // Widths and places the user has dragged go into the view first. Otherwise UpdateColumns, which
  // runs after a choice, would rebuild the header from the older stored values.
  StoreHeader();
  if (FView->GetidView() == TSearchView::ViewID)
  {
    FColumnSet->ResFieldsPMPopup(menu, FOwner);
    return;
  }
  // A module view: its own columns and the general chooser.
  TView* view = FView;
  menu.addSeparator();
  // The picks are listed in field order because the handler below uses an item's tag as the index
  // of the column in the view.
  QList<TColumnPick> columns;
  for (int i = 0; i < view->GetFields().Count(); ++i)
    columns << TColumnPick{view->GetFields().Get(i)->GetName(), view->GetFields().Get(i)->GetVisible()};
  UpdateFieldsMenu(&menu, columns, [view](QAction* item) {
    const int index = ActionTag(item);
    view->SetColumnVisible(index, !view->GetColumnVisible(index));
    view->Store();
  });
  QObject::connect(menu.addAction(GetLangStr(CustomizeText)), &QAction::triggered, &menu,
                   [this, view] { CustomizeFields(FOwner, view->GetFields(), view, true); });
}

void TAllItemsTree::ShowHeaderMenu(const QPoint& at)
{
  QMenu menu(&FTree);
  FillHeaderMenu(menu);
  // exec returns null when the menu is closed without a choice, and header and list then stay as
  // they are. After a choice the handlers have already changed the view, so the header is rebuilt
  // before the owner refills the rows.
  if (menu.exec(FTree.header()->mapToGlobal(at)) && FView)
  {
    UpdateColumns(*FView);
    if (OnChanged)
      OnChanged();
  }
}
