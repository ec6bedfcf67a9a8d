#pragma once

#include "mail/net/MailSocket.h"

// A connection to a test server on 127.0.0.1, with a time-out that only a broken test reaches.
inline TMailSocketSettings LoopbackSettings(int Port, TMailTLS TLS = mtlsNone)
{
  TMailSocketSettings Result;
  Result.Host = QStringLiteral("127.0.0.1");
  Result.Port = uint16_t(Port);
  Result.TLS = TLS;
  Result.TimeoutSeconds = 30;
  return Result;
}
