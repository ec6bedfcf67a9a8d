/*
 * Gives password field definitions their names and masked flag, and moves them between objects and
 * the vault's rows. The list class supplies the shared field list code with its table names,
 * columns and statements; loading, binding and those statements depend on one another by position,
 * so they must change together.
 */
#include "model/types/PassEntryField.h"

#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"

namespace
{
constexpr int NotesFieldText = /*lang*/ 226;
// A stock field without a stored name shows the text of this number plus its id: 801, 802, 803
// and 805 show 6851, 6852, 6853 and 6855.
constexpr int StockFieldTextBase = 6050;
constexpr int32_t FirstUserFieldID = 1000;
}

QString TPassEntryField::GetName() const
{
  // Tested first, so a name stored for the notes field is never shown.
  if (FidField == PassField::Notes)
    return GetLangStr(NotesFieldText);
  if (FName.isEmpty() && FidField < FirstUserFieldID)
    return GetLangStr(StockFieldTextBase + FidField);
  return FName;
}

void TPassEntryField::SetMasked(bool Value)
{
  // An unchanged flag leaves the change stamp alone.
  if (Value == GetMasked())
    return;
  FType = Value ? static_cast<TFieldType>(1) : static_cast<TFieldType>(0);
  Stamp();
}

void TPassEntryField::LoadFromSQL(TFbSQL& Row)
{
  // The positions follow FLoadFields of the list below.
  FidField = Row.Fields(0).AsInteger();
  FLastChanged = AsDateTime(Row.Fields(1));
  FEnabled = static_cast<int8_t>(Row.Fields(2).AsInteger());
  FName = Row.Fields(3).AsUTF8String();
  FType = static_cast<TFieldType>(Row.Fields(4).AsInteger());
  FIndex = Row.Fields(5).AsInteger();
  FModified = false;
  FUserDataModified = false;
}

void TPassEntryField::StoreToSQL(TFbSQL& Statement)
{
  // The order is that of both the update and the insert statement, with the id last. FIndex is
  // read but not among the parameters, so storing a definition writes no position.
  SetAsDateTime(Statement.Params(0), FLastChanged);
  Statement.Params(1).SetAsInteger(FEnabled);
  Statement.Params(2).SetAsUTF8String(FName);
  Statement.Params(3).SetAsInteger(FType);
  Statement.Params(4).SetAsInteger(FidField);
  Statement.ExecQuery();
  FModified = false;
}

void TPassEntryField::Assign(const TBaseField& Field)
{
  TBaseField::Assign(Field);
  // A definition of another kind leaves the masked flag as it is.
  if (const auto* Pass = dynamic_cast<const TPassEntryField*>(&Field))
    SetMasked(Pass->GetMasked());
}

TPassEntryFieldList::TPassEntryFieldList(TDB& DB) : TBaseFieldList(DB)
{
  FLoadTable = QStringLiteral("PassEntryFieldFullView");
  FLoadFields = QStringLiteral("idField,LastChanged,Enabled,Name,FieldType,FieldIndex");
  FidNoteField = PassField::Notes;
  FUserDataTable = QStringLiteral("PassEntryFieldUserDataView");
  FDeleteTable = QStringLiteral("PassEntryFields");
  FUpdateSQL =
    QStringLiteral("update PassEntryFields set LastChanged=:P0,Enabled=:P1,Name=:P2,FieldType=:P3 where idField=:P4");
  FInsertSQL = QStringLiteral(
    "insert into PassEntryFields (LastChanged,Enabled,Name,FieldType,idField) values(:P0,:P1,:P2,:P3,:P4)");
  // Comes last, after all the names and statements above are set, because the list loads while it
  // is being made.
  Init();
}

TBaseField* TPassEntryFieldList::AddNew()
{
  return Append(std::make_unique<TPassEntryField>(this));
}
