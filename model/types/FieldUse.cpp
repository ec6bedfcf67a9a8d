#include "model/types/FieldUse.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/PackedFields.h"
#include "model/types/ContactField.h"
#include "model/types/TaskField.h"

#include <QStringList>

namespace
{
// The tables whose rows keep values of the list's fields, the previous versions among them.
QStringList ValueTables(const TBaseFieldList& Fields)
{
  if (const auto* Contacts = dynamic_cast<const TContactFieldList*>(&Fields))
    return Contacts->FGroup ? QStringList{"Groups", "HistGroups"} : QStringList{"Contacts", "HistContacts"};
  if (const auto* Tasks = dynamic_cast<const TTaskFieldList*>(&Fields))
    return Tasks->FParentItemType == itToDo ? QStringList{"ToDos", "HistToDos"} : QStringList{"Tasks"};
  return {};
}
}

bool IsEmptyField(const TBaseFieldList& Fields, int32_t idField)
{
  for (const QString& Table : ValueTables(Fields))
  {
    // The packed records name their field, so the rows are read without the items' lists,
    // which know only the items of one status.
    TSQL& SQL = Fields.GetDB().ExecReadSQL(QStringLiteral("select FieldsData,FieldsData2 from %1").arg(Table));
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      for (const TPackedField& Record : UnpackFields(SQL.Fields(0).AsBytes() + SQL.Fields(1).AsBytes()))
        if (Record.idField == idField && !Record.Value.trimmed().isEmpty())
          return false;
  }
  return true;
}
