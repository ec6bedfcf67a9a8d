/*
 * Fills a vault with known rows and turns its encrypted columns into comparable text, so that a
 * test can rewrite the values and see which tables changed. The catalogue query in ReadSchema
 * decides which tables and columns take part, and both FillEveryTable and Dump walk its result, so
 * a table added to the schema joins in without a change here. DumpOf opens a vault on its own
 * connection and sets the cipher key before the first row is read; without a password the same
 * path yields the stored bytes.
 */
#include "VaultDump.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "VaultTestSupport.h"
#include "foundation/crypto/MasterKey.h"
#include "platform/firebird/FbClient.h"

namespace ZelkTest
{
bool IsEncryptable(int Type)
{
  return Type == 14 || Type == 37 || Type == 261;
}

TSchema ReadSchema(TDB& DB)
{
  TSchema Schema;
  TSQL& SQL = DB.ExecReadSQL(
    "select trim(r.rdb$relation_name),trim(rf.rdb$field_name),f.rdb$field_type,f.rdb$field_length "
    "from rdb$relations r join rdb$relation_fields rf on rf.rdb$relation_name=r.rdb$relation_name "
    "join rdb$fields f on f.rdb$field_name=rf.rdb$field_source where coalesce(r.rdb$system_flag,0)=0 and "
    "r.rdb$view_blr is null and r.rdb$relation_name not in ('USERS','DBPARAMS','CONNECTIONS') "
    "order by 1,rf.rdb$field_position /*$NoCr*/");
  for (; !SQL.Eof(); SQL.Next())
    Schema[SQL.Fields(0).AsString()].push_back(
      {SQL.Fields(1).AsString(), SQL.Fields(2).AsInteger(), SQL.Fields(3).AsInteger()});
  SQL.Close();
  // Tables without an encryptable column go, so Dump never builds a select with an empty column
  // list. Erase hands back the next iterator, which is why the loop header does not advance.
  for (auto It = Schema.begin(); It != Schema.end();)
  {
    const bool Encrypted =
      std::any_of(It->second.begin(), It->second.end(), [](const TColumn& C) { return IsEncryptable(C.Type); });
    It = Encrypted ? std::next(It) : Schema.erase(It);
  }
  return Schema;
}

void FillEveryTable(TDB& DB)
{
  const TSchema Schema = ReadSchema(DB);
  // The insert triggers check parents and fill columns in: the rows go in as written.
  QStringList InsertTriggers;
  {
    TSQL& SQL = DB.ExecReadSQL("select trim(rdb$trigger_name) from rdb$triggers where rdb$trigger_type in (1,2) and "
                               "coalesce(rdb$system_flag,0)=0 and coalesce(rdb$trigger_inactive,0)=0");
    for (; !SQL.Eof(); SQL.Next())
      InsertTriggers << SQL.Fields(0).AsString();
    SQL.Close();
  }
  // Both statement caches are emptied before the ALTER script, since a prepared statement can keep
  // the metadata it uses busy. Only triggers found active are in the list, so switching back does
  // not wake one that was inactive before.
  const auto SwitchTriggers = [&](const char* State) {
    QString Script;
    for (const QString& Trigger : InsertTriggers)
      Script += "ALTER TRIGGER " + Trigger + " " + State + ";\n";
    DB.FreeReadSQLs();
    DB.FreeWriteSQLs();
    DB.ExecSQLStrings(1, Script, false);
  };
  SwitchTriggers("INACTIVE");
  DB.StartTransaction(1);
  for (const auto& [Table, Columns] : Schema)
    for (int Row = 1; Row <= 2; ++Row)
    {
      QStringList Names, Places;
      for (const TColumn& Column : Columns)
      {
        Names << Column.Name;
        // The size is read before the append, so the third column gets :P2, the same index
        // Params(I) uses below.
        Places << ":P" + QString::number(Places.size());
      }
      TSQL& Insert =
        DB.PrepareWriteSQL(1, "insert into " + Table + " (" + Names.join(',') + ") values(" + Places.join(',') + ")");
      for (int I = 0; I < static_cast<int>(Columns.size()); ++I)
      {
        const TColumn& Column = Columns[I];
        if (IsEncryptable(Column.Type))
        {
          // The row number leads, so the two rows still differ after the cut below, which counts
          // bytes and not characters.
          QByteArray Value = QString("%1%2 %3 é").arg(Row).arg(Table, Column.Name).toUtf8();
          // Packed field values begin with a field id and a length: an open checks them.
          if (Column.Name == "FIELDSDATA")
            Value = "00000321000" + QByteArray::number(Row) + Value;
          if (Column.Type != 261)
            Value = Value.left(Column.Length);
          Insert.Params(I).SetAsBytes(Value);
        }
        else if (Column.Type == 35)
          SetAsDateTime(Insert.Params(I), TDateTime(45000.5 + Row));
        else
          Insert.Params(I).SetAsInt64(7000 + Row);  // apart from the new vault's own rows
      }
      Insert.ExecQuery();
    }
  // The second user's parameter of the same name: written as user 1 under another parent,
  // then handed over.
  TSQL& Second = DB.PrepareWriteSQL(1, "insert into Params2 (idUser,idParent,Name,Text) values(7001,99,:P0,:P1)");
  // The same text the loop builds for row 1 of PARAMS2 and its column NAME. It is 16 bytes long in
  // UTF-8, so the cut at 20 leaves it whole.
  Second.Params(0).SetAsBytes(QString("1PARAMS2 NAME é").toUtf8().left(20));
  Second.Params(1).SetAsString("second user's value");
  Second.ExecQuery();
  // The loop gave its rows the parents 7001 and 7002, so 99 picks out the row just inserted.
  DB.ExecWriteSQL(1, "update Params2 set idUser=2,idParent=7001 where idParent=99", true);
  DB.CommitTransaction(1);
  SwitchTriggers("ACTIVE");
}

TDump Dump(TDB& DB)
{
  TDump Result;
  for (const auto& [Table, Columns] : ReadSchema(DB))
  {
    QStringList Names;
    for (const TColumn& Column : Columns)
      if (IsEncryptable(Column.Type))
        Names << Column.Name;
    TSQL& SQL = DB.ExecReadSQL("select " + Names.join(',') + " from " + Table);
    // Taking the reference creates the entry, so a table without rows still appears in the dump,
    // with an empty list.
    QStringList& Rows = Result[Table];
    for (; !SQL.Eof(); SQL.Next())
    {
      QStringList Values;
      // NULL is not a hex text, so a null column stays distinct from an empty value, which gives
      // an empty string.
      for (int I = 0; I < SQL.FieldCount(); ++I)
        Values << (SQL.Fields(I).IsNull() ? QString("NULL") : QString::fromLatin1(SQL.Fields(I).AsBytes().toHex()));
      Rows << Values.join('|');
    }
    SQL.Close();
    // The select has no order by, so sorting is what makes two dumps of the same rows equal.
    Rows.sort();
  }
  return Result;
}

QStringList Differing(const TDump& A, const TDump& B)
{
  QStringList Tables;
  // This loop finds tables that changed or are missing from B, the next one those found in B
  // alone, so no table is listed twice.
  for (const auto& [Table, Rows] : A)
    if (!B.count(Table) || B.at(Table) != Rows)
      Tables << Table;
  for (const auto& [Table, Rows] : B)
    if (!A.count(Table))
      Tables << Table;
  return Tables;
}

QByteArray KeyOf(TDB& DB, const QString& Password)
{
  const QString Stored = DB.ReadFieldAsString("select KeyParams from DBParams /*$NoCr*/").trimmed();
  if (Stored.isEmpty())
    return Fb::ToAnsi(Password);
  // Parameters that are present but unreadable throw instead of falling back to the password's
  // bytes, which would key the cipher wrongly.
  const std::optional<MasterKey::TParams> Params = MasterKey::TParams::FromText(Stored);
  if (!Params)
    throw std::runtime_error("the vault's key parameters cannot be read");
  return MasterKey::Derive(Password, *Params).Key;
}

TDump DumpOf(const QString& Vault, const QString& Password, int CryptoAlg)
{
  TDB DB;
  OpenVault(DB, Vault);
  if (!Password.isEmpty())
    DB.SetPassword(KeyOf(DB, Password), CryptoAlg);
  auto Result = Dump(DB);
  DB.Close();
  return Result;
}
}
