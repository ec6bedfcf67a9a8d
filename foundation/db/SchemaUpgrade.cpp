#include "foundation/db/SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <iterator>

#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Database.h"
#include "foundation/db/DatabaseUsers.h"
#include "foundation/db/Logs.h"
#include "foundation/db/ResourceScript.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int SafetyCopyText = /*lang*/ 2601;
constexpr int CannotUpgradeText = /*lang*/ 3345;
constexpr int OpenCaption = ErrorCaptionText;
constexpr qint64 MegaByte = 1048576;

// The steps of one schema version: the ladder runs every step whose threshold the stored
// version does not exceed, in order. Scripts names the resource scripts the step runs; a
// vault whose ladder needs a script this program lacks is refused before anything changes.
struct TUpgradeStep
{
  int Threshold;
  QStringList Scripts;
  std::function<void(class TSchemaLadder&)> Run;
};

class TSchemaLadder
{
public:
  TSchemaLadder(TDatabase& DB, int Version, int SubVersion) : FDB(DB), FVersion(Version), FSubVersion(SubVersion) {}

  // The oldest version whose steps are all at hand.
  static int OldestUpgradable();
  void Run();

  // Runs a script in write transaction 1 of its own; with IgnoreErrors failing statements are
  // skipped. Statements prepared before it are freed first: a view in use cannot be altered.
  void Script(const QString& Text, bool IgnoreErrors = false);
  void ResourceScript(const QString& Name, bool IgnoreErrors = false)
  {
    Script(LoadResourceScript(Name), IgnoreErrors);
  }
  void GrantUsers();

  TDatabase& FDB;
  int FVersion;
  int FSubVersion;
};

const std::vector<TUpgradeStep>& Ladder()
{
  static const std::vector<TUpgradeStep> Steps = {};
  return Steps;
}

int TSchemaLadder::OldestUpgradable()
{
  // A version runs every step from the first one whose threshold it does not exceed: each of
  // those needs its scripts.
  int Oldest = Data::SchemaVersion;
  const std::vector<TUpgradeStep>& Steps = Ladder();
  for (size_t I = Steps.size(); I-- > 0;)
  {
    for (const QString& Name : Steps[I].Scripts)
      if (!HasResourceScript(Name))
        return Oldest;
    Oldest = I == 0 ? 0 : Steps[I - 1].Threshold + 1;
  }
  return Oldest;
}

void TSchemaLadder::Script(const QString& Text, bool IgnoreErrors)
{
  FDB.FreeReadSQLs();
  FDB.FreeWriteSQLs();
  FDB.ExecSQLStrings(1, Text, false, IgnoreErrors);
}

void TSchemaLadder::GrantUsers()
{
  struct TGrantee
  {
    QString Name;
    bool EditCategory, EditContField, EditNoteIcon;
  };
  std::vector<TGrantee> Grantees;
  {
    TSQL& SQL = FDB.ExecReadSQL(
      "select Name,EditCategory,EditContField,EditNoteIcon from Users where idUser<>1 and UserActive>0 /*$NoCr*/");
    TStatementCloser Closer(SQL);
    const auto Flag = [&SQL](int Index) { return !SQL.Fields(Index).IsNull() && SQL.Fields(Index).AsInteger() == 1; };
    for (; !SQL.Eof(); SQL.Next())
      Grantees.push_back({SQL.Fields(0).AsString().trimmed(), Flag(1), Flag(2), Flag(3)});
  }
  for (const TGrantee& User : Grantees)
  {
    // A row no server account can belong to has nobody to grant anything to.
    if (!Data::IsAccountName(User.Name))
    {
      Data::LogAdd("No rights granted to the user row \"" + User.Name + "\": no account can have that name.");
      continue;
    }
    Data::Grant(FDB, User.Name, User.EditCategory, User.EditContField, User.EditNoteIcon, false);
  }
}

