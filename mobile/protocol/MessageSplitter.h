#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "platform/core/Exception.h"

// A peer sent more than the splitter may hold for one message: the connection must go.
ZELK_DECLARE_EXCEPTION(EMessageTooLarge, Exception)

// Cuts the byte stream of a phone connection into messages. A message ends with the first
// "</command>"; whatever follows waits for the next one. Messages are decoded from UTF-8 only
// when whole, so a character split between two reads arrives intact. The buffer is bounded: a
// message (or the part of one waiting for its end) longer than the limit raises
// EMessageTooLarge, and the owner drops the connection.
class TMessageSplitter
{
public:
  // Every message a phone may send once the engine accepted it.
  static constexpr qsizetype MaxMessageBytes = 8 * 1024 * 1024;
  // Before that: a device information message and little else.
  static constexpr qsizetype UnacceptedMessageBytes = 64 * 1024;

  explicit TMessageSplitter(qsizetype limit = MaxMessageBytes) : FLimit(limit) {}

  qsizetype Limit() const { return FLimit; }
  void SetLimit(qsizetype limit) { FLimit = limit; }
  // With idle seconds set, bytes that come more than that many whole seconds after the previous
  // ones (by the program's clock) drop a partial message first: a phone that went silent midway
  // starts afresh.
  void SetIdleSeconds(int seconds) { FIdleSeconds = seconds; }

  // Adds the bytes of one read. Raises EMessageTooLarge when the waiting part passes the limit.
  void Append(const QByteArray& bytes);
  // Takes the next whole message; false when none is complete. Raises EMessageTooLarge for a
  // whole message longer than the limit (it is dropped).
  bool TakeMessage(QString& message);
  void Clear();
  qsizetype Waiting() const { return FBuffer.size(); }

private:
  QByteArray FBuffer;
  // Where to look for the end tag next: the bytes before it hold none.
  qsizetype FSearchFrom = 0;
  qsizetype FLimit;
  int FIdleSeconds = 0;
  QDateTime FLastRead;
};
