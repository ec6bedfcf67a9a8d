#include "foundation/db/BulkWrite.h"

#include "foundation/db/Database.h"
#include "foundation/db/StatementCloser.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Per table, its indexes that stand behind no constraint. Stores look rows up by some of them:
// an event's series is found through its parent and its contact (TASKS_IDX7, TASKS_IDX5), a
// link through its item and its text (LINKS_IDX1, LINKS_IDX2). Those stay unless the scope's
// store looks nothing up (new items whose ids were checked beforehand). A large store of
// contacts adds an event row and a link row per year of each birthday's series; an import of
// password entries a row per entry and one per group it joins (the members are looked up by
// their group, through the primary key).
struct TAsideIndexes
{
  QLatin1String Table;
  QStringList Indexes;
  QStringList LookUpIndexes;
};

const std::vector<TAsideIndexes>& AsideIndexes()
{
  static const std::vector<TAsideIndexes> Indexes{
    {QLatin1String("TASKS"),
     {"TASKS_IDX1", "TASKS_IDX2", "TASKS_IDX3", "TASKS_IDX4", "TASKS_IDX6"},
     {"TASKS_IDX5", "TASKS_IDX7"}},
    {QLatin1String("LINKS"), {"LINKS_IDX3"}, {"LINKS_IDX1", "LINKS_IDX2"}},
    {QLatin1String("PASSENTRIES"), {"PASSENTRIES_IDX1", "PASSENTRIES_IDX2", "PASSENTRIES_IDX3"}, {}},
    {QLatin1String("ASSIGNEES"), {"ASSIGNEES_IDX1"}, {}},
  };
  return Indexes;
}

// Per table, its insert trigger that a large store may set aside, and the change event it posts.
struct TAsideTrigger
{
  QLatin1String Table;
  QLatin1String Trigger;
  QLatin1String Event;
};

constexpr TAsideTrigger AsideTriggers[] = {
  {QLatin1String("TASKS"), QLatin1String("TASKS_BI0"), QLatin1String("TASK")},
  {QLatin1String("PASSENTRIES"), QLatin1String("PASSENTRIES_BI0"), QLatin1String("PASSENTRY")},
};

// Fewer rows than this save less than switching the trigger off and on costs: about 3 us a row
// against two changes of the schema.
constexpr int64_t InsertTriggerAsideRows = 2000;

QString AlterScript(const QStringList& Indexes, QLatin1String State)
{
  QString Script;
  for (const QString& Index : Indexes)
    Script += QLatin1String("alter index ") + Index + u' ' + State + u';';
  return Script;
}

// The workers' connections let into a scope of the program's connection (TBulkWrite::TAdmission),
// each while its admission lives: a connection made later at the same address is not one.
std::mutex& AdmittedLock()
{
  static std::mutex Lock;
  return Lock;
}
// Each with the scope it was admitted into.
std::unordered_map<const TDB*, TBulkWrite*>& AdmittedWorkers()
{
  static std::unordered_map<const TDB*, TBulkWrite*> Workers;
  return Workers;
}
TBulkWrite* AdmittedInto(const TDB& DB)
{
  const std::lock_guard<std::mutex> Hold(AdmittedLock());
  const auto Found = AdmittedWorkers().find(&DB);
  return Found == AdmittedWorkers().end() ? nullptr : Found->second;
}

// The script's statements alter what prepared statements may hold: they go first.
void RunDDL(TDB& Database, const QString& Script)
{
  Database.FreeReadSQLs();
  Database.FreeWriteSQLs();
  Database.ExecSQLStrings(1, Script, false);
}
}

TBulkWrite::TBulkWrite(TDB& DB, int CachePages)
{
  // A worker's connection inside the program's scope: the file already goes without waiting.
  if (TBulkWrite* Owner = AdmittedInto(DB))
  {
    if (DB.FBulkWrite || DB.InTransaction(1) || DB.InTransaction(2))
      return;
    FOwner = Owner;
    FDB = &DB;
    FDB->FBulkWrite = this;
    return;
  }
  auto* Database = dynamic_cast<TDatabase*>(&DB);
  if (!Database || !Database->Connected() || !TFbDatabase::IsLocalName(Database->DatabaseName()))
    return;
  // The reopen would end a transaction or a reading that someone still uses.
  if (Database->InTransaction(1) || Database->InTransaction(2))
    return;
  for (const auto& SQL : Database->GetReadSQLs())
    if (SQL->Open())
      return;
  // Already off: an outer scope switches them on again at its end.
  if (!Database->DB().ForcedWrites() || Database->OtherAttachments() != 0)
    return;
  Database->ReopenWithForcedWrites(false, CachePages);
  FDB = Database;
  FDatabase = Database;
  FDB->FBulkWrite = this;
}

