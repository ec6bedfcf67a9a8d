#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/views/View.h"

class TNoteList;

// The model of the note tree: the notes of the connection, live or in the trash. View id 5;
// without sort keys the notes keep their positions.
class TNoteView : public TTreeView
{
public:
  static constexpr int32_t ViewID = 5;

  TNoteView(TDB& DB, bool Deleted);
  ~TNoteView() override;

  // The captions of the note columns (501 kind, 506 title, 511 folder, 513 created, 514 last
  // changed, 520 tags); empty for any other id.
  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TNoteList& GetNotes() const { return *FNotes; }

private:
  std::unique_ptr<TNoteList> FNotes;
};
