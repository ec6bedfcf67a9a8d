#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

class TLog;

// A named log of the mail engine ("Mail", "SpamFilter"): written only while [Sync] FullLogs is
// on, opened with its first line and kept for the run. None before the settings named the logs
// folder, and none after it could not be created; a failing write is dropped, as a log must
// never stop the mail work it describes. Any thread may add lines.
class TNamedLog
{
public:
  explicit TNamedLog(QString Name);
  ~TNamedLog();
  TNamedLog(const TNamedLog&) = delete;
  TNamedLog& operator=(const TNamedLog&) = delete;

  void Add(const QString& Str);
  // Whether a line would be written now: callers skip making lines nobody keeps.
  static bool Enabled();
  // Closes the file; the next line opens a new one.
  void Close();

private:
  const QString FName;
  std::mutex FLock;
  std::unique_ptr<TLog> FLog;
  bool FFailed = false;
};

// The "Mail" log line; the thread number is not written.
void MailLogAdd(int32_t idThread, const QString& Str);
// Closes the "Mail" and "SpamFilter" logs: the next line of each opens a new file, in the logs
// folder of that moment.
void CloseMailLogs();
// The "SpamFilter" log line.
void SpamFilterLogAdd(const QString& Str);
inline bool SpamFilterLogging()
{
  return TNamedLog::Enabled();
}
