#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/views/View.h"

class TContact;
class TContactList;

// The model of the contact list: its columns are the contact fields in use plus the
// pseudo-fields, and it sorts by the contacts' values, date fields as dates. View id 1; without
// sort keys it sorts by first name.
class TContactView : public TView
{
public:
  static constexpr int32_t ViewID = 1;
  static constexpr int32_t GroupsField = 90;
  static constexpr int32_t StatusField = 91;
  static constexpr int32_t AttachmentsField = 92;
  static constexpr int32_t CreatedField = 93;
  static constexpr int32_t LastChangedField = 94;
  static constexpr int32_t TagsField = 95;
  static constexpr int32_t PictureField = 98;
  static constexpr int32_t NotesField = 99;
  static constexpr int32_t NewFieldWidth = 120;

  // Over a list of the connection's contacts of that status (not loaded here).
  TContactView(TDB& DB, int Status = 0, bool CollectedAdr = false);
  ~TContactView() override;

  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TContactList& GetContacts() const { return *FContacts; }
  QString GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat) override;
  // By each sort key in turn (negative: descending), then by first name, last name and last
  // change.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
  // The stored layout, then: every field in use gets a column when it has none; columns of
  // fields no longer in use go (the pseudo-fields 90 to 95 excepted); in a links panel the
  // columns from default or unparented rows show only the names, the company and the change.
  void Load(int64_t idParent) override;

private:
  std::unique_ptr<TContactList> FContacts;
};

// The order of two contacts by one field K, ascending: 0 by position, 91 by sharing status, 93
// and 94 by time, 90, 92 and 95 by text, a date field by date (no date first), any other by text.
int CompareContact(TContact& A, TContact& B, int32_t K);
