// TDatabase: setting, changing and removing the master password and the cipher.

#include "foundation/db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <map>

#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/ServedWork.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/crypto/CryptoAlgorithm.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Logs.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/db/TemplateCompaction.h"
#include "platform/firebird/FbEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"

namespace
{
constexpr int NewPasswordText = /*lang*/ 98;
constexpr int RemovePasswordText = /*lang*/ 99;
constexpr int PasswordCodePageText = /*lang*/ 3340;
constexpr int OtherConnectionsText = /*lang*/ 3341;
constexpr int KeyParamsMissingText = /*lang*/ 3363;
// The copy with the new password could not be made for want of space: nothing changed.
constexpr int PasswordNotSetText = /*lang*/ 3381;
// The password is set, but the file could not be compacted.
constexpr int OldValuesLeftText = /*lang*/ 3382;

// The status window of a change opens once it has run this long: a removal from a small vault
// ends sooner and shows nothing, and until it opens nothing else of the window runs.
constexpr int StatusDelayMs = 200;

// Tables whose values are never encrypted: users and the parameter row are written plain by
// every program that opens the vault, the connection rows by the engine's triggers.
const QStringList PlainTables{"USERS", "DBPARAMS", "CONNECTIONS"};

// Names read from the schema are pasted into statements: only plain identifiers pass.
bool IsPlainIdentifier(const QString& Name)
{
  static const QRegularExpression Plain("^[A-Z][A-Z0-9_$]*$");
  return Plain.match(Name).hasMatch();
}

// Thrown to leave the rewrite when the user cancelled.
struct TCancelled
{
};

// The key value that finds a row whose key columns are all of the read row itself.
const QString RowKey = QStringLiteral("RDB$DB_KEY");

// Restores the masks of the value hooks on every path out of a table's rewrite.
class TNoCryptMasks
{
public:
  TNoCryptMasks(TDB& DB, uint32_t Mask) : FDB(DB)
  {
    FDB.FReadNoCryptParams = Mask;
    FDB.FWriteNoCryptParams = Mask;
  }
  ~TNoCryptMasks()
  {
    FDB.FReadNoCryptParams = 0;
    FDB.FWriteNoCryptParams = 0;
  }
  TNoCryptMasks(const TNoCryptMasks&) = delete;
  TNoCryptMasks& operator=(const TNoCryptMasks&) = delete;

private:
  TDB& FDB;
};
}

std::vector<TDatabase::TRecodeTable> TDatabase::GetRecodeTables()
{
  // Every text and blob column of every table holds encrypted values (the hooks encrypt all
  // of them), so the list comes from the schema itself: nothing a later version adds is missed.
  std::map<QString, TRecodeTable> Tables;
  {
    TSQL& SQL = ExecReadSQL(
      "select trim(r.rdb$relation_name),trim(rf.rdb$field_name) from rdb$relations r "
      "join rdb$relation_fields rf on rf.rdb$relation_name=r.rdb$relation_name "
      "join rdb$fields f on f.rdb$field_name=rf.rdb$field_source "
      "where coalesce(r.rdb$system_flag,0)=0 and r.rdb$view_blr is null and f.rdb$computed_blr is null "
      "and f.rdb$field_type in (14,37,261) order by 1,rf.rdb$field_position /*$NoCr*/");
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
    {
      const QString Table = SQL.Fields(0).AsString();
      if (PlainTables.contains(Table))
        continue;
      TRecodeTable& Entry = Tables[Table];
      Entry.TableName = Table;
      Entry.Fields << SQL.Fields(1).AsString();
    }
  }
  {
    TSQL& SQL = ExecReadSQL(
      "select trim(c.rdb$relation_name),trim(s.rdb$field_name),f.rdb$field_type from rdb$relation_constraints c "
      "join rdb$index_segments s on s.rdb$index_name=c.rdb$index_name "
      "join rdb$relation_fields rf on rf.rdb$relation_name=c.rdb$relation_name and rf.rdb$field_name=s.rdb$field_name "
      "join rdb$fields f on f.rdb$field_name=rf.rdb$field_source "
      "where c.rdb$constraint_type='PRIMARY KEY' order by 1,s.rdb$field_position /*$NoCr*/");
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
    {
      const auto It = Tables.find(SQL.Fields(0).AsString());
      if (It == Tables.end())
        continue;
      It->second.KeyFields << SQL.Fields(1).AsString();
      const int Type = SQL.Fields(2).AsInteger();
      It->second.TextKeys << (Type == 14 || Type == 37);
    }
  }
  std::vector<TRecodeTable> Result;
  for (auto& [Name, Table] : Tables)
  {
    // A table without a primary key (a list of addresses, of received message ids) finds each
    // row by the engine's own row key.
    if (Table.KeyFields.isEmpty())
    {
      Table.KeyFields << RowKey;
      Table.TextKeys << true;
    }
    for (const QString& Identifier : Table.Fields + Table.KeyFields + QStringList{Table.TableName})
      if (Identifier != RowKey && !IsPlainIdentifier(Identifier))
        throw Exception("The database has a name that cannot be used in a statement: \"" + Identifier + "\".");
    Result.push_back(std::move(Table));
  }
  return Result;
}