void TSchemaLadder::Run()
{
  for (const TUpgradeStep& Step : Ladder())
    if (FVersion <= Step.Threshold)
      Step.Run(*this);
  // The steps within the current version; a step's sub-version is written by its own script.
  if (FSubVersion == 0)
  {
    ResourceScript("AddLastUsedScript");
    GrantUsers();
    FSubVersion = 1;
  }
  if (FSubVersion == 1)
  {
    ResourceScript("WidenLoginsScript", true);
    FSubVersion = 2;
  }
  // An item's own reminder is its earliest pending one: a dismissed reminder is no longer joined.
  if (FSubVersion == 2)
  {
    ResourceScript("PendingRemindersScript");
    FSubVersion = 3;
  }
  // Where a hardened master key keeps its form, cost and salt; NULL is the legacy form.
  if (FSubVersion == 3)
  {
    ResourceScript("AddKeyParamsScript");
    FSubVersion = 4;
  }
  // An event's repeat rule as a calendar file gave it, where the repeat engine holds only an
  // approximation of it, so that it is written back as it came.
  if (FSubVersion == 4)
  {
    ResourceScript("AddRepeatRuleScript");
    FSubVersion = 5;
  }
  // An item row joins its reminders by the item itself: the reminders' own view checks each
  // reminder's item again, which made every read of a month of events pay for it per row.
  if (FSubVersion == 5)
    ResourceScript("ItemRemindersJoinScript");
}

// Indexes that reads depend on for their speed, not their results: vaults made before one of
// them existed get it at open, without a new schema version. A repeating event's occurrences
// are found, replaced and deleted by their series id; without that index every such step reads
// the whole table, which makes storing many series (a birthday per contact) quadratic. The
// passwords list's refresh finds the entries written since it looked by their last change.
struct TKeptIndex
{
  const char* Table;
  const char* Column;
  const char* Name;
};
constexpr TKeptIndex KeptIndexes[] = {{"TASKS", "IDPARENT", "TASKS_IDX7"},
                                      {"PASSENTRIES", "LASTCHANGED", "PASSENTRIES_IDX3"}};
constexpr int KeptIndexCount = int(std::size(KeptIndexes));

// What a current vault may still lack that its administrator's open adds without a new schema
// version, read from the catalogue in one statement: each statement the open prepares costs
// about a millisecond, more than the read itself. None of the repairs changes what the others
// look at, so one read before them serves them all.
struct TOpenRepairs
{
  // An account other than the owner may still read the users' table itself, where every
  // user's masks and rights are: vaults made before each account got only its own row.
  bool UsersOpenToAll = false;
  bool IndexMissing[KeptIndexCount] = {};
  // The trigger that keeps the record of entry set changes (and so its table) is missing.
  bool EntrySetChangesMissing = false;
};

TOpenRepairs ReadOpenRepairs(TDB& DB)
{
  QString Text = QStringLiteral(
    "select (select count(*) from rdb$user_privileges where rdb$relation_name='USERS' and rdb$user='PUBLIC' and "
    "rdb$privilege='S'),(select count(*) from rdb$relations where rdb$relation_name='CURRENTUSERVIEW'),"
    "(select count(*) from rdb$triggers where rdb$trigger_name='PASSENTRIES_AIUD9')");
  for (const TKeptIndex& Index : KeptIndexes)
    Text += QStringLiteral(",(select count(*) from rdb$index_segments S join rdb$indices I on "
                           "I.rdb$index_name=S.rdb$index_name where I.rdb$relation_name='%1' and "
                           "S.rdb$field_name='%2' and I.rdb$segment_count=1)")
              .arg(QLatin1String(Index.Table), QLatin1String(Index.Column));
  Text += QStringLiteral(" from rdb$database");
  TSQL& SQL = DB.ExecReadSQL(Text);
  TStatementCloser Closer(SQL);
  TOpenRepairs Repairs;
  if (SQL.Eof())
    throw Exception("The vault's catalogue gave no row");
  Repairs.UsersOpenToAll = SQL.Fields(0).AsInteger() > 0 || SQL.Fields(1).AsInteger() == 0;
  Repairs.EntrySetChangesMissing = SQL.Fields(2).AsInteger() == 0;
  for (int I = 0; I < KeptIndexCount; ++I)
    Repairs.IndexMissing[I] = SQL.Fields(3 + I).AsInteger() == 0;
  return Repairs;
}

