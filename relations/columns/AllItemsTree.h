#pragma once

#include <QList>
#include <QObject>
#include <cstdint>
#include <functional>

class QHelpEvent;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TAllItemsColumns;
class TAllItemsColumnSet;
class TDB;
class TView;
class TZELKItem;

// A list of items of any kind on screen (the related-items panel, the item picker): its header
// shows the columns of one of the owner's views (the all-items view or a module view), each row
// one item with the cells of the all-items columns, rows ordered by that view's sort keys. A
// header click sorts, the header's menu hides and shows columns, and the header's widths and
// order go back into the view when the owner changes views or closes.
class TAllItemsTree : public QObject
{
  Q_OBJECT

public:
  // The tree gets a header of its own; tree and columns outlive this object.
  TAllItemsTree(QTreeWidget& tree, TAllItemsColumns& columns, QWidget* owner);
  ~TAllItemsTree() override;

  // Rebuilds the header for the view: one column per column of the view in its order, hidden
  // when the column is, an icon in place of the caption for columns that show icons, the
  // caption in upper case otherwise; the main column is the title's.
  void UpdateColumns(TView& view);
  TView* View() const { return FView; }
  // The all-items id of the header's column; 0 outside.
  int32_t ColumnID(int column) const;
  int MainColumn() const { return FMainColumn; }

  // A row for the item under parent (none: top level), its cells filled.
  QTreeWidgetItem* AddRow(TZELKItem& item, QTreeWidgetItem* parent = nullptr);
  static TZELKItem* ItemOf(const QTreeWidgetItem* row);
  static int64_t IDOf(const QTreeWidgetItem* row);

  // Orders the items by the view's sort keys; items the keys do not order keep their order.
  void SortItems(QList<TZELKItem*>& items);
  // Writes the header's widths and order into the view and stores it.
  void StoreHeader();
  // The header's menu: a check item per column (the last visible one cannot go), then the
  // column editor.
  void FillHeaderMenu(QMenu& menu);

  // The hint over a row at the cursor plus (8, 16): the item's text without any masked value,
  // nothing for a hidden private item; over no row, or with tooltips off, none.
  void ShowItemHint(const QHelpEvent& event, TDB& db);

  // After a header click or a change of columns: the owner fills the list again.
  std::function<void()> OnChanged;

private:
  void HeaderClicked(int column);
  void ShowHeaderMenu(const QPoint& at);
  void FillCells(QTreeWidgetItem* row, TZELKItem& item);

  QTreeWidget& FTree;
  TAllItemsColumns& FColumns;
  QWidget* FOwner;
  TAllItemsColumnSet* FColumnSet;
  TView* FView = nullptr;
  QList<int32_t> FIDs;
  int FMainColumn = -1;
};

// The icon of a cell whose column shows one (the item's kind, its attachments); none for other
// columns and for items without attachments.
bool IsIconColumn(int32_t id);
