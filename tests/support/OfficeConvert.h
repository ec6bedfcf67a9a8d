#pragma once

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

// The word processor as a witness of what the formatted-text code reads and writes.
namespace ZelkTest
{
// Converts a file with the word processor into the folder; the converted file's bytes.
inline QByteArray Convert(const TempDir& Dir, const QString& Input, const QString& To, const QString& Extension)
{
  const QString Office = QStandardPaths::findExecutable("soffice");
  EXPECT_FALSE(Office.isEmpty()) << "soffice is missing: scripts/install-deps installs it";
  const QString OutDir = Dir.File("out-" + Extension);
  QProcess Process;
  Process.start(Office, {"--headless", "--norestore", "-env:UserInstallation=file://" + Dir.File("profile"),
                         "--convert-to", To, "--outdir", OutDir, Input});
  EXPECT_TRUE(Process.waitForFinished(180000)) << Process.errorString().toStdString();
  QFile Output(OutDir + "/" + QFileInfo(Input).completeBaseName() + "." + Extension);
  EXPECT_TRUE(Output.open(QIODevice::ReadOnly)) << Process.readAllStandardError().toStdString();
  return Output.readAll();
}
}  // namespace ZelkTest
