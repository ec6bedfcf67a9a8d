#pragma once

#include <QString>
#include <cstdint>

#include "mail/net/MailSocket.h"

class TDB;
class TMailThread;

// A run's connection to one server: made with the vault's accepted certificates and the
// account's time-out, connected with the thread's status and log line, and the thread's
// connection while it lives, so that a cancel drops it.
class TRunConnection
{
public:
  TRunConnection(TMailThread& Thread, TDB& DB, const QString& Host, uint16_t Port, int SSL, int TimeoutSeconds);
  ~TRunConnection();
  TRunConnection(const TRunConnection&) = delete;
  TRunConnection& operator=(const TRunConnection&) = delete;

  TMailSocket& Socket() { return FSocket; }
  // The disconnecting status, then the socket closed.
  void Disconnect();

private:
  TMailThread& FThread;
  TMailSocket FSocket;
};
