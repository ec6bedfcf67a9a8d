/*
 * Has a Python script write its messages into one temporary file, then splits that file into a
 * byte array per message.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include "TestSupport.h"

// The messages of bench/mail/imap_bench.py, about 5 KB each.
inline QList<QByteArray> PythonMessages(int Count, QString& Error)
{
  ZelkTest::TempDir Dir;
  QProcess Python;
  Python.start("/usr/bin/python3", {ZelkTest::SourcePath("bench/mail/imap_bench.py"), "messages", Dir.File("messages"),
                                    QString::number(Count)});
  if (!Python.waitForFinished(600000) || Python.exitCode() != 0)
  {
    Error = "Python did not write the messages: " + QString::fromUtf8(Python.readAllStandardError());
    return {};
  }
  const QByteArray All = ZelkTest::ReadFile(Dir.File("messages"));
  QList<QByteArray> Result;
  // Each message follows a line with its size in decimal: for "5\nhello" End is 1, Size is 5, and
  // At moves to 7, the end.
  for (qsizetype At = 0; At < All.size();)
  {
    const qsizetype End = All.indexOf('\n', At);
    const qsizetype Size = All.mid(At, End - At).toLongLong();
    Result << All.mid(End + 1, Size);
    At = End + 1 + Size;
  }
  return Result;
}
