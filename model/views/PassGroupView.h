#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/views/View.h"

class TPassGroupList;

// The model of the password-group tree: it only sorts, children under their parents, by title
// unless sort keys say otherwise. View id 9; it has no customisable columns.
class TPassGroupView : public TTreeView
{
public:
  static constexpr int32_t ViewID = 9;

  // Over a list of the active groups of the connection (not loaded here).
  explicit TPassGroupView(TDB& DB);
  ~TPassGroupView() override;

  // The tree shows no columns of its own: no field has a caption.
  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TPassGroupList& GetGroups() const { return *FGroups; }

private:
  std::unique_ptr<TPassGroupList> FGroups;
};
