#include "services/weather/WeatherDownload.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/net/ProxySettings.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "platform/http/HttpRequest.h"
#include "services/places/GooglePlacesReverseThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace
{
// The cache is deleted once it is older than this.
constexpr qint64 CacheLifeSeconds = 60 * 60;
constexpr double GermanLifeDays = 1.0 / 24;

std::mutex SleeperLock;
std::function<void(int)> Sleeper;

void Sleep(int Milliseconds)
{
  std::function<void(int)> Current;
  {
    std::lock_guard Lock(SleeperLock);
    Current = Sleeper;
  }
  if (Current)
    Current(Milliseconds);
  else
    QThread::msleep(static_cast<unsigned long>(Milliseconds));
}

QThreadPool& WeatherPool()
{
  static QThreadPool* Pool = [] {
    auto* Made = new QThreadPool;
    Made->setMaxThreadCount(1);
    return Made;
  }();
  return *Pool;
}

// A finished request waiting for the main thread. The worker leaves it here under the lock and
// the queued call that follows carries nothing: Qt's event queue orders the two, but out of the
// thread sanitizer's sight, and the forecast must not reach the main thread unguarded.
struct TWeatherDelivery
{
  QPointer<QObject> Target;
  TWeatherReceived OnReceived;
  std::shared_ptr<TWeatherData> Data;
};
std::mutex WeatherDeliveryLock;
std::vector<TWeatherDelivery> WeatherDeliveries;

// On the main thread: hands every waiting forecast to its receiver that still exists.
void DeliverWaitingWeather()
{
  std::vector<TWeatherDelivery> Ready;
  {
    std::lock_guard Lock(WeatherDeliveryLock);
    Ready.swap(WeatherDeliveries);
  }
  for (TWeatherDelivery& Each : Ready)
  {
    if (!Each.Target)
      continue;
    std::unique_ptr<TWeatherData> Owned;
    if (Each.Data)
      Owned = std::make_unique<TWeatherData>(std::move(*Each.Data));
    Each.OnReceived(std::move(Owned));
  }
}

// Lives on the main thread and hands the waiting forecasts over there; the worker calls it by
// name, so the queued call holds nothing of ours.
class TWeatherDeliverer : public QObject
{
  Q_OBJECT

public:
  using QObject::QObject;
  Q_INVOKABLE void Deliver() { DeliverWaitingWeather(); }
};

// A copy of the settings a request reads, taken under the settings' lock.
Params::TWeatherParams WeatherSettings()
{
  std::lock_guard Lock(Params::WeatherLock());
  return Params::Weather;
}

void WriteBack(double NextUpdate, const QString& LastModified)
{
  std::lock_guard Lock(Params::WeatherLock());
  Params::Weather.NextUpdate = NextUpdate;
  Params::Weather.LastModified = LastModified;
}

QString TrimmedHost(QString Host)
{
  Host = Host.trimmed();
  while (Host.endsWith(u'/'))
    Host.chop(1);
  return Host;
}

// A fresh client as every request of the forecast uses one.
THttpRequest NewRequest(const QString& Url, const QString& UserAgent = {})
{
  THttpRequest Request;
  Request.Url = Url;
  Request.ConnectTimeoutMs = TWeatherDataGetThread::TimeoutMs;
  Request.ReadTimeoutMs = TWeatherDataGetThread::TimeoutMs;
  Request.MaxRedirects = 10;
  Request.MaxResponseBytes = TWeatherDataGetThread::MaxBodyBytes;
  Request.FreshConnection = true;
  const THttpClientSetup Setup = ApplyProxySettings(Params::Proxy);
  Request.ProxyUrl = Setup.ProxyUrl;
  Request.ProxyUser = Setup.ProxyUser;
  Request.ProxyPassword = Setup.ProxyPassword;
  Request.ProxyBasicAuth = Setup.ProxyBasicAuth;
  Request.UserAgent = UserAgent.isEmpty() ? QString::fromLatin1(HttpUserAgent) : UserAgent;
  return Request;
}

bool Succeeded(const THttpReply& Reply)
{
  return Reply.Answered && !Reply.TooLarge && Reply.Status >= 200 && Reply.Status < 300;
}

// The Expires date of an answer as a local day count; 0 when it has none that reads.
double ExpiresOf(const THttpReply& Reply)
{
  QString Text = QString::fromLatin1(Reply.Headers.value("expires")).trimmed();
  if (Text.endsWith(QLatin1String(" GMT")) || Text.endsWith(QLatin1String(" UTC")))
    Text = Text.left(Text.size() - 4) + QStringLiteral(" +0000");
  const QDateTime Moment = QDateTime::fromString(Text, Qt::RFC2822Date);
  return Moment.isValid() ? TDateTime::FromQDateTime(Moment.toLocalTime()).Value() : 0;
}

void SaveCache(const QString& FileName, const QByteArray& Body)
{
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  QSaveFile File(FileName);
  if (File.open(QIODevice::WriteOnly))
  {
    File.write(Body);
    File.commit();
  }
}

bool CacheIsShort(const QString& FileName)
{
  const QFileInfo Info(FileName);
  return !Info.exists() || Info.size() <= 2;
}

// Whether a forecast address the points answer named may be followed: https on the host (and
// port) the settings name for the US service, and nothing else.
bool AllowedForecastUrl(const QUrl& Url, const QString& USHost)
{
  const QUrl Base(USHost);
  return Url.isValid() && Url.scheme() == u"https" && Base.scheme() == u"https" &&
         Url.host().compare(Base.host(), Qt::CaseInsensitive) == 0 && Url.port(443) == Base.port(443) &&
         Url.userInfo().isEmpty();
}
}

