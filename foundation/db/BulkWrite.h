#pragma once

#include <QStringList>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

class TDB;
class TDatabase;

// The engine's page cache, in pages, while a large write runs (32 MB of 4 KB pages): beyond that
// a larger cache brought no more, the default of 2,048 pages costs a tenth of the time in
// pages written out and read back.
constexpr int BulkCachePages = 8192;
// The cache of a write of new rows that reads none of them back (an import of entries): 1 MB.
// The pages written leave it for the system's cache at once; at 10,000 entries the engine's
// default of 2,048 pages kept 10 MB more at the import's peak and saved no time, 100 pages no
// more than 2.5 MB and cost time.
constexpr int AppendCachePages = 256;

// One large write into a local vault that has no other connection (the rewrite of every value,
// an import, a list of many items stored at once).
// For its time the engine hands its pages to the system without waiting for the disk after
// each one; at its end one flush of the file makes all of them durable and the waiting is
// switched on again, so a change committed inside is as safe as one committed outside once the
// scope has ended. For its time the engine also keeps a page cache of CachePages. A process
// killed on the way leaves the file as the engine last wrote it, in the engine's own order: what
// was committed before stays intact, and the vault's next open switches the waiting on again
// (TDatabase::Open).
//
// The engine changes the setting safely only while it opens the file for its sole connection,
// so the scope reopens the connection at its start and at its end (statements and transactions
// of the connection end there). A connection that is not the program's main one (a worker's
// TDB), a vault on a server, one with other connections, a connection inside a transaction or
// a reading, and a scope inside another one change nothing.
//
// A scope that adds many rows to a table can also set aside the table's indexes that no
// constraint stands behind and no store looks its rows up by, and those of the look-ups too when
// its store looks nothing up (SetIndexesAside): the engine then
// writes no index entry per row and builds each of them again by one sort at Finish, before the
// waiting is switched on. Only the scope's own connection sees them inactive; a process killed
// on the way leaves them inactive, and the vault's next open builds them (RestoreIndexes).
//
// A worker's connection made while the scope runs (CreateDB of the program's connection) can
// write inside it (TAdmission): the file's waiting is the engine's, not a connection's, so the
// worker's own TBulkWrite then sets indexes and triggers aside on the worker's connection, builds
// them there at its Finish and makes the file durable without switching the waiting on; the
// program's scope switches it on at its own Finish, once the worker's connection is closed. The
// engine's long steps (the commit, the indexes' builds, the flush) then run on the worker's
// thread while the window's thread stays free. What a worker posts before the program's scope
// ends goes to listeners that the reopen there cancels, possibly before they were handed it: the
// worker's scope leaves the events of its triggers to the program's scope, and the worker's own
// changes name theirs (PostAtFinish), which the program's scope posts once it has reopened.
//
// It can also set aside a table's insert trigger (SetInsertTriggerAside) whose work the scope's
// inserts do themselves, once where the trigger did it for every row. A process killed on the
// way leaves the trigger inactive, and the vault's next open by its administrator switches every
// inactive trigger on again (TDatabase::ReactivateTriggers); rows committed before hold what the
// trigger would have written.
class TBulkWrite
{
public:
  explicit TBulkWrite(TDB& DB, int CachePages = BulkCachePages);
  // Finish, its errors dropped: the failure that left the scope is the one to report, and the
  // next open repairs the setting.
  ~TBulkWrite();
  TBulkWrite(const TBulkWrite&) = delete;
  TBulkWrite& operator=(const TBulkWrite&) = delete;

  // Lets Worker, a connection made after this scope began, open scopes of its own inside this
  // one (see above) for its lifetime. Made on the worker's thread before the worker's first
  // statement and ended before its connection closes; it reads only whether this scope is
  // effective, which changes on the owner's thread at Finish, after the worker has ended.
  // Nothing changes when this scope is not effective.
  class TAdmission
  {
  public:
    TAdmission(TBulkWrite& Scope, TDB& Worker);
    ~TAdmission();
    TAdmission(const TAdmission&) = delete;
    TAdmission& operator=(const TAdmission&) = delete;

  private:
    const TDB* FWorker = nullptr;
  };
  // Whether the scope makes the file's writes go without waiting (a worker admitted into it
  // writes so too).
  bool Effective() const { return FDB != nullptr; }

