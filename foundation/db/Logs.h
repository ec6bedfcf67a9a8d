#pragma once

#include "foundation/core/Clock.h"
#include "platform/core/Exception.h"

#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <deque>
#include <mutex>

ZELK_DECLARE_EXCEPTION(ELogError, Exception)

// One log file in the logs folder, named after the log and the time it was opened:
// "<Logs>/<name>_yyyy_mm_dd_hh_nn_ss.log", with a "-n" counter when that name (or its
// zip archive) exists. The first line names the product, its version and the program
// file's date; every further line is "hh:nn:ss.zzz  " [thread id "  "] text, in UTF-8
// with CR LF. Opening a log of a name first prunes the older files of that name to the
// newest 2 (4 in a beta build); closing it stores the file in a zip archive.
//
// Any thread may add lines; each line is one uninterrupted write.
class TLog
{
public:
  // Throws ELogError when the file cannot be created.
  explicit TLog(const QString& name, const QDateTime& openTime = Clock::CurrentDateTime());
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // A line with the calling thread's id (none on the main thread).
  void Add(const QString& str);
  // A line with the given thread id (0: none). Throws ELogError when writing fails.
  void Add(int64_t threadId, const QString& str);

  const QString& FileName() const { return FFileName; }

private:
  QString FFileName;
  int FFile = -1;
  std::mutex FLock;
};

// The time stamp that begins every log line: "hh:nn:ss.zzz  ".
QString LogTimeStamp(const QTime& time = Clock::CurrentTime());
// A log line of now: the time stamp, the thread id and two blanks unless it is 0, the text.
QString LogLine(int64_t threadId, const QString& str);
// The id the logs give the calling thread: 0 on the main thread, else its system id.
int64_t LogThreadId();

// The last lines of something, newest first, for error reports. Thread-safe.
class TLogRing
{
public:
  explicit TLogRing(int capacity) : FCapacity(capacity) {}
  void Add(const QString& line);
  // Adds the line unless it equals the newest one apart from its time stamp.
  void AddUnlessRepeated(const QString& line);
  // The same for the line LogLine(threadId, str) makes, made only when it is added: a large
  // store traces the same statement for every item it stores.
  void AddUnlessRepeated(int64_t threadId, const QString& str);
  QString Newest() const;
  // Newest first, one per line, trimmed; empty when nothing was added.
  QString Text() const;
  void Clear();

private:
  const int FCapacity;
  mutable std::mutex FLock;
  std::deque<QString> FLines;
};

// The ring of free-text log lines (20, each with its time stamp); each line also goes to the
// program's log of this run once one is set.
void LogAdd(const QString& str);
// The log LogAdd writes into (not owned; nullptr: none).
void SetMainLog(TLog* log);
QString GetLogStack();
TLogRing& LogLines();
