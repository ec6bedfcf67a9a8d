/*
 * Finds out which provider handles an address's mail by asking name servers for the MX records of
 * its domain. The servers are asked one after the other, the public resolver's merged with the
 * machine's own, until one gives an answer that settles the matter. Its preferred exchange host is
 * then matched against the known providers' suffixes. Each look-up blocks its caller in a local
 * event loop with a time limit. The registrable-domain helper stands apart from this path and
 * serves code that builds host names.
 */
#include "mail/setup/ProviderDetection.h"

#include <QDnsLookup>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <libpsl.h>

#include "foundation/settings/Params.h"

QString GetDomainName(const QString& Address)
{
  const qsizetype At = Address.lastIndexOf(u'@');
  if (At < 0)
    return {};
  const QString Domain = Address.mid(At + 1).toLower();
  // A domain without a dot, as in "user@localhost", counts as none, so no name server is asked
  // about it.
  return Domain.contains(u'.') ? Domain : QString();
}

namespace
{
bool EndsWithDomain(const QString& Host, const QString& Domain)
{
  // The dot in front keeps the match on whole labels: "mx.zoho.com" is under "zoho.com",
  // "mxzoho.com" is not.
  return Host == Domain || Host.endsWith(u'.' + Domain);
}

bool MXUnder(const QString& MXHost, std::initializer_list<const char*> Domains)
{
  for (const char* Domain : Domains)
    if (EndsWithDomain(MXHost, QLatin1String(Domain)))
      return true;
  return false;
}
}  // namespace

TCheckResultType ProviderByMX(const QString& Domain, const QString& MXHost)
{
  // A provider's suffix must end the host on a label boundary: "mx.notgoogle.com.example" or
  // "evilgoogle.com" would otherwise pass for the provider and get its sign-in.
  QString Host = MXHost.toLower();
  if (Host.endsWith(u'.'))
    Host.chop(1);
  static const QStringList ZohoDomains{"zoho.com", "zohomail.com", "zoho.eu", "zohomail.eu"};
  if (ZohoDomains.contains(Domain))
    return crtZoho;
  if (MXUnder(Host, {"zoho.com"}))
    return crtZohoPro;
  if (MXUnder(Host, {"zoho.eu"}))
    return crtZohoProEU;
  if (MXUnder(Host, {"google.com", "googlemail.com"}))
    return crtGoogle;
  if (MXUnder(Host, {"olc.protection.outlook.com"}))
    return crtOutlookCom;
  if (MXUnder(Host, {"mail.protection.outlook.com"}))
    return crtOffice365;
  if (MXUnder(Host, {"yandex.ru", "yandex.net"}))
    return crtYandex;
  if (MXUnder(Host, {"yahoodns.net", "yahoo.com"}))
    return crtYahoo;
  return crtNone;
}

QString RegistrableDomain(const QString& Host)
{
  QString Name = Host.trimmed().toLower();
  if (Name.endsWith(u'.'))
    Name.chop(1);
  // An empty label means a malformed name, which gets no registrable domain.
  if (Name.isEmpty() || Name.startsWith(u'.') || Name.contains(QLatin1String("..")))
    return {};
  const QByteArray Utf8 = Name.toUtf8();
  const psl_ctx_t* Psl = psl_builtin();
  // libpsl may be built without a list of its own; then the one installed on the system is loaded.
  // With neither, the result is empty, as for a public suffix.
  if (!Psl)
    Psl = psl_latest(nullptr);
  if (!Psl)
    return {};
  const char* Registrable = psl_registrable_domain(Psl, Utf8.constData());
  // The pointer libpsl returns points into the text it was given, so Utf8 must live until the copy
  // is made here.
  return Registrable ? QString::fromUtf8(Registrable) : QString();
}

std::vector<QHostAddress> ResolverList(const std::vector<QHostAddress>& Machine, const QHostAddress& Primary,
                                       const QHostAddress& Secondary)
{
  std::vector<QHostAddress> List = Machine;
  auto Find = [&List](const QHostAddress& Address) { return std::find(List.begin(), List.end(), Address); };
  auto At = List.begin();
  if (!Primary.isNull())
  {
    At = Find(Primary);
    // An insertion invalidates iterators, so At is taken anew from its result. With the machine's
    // list {A}, the primary P and the secondary S, the result is {P, S, A}; with {A, P} it is {A,
    // P, S}.
    if (At == List.end())
      At = List.insert(List.begin(), Primary);
    ++At;
  }
  // Without a primary, At is still the head of the list, and the secondary goes there.
  if (!Secondary.isNull() && Find(Secondary) == List.end())
    List.insert(At, Secondary);
  return List;
}

std::vector<QHostAddress> MachineDnsServers()
{
  std::vector<QHostAddress> Servers;
  QFile File(QStringLiteral("/etc/resolv.conf"));
  // An unreadable file gives an empty list, leaving only the public resolver's addresses to ask.
  if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
    return Servers;
  while (!File.atEnd())
  {
    const QStringList Words = QString::fromUtf8(File.readLine()).simplified().split(u' ');
    if (Words.size() >= 2 && Words[0] == QLatin1String("nameserver"))
    {
      const QHostAddress Address(Words[1]);
      if (!Address.isNull())
        Servers.push_back(Address);
    }
  }
  return Servers;
}

