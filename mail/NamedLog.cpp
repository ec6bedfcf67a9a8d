/*
 * Routes the mail and spam filter lines to two logs, each a static object made at its first use; a
 * log opens its file only when a line arrives, and its lock covers opening, writing and closing.
 */
#include "NamedLog.h"

#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"

TNamedLog::TNamedLog(QString Name) : FName(std::move(Name)) {}

TNamedLog::~TNamedLog() = default;

bool TNamedLog::Enabled()
{
  return Params::Sync.FullLogs && Params::SettingsLoaded && !Params::LogsFolder.isEmpty();
}

void TNamedLog::Add(const QString& Str)
{
  if (!Params::Sync.FullLogs)
    return;
  std::lock_guard lock(FLock);
  if (!FLog && !FFailed)
  {
    // Not marked as failed: a later line tries again once the settings are there.
    if (!Params::SettingsLoaded || Params::LogsFolder.isEmpty())
      return;
    try
    {
      FLog = std::make_unique<TLog>(FName);
    }
    catch (const Exception&)
    {
      // Stops a new attempt at each further line until Close clears the mark.
      FFailed = true;
    }
  }
  if (!FLog)
    return;
  try
  {
    FLog->Add(Str);
  }
  catch (const Exception&)
  {
  }
}

void TNamedLog::Close()
{
  std::lock_guard lock(FLock);
  FLog.reset();
  FFailed = false;
}

namespace
{
TNamedLog& MailLog()
{
  static TNamedLog Log(QStringLiteral("Mail"));
  return Log;
}
TNamedLog& SpamFilterLog()
{
  static TNamedLog Log(QStringLiteral("SpamFilter"));
  return Log;
}
}

void MailLogAdd(int32_t, const QString& Str)
{
  MailLog().Add(Str);
}

void CloseMailLogs()
{
  MailLog().Close();
  SpamFilterLog().Close();
}

void SpamFilterLogAdd(const QString& Str)
{
  SpamFilterLog().Add(Str);
}
