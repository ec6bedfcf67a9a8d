/*
 * Finds the mail provider or servers for an address by trying sources in turn. DetectProvider asks
 * the MX check first, then the Office 365 autodiscover service, then published configuration
 * files, and finally hands what it has to ProbeServers. An early provider match ends the search,
 * and so does a cancel or a spent time budget. All network access goes through the functions in
 * TDetectionSteps; Real() fills them with actual lookups, and StartDetection runs the whole search
 * on another thread.
 */
#include "mail/setup/Detection.h"

#include "foundation/core/Clock.h"
#include "foundation/settings/Params.h"
#include "mail/setup/Autodiscover.h"
#include "mail/setup/BackgroundCheck.h"
#include "mail/setup/ServerChecks.h"
#include "platform/http/HttpDownload.h"

#include <QUrl>

TDetectionResult DetectProvider(const QString& Address, const TDetectionSteps& Steps)
{
  TDetectionResult Result;
  Result.Domain = GetDomainName(Address);
  const QDateTime Started = Clock::CurrentDateTime();
  // Polled between the steps, so it cannot interrupt a download under way; the budget can be
  // overrun by the length of one step. Cancelled may be unset.
  auto TimeOutOrCancel = [&] {
    return (Steps.Cancelled && Steps.Cancelled()) || Started.msecsTo(Clock::CurrentDateTime()) > DetectionBudgetMs;
  };
  QString MXHost;
  try
  {
    Result.Kind = Steps.CheckMX(Address, MXHost);
  }
  catch (const std::exception&)
  {
    // No name server answered: nothing later can find more.
    Result.Kind = crtNone;
    return Result;
  }
  // Without a domain the addresses below cannot be built, so the search stops even though no
  // provider was found.
  if (Result.Kind != crtNone || Result.Domain.isEmpty())
    return Result;

  // Real() leaves DownloadAutodiscover unset when no autodiscover address is configured, and
  // leaves this host empty with it. The test therefore also prevents a call to an empty
  // std::function, which would throw.
  if (!Steps.Office365MailHost.isEmpty())
    for (const char* Protocol : {"EWS", "REST"})
    {
      if (TimeOutOrCancel())
        return Result;
      const QByteArray Reply = Steps.DownloadAutodiscover(AutodiscoverPath(Address, QLatin1String(Protocol)));
      // Checked again after the download: a reply that arrives after a cancel or past the budget
      // is dropped, and Kind stays crtNone.
      if (TimeOutOrCancel())
        return Result;
      if (IsOffice365Autodiscover(Reply, Steps.Office365MailHost))
      {
        Result.Kind = crtOffice365;
        return Result;
      }
    }

  QStringList Sources;
  if (!Steps.ISPDB.isEmpty())
    Sources << Steps.ISPDB + "/v1.1/" + Result.Domain;
  Sources << "https://autoconfig." + Result.Domain +
               "/mail/config-v1.1.xml?emailaddress=" + QString::fromLatin1(QUrl::toPercentEncoding(Address, "@"))
          << "https://" + Result.Domain + "/.well-known/autoconfig/mail/config-v1.1.xml";
  // The first source with a readable configuration wins, so order is priority: the configured
  // database, the domain's autoconfig host, then its well-known path.
  for (const QString& Source : Sources)
  {
    if (TimeOutOrCancel())
      return Result;
    if (const auto Servers = ReadAutoConfig(Steps.Download(Source), Result.Domain))
    {
      Result.Kind = crtOther;
      Result.Servers = *Servers;
      break;
    }
  }
  // Runs even when no source gave a configuration; Kind is then still crtNone, and the domain and
  // MX host are what there is to go on.
  ProbeServers(Result.Servers, Result.Domain, MXHost, Steps.Probe, TimeOutOrCancel);
  return Result;
}

TDetectionSteps TDetectionSteps::Real()
{
  TDetectionSteps Steps;
  Steps.CheckMX = [](const QString& Address, QString& MXHost) { return CheckEmailServerType(Address, MXHost); };
  auto Get = [](const QString& Url) {
    THttpLimits Limits;
    Limits.ConnectTimeoutMs = 1000;
    Limits.ReadTimeoutMs = 1000;
    Limits.TotalTimeoutMs = 10000;
    Limits.MaxBytes = MaxAutoConfigBytes;
    const THttpResult Result = HttpGet(Url, Limits);
    // A failed download looks like an empty reply, which IsOffice365Autodiscover answers with
    // false, so the search moves on to the next request.
    return Result.Ok ? Result.Body : QByteArray();
  };
  Steps.Download = Get;
  const QString Autodiscover = Params::Mail.Office365Autodiscover;
  if (!Autodiscover.isEmpty())
    Steps.DownloadAutodiscover = [Get, Autodiscover](const QString& Path) { return Get(Autodiscover + Path); };
  // Empty credentials make these the same connection-only probes that the credential check starts
  // with.
  Steps.Probe = [](TMailServerType Kind, const QString& Host, int Port, int SSL) {
    switch (Kind)
    {
    case mstIMAP: return ServerChecks::CheckIMAP(Host, Port, SSL, {}, {});
    case mstPOP3: return ServerChecks::CheckPOP3(Host, Port, SSL, {}, {});
    case mstSMTP: return ServerChecks::CheckSMTP(Host, Port, SSL, {}, {});
    }
    return false;
  };
  Steps.ISPDB = Params::Mail.AutoConfigDatabase;
  Steps.Office365MailHost = Autodiscover.isEmpty() ? QString() : Params::Mail.Office365MailHost;
  return Steps;
}

void StartDetection(const QString& Address, const TDetectionSteps& Steps, QObject* Context,
                    std::function<void(const TDetectionResult&)> Done)
{
  RunThenReport<TDetectionResult>([Address, Steps] { return DetectProvider(Address, Steps); }, Context,
                                  std::move(Done));
}
