#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

// SHA-256 over bytes through the system's crypto library, which uses the processor's hash
// instructions where there are any: ten times Qt's own on large pictures and bodies. The digest
// is the standard one, so sums stored by either agree. Safe on any thread; one object a thread.
class TSha256Sum
{
public:
  TSha256Sum();
  ~TSha256Sum();
  TSha256Sum(const TSha256Sum&) = delete;
  TSha256Sum& operator=(const TSha256Sum&) = delete;

  void Add(QByteArrayView Bytes);
  // The 32 digest bytes; the object then starts afresh.
  QByteArray Result();

  // The digest of Bytes, and the same as 64 lower-case hexadecimal digits.
  static QByteArray Of(QByteArrayView Bytes);
  static QByteArray HexOf(QByteArrayView Bytes) { return Of(Bytes).toHex(); }

private:
  struct TContext;
  std::unique_ptr<TContext> FContext;
};
