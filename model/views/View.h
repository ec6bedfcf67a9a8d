#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/core/ColumnLayout.h"
#include "model/views/Field.h"

class TBaseFieldList;

class TDB;
class TZELKItem;
class TZELKItemList;

// The model behind one list or tree on screen: the item list it shows, its columns, the
// captions and texts of its field ids, how two of its items compare, the field ids it is
// sorted by and the item that was selected. Sort keys and the selected item are stored per
// database user, view id and parent in ViewParams (through ViewParamView, the connected user's
// rows); the columns in Fields (TFieldList).
//
// A view belongs to the thread of its connection. The list controls of the windows reach its
// columns and sort keys through IColumnLayout.
class TView : public IColumnLayout
{
public:
  // Parents that ask for something other than a stored layout: the module view's factory
  // layout, the same for a view in an item's links panel, a view in a links panel, a view in
  // the item picker.
  static constexpr int64_t FactoryLayoutParent = -9999;
  static constexpr int64_t FactoryLinksLayoutParent = -9998;
  static constexpr int64_t LinksPanelParent = -2;
  static constexpr int64_t ItemPickerParent = -3;
  // The most the stored sort-key text holds.
  static constexpr int MaxSortFieldsLength = 60;

  // Modified, no columns, no sort keys.
  TView(TDB& DB, int32_t idView);
  ~TView() override;
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  // The caption of a field id.
  QString GetFieldName(int32_t idField) const override = 0;
  // The list the view shows and sorts.
  virtual TZELKItemList& GetDataList() = 0;
  // The text of a field of an item; ExportFormat asks for the plain export form instead of the
  // display form. Empty here.
  virtual QString GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat);
  // Negative, zero or positive.
  virtual int CompareItem(TZELKItem* Item1, TZELKItem* Item2) = 0;
  // Reads the columns, the sort keys and the selected item of the parent; without a stored row
  // there are no keys and no selection. The view is not modified afterwards.
  void Load(int64_t idParent) override;
  // Writes the columns, then (when the view is modified) the sort keys and the selected item.
  void Store() override;

  TDB& GetDB() const { return FDB; }
  int32_t GetidView() const { return FidView; }
  TFieldList& GetFields() { return *FFields; }
  bool GetModified() const { return FModified; }

  // The first sort key, or the default sort field when there is none or it is not a number.
  int32_t GetSortField() const override;
  // Nothing when Value is the sort field already; the default sort field empties the keys,
  // any other value becomes the single key. The view is then modified.
  void SetSortField(int32_t Value) override;
  // A header click: the key of that field (either sign) flips its sign in place; else, when
  // the last key is that field, it flips; else the field joins as the least significant key,
  // ascending.
  void AddSortFiled(int32_t idField) override;
  const QStringList& GetSortFields() const override { return FSortFields; }

  int64_t GetidParent() const { return FidParent; }
  // A different parent flags every column modified, so the next Store writes the whole layout
  // under it.
  void SetidParent(int64_t Value);
  int64_t GetSelectedID() const { return FSelectedID; }
  void SetSelectedID(int64_t Value);
  // The field id of the column at Index; 0 outside the columns.
  int32_t GetFieldID(int Index) const override;

  // The columns as the list controls see them (IColumnLayout): the fields in list order.
  int GetColumnCount() const override;
  int FindFieldColumn(int32_t idField) const override;
  bool GetColumnVisible(int Index) const override;
  int32_t GetColumnWidth(int Index) const override;
  int32_t GetColumnPosition(int Index) const override;
  void SetColumnVisible(int Index, bool Value) override;
  void SetColumnWidth(int Index, int32_t Value) override;
  void SetColumnPosition(int Index, int32_t Value) override;
  QStringList& GetPersistentWidths() override { return PersistentWidths; }

  // Sorts the rows in place.
  void Sort();
  // Hides every visible column whose text is empty for every row.
  void HideEmptyFields();

  // The rows the view sorts and fits its columns to: the items of the data list, compared by
  // CompareItem. Views of rows that are no items (the trash, attachments) give their own.
  virtual int RowCount();
  virtual int CompareRows(int Index1, int Index2);
  virtual void ExchangeRows(int Index1, int Index2);
  virtual QString RowText(int Index, int32_t idField);

  // Field id and width pairs the list controls keep while they fit columns to a control.
  QStringList PersistentWidths;

