#pragma once

#include <QIODevice>
#include <QStringList>
#include <map>
#include <memory>

#include "foundation/core/ColumnLayout.h"
#include "foundation/core/TreeItem.h"

namespace ZelkTest
{
// Gives tests a tree of items and a set of columns, held in memory behind ITreeItem and
// IColumnLayout. Items live in a family keyed by id and store only their parent's id, so questions
// about ancestry go back to the family and are looked up afresh on each call. The column layout is
// independent of the items and keeps its state in public fields that a test can set up and
// inspect.
class TTestItems;

// An item as the tree controls see it, kept in a TTestItems family that answers its ancestry.
class TTestItem : public ITreeItem
{
public:
  // Family is kept by reference, so it must outlive the item and stay at the same address.
  TTestItem(TTestItems& Family, int64_t ID, int64_t Parent, const QString& Text)
    : FFamily(Family), FID(ID), FParent(Parent), FText(Text)
  {
  }

  int64_t GetidItem() const override { return FID; }
  int64_t GetidParent() const override { return FParent; }
  void SetidParent(int64_t Value) override { FParent = Value; }
  bool HasParent(int64_t ID) const override;
  bool GetReadOnly() const override { return ReadOnly; }
  bool HasReadOnlyChild() const override;
  void SetIndex(int32_t Value) override { Index = Value; }
  QString GetItemLink() const override { return "zelk://Passwords/" + QString::number(FID); }
  void StoreLinkToStream(QIODevice& Stream) override { Stream.write(FText.toUtf8() + '\n'); }

  const QString& Text() const { return FText; }
  bool ReadOnly = false;
  int32_t Index = -1;

private:
  TTestItems& FFamily;
  int64_t FID;
  int64_t FParent;
  QString FText;
};

class TTestItems
{
public:
  // An ID already present gets a new item and the old one is destroyed, which invalidates
  // references to it. Parent is not checked and may be added later.
  TTestItem& Add(int64_t ID, int64_t Parent, const QString& Text)
  {
    auto& Item = FItems[ID];
    Item = std::make_unique<TTestItem>(*this, ID, Parent, Text);
    return *Item;
  }
  TTestItem* Find(int64_t ID) const
  {
    const auto It = FItems.find(ID);
    return It == FItems.end() ? nullptr : It->second.get();
  }
  template <typename F>
  void ForEach(F&& Visit) const
  {
    for (const auto& [ID, Item] : FItems)
      Visit(*Item);
  }

private:
  std::map<int64_t, std::unique_ptr<TTestItem>> FItems;
};

inline bool TTestItem::HasParent(int64_t ID) const
{
  // Starts at the parent, so an item is not its own ancestor, and ends at the first id the family
  // lacks. With 2 under 1 and 3 under 2, asking 3 for 1 visits 2, then 1, and returns true.
  for (const TTestItem* Item = FFamily.Find(FParent); Item; Item = FFamily.Find(Item->FParent))
    if (Item->FID == ID)
      return true;
  return false;
}

inline bool TTestItem::HasReadOnlyChild() const
{
  bool Found = false;
  // Descendants at any depth count, but the item's own ReadOnly does not.
  FFamily.ForEach([&](const TTestItem& Item) { Found = Found || (Item.ReadOnly && Item.HasParent(FID)); });
  return Found;
}

// Columns and sort keys as a list view keeps them, with the list view's key rules.
class TTestLayout : public IColumnLayout
{
public:
  struct TColumn
  {
    int32_t idField;
    bool Visible;
    int32_t Width;
    int32_t Position;
  };

  explicit TTestLayout(std::vector<TColumn> Columns = {}) : Columns(std::move(Columns)) {}

  int GetColumnCount() const override { return static_cast<int>(Columns.size()); }
  int32_t GetFieldID(int Index) const override
  {
    return Index >= 0 && Index < GetColumnCount() ? Columns[Index].idField : 0;
  }
  int FindFieldColumn(int32_t idField) const override
  {
    // Searching from the end makes the last column win when a field occurs twice.
    for (int I = GetColumnCount() - 1; I >= 0; --I)
      if (Columns[I].idField == idField)
        return I;
    return -1;
  }
  QString GetFieldName(int32_t idField) const override { return "Field " + QString::number(idField); }
  bool GetColumnVisible(int Index) const override { return Columns[Index].Visible; }
  int32_t GetColumnWidth(int Index) const override { return Columns[Index].Width; }
  int32_t GetColumnPosition(int Index) const override { return Columns[Index].Position; }
  void SetColumnVisible(int Index, bool Value) override { Columns[Index].Visible = Value; }
  void SetColumnWidth(int Index, int32_t Value) override { Columns[Index].Width = Value; }
  void SetColumnPosition(int Index, int32_t Value) override { Columns[Index].Position = Value; }

  int32_t GetSortField() const override { return SortFields.isEmpty() ? 0 : SortFields[0].toInt(); }
  void SetSortField(int32_t Value) override
  {
    // An unchanged leading key keeps the keys after it; another value replaces the whole list, and
    // 0 empties it.
    if (Value == GetSortField())
      return;
    SortFields = Value == 0 ? QStringList() : QStringList{QString::number(Value)};
  }
  void AddSortFiled(int32_t idField) override
  {
    // A field already among the keys has its sign flipped in place: adding 7 to "3", "-7" gives
    // "3", "7", while adding 4 appends "4".
    for (QString& Key : SortFields)
      if (std::abs(Key.toInt()) == idField)
      {
        Key = QString::number(-Key.toInt());
        return;
      }
    SortFields << QString::number(idField);
  }
  const QStringList& GetSortFields() const override { return SortFields; }
  QStringList& GetPersistentWidths() override { return PersistentWidths; }
  void Load(int64_t idParent) override { LoadedParent = idParent; }
  void Store() override { ++Stores; }

  std::vector<TColumn> Columns;
  QStringList SortFields;
  QStringList PersistentWidths;
  int64_t LoadedParent = -1;
  int Stores = 0;
};
}