QString WeatherDegrees(double Value, int Decimals)
{
  const QString Text = DecimalText(Value, Decimals);
  return Text == u"-0" ? QStringLiteral("0") : Text;
}

QString TWeatherDataGetThread::CacheFileName()
{
  const QString File = WeatherSettings().File;
  return File.isEmpty() ? Params::DataFolder + QStringLiteral("Weather.json") : File;
}

QString TWeatherDataGetThread::PlacesFileName()
{
  const QString File = WeatherSettings().PlacesFile;
  return File.isEmpty() ? Params::DataFolder + QStringLiteral("Places.txt") : File;
}

std::unique_ptr<TWeatherData> TWeatherDataGetThread::Execute()
{
  const Params::TWeatherParams Settings = WeatherSettings();
  if (!Settings.Show || Settings.Lat == Params::TWeatherParams::NoPlace ||
      Settings.Lng == Params::TWeatherParams::NoPlace)
    return nullptr;
  FLat = Settings.Lat;
  FLng = Settings.Lng;
  FCacheFile = CacheFileName();
  const QFileInfo Info(FCacheFile);
  if (Info.exists() && Info.lastModified() < Clock::CurrentDateTime().addSecs(-CacheLifeSeconds))
    QFile::remove(FCacheFile);
  if (!QFileInfo::exists(FCacheFile))
    WriteBack(0, QString());
  if (Clock::Now().Value() > WeatherSettings().NextUpdate && !Params::Mail.Offline)
  {
    try
    {
      Download();
    }
    catch (const std::exception&)
    {
      // A download that fails leaves the cache file as it was.
    }
  }
  QFile File(FCacheFile);
  if (!File.open(QIODevice::ReadOnly))
    return nullptr;
  auto Result = std::make_unique<TWeatherData>();
  // A file larger than any answer taken is no cache of ours.
  const QByteArray Text = File.read(MaxBodyBytes + 2);
  if (Text.startsWith("US"))
  {
    Result->FGeneralSource = [this] { return FetchGeneral(); };
    Result->FCacheFileName = FCacheFile;
    Result->ParseUS(Text.mid(2));
    Result->FGeneralSource = nullptr;
  }
  else if (Text.startsWith("DE"))
    Result->ParseDE(Text.mid(2));
  else
    Result->Parse(Text);
  return Result;
}

void TWeatherDataGetThread::Download()
{
  FCountryCode.clear();
  TGooglePlacesReverseThread Lookup(PlacesFileName(), FLat, FLng);
  Lookup.JustExecute();
  FCountryCode = Lookup.Result().CountryCode;
  const QString APIs = WeatherSettings().APIs;
  bool National = true;
  std::function<void()> Attempt;
  if (APIs.contains(QLatin1String("US")) && FCountryCode == u"US")
    Attempt = [this] { DownloadUS(); };
  else if (APIs.contains(QLatin1String("DE")) && FCountryCode == u"DE")
    Attempt = [this] { DownloadDE(); };
  else
    National = false;
  if (National)
    for (int Count = 0;; ++Count)
    {
      Attempt();
      if (Count + 1 >= MaxAttempts || !CacheIsShort(FCacheFile) || !QFileInfo::exists(FCacheFile))
        break;
      Sleep(1000);
    }
  // The general service answers for every other place, and whenever no national one did.
  if (!National || !QFileInfo::exists(FCacheFile))
    DownloadGeneral();
}

void TWeatherDataGetThread::DownloadUS()
{
  const Params::TWeatherParams Settings = WeatherSettings();
  const QString Host = TrimmedHost(Settings.USHost);
  THttpSession Session;
  QByteArray Body;
  THttpReply Reply = Session.Perform(
    NewRequest(Host + QStringLiteral("/points/") + WeatherDegrees(FLat, 4) + u',' + WeatherDegrees(FLng, 4)));
  if (Succeeded(Reply))
  {
    const nlohmann::json Points = nlohmann::json::parse(Reply.Body.constData(),
                                                        Reply.Body.constData() + Reply.Body.size(), nullptr, false);
    QString Forecast;
    if (Points.is_object())
      if (const auto Properties = Points.find("properties"); Properties != Points.end() && Properties->is_object())
        if (const auto Url = Properties->find("forecast"); Url != Properties->end() && Url->is_string())
          Forecast = QString::fromStdString(Url->get<std::string>());
    // The address comes from the server's answer: it is followed only to the US service itself.
    if (!Forecast.isEmpty() && AllowedForecastUrl(QUrl(Forecast), Host))
    {
      Body = "US";
      Session.CloseConnection();
      Reply = Session.Perform(
        NewRequest(Forecast + (Settings.Units == 1 ? QStringLiteral("?units=us") : QStringLiteral("?units=si"))));
      if (Succeeded(Reply))
        Body += Reply.Body;
    }
  }
  SaveCache(FCacheFile, Body);
  WriteBack(ExpiresOf(Reply), QString());
}

