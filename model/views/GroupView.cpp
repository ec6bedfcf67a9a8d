/*
 * Backs the contact-group tree with a TContactList created for groups, which supplies the
 * captions, cell texts and columns. Load reads the stored layout before it adds columns for fields
 * in use that have none.
 */
#include "model/views/GroupView.h"

#include "foundation/settings/LangStr.h"
#include "model/types/ContactList.h"

namespace
{
constexpr int GroupsText = /*lang*/ 233;
}

TGroupView::TGroupView(TDB& DB) : TTreeView(DB, ViewID), FGroups(std::make_unique<TContactList>(DB, 0, false, true))
{
  FDefSortField = 3;
}

TGroupView::~TGroupView() = default;

QString TGroupView::GetFieldName(int32_t idField) const
{
  return ItemFieldName(FGroups->GetFields(), idField, ContactPseudoField::GroupNames, GroupsText);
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
  // Unlike the contact view, this one drops no columns here when their fields fall out of use.
  AddColumnsOfFieldsInUse(FGroups->GetFields(), ContactField::Notes, NewFieldWidth,
                          [this](TField& Field) { Field.FIndex = FFields->Count() - 1; });
}
