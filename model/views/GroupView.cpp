#include "model/views/GroupView.h"

#include "foundation/settings/LangStr.h"
#include "model/types/ContactList.h"

namespace
{
constexpr int GroupsText = /*lang*/ 233;
constexpr int StatusText = /*lang*/ 242;
constexpr int AttachmentsText = /*lang*/ 2304;
constexpr int CreatedText = /*lang*/ 2801;
constexpr int LastChangedText = /*lang*/ 406;
constexpr int TagsText = /*lang*/ 225;
constexpr int NotesText = /*lang*/ 226;
}

TGroupView::TGroupView(TDB& DB) : TTreeView(DB, ViewID), FGroups(std::make_unique<TContactList>(DB, 0, false, true))
{
  FDefSortField = 3;
}

TGroupView::~TGroupView() = default;

QString TGroupView::GetFieldName(int32_t idField) const
{
  switch (idField)
  {
  case 90: return GetLangStr(GroupsText);
  case 91: return GetLangStr(StatusText);
  case 92: return GetLangStr(AttachmentsText);
  case 93: return GetLangStr(CreatedText);
  case 94: return GetLangStr(LastChangedText);
  case 95: return GetLangStr(TagsText);
  case 99: return GetLangStr(NotesText);
  }
  const TBaseField* Definition = FGroups->GetFields().FindField(idField);
  return Definition ? Definition->GetName() : QString();
}

TZELKItemList& TGroupView::GetDataList()
{
  return *FGroups;
}

QString TGroupView::GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat)
{
  (void)ExportFormat;
  return static_cast<TContact&>(Item).GetFieldByID(idField);
}

void TGroupView::Load(int64_t idParent)
{
  TView::Load(idParent);
  AddColumnsOfFieldsInUse(FGroups->GetFields(), ContactField::Notes, NewFieldWidth,
                          [this](TField& Field) { Field.FIndex = FFields->Count() - 1; });
}