void TWeatherDataGetThread::DownloadDE()
{
  const QString Host = TrimmedHost(WeatherSettings().DEHost);
  const QDate Today = Clock::Today();
  THttpSession Session;
  QByteArray Body = "DE";
  const THttpReply Reply = Session.Perform(NewRequest(
    Host + QStringLiteral("/weather?lat=") + WeatherDegrees(FLat, 2) + QStringLiteral("&lon=") +
    WeatherDegrees(FLng, 2) + QStringLiteral("&date=") + Today.toString(QStringLiteral("yyyy-MM-dd")) +
    QStringLiteral("&last_date=") + Today.addDays(14).toString(QStringLiteral("yyyy-MM-dd"))));
  if (Succeeded(Reply))
    Body += Reply.Body;
  SaveCache(FCacheFile, Body);
  WriteBack(Clock::Now().Value() + GermanLifeDays, QString());
}

void TWeatherDataGetThread::DownloadGeneral()
{
  const Params::TWeatherParams Settings = WeatherSettings();
  THttpRequest Request = NewRequest(TrimmedHost(Settings.GeneralHost) +
                                      QStringLiteral("/weatherapi/locationforecast/2.0/complete?lat=") +
                                      WeatherDegrees(FLat, 4) + QStringLiteral("&lon=") + WeatherDegrees(FLng, 4),
                                    Settings.UserAgent);
  // A revalidation only makes sense while the file it would keep is there.
  if (!Settings.LastModified.isEmpty() && QFileInfo::exists(FCacheFile))
    Request.Headers << "If-Modified-Since: " + Settings.LastModified.toLatin1();
  THttpSession Session;
  const THttpReply Reply = Session.Perform(Request);
  if (!Reply.Answered || Reply.TooLarge)
    return;
  // Not modified: the cache file stays as it is.
  if (Reply.Status == 304)
  {
    const QByteArray Modified = Reply.Headers.value("last-modified");
    WriteBack(ExpiresOf(Reply), Modified.isEmpty() ? Settings.LastModified : QString::fromLatin1(Modified));
    return;
  }
  if (!Succeeded(Reply))
    return;
  WriteBack(ExpiresOf(Reply), QString::fromLatin1(Reply.Headers.value("last-modified")));
  SaveCache(FCacheFile, Reply.Body);
}

QByteArray TWeatherDataGetThread::FetchGeneral()
{
  const Params::TWeatherParams Settings = WeatherSettings();
  THttpSession Session;
  const THttpReply Reply = Session.Perform(
    NewRequest(TrimmedHost(Settings.GeneralHost) + QStringLiteral("/weatherapi/locationforecast/2.0/complete?lat=") +
                 WeatherDegrees(FLat, 4) + QStringLiteral("&lon=") + WeatherDegrees(FLng, 4),
               Settings.UserAgent));
  if (!Succeeded(Reply))
    throw std::runtime_error("the general forecast is not available");
  return Reply.Body;
}

void GetWeatherData(QObject* Receiver, TWeatherReceived OnReceived)
{
  QPointer<QObject> Target(Receiver);
  // Made on the main thread by its first request; the application object owns it.
  static QPointer<TWeatherDeliverer> Deliverer;
  if (!Deliverer && QCoreApplication::instance())
    Deliverer = new TWeatherDeliverer(QCoreApplication::instance());
  WeatherPool().start([Target, To = Deliverer, OnReceived = std::move(OnReceived)] {
    std::shared_ptr<TWeatherData> Data;
    try
    {
      TWeatherDataGetThread Thread;
      Data = Thread.Execute();
    }
    catch (const std::exception&)
    {
      // Whatever went wrong, the receiver still hears once.
    }
    if (!To || !OnReceived)
      return;
    {
      std::lock_guard Lock(WeatherDeliveryLock);
      WeatherDeliveries.push_back({Target, OnReceived, std::move(Data)});
    }
    // The deliverer lives as long as the application, which outlives every receiver; the
    // receiver is checked on arrival.
    QMetaObject::invokeMethod(To, "Deliver", Qt::QueuedConnection);
  });
}

void WaitForWeatherRequests()
{
  WeatherPool().waitForDone();
}

void SetWeatherSleeper(std::function<void(int Milliseconds)> NewSleeper)
{
  std::lock_guard Lock(SleeperLock);
  Sleeper = std::move(NewSleeper);
}

#include "WeatherDownload.moc"
