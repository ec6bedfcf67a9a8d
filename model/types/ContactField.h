#pragma once

#include "model/types/BaseField.h"
#include "model/types/BaseFieldList.h"

// The contact fields with a fixed role; user-added fields get random ids of at least 10000.
namespace ContactField
{
constexpr int32_t FirstName = 1;
constexpr int32_t LastName = 2;
constexpr int32_t Birthday = 15;
constexpr int32_t Company = 21;  // the subject when both names are empty; fallback for initials
constexpr int32_t Anniversary = 60;
constexpr int32_t GroupName = 80;  // the subject of a contact group
constexpr int32_t Notes = 99;      // keeps its line breaks; a definition that is no row
}

// A contact (or contact group) field definition. Besides the base definition it carries the
// category of the yearly events made from a date field, whether the calendar shows the date at
// the bottom, and for address parts the first id of their address block: an address is five
// consecutive ids, the first naming the block (stock blocks 6, 27, 44 and 85).
class TContactField : public TBaseField
{
public:
  // A new definition whose id leaves room for an address block after it.
  explicit TContactField(TBaseFieldList* List);

  // The stock kinds by id (phones, internet addresses, address parts, the dates 15 and 60),
  // else the stored kind.
  TFieldType GetType() const override;
  // The notes field and stock fields without a stored name show their language text; address
  // parts of a user block are prefixed with the block's name.
  QString GetName() const override;
  // 0 unless an address part; else the first id of its block.
  int32_t GetidParent() const;
  // An address part's block name: the name stored on the block's first field, else the
  // language text of a stock block; '' for other fields.
  QString GetAddressName() const;
  // Stores the block name on the block's first field.
  void SetAddressName(const QString& Value);
  // An address part is named without its block's name, which its shown name puts in front;
  // a stock part given its own language text keeps no name.
  void SetName(const QString& Value) override;
  int32_t GetTaskCategory() const { return FTaskCategory; }
  bool GetShowAtBottom() const { return FShowAtBottom; }
  void SetTaskCategory(int32_t Value);
  void SetShowAtBottom(bool Value);

  // Columns idField, idParent, LastChanged, Enabled, Name, FieldType, TaskCategory,
  // ShowAtBottom, FieldIndex, FieldValues.
  void LoadFromSQL(TFbSQL& Row) override;
  // P0 last changed, P1 enabled, P2 name, P3 group flag, P4 kind, P5 task category, P6 show at
  // bottom, P7 values, P8 parent, P9 id.
  void StoreToSQL(TFbSQL& Statement) override;
  // The base form, then parent (4), task category (4), show at bottom (1).
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;
  void Assign(const TBaseField& Field) override;

  int32_t FTaskCategory = 0;
  bool FShowAtBottom = false;
  mutable int32_t FidParent = 0;
};

// The field definitions of contacts, or of contact groups, loaded when made.
class TContactFieldList : public TBaseFieldList
{
public:
  TContactFieldList(TDB& DB, bool Group);

  TContactField* Items(int Index) const { return static_cast<TContactField*>(Get(Index)); }
  TContactField* FindField(int32_t idField) const
  {
    return static_cast<TContactField*>(TBaseFieldList::FindField(idField));
  }
  TBaseField* AddNew() override;

  using TBaseFieldList::AddField;
  using TBaseFieldList::IndexOfField;
  // The first position (among those in use, or all) of a definition of that kind whose shown
  // name, for an address its block name, is Name; -1, also for an empty name.
  int IndexOfField(const QString& Name, TFieldType FieldType, bool EnabledOnly) const;
  // Puts the definition of that kind and name (a new one when there is none) in use; an
  // address makes a new block. -1 without the right to edit field definitions.
  int AddField(const QString& Name, TFieldType FieldType);
  // Puts the address block that starts at FirstID in use, its first field named Name; FirstID 0
  // makes a new block at free random ids of at least 10000. The first field's position; -1
  // without a name for a new block or without the right to edit field definitions.
  int AddAddress(const QString& Name, int32_t FirstID);
  // The first part of block idParent (not its first field) whose shown name is Name; -1.
  int IndexOfAddressField(const QString& Name, int32_t idParent, bool EnabledOnly = true) const;
  // Puts one part of block idParent in use: the definition idField, else the part named Name,
  // else a new one, named Name. Its position; -1 without a name or an id, or without the right
  // to edit field definitions.
  int AddAddressField(const QString& Name, int32_t idParent, int32_t idField);
  // The first field of an address block takes its whole block along; one of a block's five
  // parts only goes out of use; any other field as in every list.
  void DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction) override;

  bool FGroup;
};
