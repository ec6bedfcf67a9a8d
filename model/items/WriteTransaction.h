#pragma once

#include "foundation/db/DB.h"

// Write transaction 1 of a model operation: started here unless the caller holds it already
// (InTransaction), committed by Commit, and rolled back when the operation leaves without
// committing, so a failed operation never leaves its transaction open. A caller's own
// transaction is never touched.
class TWriteTransaction
{
public:
  TWriteTransaction(TDB& DB, bool InTransaction) : FDB(DB), FOwn(!InTransaction)
  {
    if (FOwn)
      FDB.StartTransaction(1);
  }
  ~TWriteTransaction()
  {
    if (FOwn && !FDone)
    {
      try
      {
        FDB.RollbackTransaction(1);
      }
      catch (...)
      {
        // The failure that brought us here is the one worth reporting.
      }
    }
  }
  TWriteTransaction(const TWriteTransaction&) = delete;
  TWriteTransaction& operator=(const TWriteTransaction&) = delete;

  void Commit()
  {
    if (FOwn && !FDone)
      FDB.CommitTransaction(1);
    FDone = true;
  }

private:
  TDB& FDB;
  bool FOwn;
  bool FDone = false;
};

// Writes a record whose row may not exist yet: Bind binds its values to a statement and runs
// it; the update runs first and, when it found no row, the insert with the same values.
template <typename F>
void UpdateElseInsert(TDB& DB, const QString& UpdateSQL, const QString& InsertSQL, F Bind)
{
  TSQL& Update = DB.PrepareWriteSQL(1, UpdateSQL);
  Bind(Update);
  if (Update.RowsAffected() == 0)
    Bind(DB.PrepareWriteSQL(1, InsertSQL));
}
