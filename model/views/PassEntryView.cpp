#include "model/views/PassEntryView.h"

#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "model/types/PassEntryList.h"

namespace
{
constexpr int GroupsText = /*lang*/ 233;
constexpr int LastUsedText = /*lang*/ 6856;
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
  (void)ExportFormat;
  return static_cast<TPassEntry&>(Item).GetFieldByID(idField);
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
