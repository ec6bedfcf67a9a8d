#pragma once

#include <QByteArray>

#include "mail/net/MailSocket.h"
#include "mail/net/MailStream.h"

// A server's side of a conversation as canned bytes: reads as the socket reads (the same line
// cap, the end of the bytes as a dropped connection), and keeps what the client wrote.
class TMailBufferStream : public IMailStream
{
public:
  explicit TMailBufferStream(QByteArray Input, qsizetype MaxLineLength = 64 * 1024)
    : FInput(std::move(Input)), FMaxLineLength(MaxLineLength)
  {
  }

  QByteArray ReadLine() override
  {
    const qsizetype End = FInput.indexOf('\n', FPos);
    if (End < 0 ? FInput.size() - FPos >= FMaxLineLength : End - FPos >= FMaxLineLength)
      throw EMailSocketError(QStringLiteral("The server sent a line longer than %1 bytes").arg(FMaxLineLength));
    if (End < 0)
      throw EMailSocketError(QStringLiteral("The server closed the connection"));
    QByteArray Line = FInput.mid(FPos, End - FPos);
    FPos = End + 1;
    if (Line.endsWith('\r'))
      Line.chop(1);
    return Line;
  }
  QByteArray ReadBytes(qsizetype Count) override
  {
    if (Count > FInput.size() - FPos)
      throw EMailSocketError(QStringLiteral("The server closed the connection"));
    const QByteArray Result = FInput.mid(FPos, Count);
    FPos += Count;
    return Result;
  }
  bool WaitForLine(int) override
  {
    if (FPos >= FInput.size())
      throw EMailSocketError(QStringLiteral("The server closed the connection"));
    return true;
  }
  void Write(const QByteArray& Data) override { Written += Data; }
  void WriteLine(const QByteArray& Line) override { Written += Line + "\r\n"; }
  // Marks the upgrade in what was written.
  void StartTLS() override { Written += "<TLS>"; }

  QByteArray Written;

private:
  QByteArray FInput;
  qsizetype FPos = 0;
  qsizetype FMaxLineLength;
};
