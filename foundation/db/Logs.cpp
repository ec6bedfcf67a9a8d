/*
 * Turns text into time-stamped lines and keeps them in two places: log files written straight
 * through a file descriptor, and bounded in-memory rings. LogAdd feeds the shared ring first and
 * then the file log installed by SetMainLog, so a failed write still leaves the line in memory.
 * Each log and each ring has a mutex of its own, while the choice of a new file's name is
 * serialised across all logs of the process.
 */
#include "foundation/db/Logs.h"

#include <atomic>

#include "foundation/core/FileUtils.h"
#include "foundation/settings/Params.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Serialises the choice of names between the threads of this process; between
// processes the exclusive creation of the file does the same.
std::mutex FileNameLock;

// Length of the time stamp in front of every line.
constexpr int TimeStampLength = 14;

// Loops because write may take only part of the bytes; a signal before any byte was written
// (EINTR) just repeats the call. A result of 0 counts as failure, so the loop cannot spin without
// progress.
void WriteLine(int fd, const QByteArray& bytes)
{
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0)
  {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      throw ELogError(QString("Cannot write the log: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    data += written;
    left -= written;
  }
}
}

QString LogTimeStamp(const QTime& time)
{
  if (!time.isValid())
    return QStringLiteral("  ");
  // "hh:mm:ss.zzz  " written digit by digit: every traced statement asks for one, and a
  // format text would be parsed again each time.
  QString stamp(TimeStampLength, u' ');
  QChar* out = stamp.data();
  // Fills the field from its last digit back, padding with zeros, then moves out past it:
  // digits(7, 2) writes '7', then '0' before it, giving "07".
  const auto digits = [&out](int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10)
      out[i] = QChar(u'0' + value % 10);
    out += count;
  };
  digits(time.hour(), 2);
  *out++ = u':';
  digits(time.minute(), 2);
  *out++ = u':';
  digits(time.second(), 2);
  *out++ = u'.';
  digits(time.msec(), 3);
  return stamp;
}

QString LogLine(int64_t threadId, const QString& str)
{
  QString line = LogTimeStamp();
  if (threadId != 0)
    line += QString::number(threadId) + "  ";
  return line + str;
}

int64_t LogThreadId()
{
  // Asked for every traced statement: the two system calls run once per thread.
  thread_local const int64_t id = [] {
    // On Linux the main thread's id equals the process id, which is how it is recognised and given
    // 0.
    const pid_t thread = ::gettid();
    return thread == ::getpid() ? int64_t{0} : int64_t{thread};
  }();
  return id;
}

TLog::TLog(const QString& name, const QDateTime& openTime)
{
  // Older logs of this name only: "Sync" must not prune "Sync_Google".
  DeleteOldLogs(name + "_\?\?\?\?_\?\?_\?\?_\?\?_\?\?_\?\?*.*");
  const QString base = Params::LogsFolder + name + "_" + openTime.toString("yyyy_MM_dd_hh_mm_ss") + ".log";
  {
    std::lock_guard lock(FileNameLock);
    const auto taken = [](const QString& file) {
      return QFileInfo::exists(file) || QFileInfo::exists(ZipFileName(file));
    };
    for (int attempt = 0; attempt < 1000 && FFile < 0; ++attempt)
    {
      FFileName = GetNewFileName(base, taken);
      // O_EXCL fails with EEXIST when another process took the name after the check above; the
      // loop then picks another. Any other error ends it at once.
      FFile = ::open(QFile::encodeName(FFileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (FFile < 0 && errno != EEXIST)
        break;
    }
  }
  if (FFile < 0)
    throw ELogError(
      QString("Cannot create the log %1: %2").arg(FFileName, QString::fromLocal8Bit(std::strerror(errno))));
  const QString header = Params::ProductInfo[Params::piProductName] + " " + Params::ProductInfo[Params::piVersion] +
                         "  " + QLocale().toString(Params::ProgramFileDate, QLocale::ShortFormat);
  // A constructor that throws gets no destructor call, so the descriptor and the file without a
  // complete header are cleaned up here.
  try
  {
    WriteLine(FFile, (header + "\r\n").toUtf8());
  }
  catch (const ELogError&)
  {
    ::close(FFile);
    QFile::remove(FFileName);
    throw;
  }
}

TLog::~TLog()
{
  std::lock_guard lock(FLock);
  ::close(FFile);
  ZipFile(FFileName);
}

void TLog::Add(const QString& str)
{
  Add(LogThreadId(), str);
}

void TLog::Add(int64_t threadId, const QString& str)
{
  // Built before the lock is taken, so other threads wait only for the write itself.
  const QByteArray bytes = (LogLine(threadId, str) + "\r\n").toUtf8();
  std::lock_guard lock(FLock);
  WriteLine(FFile, bytes);
}

void TLogRing::Add(const QString& line)
{
  std::lock_guard lock(FLock);
  FLines.push_front(line);
  while (static_cast<int>(FLines.size()) > FCapacity)
    FLines.pop_back();
}

void TLogRing::AddUnlessRepeated(const QString& line)
{
  std::lock_guard lock(FLock);
  // The stamp has a fixed width, so skipping 14 characters leaves the thread id and text to
  // compare.
  if (!FLines.empty() && QStringView(FLines.front()).mid(TimeStampLength) == QStringView(line).mid(TimeStampLength))
    return;
  FLines.push_front(line);
  while (static_cast<int>(FLines.size()) > FCapacity)
    FLines.pop_back();
}

void TLogRing::AddUnlessRepeated(int64_t threadId, const QString& str)
{
  const QString thread = threadId != 0 ? QString::number(threadId) + QLatin1String("  ") : QString();
  {
    std::lock_guard lock(FLock);
    if (!FLines.empty())
    {
      const QStringView newest(FLines.front());
      // The length is compared first, which rules out most lines cheaply: thread 4711 ("4711  ",
      // 6) with "select 1" (8) needs 14 + 6 + 8 = 28 characters.
      if (newest.size() == TimeStampLength + thread.size() + str.size() &&
          newest.mid(TimeStampLength, thread.size()) == thread && newest.mid(TimeStampLength + thread.size()) == str)
        return;
    }
  }
  // The lock must be released by now, as the overload takes the same non-recursive mutex. It
  // compares again, since another thread may have added a line in between.
  AddUnlessRepeated(LogLine(threadId, str));
}

QString TLogRing::Newest() const
{
  std::lock_guard lock(FLock);
  return FLines.empty() ? QString() : FLines.front();
}

QString TLogRing::Text() const
{
  std::lock_guard lock(FLock);
  QStringList lines(FLines.begin(), FLines.end());
  return lines.join(u'\n').trimmed();
}

void TLogRing::Clear()
{
  std::lock_guard lock(FLock);
  FLines.clear();
}

TLogRing& LogLines()
{
  static TLogRing ring(20);
  return ring;
}

namespace
{
std::atomic<TLog*> MainLog{nullptr};
}

// LogAdd uses the pointer without holding a lock, so the log must outlive every LogAdd call that
// may have loaded it.
void SetMainLog(TLog* log)
{
  MainLog = log;
}

void LogAdd(const QString& str)
{
  LogLines().Add(LogTimeStamp() + str);
  if (TLog* log = MainLog.load())
  {
    try
    {
      log->Add(str);
    }
    catch (const ELogError&)
    {
      // A full disk must not stop what is being logged; the ring still has the line.
    }
  }
}

QString GetLogStack()
{
  return LogLines().Text();
}