namespace
{
// The names of the vault's own triggers that Condition selects, in name order.
QStringList TriggerNames(TDB& DB, const QString& Condition)
{
  QStringList Names;
  TSQL& SQL =
    DB.ExecReadSQL("select trim(rdb$trigger_name) from rdb$triggers where coalesce(rdb$system_flag,0)=0 and " +
                   Condition + " order by 1 /*$NoCr*/");
  TStatementCloser Closer(SQL);
  for (; !SQL.Eof(); SQL.Next())
    if (IsPlainIdentifier(SQL.Fields(0).AsString()))
      Names << SQL.Fields(0).AsString();
  return Names;
}

// Switches the triggers on or off in a transaction of their own.
void SwitchTriggers(TDB& DB, const QStringList& Names, bool Active)
{
  // Statements prepared on the tables would keep their triggers in use.
  DB.FreeReadSQLs();
  DB.FreeWriteSQLs();
  QString Script;
  for (const QString& Trigger : Names)
    Script += "ALTER TRIGGER " + Trigger + (Active ? " ACTIVE;\n" : " INACTIVE;\n");
  DB.ExecSQLStrings(1, Script, false);
}
}

void TDatabase::SetActiveUpdateTrigers(bool Active, const std::vector<TRecodeTable>& Tables)
{
  // The before-update triggers stamp and check every changed row, the after-update ones write
  // history rows of the old values: neither may see the rewrite. Those of a table without rows
  // have nothing to see, and switching each costs the engine a change of the schema.
  if (!Active)
  {
    QStringList Names;
    for (const TRecodeTable& Table : Tables)
      Names << Table.TableName;
    QStringList Filled;
    if (const QString Query = TemplateCompaction::TablesWithRowsQuery(Names); !Query.isEmpty())
    {
      TSQL& SQL = ExecReadSQL(Query + " /*$NoCr*/");
      TStatementCloser Closer(SQL);
      for (; !SQL.Eof(); SQL.Next())
        Filled << "'" + SQL.Fields(0).AsString().trimmed() + "'";
    }
    FInactiveTriggers.clear();
    if (!Filled.isEmpty())
      FInactiveTriggers = TriggerNames(*this, "rdb$relation_name in (" + Filled.join(',') +
                                                ") and coalesce(rdb$trigger_inactive,0)=0 and rdb$trigger_type in (3,4)");
  }
  if (FInactiveTriggers.isEmpty())
    return;
  SwitchTriggers(*this, FInactiveTriggers, Active);
  if (Active)
    FInactiveTriggers.clear();
}

void TDatabase::ReactivateTriggers()
{
  // The schema defines no trigger switched off: one that is off was left so by a password
  // change (or an upgrade step) that never reached its end, and without it rows go unstamped
  // and unchecked and write no history.
  const QStringList Inactive = TriggerNames(*this, "rdb$trigger_inactive=1");
  if (Inactive.isEmpty())
    return;
  try
  {
    SwitchTriggers(*this, Inactive, true);
    LogAdd("Inactive triggers switched on again: " + Inactive.join(", "));
  }
  catch (const Exception& E)
  {
    // Another connection using the tables holds them; the next open tries again.
    LogAdd("Inactive triggers " + Inactive.join(", ") + " could not be switched on: " + E.Message());
  }
}

int TDatabase::OtherAttachments()
{
  // The engine's monitoring tables show one picture per transaction, taken when they are
  // first read, and the read transaction lives long: one of its own sees this moment's.
  TFbTransaction Transaction(&DB());
  Transaction.Params = QStringList{"read", "read_committed", "rec_version"};
  Transaction.StartTransaction();
  TSQL SQL(&DB(), &Transaction);
  SQL.SetSQL("select count(*) from mon$attachments where mon$attachment_id<>current_connection "
             "and coalesce(mon$system_flag,0)=0");
  SQL.ExecQuery();
  const int Others = SQL.Fields(0).AsInteger();
  SQL.Close();
  Transaction.Commit();
  return Others;
}

