#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

enum TMailServerType
{
  mstIMAP,
  mstPOP3,
  mstSMTP
};

// A server the detection found; SSL is the security: 0 none, 1 STARTTLS, 2 SSL/TLS.
struct TMailServer
{
  TMailServerType ServerType = mstIMAP;
  QString HostName;
  int Port = 0;
  int SSL = 0;
  bool operator==(const TMailServer&) const = default;
};
using TMailServers = std::vector<TMailServer>;

// The largest autoconfiguration document read; a larger download is no document.
constexpr qsizetype MaxAutoConfigBytes = 1024 * 1024;

// The servers of a mail autoconfiguration document (its "emailProvider"'s incoming and
// outgoing servers, "%EMAILDOMAIN%" in any case replaced by Domain); nothing when the text is
// empty, too large or no document.
std::optional<TMailServers> ReadAutoConfig(const QByteArray& Text, const QString& Domain);

// Tries the usual host names and ports of each kind and security the list lacks, adding the
// first host of each group that answers. Hosts are made from the address's domain and the MX
// host's registrable domain; a public suffix is never probed. Probe answers whether a server
// of the kind listens; Stop, asked before each probe, ends the probing (time out or cancel).
void ProbeServers(TMailServers& Servers, const QString& Domain, const QString& MXHost,
                  const std::function<bool(TMailServerType Kind, const QString& Host, int Port, int SSL)>& Probe,
                  const std::function<bool()>& Stop);
