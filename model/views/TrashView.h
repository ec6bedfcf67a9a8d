#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/views/View.h"

class TDeletedItem;
class TDeletedItemList;
class TAllItemList;

// The model of the trash: light rows of deleted items of every kind. Its columns are read by
// field id modulo 100 (1 kind, 2 created, 3 last changed, 4 deleted, 5 title, 6 folder,
// 7 attachments), so one class serves column tables that differ only in the hundreds.
class TTrashView : public TView
{
public:
  // The view id of the trash and the all-items lists.
  static constexpr int32_t TrashViewID = 4;

  TTrashView(TDB& DB, int32_t idView);
  ~TTrashView() override;

  QString GetFieldName(int32_t idField) const override;
  // The rows are no items: the view shows GetDataRows.
  TZELKItemList& GetDataList() override;
  virtual TDeletedItemList& GetDataRows();
  // The rows have their own texts; items keep the view's.
  using TView::GetFieldText;
  QString GetFieldText(TDeletedItem& Row, int32_t idField, bool ExportFormat);
  // By each sort key (negative: descending), then by title and last change.
  int CompareItem(TDeletedItem* Row1, TDeletedItem* Row2);
  // The rows are no items: 0.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
  // The stored layout; in a links panel the columns from default or unparented rows show
  // last change, deletion and title, the title first.
  void Load(int64_t idParent) override;

  int RowCount() override;
  int CompareRows(int Index1, int Index2) override;
  void ExchangeRows(int Index1, int Index2) override;
  QString RowText(int Index, int32_t idField) override;

private:
  std::unique_ptr<TDeletedItemList> FDeletedItems;
};

// The model of the item picker's search over everything: the trash view's columns over the
// rows of live items.
class TAllItemsView : public TTrashView
{
public:
  TAllItemsView(TDB& DB, int32_t idView);
  ~TAllItemsView() override;

  TDeletedItemList& GetDataRows() override;
  TAllItemList& GetAllItems() const { return *FAllItems; }

private:
  std::unique_ptr<TAllItemList> FAllItems;
};
