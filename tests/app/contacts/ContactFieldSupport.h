#pragma once

#include "foundation/db/DB.h"
#include "model/types/ContactField.h"

#include <QStringList>

namespace ZelkTest
{
// Stores a new contact field definition of the kind, with its choice values; its id.
inline int32_t AddContactField(TDB& DB, const QString& Name, TFieldType Kind, const QStringList& Values = {})
{
  TContactFieldList Fields(DB, false);
  TContactField* Field = Fields.Items(Fields.AddField(Name, Kind));
  for (const QString& Value : Values)
    Field->GetValues().Add(Value);
  Field->Stamp();
  Fields.Store(false);
  return Field->GetidField();
}
}
