#pragma once

#include "model/types/BaseField.h"
#include "model/types/BaseFieldList.h"

// The stock fields of a password entry; user-added fields get random ids of at least 10000.
namespace PassField
{
constexpr int32_t Title = 801;  // kept equal to the entry's subject
constexpr int32_t UserName = 802;
constexpr int32_t Password = 803;  // masked
constexpr int32_t URL = 805;
constexpr int32_t Notes = 899;  // formatted text; a definition that is no row
}

// The ids of the password list's columns that are no field definitions but read other parts of
// an entry. Group names to tags sit at the offsets every item with field values shares
// (PseudoFieldOffset, checked where the entry reads them).
namespace PassPseudoField
{
constexpr int32_t GroupNames = 890;
constexpr int32_t Status = 891;  // sharing status; a sort key, never a column
constexpr int32_t AttachmentNames = 892;
constexpr int32_t Created = 893;
constexpr int32_t LastChanged = 894;
constexpr int32_t Tags = 895;
constexpr int32_t LastUsed = 896;  // a sort key of the list layout; no stored column keeps it
constexpr int32_t First = GroupNames;
constexpr int32_t Last = LastUsed;
}

// Whether the id is one of the pseudo-fields: the list edits none of them in place, and a find
// reads them from the entry each time instead of keeping their texts with its values.
constexpr bool IsPassPseudoField(int32_t idField)
{
  return idField >= PassPseudoField::First && idField <= PassPseudoField::Last;
}

// A password field definition: its kind byte is the masked flag (1 masked, 0 plain).
class TPassEntryField : public TBaseField
{
public:
  using TBaseField::TBaseField;

  // The notes field shows its language text; any other field its stored name, or, for a stock
  // field without one, its own language text.
  QString GetName() const override;
  bool GetMasked() const { return FType == 1; }
  void SetMasked(bool Value);

  // Columns idField, LastChanged, Enabled, Name, FieldType, FieldIndex.
  void LoadFromSQL(TFbSQL& Row) override;
  // P0 last changed, P1 enabled, P2 name, P3 kind, P4 id.
  void StoreToSQL(TFbSQL& Statement) override;
  // The base copy, then the masked flag of another password field definition.
  void Assign(const TBaseField& Field) override;
};

// The password field definitions of the vault, in the current user's order, the notes field
// last among those in use. Loaded when made.
class TPassEntryFieldList : public TBaseFieldList
{
public:
  explicit TPassEntryFieldList(TDB& DB);

  TPassEntryField* Items(int Index) const { return static_cast<TPassEntryField*>(Get(Index)); }
  TPassEntryField* FindField(int32_t idField) const
  {
    return static_cast<TPassEntryField*>(TBaseFieldList::FindField(idField));
  }
  TBaseField* AddNew() override;
};
