#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/views/View.h"

class TContactList;

// The model of the contact-group tree: children under their parents, by name unless sort keys
// say otherwise; its columns are the group fields in use. View id 6.
class TGroupView : public TTreeView
{
public:
  static constexpr int32_t ViewID = 6;
  static constexpr int32_t NewFieldWidth = 120;

  // Over a list of the connection's groups (not loaded here).
  explicit TGroupView(TDB& DB);
  ~TGroupView() override;

  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TContactList& GetGroups() const { return *FGroups; }
  QString GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat) override;
  // The stored layout, then a visible column at the end for every group field in use (but the
  // notes) that has none.
  void Load(int64_t idParent) override;

private:
  std::unique_ptr<TContactList> FGroups;
};
