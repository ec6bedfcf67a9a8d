#include "mail/setup/Detection.h"

#include "foundation/core/Clock.h"
#include "mail/setup/Autodiscover.h"

#include <QUrl>

TDetectionResult DetectProvider(const QString& Address, const TDetectionSteps& Steps)
{
  TDetectionResult Result;
  Result.Domain = GetDomainName(Address);
  const QDateTime Started = Clock::CurrentDateTime();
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
  if (Result.Kind != crtNone || Result.Domain.isEmpty())
    return Result;

  if (!Steps.Office365MailHost.isEmpty())
    for (const char* Protocol : {"EWS", "REST"})
    {
      if (TimeOutOrCancel())
        return Result;
      const QByteArray Reply = Steps.DownloadAutodiscover(AutodiscoverPath(Address, QLatin1String(Protocol)));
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
  ProbeServers(Result.Servers, Result.Domain, MXHost, Steps.Probe, TimeOutOrCancel);
  return Result;
}
