/*
 * Maps the definitions of user-defined fields to their table, one list for each parent item type.
 * The list's constructor supplies the SQL, and each field reads or binds its own row. FieldIndex
 * is read and gives the order, but the statements here do not write it.
 */
#include "model/types/TaskField.h"

#include "foundation/db/DB.h"

void TTaskField::LoadFromSQL(TFbSQL& Row)
{
  FidField = Row.Fields(0).AsInteger();
  FLastChanged = AsDateTime(Row.Fields(1));
  FName = Row.Fields(2).AsUTF8String();
  FIndex = Row.Fields(3).AsInteger();
  FType = static_cast<TFieldType>(Row.Fields(4).AsInteger());
  FValues.LoadText(Row.Fields(5).AsUTF8String());
  // The row has no column for this, so a loaded field is set to enabled.
  FEnabled = 1;
  FModified = false;
  FUserDataModified = false;
}

void TTaskField::StoreToSQL(TFbSQL& Statement)
{
  Statement.Params(0).SetAsInteger(static_cast<TTaskFieldList*>(FList)->FParentItemType);
  SetAsDateTime(Statement.Params(1), FLastChanged);
  Statement.Params(2).SetAsUTF8String(FName);
  Statement.Params(3).SetAsInteger(FType);
  Statement.Params(4).SetAsUTF8String(FValues.Text());
  Statement.Params(5).SetAsInteger(FidField);
  Statement.ExecQuery();
  FModified = false;
}

TTaskFieldList::TTaskFieldList(TDB& DB, TItemType ParentItemType) : TBaseFieldList(DB), FParentItemType(ParentItemType)
{
  FLoadTable = QStringLiteral("TaskFieldFullView");
  FLoadFields = QStringLiteral("idField,LastChanged,Name,FieldIndex,FieldType,FieldValues");
  FLoadSQL = QStringLiteral("select %1 from %2 where ItemType=%3 order by FieldIndex")
               .arg(FLoadFields, FLoadTable)
               .arg(static_cast<int>(ParentItemType));
  FUserDataTable = QStringLiteral("TaskFieldUserDataView");
  // Update and insert number their parameters alike, so StoreToSQL can bind either; a change to
  // one must be made in all three places.
  FUpdateSQL = QStringLiteral(
    "update TaskFields set ItemType=:P0,LastChanged=:P1,Name=:P2,FieldType=:P3,FieldValues=:P4 where idField=:P5");
  FInsertSQL = QStringLiteral(
    "insert into TaskFields (ItemType,LastChanged,Name,FieldType,FieldValues,idField) values(:P0,:P1,:P2,:P3,:P4,:P5)");
  FDeleteTable = QStringLiteral("TaskFields");
  // The list is loaded when made, so the texts above must be set before this call.
  Init();
}

TBaseField* TTaskFieldList::AddNew()
{
  return Append(std::make_unique<TTaskField>(this));
}
