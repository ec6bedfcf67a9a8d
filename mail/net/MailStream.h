#pragma once

#include <QByteArray>
#include <QList>

// The line-and-byte conversation a mail protocol client holds with its server: the socket in
// the program, canned bytes in tests and fuzz targets.
class IMailStream
{
public:
  virtual ~IMailStream() = default;
  // One line without its line end; throws at the line cap, the time-out and the end.
  virtual QByteArray ReadLine() = 0;
  // Exactly Count bytes; throws when they do not come.
  virtual QByteArray ReadBytes(qsizetype Count) = 0;
  virtual void Write(const QByteArray& Data) = 0;
  // Data and CR LF.
  virtual void WriteLine(const QByteArray& Line) = 0;
  // Several lines, each with CR LF, sent together: commands that go without waiting for
  // their replies (SMTP pipelining), which separate small writes would hold back.
  virtual void WriteLines(const QList<QByteArray>& Lines)
  {
    for (const QByteArray& Line : Lines)
      WriteLine(Line);
  }
  // Whether a line can be read now, waiting at most Ms for it; throws when the connection
  // ended (or was cancelled).
  virtual bool WaitForLine(int Ms) = 0;
  // Upgrades to TLS after the protocol's go-ahead; throws when the upgrade fails.
  virtual void StartTLS() = 0;
};