void AddKeptIndexes(TDB& DB, const TOpenRepairs& Repairs)
{
  for (int I = 0; I < KeptIndexCount; ++I)
    if (Repairs.IndexMissing[I])
      DB.ExecSQLStrings(1,
                        QStringLiteral("CREATE INDEX %1 ON %2 (%3);\nCOMMIT;")
                          .arg(QLatin1String(KeptIndexes[I].Name), QLatin1String(KeptIndexes[I].Table),
                               QLatin1String(KeptIndexes[I].Column)),
                        false, true);
}

// The record of the transactions that changed which entries a list shows other than by a fresh
// last change (EntrySetChangesScript): vaults made before it get it at open, without a new
// schema version. A list compares the record's count only with what it saw itself, so an open
// of a local vault that no other connection shares empties it; a server's vault keeps it, as
// other programs' lists may be counting.
void KeepEntrySetChanges(TDB& DB, const TOpenRepairs& Repairs, const std::function<bool()>& Alone)
{
  // The table without its trigger would be a count that never moves: a missing piece makes
  // the script run again, its statements that stand already failing harmlessly.
  if (Repairs.EntrySetChangesMissing)
  {
    DB.ExecSQLStrings(1, LoadResourceScript("EntrySetChangesScript"), false, true);
    return;
  }
  if (ExtractServerName(DB.DatabaseName()).isEmpty() &&
      DB.ReadFieldAsInteger("select count(*) from rdb$database where exists(select 1 from PassEntrySetChanges)") > 0 &&
      Alone())
    DB.ExecSQLStrings(1, "delete from PassEntrySetChanges;", false, true);
}

// The open connection's vault file, when this process can reach it.
QString ReachableFile(TDB& DB)
{
  const QString File = ExtractDBFileName(DB.DatabaseName());
  return QFileInfo(File).isFile() ? File : QString();
}
}

