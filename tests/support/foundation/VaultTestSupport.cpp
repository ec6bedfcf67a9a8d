/*
 * Helpers that make, serve, open and fill vault files for tests, and measure what a connection
 * reads. New vaults are copies of one template, which CopyOfNewVault has built through TDatabase;
 * ServedNewVault puts such a copy behind the test server. Failures in setup are thrown as
 * std::runtime_error where a helper checks for them itself.
 */
#include "VaultTestSupport.h"

#include <stdexcept>

#include "FbTestDatabase.h"
#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "TemplateFiles.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "platform/firebird/FbClient.h"

namespace ZelkTest
{
// Sums the record reads that Firebird's monitoring tables hold for this connection and table, so a
// test compares the figures before and after an action. Indexed adds index reads to the sequential
// ones; a table without statistics gives 0. Each call needs a fresh transaction 2, because
// monitoring data stays frozen within one.
int64_t TableReads(TDB& DB, const QString& Table, bool Indexed)
{
  DB.StartTransaction(2);
  TSQL& SQL = DB.PrepareWriteSQL(2, QStringLiteral("select coalesce(sum(R.MON$RECORD_SEQ_READS%1),0) "
                                                   "from MON$ATTACHMENTS A join MON$TABLE_STATS T on "
                                                   "T.MON$STAT_ID=A.MON$STAT_ID join MON$RECORD_STATS R on "
                                                   "R.MON$STAT_ID=T.MON$RECORD_STAT_ID where "
                                                   "A.MON$ATTACHMENT_ID=current_connection and T.MON$TABLE_NAME='%2'")
                                      .arg(Indexed ? QStringLiteral("+R.MON$RECORD_IDX_READS") : QString(), Table));
  SQL.ExecQuery();
  const int64_t Reads = SQL.Fields(0).AsInt64();
  DB.CommitTransaction(2);
  return Reads;
}

void ArmEventAlerts(TDatabase& Database, TDB& Writer)
{
  // Static: arming alerts may still arrive after this returns.
  static bool Armed;
  static int Posted = 0;
  Armed = false;
  Database.AddEventAlert("TAGCOLORS", &Armed, [](const QString&) { Armed = true; });
  // Each try changes the table once and waits up to a second for the alert, so about 20 seconds
  // pass before the throw. Posted outlives the call, which keeps the tags different when alerts
  // are armed again.
  for (int Attempt = 0; Attempt < 20 && !Armed; ++Attempt)
  {
    Writer.ExecWriteSQL(1, QString("insert into TagColors (Tag,Color) values('arming %1',0)").arg(++Posted), false);
    WaitUntil([] { return Armed; }, 1000);
  }
  if (!Armed)
    throw std::runtime_error("the event alerts never answered");
}

QString ServedNewVault(const TempDir& Folder, const QString& Statements)
{
  const QString File = Folder.File("vault.zelk");
  CopyOfNewVault(File);
  const QString Remote = TFirebirdServer::PrepareForServer(Folder.Path(), File);
  if (Statements.isEmpty())
    return Remote;
  // The statements run through the server, on the path it knows, and a non-zero exit code throws
  // with isql's output as the message.
  const TToolRun Run = Isql(Remote, Statements, "SYSDBA", TFirebirdServer::SYSDBAPassword);
  if (Run.ExitCode != 0)
    throw std::runtime_error(Run.Output.toStdString());
  return Remote;
}

QString CopyOfNewVault(const QString& Target)
{
  return CopyOfTemplate(
    "vault.zelk",
    [](const QString& Path) {
      {
        // The inner block destroys Database, and its connection with it, before
        // TurnOffForcedWrites works on the same file.
        TDatabase Database;
        Database.CreateDatabase(Path);
      }
      TurnOffForcedWrites(Path);
    },
    Target);
}

void OpenVault(TDB& DB, const QString& Vault)
{
  DB.DBParams() = QStringList{"user_name=SYSDBA", "password=m"};
  DB.Open(Vault);
}

// Stores the password's hash and cipher choice and adds one entry written under that password.
// Both go into transaction 1, so a failure before the commit leaves neither behind.
void SetMasterPassword(const QString& Vault, const QString& Password, int CryptoAlg)
{
  TDB DB;
  OpenVault(DB, Vault);
  DB.StartTransaction(1);
  TSQL& Params = DB.PrepareWriteSQL(1, "update DBParams set PasswordHash=:P0,CryptoAlg=:P1 /*$NoCr*/");
  Params.Params(0).SetAsInt64(Data::GetPasswordHash(Password));
  Params.Params(1).SetAsInteger(CryptoAlg);
  Params.ExecQuery();
  // The connection must know the password before the insert below, whose values are to be stored
  // under it; the hash is already written by then.
  DB.SetPassword(Fb::ToAnsi(Password), CryptoAlg);
  TSQL& Entry = DB.PrepareWriteSQL(
    1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData) values(:P0,-1,-1,:P1,:P2)");
  Entry.Params(0).SetAsInt64(CreateID(itPassEntry));
  Entry.Params(1).SetAsString("entry");
  Entry.Params(2).SetAsString("000003210005hello");
  Entry.ExecQuery();
  DB.CommitTransaction(1);
  DB.Close();
}
}

namespace ZelkTest
{
// Fills the vault through isql and returns what it printed, so error text reaches the caller as
// the result. With Megabytes at 3 the loop adds ids 7000 to 7002, each of 32 x 32,000 = 1,024,000
// bytes. The ids are fixed, so a second call on a vault that still has the rows would reuse them.
// Deleted removes the rows in a second transaction, after the inserts have been committed. The
// changed terminator is needed because the block contains semicolons.
QString AddBigAttachments(const QString& Vault, int Megabytes, bool Deleted)
{
  // One blob of 32 x 32,000 bytes that no compression shrinks, stored Megabytes times.
  const QString Statements =
    QStringLiteral(R"(set term ^;
execute block as
declare i int = 0;
declare b blob sub_type 0;
begin
  b = '';
  while (i < 32) do begin b = b || lpad('', 32000, uuid_to_char(gen_uuid())); i = i + 1; end
  i = 0;
  while (i < %1) do
  begin
    insert into Attachments (idAttachment, idParent, FileName, Size, Data) values (:i + 7000, 0, 'big', 1024000, :b);
    i = i + 1;
  end
end^
set term ;^
commit;
%2)")
      .arg(Megabytes)
      .arg(Deleted ? QStringLiteral("delete from Attachments where FileName='big';\ncommit;\n") : QString());
  return Isql(Vault, Statements).Output.trimmed();
}
}
