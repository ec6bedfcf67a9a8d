#include "model/views/PassEntryView.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TextSortKey.h"
#include "model/types/FieldValuesItem.h"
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

  // Sorted one level at a time: the whole list by the first, then each run of entries that tie
  // on every level so far by the next. That is the order of one stable sort by all levels, and
  // a level's keys are made only for the entries whose order it decides: the user names only
  // for equal titles.
  const size_t Count = Entries.size();
  std::vector<size_t> Order(Count);
  std::iota(Order.begin(), Order.end(), size_t(0));
  std::vector<std::pair<size_t, size_t>> Runs;
  if (Count > 1)
    Runs.emplace_back(0, Count);
  int Compared = 0;
  for (size_t Level = 0; Level < Levels.size() && !Runs.empty(); ++Level)
  {
    const TLevel& L = Levels[Level];
    // The keys of the entries in the runs, by entry: the texts (or the formatted
    // values they are made of) are taken here, the keys made beside this thread too.
    std::vector<TTextSortKey> Keys;
    std::vector<size_t> KeyOfEntry;
    if (L.Text)
    {
      std::vector<std::pair<QString, bool>> Texts;
      // One allocation for the level's texts: grown by doubling, 10,000 of them moved 14 times.
      size_t InRuns = 0;
      for (const auto& [First, End] : Runs)
        InRuns += End - First;
      Texts.reserve(InRuns);
      KeyOfEntry.assign(Count, 0);
      for (const auto& [First, End] : Runs)
        for (size_t Place = First; Place < End; ++Place)
        {
          TPassEntry& Item = *Entries[Order[Place]];
          bool Formatted = false;
          QString Text = L.Field == TagsField ? Item.GetTags() : Item.FieldTextOrFormatted(L.Field, Formatted);
          KeyOfEntry[Order[Place]] = Texts.size();
          Texts.emplace_back(std::move(Text), Formatted);
        }
      Keys = MakeTextSortKeys(Texts.size(), [&Texts](size_t I) {
        return Texts[I].second ? PlainOfStoredHTML(Texts[I].first) : Texts[I].first;
      });
    }
    // Below, at or above 0 as entry A comes before, beside or after entry B on this level.
    const auto Compare = [&](size_t A, size_t B) {
      if (Pulse && ++Compared % PulseEvery == 0)
        Pulse();
      const int Result = L.Text ? Keys[KeyOfEntry[A]].Compare(Keys[KeyOfEntry[B]])
                                : ComparePassEntry(*Entries[A], *Entries[B], L.Field);
      return L.Sign * Result;
    };
    std::vector<std::pair<size_t, size_t>> Ties;
    for (const auto& [First, End] : Runs)
    {
      const auto Begin = Order.begin() + static_cast<std::ptrdiff_t>(First);
      std::stable_sort(Begin, Order.begin() + static_cast<std::ptrdiff_t>(End),
                       [&Compare](size_t A, size_t B) { return Compare(A, B) < 0; });
      for (size_t Tied = First, Place = First + 1; Place <= End; ++Place)
        if (Place == End || Compare(Order[Tied], Order[Place]) != 0)
        {
          if (Place - Tied > 1)
            Ties.emplace_back(Tied, Place);
          Tied = Place;
        }
    }
    Runs = std::move(Ties);
  }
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
