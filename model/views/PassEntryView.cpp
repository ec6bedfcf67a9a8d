#include "model/views/PassEntryView.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TextSortKey.h"
#include "model/types/PassEntryList.h"

namespace
{
constexpr int GroupsText = /*lang*/ 233;
constexpr int LastUsedText = /*lang*/ 6856;

// The keys ComparePassEntry orders by a value of the entry; it orders every other field by its
// text, for which a sort makes each entry's key once.
bool OrdersByValue(int32_t K)
{
  return K == 0 || K == TPassEntryView::StatusField || K == TPassEntryView::CreatedField ||
         K == TPassEntryView::LastChangedField || K == TPassEntryView::LastUsedField;
}
}  // namespace

TPassEntryView::TPassEntryView(TDB& DB) : TView(DB, ViewID), FPassEntries(std::make_unique<TPassEntryList>(DB, false))
{
  FDefSortField = TitleField;
}

TPassEntryView::~TPassEntryView() = default;

QString TPassEntryView::GetFieldName(int32_t idField) const
{
  if (idField == LastUsedField)
    return GetLangStr(LastUsedText);
  return ItemFieldName(FPassEntries->GetFields(), idField, GroupsField, GroupsText);
}

TZELKItemList& TPassEntryView::GetDataList()
{
  return *FPassEntries;
}

QString TPassEntryView::GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat)
{
  auto& Entry = static_cast<TPassEntry&>(Item);
  // A file keeps the groups' places in the tree, so that its import rebuilds them.
  if (ExportFormat && idField == GroupsField)
    return Entry.GetGroupPaths();
  return Entry.GetFieldByID(idField);
}

int ComparePassEntry(TPassEntry& A, TPassEntry& B, int32_t K)
{
  switch (K)
  {
  case 0: return A.FIndex - B.FIndex;
  case TPassEntryView::StatusField: return A.GetStatus() - B.GetStatus();
  case TPassEntryView::CreatedField: return CompareDateTime(A.FCreated, B.FCreated);
  case TPassEntryView::LastChangedField: return CompareDateTime(A.FLastChanged, B.FLastChanged);
  case TPassEntryView::TagsField: return AnsiCompareText(A.GetTags(), B.GetTags());
  case TPassEntryView::LastUsedField: return CompareDateTime(A.GetLastUsed(), B.GetLastUsed());
  }
  return AnsiCompareText(A.GetFieldByID(K), B.GetFieldByID(K));
}

int TPassEntryView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  TPassEntry& A = *static_cast<TPassEntry*>(Item1);
  TPassEntry& B = *static_cast<TPassEntry*>(Item2);
  if (const int Result = CompareBySortKeys([&](int32_t Field) { return ComparePassEntry(A, B, Field); }))
    return Result;
  for (int32_t Field : {TitleField, UserNameField, LastChangedField})
    if (const int Result = ComparePassEntry(A, B, Field))
      return Result;
  return 0;
}

void TPassEntryView::SortEntries(std::vector<TPassEntry*>& Entries, const std::function<void()>& Pulse,
                                 int PulseEvery)
{
  // The fields CompareItem looks at, in its order, with their direction.
  struct TLevel
  {
    int32_t Field;
    int Sign;
    bool Text;
  };
  std::vector<TLevel> Levels;
  const auto AddLevel = [&](int32_t Field, int Sign) {
    Levels.push_back({Field, Sign, !OrdersByValue(Field)});
  };
  for (const QString& Key : FSortFields)
  {
    const int32_t SortField = StrToInt(Key);
    AddLevel(SortField < 0 ? -SortField : SortField, SortField < 0 ? -1 : 1);
  }
  for (const int32_t Field : {TitleField, UserNameField, LastChangedField})
    AddLevel(Field, 1);

  // A text's key is made when a comparison first needs it: the later levels only break ties.
  const size_t Count = Entries.size();
  std::vector<std::optional<TTextSortKey>> Keys(Count * Levels.size());
  const auto KeyOf = [&](size_t Entry, size_t Level) -> const TTextSortKey& {
    std::optional<TTextSortKey>& Key = Keys[Entry * Levels.size() + Level];
    if (!Key)
    {
      TPassEntry& Item = *Entries[Entry];
      const int32_t Field = Levels[Level].Field;
      Key.emplace(Field == TagsField ? Item.GetTags() : Item.GetFieldByID(Field));
    }
    return *Key;
  };
  std::vector<size_t> Order(Count);
  std::iota(Order.begin(), Order.end(), size_t(0));
  int Compared = 0;
  std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
    if (Pulse && ++Compared % PulseEvery == 0)
      Pulse();
    for (size_t Level = 0; Level < Levels.size(); ++Level)
    {
      const TLevel& L = Levels[Level];
      const int Result = L.Text ? KeyOf(A, Level).Compare(KeyOf(B, Level))
                                : ComparePassEntry(*Entries[A], *Entries[B], L.Field);
      if (Result != 0)
        return L.Sign * Result < 0;
    }
    return false;
  });
  std::vector<TPassEntry*> Sorted;
  Sorted.reserve(Count);
  for (const size_t I : Order)
    Sorted.push_back(Entries[I]);
  Entries = std::move(Sorted);
}

void TPassEntryView::Load(int64_t idParent)
{
  TView::Load(idParent);
  const TPassEntryFieldList& Definitions = FPassEntries->GetFields();
  AddColumnsOfFieldsInUse(Definitions, NotesField, NewFieldWidth);
  DropColumnsOfFieldsNotInUse(Definitions, GroupsField, TagsField);
  ShowOnlyInLinksPanel({TitleField, CreatedField});
  const int Status = FFields->IndexOfField(StatusField);
  if (Status >= 0)
    FFields->Delete(Status);
}
