/*
 * Gives the tree view a list of password groups that the view owns; its columns have no captions.
 */
#include "model/views/PassGroupView.h"

#include "model/types/PassGroupList.h"

TPassGroupView::TPassGroupView(TDB& DB) : TTreeView(DB, ViewID), FGroups(std::make_unique<TPassGroupList>(DB, false))
{
  FDefSortField = 3;
}

TPassGroupView::~TPassGroupView() = default;

QString TPassGroupView::GetFieldName(int32_t idField) const
{
  (void)idField;
  return QString();
}

TZELKItemList& TPassGroupView::GetDataList()
{
  return *FGroups;
}
