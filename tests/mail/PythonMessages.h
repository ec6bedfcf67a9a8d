#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <gtest/gtest.h>

// Messages as Python's email package writes them, so that the bytes come from another writer:
// message i is from sender<i>@example.test, with subject "Message <i>" and Message-ID
// <m<i>@example.test>, and its body has a line that is a single dot.
inline QList<QByteArray> PythonMessages(int Count, int First = 1)
{
  QProcess Python;
  Python.start("/usr/bin/python3", {"-c",
                                    "import sys\n"
                                    "from email.message import EmailMessage\n"
                                    "from email import policy\n"
                                    "for i in range(int(sys.argv[1]), int(sys.argv[1]) + int(sys.argv[2])):\n"
                                    "    m = EmailMessage()\n"
                                    "    m['From'] = 'sender%d@example.test' % i\n"
                                    "    m['To'] = 'tester@example.test'\n"
                                    "    m['Subject'] = 'Message %d' % i\n"
                                    "    m['Message-ID'] = '<m%d@example.test>' % i\n"
                                    "    m.set_content('Body %d, with a line\\n.\\nthat is a dot\\n' % i)\n"
                                    "    sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP) + b'\\0')\n",
                                    QString::number(First), QString::number(Count)});
  EXPECT_TRUE(Python.waitForFinished(30000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  QList<QByteArray> Result = Python.readAllStandardOutput().split('\0');
  Result.removeLast();
  return Result;
}