namespace
{
// One look-up of one record type; Finished false when it ran out of time.
struct TLookupResult
{
  bool Finished = false;
  QDnsLookup::Error Error = QDnsLookup::NoError;
  QList<QDnsMailExchangeRecord> MX;
  qsizetype TextCount = 0;
};

TLookupResult Lookup(const QHostAddress& Server, const QString& Domain, QDnsLookup::Type Type, int TimeoutMs)
{
  TLookupResult Result;
  QDnsLookup DnsLookup(Type, Domain, Server);
  QEventLoop Loop;
  QTimer Timer;
  Timer.setSingleShot(true);
  QObject::connect(&DnsLookup, &QDnsLookup::finished, &Loop, &QEventLoop::quit);
  QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
  DnsLookup.lookup();
  Timer.start(TimeoutMs);
  // A look-up that is already finished has sent its signal, and a loop entered after that would
  // wait for the timer. While the loop runs, the thread's other events are handled too.
  if (!DnsLookup.isFinished())
    Loop.exec();
  if (!DnsLookup.isFinished())
  {
    // The result keeps Finished false, so the caller takes it as a time-out and not as an error
    // from the server.
    DnsLookup.abort();
    return Result;
  }
  Result.Finished = true;
  Result.Error = DnsLookup.error();
  Result.MX = DnsLookup.mailExchangeRecords();
  Result.TextCount = DnsLookup.textRecords().size();
  return Result;
}
}  // namespace

TDnsAnswer QueryMailRecords(const QHostAddress& Server, const QString& Domain, int TimeoutMs)
{
  TDnsAnswer Answer;
  if (Domain.isEmpty())
    return Answer;
  const TLookupResult MX = Lookup(Server, Domain, QDnsLookup::MX, TimeoutMs);
  if (!MX.Finished)
    return Answer;
  if (MX.Error == QDnsLookup::NotFoundError)
  {
    Answer.Kind = TDnsAnswer::NameError;
    return Answer;
  }
  // Errors not named here, such as a network error, fall through to the TXT look-up, which gives
  // the server a second chance to answer. One server can therefore take two time-outs, 5 seconds
  // by default.
  if (MX.Error == QDnsLookup::ServerFailureError || MX.Error == QDnsLookup::ServerRefusedError ||
      MX.Error == QDnsLookup::InvalidRequestError)
  {
    Answer.Kind = TDnsAnswer::OtherError;
    return Answer;
  }
  if (MX.Error == QDnsLookup::NoError && !MX.MX.isEmpty())
  {
    // Qt sorts by preference and shuffles equal ones; the first of equals as the server sent
    // them is not recoverable, so equals keep Qt's order by name for a stable choice.
    QList<QDnsMailExchangeRecord> Sorted = MX.MX;
    std::stable_sort(Sorted.begin(), Sorted.end(),
                     [](const QDnsMailExchangeRecord& A, const QDnsMailExchangeRecord& B) {
                       return A.preference() != B.preference() ? A.preference() < B.preference()
                                                               : A.exchange().toLower() < B.exchange().toLower();
                     });
    for (const QDnsMailExchangeRecord& Record : Sorted)
    {
      QString Host = Record.exchange().toLower();
      if (Host.endsWith(u'.'))
        Host.chop(1);
      Answer.MXHosts << Host;
    }
    Answer.Kind = TDnsAnswer::Records;
    return Answer;
  }
  // No MX: the TXT records tell an answer with records from an empty one.
  const TLookupResult Text = Lookup(Server, Domain, QDnsLookup::TXT, TimeoutMs);
  // A time-out here leaves the kind Failed even when the MX look-up was answered, so the next
  // server is asked.
  if (!Text.Finished)
    return Answer;
  // MXHosts stays empty in this case, by which the caller sees that the domain exists but names no
  // mail exchange.
  if (Text.Error == QDnsLookup::NoError && Text.TextCount > 0)
    Answer.Kind = TDnsAnswer::Records;
  else if (MX.Error == QDnsLookup::NoError || Text.Error == QDnsLookup::NoError)
    Answer.Kind = TDnsAnswer::Empty;
  return Answer;
}

TCheckResultType CheckEmailServerType(const QString& Address, QString& MXHost, const std::vector<QHostAddress>& Servers)
{
  MXHost.clear();
  const QString Domain = GetDomainName(Address);
  // An address without a usable domain skips the loop and ends in the exception below.
  for (const QHostAddress& Server : Domain.isEmpty() ? std::vector<QHostAddress>() : Servers)
  {
    const TDnsAnswer Answer = QueryMailRecords(Server, Domain);
    switch (Answer.Kind)
    {
    case TDnsAnswer::Failed:
    case TDnsAnswer::Empty: continue;
    case TDnsAnswer::NameError: return crtNoDomain;
    // An error reply settles the matter: later servers are not asked, and MXHost stays empty.
    case TDnsAnswer::OtherError: return crtNone;
    case TDnsAnswer::Records:
      if (Answer.MXHosts.isEmpty())
        return crtNone;
      MXHost = Answer.MXHosts.first();
      return ProviderByMX(Domain, MXHost);
    }
  }
  // Reached when no server gave more than a failure or an empty answer, and also when the list is
  // empty.
  throw EDnsNoAnswer("No name server answered for " + Domain.toStdString());
}

TCheckResultType CheckEmailServerType(const QString& Address, QString& MXHost)
{
  return CheckEmailServerType(
    Address, MXHost,
    ResolverList(MachineDnsServers(), QHostAddress(Params::Mail.DnsPrimary), QHostAddress(Params::Mail.DnsSecondary)));
}

TCheckResultType CheckEmailServerType(const QString& Address)
{
  try
  {
    QString MXHost;
    return CheckEmailServerType(Address, MXHost);
  }
  catch (const std::exception&)
  {
    // The caller cannot tell unanswered queries from an unknown provider here; the overloads with
    // MXHost let the exception through.
    return crtNone;
  }
}

int ImapWorkerCountFor(TCheckResultType Kind, int Configured)
{
  // For Yahoo the configured number is ignored in both directions: 1 and 10 both become 3.
  return Kind == crtYahoo ? 3 : Configured;
}