TBulkWrite::TAdmission::TAdmission(TBulkWrite& Scope, TDB& Worker)
{
  if (!Scope.FDatabase || &Worker == Scope.FDatabase)
    return;
  const std::lock_guard<std::mutex> Hold(AdmittedLock());
  AdmittedWorkers().emplace(&Worker, &Scope);
  FWorker = &Worker;
}

TBulkWrite::TAdmission::~TAdmission()
{
  if (!FWorker)
    return;
  const std::lock_guard<std::mutex> Hold(AdmittedLock());
  AdmittedWorkers().erase(FWorker);
}

TBulkWrite::~TBulkWrite()
{
  try
  {
    Finish();
  }
  catch (...)
  {
  }
}

void TBulkWrite::SetIndexesAside(const QString& Table, int64_t RowsToAdd, TLookUps LookUps)
{
  if (!FDB)
    return;
  const auto& All = AsideIndexes();
  const auto Found =
    std::find_if(All.begin(), All.end(), [&Table](const TAsideIndexes& Entry) { return Entry.Table == Table; });
  if (Found == All.end() || FAside.contains(Found->Indexes.first()))
    return;
  QStringList Indexes = Found->Indexes;
  if (LookUps == NoLookUps)
    Indexes += Found->LookUpIndexes;
  try
  {
    if (RowsToAdd < FDB->ReadFieldAsInt64(QLatin1String("select count(*) from ") + Found->Table))
      return;
    RunDDL(*FDB, AlterScript(Indexes, QLatin1String("inactive")));
    FAside += Indexes;
  }
  catch (const Exception&)
  {
    // The store runs with the indexes as they are.
  }
}

void TBulkWrite::SetInsertTriggerAside(const QString& Table, int64_t RowsToAdd)
{
  if (!FDB || RowsToAdd < InsertTriggerAsideRows || InsertCreator(Table) != 0)
    return;
  const auto Found = std::find_if(std::begin(AsideTriggers), std::end(AsideTriggers),
                                  [&Table](const TAsideTrigger& Entry) { return Entry.Table == Table; });
  if (Found == std::end(AsideTriggers))
    return;
  try
  {
    // The creator as the trigger finds it; without a row of the user it refuses every insert.
    const int32_t Creator = FDB->ReadFieldAsInteger(QStringLiteral("select idUser from Users where Name=USER"));
    if (Creator <= 0)
      return;
    RunDDL(*FDB, QLatin1String("alter trigger ") + Found->Trigger + QLatin1String(" inactive;"));
    FTriggersAside.push_back({Found->Table, Found->Trigger, Found->Event, Creator});
  }
  catch (const Exception&)
  {
    // The trigger does its work as before.
  }
}

int32_t TBulkWrite::InsertCreator(const QString& Table) const
{
  for (const TTriggerAside& Aside : FTriggersAside)
    if (Aside.Table == Table)
      return Aside.idCreator;
  return 0;
}

QString TBulkWrite::InsertNamingCreator(const QString& Table, const QString& Insert) const
{
  const int32_t Creator = InsertCreator(Table);
  if (Creator == 0)
    return Insert;
  for (const auto& [Sent, Named] : FNamedInserts)
    if (Sent == Insert)
      return Named;
  // The first parenthesis opens the column list; the values follow the word "values". A text
  // of another shape is sent as it is: the engine then refuses its row for want of a creator.
  const qsizetype Columns = Insert.indexOf(u'(');
  const qsizetype Values = Insert.indexOf(QLatin1String("values"), 0, Qt::CaseInsensitive);
  const qsizetype ValuesOpen = Values < 0 ? -1 : Insert.indexOf(u'(', Values);
  if (Columns < 0 || ValuesOpen < 0 || Columns > Values)
    return Insert;
  const QString User = QString::number(Creator);
  QString Named = Insert;
  Named.insert(ValuesOpen + 1, User + u',' + User + u',');
  Named.insert(Columns + 1, QLatin1String("idCreator,idEditor,"));
  FNamedInserts.emplace_back(Insert, Named);
  return Named;
}

