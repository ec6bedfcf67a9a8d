#include "foundation/db/DBThread.h"

#include "foundation/db/SQLTrace.h"

#include <exception>

TDBThread::TDBThread(TDB* DB) : FDB(DB)
{
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TDBThread::Start()
{
  start(QThread::LowPriority);
}

void TDBThread::run()
{
  // An error escaping a worker would end the program; the workers report their own errors,
  // and what escapes still reaches the trace that error reports carry.
  try
  {
    Execute();
  }
  catch (const std::exception& e)
  {
    Data::LogAdd(QStringLiteral("Error ") + QString::fromUtf8(e.what()));
  }
  catch (...)
  {
    Data::LogAdd(QStringLiteral("Error in a worker thread"));
  }
}
