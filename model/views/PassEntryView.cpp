#include "model/views/PassEntryView.h"

#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "model/types/PassEntryList.h"

namespace
{
constexpr int NotesText = /*lang*/ 226;
constexpr int GroupsText = /*lang*/ 233;
constexpr int StatusText = /*lang*/ 242;
constexpr int AttachmentsText = /*lang*/ 2304;
constexpr int CreatedText = /*lang*/ 2801;
constexpr int LastChangedText = /*lang*/ 406;
constexpr int TagsText = /*lang*/ 225;
constexpr int LastUsedText = /*lang*/ 6856;
}  // namespace

TPassEntryView::TPassEntryView(TDB& DB) : TView(DB, ViewID), FPassEntries(std::make_unique<TPassEntryList>(DB, false))
{
  FDefSortField = TitleField;
}

TPassEntryView::~TPassEntryView() = default;

QString TPassEntryView::GetFieldName(int32_t idField) const
{
  switch (idField)
  {
  case NotesField: return GetLangStr(NotesText);
  case GroupsField: return GetLangStr(GroupsText);
  case StatusField: return GetLangStr(StatusText);
  case AttachmentsField: return GetLangStr(AttachmentsText);
  case CreatedField: return GetLangStr(CreatedText);
  case LastChangedField: return GetLangStr(LastChangedText);
  case TagsField: return GetLangStr(TagsText);
  case LastUsedField: return GetLangStr(LastUsedText);
  }
  const TBaseField* Definition = FPassEntries->GetFields().FindField(idField);
  return Definition ? Definition->GetName() : QString();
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
