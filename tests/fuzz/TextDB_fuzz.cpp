// Any text as a delimited table: every record reads or is refused with ETextDBError, and a record
// rewritten from its own values reads back the same.
#include "FuzzSupport.h"

#include "services/textdb/TextDB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TTextDB Table;
  Table.SetSeparator(u';');
  Table.LoadFromBytes(ZelkFuzz::Bytes(data, size));
  for (int Record = 0; Record < Table.GetRecordCount(); ++Record)
  {
    try
    {
      Table.SetRecordNumber(Record);
    }
    catch (const ETextDBError&)
    {
      continue;  // more values than fields
    }
    if (Table.GetFieldCount() == 0)
      continue;
    QStringList Values;
    for (int Field = 0; Field < Table.GetFieldCount(); ++Field)
      Values << Table.GetField(Field)->AsString();
    // A change rewrites the whole line from the values; it must read back as they were.
    TextDB::TField* First = Table.GetField(0);
    First->SetAsString(Values[0] + QStringLiteral("x"));
    First->SetAsString(Values[0]);
    // Away to another record and back reads the stored line again.
    try
    {
      Table.SetRecordNumber(Record == 0 ? (Table.GetRecordCount() > 1 ? 1 : 0) : 0);
    }
    catch (const ETextDBError&)
    {
      continue;
    }
    if (Table.RecordNumber() == Record)
      continue;
    Table.SetRecordNumber(Record);
    for (int Field = 0; Field < Table.GetFieldCount(); ++Field)
      ZelkFuzz::Check(Table.GetField(Field)->AsString() == Values[Field], "a rewritten record reads back the same");
  }
  return 0;
}
