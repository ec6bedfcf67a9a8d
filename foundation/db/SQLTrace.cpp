#include "foundation/db/SQLTrace.h"

#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"

#include <memory>
#include <mutex>

namespace Data
{
namespace
{
// The trace itself.
TLogRing& Trace()
{
  static TLogRing ring(SQLTraceLines);
  return ring;
}

std::mutex GSQLLogLock;
std::unique_ptr<TLog> GSQLLog;
bool GSQLLogFailed = false;

// The "SQL" log, opened on first use and kept for the rest of the run; none before the
// settings named the logs folder, and none after it could not be created.
TLog* SQLLog()
{
  std::lock_guard lock(GSQLLogLock);
  if (!GSQLLog && !GSQLLogFailed)
  {
    if (!Params::SettingsLoaded || Params::LogsFolder.isEmpty())
      return nullptr;
    try
    {
      GSQLLog = std::make_unique<TLog>(QStringLiteral("SQL"));
    }
    catch (const Exception&)
    {
      GSQLLogFailed = true;
    }
  }
  return GSQLLog.get();
}
}

void LogAdd(const QString& Str)
{
  const int64_t thread = LogThreadId();
  Trace().AddUnlessRepeated(thread, Str);
  if (Params::Sync.FullLogs)
  {
    if (TLog* log = SQLLog())
    {
      try
      {
        log->Add(thread, Str);
      }
      catch (const Exception&)
      {
        // A full disk must not stop the statement being traced.
      }
    }
  }
}

QString GetSQLLogs()
{
  return Trace().Text();
}

void CloseSQLLog()
{
  std::lock_guard lock(GSQLLogLock);
  GSQLLog.reset();
  GSQLLogFailed = true;
}
}