void TDatabase::RefuseOtherConnections(int Text)
{
  if (const int Others = BackupRunning() ? 1 : OtherAttachments())
    throw Exception(FormatText(GetLangStr(Text), {QString::number(Others)}));
}

TDatabase::TThreadsStopped::TThreadsStopped(TDatabase& DB) : FDB(DB)
{
  if (FDB.FThreadsStopped == 0)
    TDBEvents::DoEvent(dbeStopThreads);
  ++FDB.FThreadsStopped;
}

TDatabase::TThreadsStopped::~TThreadsStopped()
{
  if (--FDB.FThreadsStopped == 0)
    TDBEvents::DoEvent(dbeStartThreads);
}

void TDatabase::RecodeTable(const TRecodeTable& Table)
{
  if (StatusCancelled())
    return;
  const int FieldCount = static_cast<int>(Table.Fields.size());
  // Key columns of text are read and compared as stored, so the WHERE finds the row by its
  // old bytes even when the same column is rewritten.
  uint32_t Mask = 0;
  for (int I = 0; I < Table.KeyFields.size(); ++I)
    if (Table.TextKeys[I])
    {
      if (FieldCount + I > 31)
        throw Exception("Too many encrypted columns in table " + Table.TableName + ".");
      Mask |= 1u << (FieldCount + I);
    }
  QStringList Sets, Conditions;
  for (int I = 0; I < FieldCount; ++I)
    Sets << Table.Fields[I] + "=:P" + QString::number(I);
  for (int I = 0; I < Table.KeyFields.size(); ++I)
    Conditions << Table.KeyFields[I] + "=:P" + QString::number(FieldCount + I);
  const QString ReadText = "select " + (Table.Fields + Table.KeyFields).join(',') + " from " + Table.TableName;
  const QString UpdateText =
    "update " + Table.TableName + " set " + Sets.join(',') + " where " + Conditions.join(" and ");

  const TNoCryptMasks Masks(*this, Mask);
  TSQL& Read = ExecReadSQL(ReadText);
  TStatementCloser Closer(Read);
  if (!Read.Eof())
  {
    TSQL& Update = PrepareWriteSQL(1, UpdateText);
    for (; !Read.Eof(); Read.Next())
    {
      for (int P = 0; P < Read.FieldCount(); ++P)
        TemplateCompaction::CopyValue(Read.Fields(P), Update.Params(P));
      Update.ExecQuery();
      // The rewrite uses the window's connection, so it stays on the window thread: the status
      // window is kept painted and its Cancel answering between the rows.
      StatusPulse();
      if (StatusCancelled())
        return;
    }
  }
  StatusProgress(1, 1);
  StatusNextStep();
}

void TDatabase::ChangePassword(const QString& NewPassword, int NewCryptoAlg)
{
  ChangePassword(NewPassword, NewCryptoAlg, DefaultKeyForm());
}

