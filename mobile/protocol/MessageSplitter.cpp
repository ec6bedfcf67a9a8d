/*
 * Collects the bytes of a connection in one buffer and cuts them at the end tag: the owner calls
 * Append after a read, then TakeMessage until it returns false.
 */
#include "MessageSplitter.h"

#include "foundation/core/Clock.h"

namespace
{
const QByteArray EndTag = QByteArrayLiteral("</command>");

void Refuse(qsizetype limit)
{
  throw EMessageTooLarge(QStringLiteral("A message longer than %1 bytes was refused").arg(limit));
}
}

void TMessageSplitter::Append(const QByteArray& bytes)
{
  if (FIdleSeconds > 0)
  {
    const QDateTime now = Clock::CurrentDateTime();
    if (FLastRead.isValid() && FLastRead.secsTo(now) > FIdleSeconds)
      Clear();
    FLastRead = now;
  }
  FBuffer += bytes;
  // A waiting part without its end tag may not pass the limit; one with it is checked when taken.
  if (FBuffer.size() > FLimit && FBuffer.indexOf(EndTag, FSearchFrom) < 0)
  {
    Clear();
    Refuse(FLimit);
  }
}

bool TMessageSplitter::TakeMessage(QString& message)
{
  const qsizetype end = FBuffer.indexOf(EndTag, FSearchFrom);
  if (end < 0)
  {
    // The tag may be split between two reads, so the last 9 bytes, one less than its length, are
    // searched again: with 100 bytes waiting the next search starts at 91.
    FSearchFrom = std::max<qsizetype>(0, FBuffer.size() - EndTag.size() + 1);
    return false;
  }
  const qsizetype length = end + EndTag.size();
  const bool tooLong = length > FLimit;
  if (!tooLong)
    message = QString::fromUtf8(FBuffer.constData(), length);
  FBuffer.remove(0, length);
  FSearchFrom = 0;
  if (tooLong)
    Refuse(FLimit);
  return true;
}

void TMessageSplitter::Clear()
{
  FBuffer.clear();
  FSearchFrom = 0;
}
