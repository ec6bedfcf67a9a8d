#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/types/PassEntryField.h"
#include "model/views/View.h"

class TPassEntry;
class TPassEntryList;

// The model of the password-entry list: its columns are the entry fields in use plus the
// pseudo-fields below, its layout and sort keys are kept per password group (the view's parent
// is the focused group), and it sorts by the entries' values. View id 8; without sort keys it
// sorts by title.
class TPassEntryView : public TView
{
public:
  static constexpr int32_t ViewID = 8;
  // The view's names of the pseudo-fields (PassPseudoField) and of the stock fields it names.
  static constexpr int32_t GroupsField = PassPseudoField::GroupNames;
  static constexpr int32_t StatusField = PassPseudoField::Status;
  static constexpr int32_t AttachmentsField = PassPseudoField::AttachmentNames;
  static constexpr int32_t CreatedField = PassPseudoField::Created;
  static constexpr int32_t LastChangedField = PassPseudoField::LastChanged;
  static constexpr int32_t TagsField = PassPseudoField::Tags;
  static constexpr int32_t LastUsedField = PassPseudoField::LastUsed;
  static constexpr int32_t NotesField = PassField::Notes;
  static constexpr int32_t TitleField = PassField::Title;
  static constexpr int32_t UserNameField = PassField::UserName;
  // The width a column of a field in use gets when the layout has none for it.
  static constexpr int32_t NewFieldWidth = 120;

  // Over a list of the active entries of the connection (not loaded here).
  explicit TPassEntryView(TDB& DB);
  ~TPassEntryView() override;

  // The pseudo-fields' language texts, else the display name of the field definition; empty
  // for an id that is neither.
  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TPassEntryList& GetPassEntries() const { return *FPassEntries; }
  // The entry's value of the field, the same for display and export but for the groups, which
  // a file names by their paths (TPassEntry::GetGroupPaths).
  QString GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat) override;
  // By each sort key in turn (negative: descending), then by title, user name and last change.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
  // The order of a stable sort of Entries by CompareItem, each text compared through a key
  // made once for its entry and field instead of in every comparison; Pulse, when given, runs
  // every PulseEvery comparisons (a long sort keeps a waiting report's window painted).
  void SortEntries(std::vector<TPassEntry*>& Entries, const std::function<void()>& Pulse = {},
                   int PulseEvery = 4096);
  // The stored layout, then: every field in use gets a column (width 120) when it has none;
  // columns of fields that are no longer in use go, the pseudo-fields 890 to 895 excepted; in
  // the links panel the columns from default or unparented rows show only title and creation;
  // the status column never shows.
  void Load(int64_t idParent) override;

private:
  std::unique_ptr<TPassEntryList> FPassEntries;
};

// The order of two entries by one field K (its absolute value), ascending: 0 by position, 891
// by sharing status, 893, 894 and 896 by creation, last change and last use, 895 by tags, any
// other field by its text.
int ComparePassEntry(TPassEntry& A, TPassEntry& B, int32_t K);
