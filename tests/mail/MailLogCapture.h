#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/db/Logs.h"
#include "foundation/db/SQLTrace.h"
#include "foundation/settings/Params.h"
#include "mail/NamedLog.h"

// The mail log on, into a folder of the test, while the object lives: what the logs hold and
// what an error report is made of, to look for secrets in.
class TMailLogCapture
{
public:
  TMailLogCapture()
    : FSavedFolder(Params::LogsFolder), FSavedLoaded(Params::SettingsLoaded), FSavedFull(Params::Sync.FullLogs)
  {
    // A log opened before goes on in its own folder: the next line opens one in this.
    CloseMailLogs();
    Params::LogsFolder = FLogs.Path() + "/";
    Params::SettingsLoaded = true;
    Params::Sync.FullLogs = true;
  }
  ~TMailLogCapture()
  {
    CloseMailLogs();
    Params::LogsFolder = FSavedFolder;
    Params::SettingsLoaded = FSavedLoaded;
    Params::Sync.FullLogs = FSavedFull;
  }
  TMailLogCapture(const TMailLogCapture&) = delete;
  TMailLogCapture& operator=(const TMailLogCapture&) = delete;

  QByteArray Written() const
  {
    QByteArray Result;
    for (const QString& Name : QDir(FLogs.Path()).entryList(QDir::Files))
      Result += ZelkTest::ReadFile(FLogs.File(Name));
    return Result;
  }
  // No secret, nor its Base64 form, in the logs, in an error report or in Others (the
  // threads' error texts).
  void ExpectNone(const QList<QByteArray>& Secrets, const QByteArray& Others = {}) const
  {
    const QByteArray Logs = Written();
    const QByteArray Report = (GetLogStack() + Data::GetSQLLogs()).toUtf8() + Others;
    for (const QByteArray& Secret : Secrets)
      for (const QByteArray& Form : {Secret, Secret.toBase64()})
      {
        EXPECT_FALSE(Logs.contains(Form)) << Form.toStdString();
        EXPECT_FALSE(Report.contains(Form)) << Form.toStdString();
      }
  }

private:
  ZelkTest::TempDir FLogs;
  const QString FSavedFolder;
  const bool FSavedLoaded;
  const bool FSavedFull;
};
