#include "foundation/db/SQLTrace.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QTime>
#include <mutex>
#include <unistd.h>

namespace Data
{
namespace
{
std::mutex GTraceLock;
QStringList GTrace;

// Length of the time stamp in front of every line.
constexpr int TimeStampLength = 14;

bool OnMainThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return app ? QThread::currentThread() == app->thread() : getpid() == gettid();
}
}

void LogAdd(const QString& Str)
{
  QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("  ");
  if (!OnMainThread())
    line += QString::number(gettid()) + QStringLiteral("  ");
  line += Str;
  {
    std::lock_guard lock(GTraceLock);
    if (GTrace.isEmpty() || QStringView(GTrace.first()).mid(TimeStampLength) != QStringView(line).mid(TimeStampLength))
      GTrace.prepend(line);
    while (GTrace.size() > SQLTraceLines)
      GTrace.removeLast();
  }
}

QString GetSQLLogs()
{
  std::lock_guard lock(GTraceLock);
  return GTrace.join('\n').trimmed();
}
}
