#pragma once

#include "foundation/core/ItemType.h"
#include "model/types/BaseField.h"
#include "model/types/BaseFieldList.h"

// A user-defined field of events or of to-dos.
class TTaskField : public TBaseField
{
public:
  using TBaseField::TBaseField;

  // Columns idField, LastChanged, Name, FieldIndex, FieldType, FieldValues; always in use.
  void LoadFromSQL(TFbSQL& Row) override;
  // P0 item type, P1 last changed, P2 name, P3 kind, P4 values (one per line), P5 id.
  void StoreToSQL(TFbSQL& Statement) override;
};

// The field definitions of events (itTask) or of to-dos (itToDo), loaded when made.
class TTaskFieldList : public TBaseFieldList
{
public:
  TTaskFieldList(TDB& DB, TItemType ParentItemType);

  TTaskField* Items(int Index) const { return static_cast<TTaskField*>(Get(Index)); }
  TBaseField* AddNew() override;

  TItemType FParentItemType;
};
