#include "foundation/db/SQLTrace.h"

#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"

#include <QStringList>
#include <memory>
#include <mutex>

namespace Data
{
namespace
{
std::mutex GTraceLock;
QStringList GTrace;

// Length of the time stamp in front of every line.
constexpr int TimeStampLength = 14;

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
  QString line = LogTimeStamp();
  if (thread != 0)
    line += QString::number(thread) + QStringLiteral("  ");
  line += Str;
  {
    std::lock_guard lock(GTraceLock);
    if (GTrace.isEmpty() || QStringView(GTrace.first()).mid(TimeStampLength) != QStringView(line).mid(TimeStampLength))
      GTrace.prepend(line);
    while (GTrace.size() > SQLTraceLines)
      GTrace.removeLast();
  }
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
  std::lock_guard lock(GTraceLock);
  return GTrace.join('\n').trimmed();
}
}
