// The mail autoconfiguration reader on any download: every server it gives has a port a socket
// can take, a security of 0, 1 or 2, and no domain mark left in its host.
#include "FuzzSupport.h"

#include "mail/setup/MailServers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const auto Servers = ReadAutoConfig(ZelkFuzz::Bytes(data, size), QStringLiteral("example.test"));
  if (!Servers)
    return 0;
  for (const TMailServer& Server : *Servers)
  {
    ZelkFuzz::Check(Server.Port >= 0 && Server.Port <= 65535, "port in range");
    ZelkFuzz::Check(Server.SSL >= 0 && Server.SSL <= 2, "security 0 to 2");
    ZelkFuzz::Check(!Server.HostName.contains(QStringLiteral("%EMAILDOMAIN%"), Qt::CaseInsensitive), "mark replaced");
  }
  return 0;
}
