/*
 * Runs one select on a background thread with its own connection, passing rows or an error message
 * through a shared row buffer that Read attaches to the caller's statement.
 */
#include "foundation/db/RowsAhead.h"

#include <exception>
#include <utility>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"

// The thread starts inside the initialiser list, so FThread must stay the last member: Run already
// uses the others.
TRowsAhead::TRowsAhead(TDB& DB, QString SQLText)
  : FSQLText(std::move(SQLText)), FRows(std::make_shared<TFbRows>()), FThread([this, &DB] { Run(DB); })
{
}

TRowsAhead::~TRowsAhead()
{
  FStop.store(true, std::memory_order_relaxed);
  if (FThread.joinable())
    FThread.join();
}

bool TRowsAhead::Read(TFbSQL& Statement)
{
  if (FTaken)
    return false;
  FTaken = true;
  return Statement.ReadRows(FRows);
}

void TRowsAhead::Run(TDB& DB)
{
  // The connection closes after the last row is handed over, while the caller goes on.
  std::unique_ptr<TDB> Own;
  // An exception leaving a thread's function would end the program, so each becomes a failure of
  // the rows.
  try
  {
    Own = CreateDB(DB);
    TSQL& SQL = Own->ExecReadSQL(FSQLText);
    TStatementCloser Closer(SQL);
    SQL.SpoolRows(*FRows, FStop);
  }
  catch (const Exception& Error)
  {
    FRows->Fail(Error.Message());
  }
  catch (const std::exception& Error)
  {
    FRows->Fail(QString::fromLocal8Bit(Error.what()));
  }
  catch (...)
  {
    FRows->Fail(QStringLiteral("The rows could not be read"));
  }
}
