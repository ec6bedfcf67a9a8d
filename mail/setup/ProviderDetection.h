#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// The provider kind the account wizard works from, found from an address alone. The values
// are stored and compared by number, so the order is fixed.
enum TCheckResultType
{
  crtNone,
  crtGoogle,
  crtOutlookCom,
  crtOffice365,
  crtOther,
  crtNoDomain,
  crtZohoPro,
  crtZohoProEU,
  crtYahoo,
  crtYandex,
  crtZoho
};

// No name server of the list answered at all (time-outs, network errors only).
class EDnsNoAnswer : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

// The text after the last "@", lower-cased, when it is not empty and holds a "."; else empty.
QString GetDomainName(const QString& Address);

// The kind an address's domain and the host of its preferred MX record give, by the providers'
// mail domains and mail-exchange suffixes. MXHost is lower-case.
TCheckResultType ProviderByMX(const QString& Domain, const QString& MXHost);

// The registrable domain of a host ("mx.example.co.uk" → "example.co.uk"), lower-cased; empty
// when the host is itself a public suffix or no domain can be registered under it. Probes and
// credential tests only ever go to hosts under such a domain, never to a suffix that anyone can
// register names under.
QString RegistrableDomain(const QString& Host);

// The name servers asked in turn: the machine's own, with the public resolver's primary address
// at the head unless already listed (where it keeps its place) and its secondary right after
// the primary unless already listed. Empty public addresses add nothing.
std::vector<QHostAddress> ResolverList(const std::vector<QHostAddress>& Machine, const QHostAddress& Primary,
                                       const QHostAddress& Secondary);

// The name servers of this machine, from /etc/resolv.conf.
std::vector<QHostAddress> MachineDnsServers();

// One name server's answer for a domain, as the detection reads it.
struct TDnsAnswer
{
  enum TKind
  {
    Failed,      // time-out or network error: ask the next server
    Empty,       // an answer without records: ask the next server
    NameError,   // the server says the name does not exist
    OtherError,  // the server answered with another error
    Records      // MX or TXT records (MX may still be empty)
  };
  TKind Kind = Failed;
  // Exchange hosts of the MX records, lower-cased, the lowest preference first (first of equals).
  QStringList MXHosts;
};

// Asks Server for Domain's MX and TXT records, waiting TimeoutMs for each.
TDnsAnswer QueryMailRecords(const QHostAddress& Server, const QString& Domain, int TimeoutMs = 2500);

// The MX-based detection over the given name servers, in order, until one answers. MXHost gets
// the preferred exchange host. Raises EDnsNoAnswer when no server answered.
TCheckResultType CheckEmailServerType(const QString& Address, QString& MXHost,
                                      const std::vector<QHostAddress>& Servers);
// The same over the machine's name servers and the public resolver of the settings.
TCheckResultType CheckEmailServerType(const QString& Address, QString& MXHost);
// The same; crtNone on any failure.
TCheckResultType CheckEmailServerType(const QString& Address);

// The size of an IMAP account's worker pool: three for a Yahoo address, else Configured.
int ImapWorkerCountFor(TCheckResultType Kind, int Configured);
