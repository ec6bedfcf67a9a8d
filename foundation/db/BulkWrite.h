#pragma once

class TDB;
class TDatabase;

// The engine's page cache, in pages, while a large write runs (32 MB of 4 KB pages): beyond that
// a larger cache brought no more, the default of 2,048 pages costs a tenth of the time in
// pages written out and read back.
constexpr int BulkCachePages = 8192;

// One large write into a local vault that has no other connection (the rewrite of every value,
// an import, a list of many items stored at once).
// For its time the engine hands its pages to the system without waiting for the disk after
// each one; at its end one flush of the file makes all of them durable and the waiting is
// switched on again, so a change committed inside is as safe as one committed outside once the
// scope has ended. For its time the engine also keeps a page cache of BulkCachePages. A process
// killed on the way leaves the file as the engine last wrote it, in the engine's own order: what
// was committed before stays intact, and the vault's next open switches the waiting on again
// (TDatabase::Open).
//
// The engine changes the setting safely only while it opens the file for its sole connection,
// so the scope reopens the connection at its start and at its end (statements and transactions
// of the connection end there). A connection that is not the program's main one (a worker's
// TDB), a vault on a server, one with other connections, a connection inside a transaction or
// a reading, and a scope inside another one change nothing.
class TBulkWrite
{
public:
  explicit TBulkWrite(TDB& DB);
  // Finish, its errors dropped: the failure that left the scope is the one to report, and the
  // next open repairs the setting.
  ~TBulkWrite();
  TBulkWrite(const TBulkWrite&) = delete;
  TBulkWrite& operator=(const TBulkWrite&) = delete;

  // Makes everything written so far durable and switches the waiting on again; a failure to
  // reach the disk raises.
  void Finish();

private:
  TDatabase* FDB = nullptr;
};