void TDatabase::ChangePassword(const QString& NewPassword, int NewCryptoAlg, TKeyForm Form)
{
  QByteArray NewKey;
  int64_t NewHash = 0;
  QString NewKeyParams;
  const bool HasKeyParams = HasKeyParamsColumn();
  if (NewPassword.isEmpty())
    ;
  else if (Form == kfHardened)
  {
    // The key itself is derived under the status window below: it takes its half second.
    if (!HasKeyParams)
      throw Exception(GetLangStr(KeyParamsMissingText));
  }
  else
  {
    // The key is made of the password's bytes in the code page of texts: a password that page
    // cannot hold would give a key that stands for another password.
    if (!Data::PasswordSurvivesCodePage(NewPassword))
      throw Exception(FormatText(GetLangStr(PasswordCodePageText), {QString::fromLatin1(Fb::AnsiCodePage())}));
    Fb::EncodeCodePage(Fb::AnsiCodePage(), NewPassword, NewKey);
    NewHash = Data::GetPasswordHash(NewPassword);
  }

  // Every other connection would go on with the old key and write values no one can read.
  const TThreadsStopped Stopped(*this);
  RefuseOtherConnections(OtherConnectionsText);

  const std::vector<TRecodeTable> Tables = GetRecodeTables();
  const bool HadListener = static_cast<bool>(FEvents);
  FEvents.reset();
  const bool WasLocked = FLocked;
  FLocked = true;
  bool Cancelled = false;
  {
    const TStatusText Status(StatusDelayMs, QString(),
                             GetLangStr(NewPassword.isEmpty() ? RemovePasswordText : NewPasswordText), true);
    const auto Restore = [&] {
      FLocked = WasLocked;
      if (HadListener)
        StartEventListener();
    };
    try
    {
      if (!NewPassword.isEmpty() && Form == kfHardened)
      {
        const MasterKey::TParams Params = MasterKey::TParams::New(Data::KeyCost());
        const MasterKey::TKey Derived = MasterKey::DeriveServed(NewPassword, Params);
        NewKey = Derived.Key;
        NewHash = Derived.Check;
        NewKeyParams = Params.ToText();
      }
      // A local vault is rewritten into a fresh copy that takes its place in one rename: the
      // file under its name holds the old values or the new ones, never the new password
      // beside old readable versions.
      if (RecodeIntoCopy({NewKey, NewCryptoAlg, NewHash, NewKeyParams, HasKeyParams}, Cancelled))
      {
        Restore();
        return;
      }
      // Every page of the vault is written: once, at the end, rather than one disk wait each.
      TBulkWrite Bulk(*this);
      SetActiveUpdateTrigers(false, Tables);
      try
      {
        SetWriteCrypto(NewKey.isEmpty() ? nullptr : InitCryptoAlg(NewCryptoAlg, NewKey));
        FWritePassword = NewKey;
        FWriteCryptoAlg = NewCryptoAlg;
        StartTransaction(1);
        for (const TRecodeTable& Table : Tables)
          RecodeTable(Table);
        Cancelled = StatusCancelled();
        if (Cancelled)
          throw TCancelled();
        // The check value, the cipher and the key form change with the values, in their
        // transaction: a vault is never left with values of one key and the check of another.
        TSQL& SQL =
          PrepareWriteSQL(1, HasKeyParams ? "update DBParams set PasswordHash=:P0,CryptoAlg=:P1,KeyParams=:P2 "
                                            "/*$NoCr*/"
                                          : "update DBParams set PasswordHash=:P0,CryptoAlg=:P1 /*$NoCr*/");
        SQL.Params(0).SetAsInt64(NewHash);
        SQL.Params(1).SetAsInt64(NewCryptoAlg);
        if (HasKeyParams)
        {
          if (NewKeyParams.isEmpty())
            SQL.Params(2).Clear();
          else
            SQL.Params(2).SetAsString(NewKeyParams);
        }
        SQL.ExecQuery();
        CommitTransaction(1);
        FKeyParams = NewKeyParams;
        SetReadCrypto(NewKey.isEmpty() ? nullptr : InitCryptoAlg(NewCryptoAlg, NewKey));
        FReadPassword = NewKey;
        FReadCryptoAlg = NewCryptoAlg;
      }
      catch (...)
      {
        if (InTransaction(1))
          RollbackTransaction(1);
        SetWriteCrypto(FReadPassword.isEmpty() ? nullptr : InitCryptoAlg(FReadCryptoAlg, FReadPassword));
        FWritePassword = FReadPassword;
        FWriteCryptoAlg = FReadCryptoAlg;
        SetActiveUpdateTrigers(true, Tables);
        throw;
      }
      SetActiveUpdateTrigers(true, Tables);
      Bulk.Finish();
    }
    catch (const TCancelled&)
    {
      Restore();
      return;
    }
    catch (...)
    {
      Restore();
      throw;
    }
    Restore();
    // The status window stays up until the compaction has ended. Without it the old values
    // stay readable in the file, and the owner must know.
    if (!Compress(0) && !NewPassword.isEmpty())
      Data::MessageBox(GetLangStr(OldValuesLeftText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
  }
}

bool TDatabase::RecodeIntoCopy(const TNewKey& New, bool& Cancelled)
{
  const QString Name = DatabaseName();
  const QString Template = VaultTemplateFile();
  if (!ExtractServerName(Name).isEmpty() || Template.isEmpty() || !QFileInfo(Template).isFile())
    return false;
  const QFileInfo Info(Name);
  // Where a compaction puts its new file, beside the vault; the copy needs the vault's size.
  const QString Target = GetNewFileName(Info.absolutePath() + "/" + Info.completeBaseName() + "_restored" +
                                        Params::ProductInfo[Params::piFileExt]);
  if (!CheckFreeSpace(Info.absolutePath(), GetFileSize(Name)))
    throw Exception(GetLangStr(PasswordNotSetText));

  const auto WriteSide = [this](const QByteArray& Key, int CryptoAlg) {
    SetWriteCrypto(Key.isEmpty() ? nullptr : InitCryptoAlg(CryptoAlg, Key));
    FWritePassword = Key;
    FWriteCryptoAlg = CryptoAlg;
  };
  TemplateCompaction::TRecoding Recoding;
  Recoding.AfterSQLRead = [this](TFbSQL& SQL) { DBAfterSQLRead(SQL); };
  Recoding.AfterBufferRead = [this](unsigned char* Buffer, int Size) { DBAfterBufferRead(Buffer, Size); };
  Recoding.BeforeSQLWrite = [this](TFbSQL& SQL) { DBBeforeSQLWrite(SQL); };
  Recoding.BeforeBufferWrite = [this](unsigned char* Buffer, int Size) { DBBeforeBufferWrite(Buffer, Size); };
  Recoding.PlainTables = PlainTables;
  Recoding.Finish = [&New](TFbDatabase& Copy, TFbTransaction& Transaction) {
    TFbSQL SQL(&Copy, &Transaction);
    SQL.SetParamCheck(false);
    SQL.SetSQL(New.HasKeyParams ? "update DBParams set PasswordHash=?,CryptoAlg=?,KeyParams=?"
                                : "update DBParams set PasswordHash=?,CryptoAlg=?");
    SQL.Prepare();
    SQL.Params(0).SetAsInt64(New.Hash);
    SQL.Params(1).SetAsInt64(New.CryptoAlg);
    if (New.HasKeyParams)
    {
      if (New.KeyParams.isEmpty())
        SQL.Params(2).Clear();
      else
        SQL.Params(2).SetAsString(New.KeyParams);
    }
    SQL.ExecQuery();
  };
  // The copy runs on a thread of its own: it has connections of its own, and the window's is
  // closed meanwhile, so the window thread only shows the tables done at its pulses and passes
  // the user's Cancel on, which stops the copy at its next table. The copy takes the vault's
  // name on the window thread, once every step has been shown: a Cancel pressed until then
  // leaves the vault as it was, however far the copy got.
  std::atomic<int> TablesDone{0};
  std::atomic<bool> Stop{false};
  Recoding.TableDone = [&TablesDone, &Stop](int Done) {
    TablesDone = Done;
    return !Stop;
  };
  int Shown = 0;
  const auto ShowSteps = [&] {
    try
    {
      for (const int Done = TablesDone; Shown < Done && !Stop; ++Shown)
      {
        StatusProgress(1, 1);
        StatusNextStep();
        Stop = StatusCancelled();
      }
      Stop = Stop || StatusCancelled();
    }
    catch (...)
    {
      // The copy is not waited for longer than its current table.
      Stop = true;
      throw;
    }
  };

  const Data::TServerLogin& Login = Data::CurrentLogin();
  WriteSide(New.Key, New.CryptoAlg);
  CloseConnection();
  bool Done = false;
  QString Why;
  try
  {
    const QString Vault = ExtractDBFileName(Name);
    const QStringList Params{"user_name=" + Login.UserName, "password=" + Login.Password};
    TServedWork().Run([&] { Done = TemplateCompaction::Rebuild(Vault, Template, Target, Params, Why, &Recoding); },
                      ShowSteps);
    if (Done && Stop)
    {
      Done = false;
      Recoding.Cancelled = true;
    }
    Done = Done && ReplaceFile(Name, Target);
  }
  catch (...)
  {
    QFile::remove(Target);
    WriteSide(FReadPassword, FReadCryptoAlg);
    OpenDataBase();
    throw;
  }
  QFile::remove(Target);
  if (Done)
  {
    SetReadCrypto(New.Key.isEmpty() ? nullptr : InitCryptoAlg(New.CryptoAlg, New.Key));
    FReadPassword = New.Key;
    FReadCryptoAlg = New.CryptoAlg;
    FKeyParams = New.KeyParams;
  }
  else
    WriteSide(FReadPassword, FReadCryptoAlg);
  OpenDataBase();
  Cancelled = Recoding.Cancelled;
  if (!Done && !Cancelled)
    LogAdd("The master password is rewritten in place: " + Why);
  return Done || Cancelled;
}