void TBulkWrite::EndTriggersAside()
{
  if (FTriggersAside.empty())
    return;
  QString Script;
  for (const TTriggerAside& Aside : FTriggersAside)
    Script += QLatin1String("alter trigger ") + Aside.Trigger + QLatin1String(" active;");
  FTriggersAside.clear();
  FCheckedCalendars.clear();
  FNamedInserts.clear();
  try
  {
    RunDDL(*FDB, Script);
  }
  catch (const Exception&)
  {
    // The next open switches them on.
  }
}

void TBulkWrite::RestoreIndexes(TDatabase& Database)
{
  QStringList Names;
  for (const TAsideIndexes& Entry : AsideIndexes())
    for (const QString& Index : Entry.Indexes + Entry.LookUpIndexes)
      Names << u'\'' + Index + u'\'';
  QStringList Inactive;
  {
    TSQL& SQL = Database.ExecReadSQL(QLatin1String("select trim(rdb$index_name) from rdb$indices where "
                                                   "rdb$index_inactive=1 and rdb$index_name in (") +
                                     Names.join(u',') + QLatin1String(") order by 1 /*$NoCr*/"));
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      Inactive << SQL.Fields(0).AsString();
  }
  if (Inactive.isEmpty() || Database.OtherAttachments() != 0)
    return;
  TBulkWrite Bulk(Database);
  if (Bulk.FDB)
  {
    Bulk.FAside = Inactive;
    Bulk.Finish();
    return;
  }
  try
  {
    RunDDL(Database, AlterScript(Inactive, QLatin1String("active")));
  }
  catch (const Exception&)
  {
    // The vault opens all the same, slower to search; the next open tries again.
  }
}

void TBulkWrite::PostAtFinish(const QString& Event)
{
  const std::lock_guard<std::mutex> Hold(FPostLock);
  if (!FPostAtFinish.contains(Event))
    FPostAtFinish << Event;
}

void TBulkWrite::Finish(const std::function<void()>& BetweenSteps)
{
  if (!FDB)
    return;
  QStringList Events;
  for (const TTriggerAside& Aside : FTriggersAside)
    Events << Aside.Event;
  EndTriggersAside();
  TDB* Database = FDB;
  TDatabase* Program = FDatabase;
  TBulkWrite* Owner = FOwner;
  FDB->FBulkWrite = nullptr;
  FDB = nullptr;
  FDatabase = nullptr;
  FOwner = nullptr;
  // A worker's events go out once the program's scope has reopened its connection, where the
  // window's listeners are; posted here they could be lost to them in that reopen.
  if (Owner)
  {
    for (const QString& Event : std::as_const(Events))
      Owner->PostAtFinish(Event);
    Events.clear();
  }
  else
  {
    const std::lock_guard<std::mutex> Hold(FPostLock);
    for (const QString& Event : std::as_const(FPostAtFinish))
      if (!Events.contains(Event))
        Events << Event;
    FPostAtFinish.clear();
  }
  // Built while the engine still hands its pages over without waiting, into the large cache;
  // one at a time, so that one the engine refuses leaves the others built.
  const QStringList Aside = std::move(FAside);
  FAside.clear();
  for (const QString& Index : Aside)
  {
    if (BetweenSteps)
      BetweenSteps();
    try
    {
      RunDDL(*Database, AlterScript({Index}, QLatin1String("active")));
    }
    catch (const Exception&)
    {
      // What was stored is stored; the next open builds it.
    }
  }
  if (BetweenSteps)
    BetweenSteps();
  // A worker's scope leaves the waiting to the program's scope, which switches it on once the
  // worker's connection is gone; the flush here leaves that one little to write.
  if (Program)
    Program->ReopenWithForcedWrites(true);
  else
    Database->DB().FlushFile();
  // Once for all the rows the triggers would each have posted it for, and only now: the reopen
  // cancels the connection's own listeners, and an event posted before it that they had not
  // yet been handed would be lost to them. A store that failed posts it for nothing, which
  // costs a listener a look.
  try
  {
    for (const QString& Event : std::as_const(Events))
      Database->ExecWriteSQL(1, QLatin1String("execute block as begin post_event '") + Event + QLatin1String("'; end"),
                             false);
  }
  catch (const Exception&)
  {
    // What was stored is stored; a listener finds it at its next look.
  }
}