  // Whether the scope's statements look rows of the table up by its plain indexes.
  enum TLookUps
  {
    LookUpsKept,
    // The store writes new rows only and reads none of the table back (its items' ids were
    // checked to have no rows before the scope): the indexes of its look-ups go aside too.
    NoLookUps
  };
  // Makes Table's indexes that may be set aside inactive until Finish, when RowsToAdd, the rows
  // the scope is about to add, are at least as many as the table holds (a rebuild reads every
  // row: for fewer, keeping the indexes costs less). Call it before the scope's first statement.
  // Nothing changes outside an effective scope, for a table without such indexes, when they are
  // aside already, or when the engine refuses (the store then runs with its indexes).
  void SetIndexesAside(const QString& Table, int64_t RowsToAdd, TLookUps LookUps = LookUpsKept);
  // Builds the indexes that may be set aside and are inactive (a killed scope left them so),
  // when the connection is the vault's only one; inside a scope of its own when one can be had.
  static void RestoreIndexes(TDatabase& Database);

  // Makes the insert trigger of Table inactive until Finish, when the scope adds RowsToAdd rows,
  // enough to outweigh the two changes of the schema. The ones that may be set aside are the
  // events' (TASKS) and the password entries' (PASSENTRIES): each names the connected user as
  // the row's creator and editor and posts the table's change event; the events' also refuses
  // a row whose calendar the user may not write to. While it is aside, the scope's inserts into
  // the table name InsertCreator as creator and editor (InsertNamingCreator), an event's
  // calendar is checked once (CalendarChecked), and Finish posts the event once. Nothing
  // changes outside an effective scope, when the connected user has no row, or when the engine
  // refuses.
  void SetInsertTriggerAside(const QString& Table, int64_t RowsToAdd);
  // The user an insert into Table names as the row's creator and editor while the table's
  // insert trigger is aside; 0 while the trigger names it.
  int32_t InsertCreator(const QString& Table) const;
  // Insert, an "insert into <table or view> (columns) values(…)" of a new row of Table, as the
  // scope's statements send it: while the table's insert trigger is aside, with idCreator and
  // idEditor put first among its columns and InsertCreator among its values (the parameters
  // keep their places); else Insert itself.
  QString InsertNamingCreator(const QString& Table, const QString& Insert) const;
  // Whether the scope has checked the calendar already, and noting one that passed.
  bool CalendarChecked(int32_t idCalendar) const { return FCheckedCalendars.contains(idCalendar); }
  void NoteCalendarChecked(int32_t idCalendar) { FCheckedCalendars.insert(idCalendar); }

  // Builds the indexes set aside again, makes everything written so far durable and switches
  // the waiting on again; a failure to reach the disk raises. An index the engine does not
  // build now stays inactive until the vault's next open. BetweenSteps, when given, is called
  // before each index is built and before the file is made durable: each step takes the
  // engine some hundred milliseconds on a large table, and a window waiting for the scope can
  // handle its messages between them.
  void Finish(const std::function<void()>& BetweenSteps = {});
  // Has Finish post Event once its connection is reopened, for a change made inside the scope
  // whose own event a listener of the scope's connection may have lost in the reopen (a
  // worker's commit). Safe from an admitted worker's thread. Nothing happens outside an
  // effective scope, which reopens nothing.
  void PostAtFinish(const QString& Event);

private:
  struct TTriggerAside
  {
    QString Table;
    QString Trigger;
    QString Event;
    int32_t idCreator;
  };
  void EndTriggersAside();

  // The scope's connection; the program's (FDatabase, which reopens) or a worker's admitted
  // into a scope of the program's connection.
  TDB* FDB = nullptr;
  TDatabase* FDatabase = nullptr;
  QStringList FAside;
  std::vector<TTriggerAside> FTriggersAside;
  // The inserts named so far and their text naming the creator: a store sends one or two.
  mutable std::vector<std::pair<QString, QString>> FNamedInserts;
  std::unordered_set<int32_t> FCheckedCalendars;
  // The program's scope a worker's connection was admitted into: the worker's scope leaves the
  // events of its triggers to it.
  TBulkWrite* FOwner = nullptr;
  std::mutex FPostLock;
  QStringList FPostAtFinish;
};