protected:
  // The first difference by the sort keys, most significant first: Compare of a key's field
  // (its absolute value), negated for a descending key; 0 when every key ties.
  template <typename F>
  int CompareBySortKeys(F&& Compare) const
  {
    for (const QString& Key : FSortFields)
    {
      const int32_t SortField = StrToInt(Key);
      const int Result = Compare(SortField < 0 ? -SortField : SortField);
      if (Result != 0)
        return SortField < 0 ? -Result : Result;
    }
    return 0;
  }

  // In a links panel (parent -2 or -9998) the columns from default or unparented rows show only
  // the given fields.
  void ShowOnlyInLinksPanel(std::initializer_list<int32_t> Shown);
  // Every field in use but the notes that has no column gets one of Width at the end; Added
  // sees each new column as it joins.
  void AddColumnsOfFieldsInUse(const TBaseFieldList& Definitions, int32_t NotesField, int32_t Width,
                               const std::function<void(TField&)>& Added = {});
  // Columns of fields that are no longer in use go, the pseudo-fields FirstKept to LastKept
  // excepted.
  void DropColumnsOfFieldsNotInUse(const TBaseFieldList& Definitions, int32_t FirstKept, int32_t LastKept);
  // The column name of a field of items with field definitions: from FirstPseudo on the
  // pseudo-fields groups (named by GroupsText), status, attachments, created, last changed and
  // tags, and the notes at FirstPseudo + 9; any other id the name of its definition, '' when it
  // has none.
  static QString ItemFieldName(const TBaseFieldList& Definitions, int32_t idField, int32_t FirstPseudo, int GroupsText);

  TDB& FDB;
  bool FModified = true;
  int32_t FidView;
  int64_t FidParent = 0;
  int64_t FSelectedID = 0;
  std::unique_ptr<TFieldList> FFields;
  int32_t FDefSortField = 0;
  QStringList FSortFields;  // most significant first; negative: descending
};

// The base of the views of trees: items compare by their ancestors first, so children follow
// their parents.
class TTreeView : public TView
{
public:
  using TView::TView;
  // 0 when either item is missing; else CompareTreeItem with the first sort key (which must
  // be a number) or, without keys, the default sort field.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
};

// The in-place quicksort behind TView::Sort, over the positions L..R of any list: Compare(I, J)
// orders the elements at two positions, Exchange(I, J) swaps them. The middle element is the
// pivot and is never compared with itself. The cursors never leave L..R, also under an order
// that is not transitive (times equal within a millisecond are). Not stable.
template <typename TCompare, typename TExchange>
void QuickSort(int L, int R, TCompare&& Compare, TExchange&& Exchange)
{
  int I;
  do
  {
    I = L;
    int J = R;
    int Pivot = (L + R) / 2;
    do
    {
      while (I != Pivot && I < R && Compare(I, Pivot) < 0)
        ++I;
      while (J != Pivot && J > L && Compare(J, Pivot) > 0)
        --J;
      if (I <= J)
      {
        if (I != J)
        {
          if (Pivot == I)
            Pivot = J;
          else if (Pivot == J)
            Pivot = I;
          Exchange(I, J);
        }
        ++I;
        --J;
      }
    }
    while (I <= J);
    if (L < J)
      QuickSort(L, J, Compare, Exchange);
    L = I;
  }
  while (I < R);
}

// The ancestor of Item at Level (the root level is 0); null when Item lies above that level.
TZELKItem* GetParentItem(TZELKItem* Item, int Level);
// The order of two nodes of one level by field S (negative: descending): 2 none, 3 subjects,
// 4 creation (newest first), any other field the positions; ties go to the newest last change,
// then to the low 32 bits of the ids.
int CompareItem(TZELKItem* Node1, TZELKItem* Node2, int32_t SortField);
// Ancestors level by level from the root, the first difference deciding; else a parent before
// its children. The form without a field orders by position.
int CompareTreeItem(TZELKItem* Item1, TZELKItem* Item2, int32_t SortField = 0);