namespace Data
{
QString VersionText(int DBVersion)
{
  return QString::number(DBVersion / 16) + '.' + QString::number(DBVersion % 16);
}

QString SafetyCopyName(const QString& FileName, const QDateTime& Now)
{
  const QFileInfo Info(FileName);
  const QString Base = Info.suffix().isEmpty() ? FileName : FileName.left(FileName.size() - Info.suffix().size() - 1);
  return Base + ".backup_convert_" + Now.toString("yyyyMMdd_hhmm") + Params::ProductInfo[Params::piFileExt] + ".bak";
}

bool CopyWithProgress(const QString& Source, const QString& Target, const std::function<bool(int, int)>& Progress)
{
  QFile In(Source);
  if (!In.open(QIODevice::ReadOnly))
    throw Exception("Cannot read \"" + Source + "\": " + In.errorString());
  QFile Out(Target);
  if (!Out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw Exception("Cannot create \"" + Target + "\": " + Out.errorString());
  Out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const qint64 Total = In.size();
  qint64 Done = 0;
  try
  {
    for (;;)
    {
      if (Progress && !Progress(int(Done / MegaByte), int(Total / MegaByte)))
      {
        Out.close();
        QFile::remove(Target);
        return false;
      }
      const QByteArray Piece = In.read(MegaByte);
      if (Piece.isEmpty())
      {
        if (In.error() != QFileDevice::NoError)
          throw Exception("Cannot read \"" + Source + "\": " + In.errorString());
        break;
      }
      if (Out.write(Piece) != Piece.size())
        throw Exception("Cannot write \"" + Target + "\": " + Out.errorString());
      Done += Piece.size();
    }
    if (!Out.flush())
      throw Exception("Cannot write \"" + Target + "\": " + Out.errorString());
  }
  catch (...)
  {
    Out.close();
    QFile::remove(Target);
    throw;
  }
  return true;
}

void CopyOver(const QString& Source, const QString& Target)
{
  QFile In(Source);
  if (!In.open(QIODevice::ReadOnly))
    throw Exception("Cannot read \"" + Source + "\": " + In.errorString());
  QFile Out(Target);
  if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
    throw Exception("Cannot write \"" + Target + "\": " + Out.errorString());
  for (;;)
  {
    const QByteArray Piece = In.read(MegaByte);
    if (Piece.isEmpty())
      break;
    if (Out.write(Piece) != Piece.size())
      throw Exception("Cannot write \"" + Target + "\": " + Out.errorString());
  }
  if (In.error() != QFileDevice::NoError || !Out.flush())
    throw Exception("Cannot copy \"" + Source + "\" to \"" + Target + "\".");
}

namespace
{
std::function<void(TDB&)> GUpdateMessages;
}

void SetUpdateMessages(std::function<void(TDB&)> rebuild)
{
  GUpdateMessages = std::move(rebuild);
}

void RunUpdateMessages(TDB& DB)
{
  if (!GUpdateMessages)
    throw Exception("No rebuild of mail messages is installed");
  GUpdateMessages(DB);
}
}

// ---------------------------------------------------------------------------------------------
// TDatabase

bool TDatabase::CheckVersion(int& DBVersion)
{
  int SubVersion = 0;
  {
    TSQL& SQL = ExecReadSQL("select DBVersion,DBSubVersion from DBParams");
    TStatementCloser Closer(SQL);
    if (!SQL.Eof())
    {
      DBVersion = SQL.Fields(0).IsNull() ? 0 : SQL.Fields(0).AsInteger();
      SubVersion = SQL.Fields(1).IsNull() ? 0 : SQL.Fields(1).AsInteger();
    }
  }
  // Every vault's parameter row holds its version: a row that cannot be read is damage, which
  // the open reports as such, not a version to refuse or update.
  if (DBVersion <= 0 || DBVersion > Data::SchemaVersion)
    return false;
  // Only the administrator changes the schema; the others use a current one as it is.
  if (UserID() != 1)
    return DBVersion == Data::SchemaVersion;

  if (DBVersion < Data::SchemaVersion || SubVersion < Data::SchemaSubVersion)
  {
    const int Oldest = TSchemaLadder::OldestUpgradable();
    if (DBVersion < Oldest)
    {
      Data::MessageBox(FormatText(GetLangStr(CannotUpgradeText),
                                  {Data::VersionText(DBVersion), Data::VersionText(Oldest), DatabaseName()}),
                       GetLangStr(OpenCaption), MB_OK | MB_ICONERROR);
      return false;
    }
    const QString File = ReachableFile(*this);
    if (File.isEmpty())
      throw Exception("The structure of \"" + DatabaseName() +
                      "\" must be updated, and no safety copy of it can be made from here. Open it on the "
                      "computer that holds the file.");
    const QString Copy = Data::SafetyCopyName(File, QDateTime::currentDateTime());
    {
      const TStatusText Status(QString(), GetLangStr(SafetyCopyText), true);
      CloseDataBase();
      bool Copied = false;
      try
      {
        Copied = Data::CopyWithProgress(File, Copy, [](int Done, int Total) {
          StatusProgress(Done, Total);
          return !StatusCancelled();
        });
      }
      catch (...)
      {
        OpenDataBase();
        throw;
      }
      OpenDataBase();
      if (!Copied)
        return false;
    }
    try
    {
      TSchemaLadder(*this, DBVersion, SubVersion).Run();
    }
    catch (...)
    {
      // The vault goes back to what it was; the copy stays for the record.
      CloseDataBase();
      try
      {
        Data::CopyOver(Copy, File);
      }
      catch (const Exception& E)
      {
        Data::LogAdd("The vault could not be put back from its safety copy " + Copy + ": " + E.Message());
      }
      throw;
    }
  }
  const TOpenRepairs Repairs = ReadOpenRepairs(*this);
  if (Repairs.UsersOpenToAll)
    ExecSQLStrings(1, LoadResourceScript("OwnUserRowScript"), false, true);
  AddKeptIndexes(*this, Repairs);
  KeepEntrySetChanges(*this, Repairs, [this] { return OtherAttachments() == 0; });
  return true;
}
