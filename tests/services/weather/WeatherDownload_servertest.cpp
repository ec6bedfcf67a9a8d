#include "services/weather/WeatherDownload.h"

#include "DovecotServer.h"
#include "LocalPorts.h"
#include "NginxServer.h"
#include "ScopedTimeZone.h"
#include "ServerSuite.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "platform/http/HostRoutes.h"
#include "platform/http/HttpDownload.h"
#include "services/places/GooglePlacesReverseThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The forecast download against nginx on loopback over TLS with the test authority, playing the
// three forecast services with answers written by hand. What went out is read from nginx's
// access log: one line per request with its address, If-Modified-Since, User-Agent and status.
namespace
{
using namespace ZelkTest;

// The test clock starts at the real time the tests start (whole seconds, as an HTTP date has
// them): a cache file written now carries the real time, and a clock far ahead of it would find
// every new file over an hour old. Every answer but those for latitude 1 expires an hour later.
const QDateTime Start = [] {
  const QDateTime Now = QDateTime::currentDateTimeUtc();
  return QDateTime(Now.date(), QTime(Now.time().hour(), Now.time().minute(), Now.time().second()), Qt::UTC);
}();
const QByteArray ExpiresText =
  QLocale::c().toString(Start.addSecs(3600), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
const double ExpiresAt = TDateTime::FromQDateTime(Start.addSecs(3600)).Value();

const QString GeneralPath = "weatherapi/locationforecast/2.0/complete";
const QByteArray GeneralAnswer = R"({"type":"Feature","properties":{"meta":{"updated_at":"2030-06-01T11:00:00Z"},
"timeseries":[{"time":"2030-06-01T12:00:00Z","data":{"instant":{"details":{"air_temperature":17.5}},
"next_6_hours":{"summary":{"symbol_code":"partlycloudy_day"}}}},
{"time":"2030-06-01T18:00:00Z","data":{"instant":{"details":{"air_temperature":12.0}},
"next_6_hours":{"summary":{"symbol_code":"rain"}}}},
{"time":"2030-06-02T00:00:00Z","data":{"instant":{"details":{"air_temperature":9.0}}}}]}})";

// Places and their countries, as the place lookup's cache holds them.
struct TPlace
{
  double Lat, Lng;
  const char* Country;
};
const TPlace Oslo{59.9139, 10.7522, "NO"};
const TPlace Boulder{40.015, -105.2705, "US"};
const TPlace Omaha{41.2565, -95.9345, "us"};
const TPlace Cologne{50.9375, 6.9603, "DE"};

struct TWeatherServers
{
  TempDir Dir;
  int TlsPort = FreePort();
  TNginxServer Web{"    listen 127.0.0.1:" + QByteArray::number(TlsPort) + " ssl;\n    ssl_certificate " +
                     TestCertificateFile("server").toUtf8() + ";\n    ssl_certificate_key " +
                     TestKeyFile("server").toUtf8() + ";\n    access_log " + Dir.File("access.log").toUtf8() +
                     " weather;\n    add_header Expires $weather_expires;\n",
                   "  log_format weather '$request_uri|$http_if_modified_since|$http_user_agent|$status';\n"
                   "  map $arg_lat $weather_expires { default \"" +
                     ExpiresText + "\"; \"1\" \"\"; }\n"};
  QString Https() const { return QString("https://127.0.0.1:%1").arg(TlsPort); }
};

class WeatherDownloadTest : public TServerSuite<TWeatherServers>
{
protected:
  void SetUp() override
  {
    TServerSuite::SetUp();
    SetExtraHttpAuthorities(ReadFile(TestCertificateFile("ca")));
    ClearLog();
    QFile::remove(FServer->Web.Root() + "/" + GeneralPath);
    ResetSettings();
    SetWeatherSleeper([this](int Milliseconds) { FSleeps.push_back(Milliseconds); });
  }
  void ResetSettings()
  {
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather = Params::TWeatherParams{};
    Params::Weather.Show = true;
    Params::Weather.File = Cache();
    Params::Weather.PlacesFile = FDir.File("places.txt");
    Params::Weather.GeneralHost = Params::Weather.USHost = Params::Weather.DEHost = FServer->Https();
    Params::Weather.UserAgent = "ZELKVaultTest/1 weather-test@zelk.invalid";
    Params::Mail.Offline = false;
    SetPlace(Oslo);
  }
  void TearDown() override
  {
    WaitForWeatherRequests();
    SetWeatherSleeper(nullptr);
    SetExtraHttpAuthorities({});
    Params::Mail.Offline = false;
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather = Params::TWeatherParams{};
  }

  QString Cache() const { return FDir.File("weather.json"); }
  // Emptied in place (nginx keeps the log open and appends), once the requests before are in.
  void ClearLog() const
  {
    Requests();
    WriteFile(FServer->Dir.File("access.log"), {});
  }
  void SetPlace(const TPlace& Place)
  {
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather.Lat = Place.Lat;
    Params::Weather.Lng = Place.Lng;
    TGooglePlacesReverseThread::CacheSave(Params::Weather.PlacesFile, Place.Lat, Place.Lng, "Somewhere",
                                          Place.Country);
  }
  void Serve(const QString& Path, const QByteArray& Body) { FServer->Web.AddFile(Path, Body); }
  // The access log's lines: address|If-Modified-Since|User-Agent|status. nginx logs a request
  // once it has answered it, so a marker request goes last and its line is waited for.
  QStringList Requests() const
  {
    HttpGet(FServer->Web.Url("/log-marker"));
    QDeadlineTimer Deadline(10000);
    for (;;)
    {
      const QStringList Lines = QString::fromUtf8(ReadLog()).split(u'\n', Qt::SkipEmptyParts);
      if (!Lines.filter("/log-marker").isEmpty() || Deadline.hasExpired())
        return Lines.filter(QRegularExpression("^(?!/log-marker)"));
      QThread::msleep(5);
    }
  }
  QByteArray ReadLog() const
  {
    QFile Log(FServer->Dir.File("access.log"));
    return Log.open(QIODevice::ReadOnly) ? Log.readAll() : QByteArray();
  }
  QStringList Addresses() const
  {
    QStringList Result;
    for (const QString& Line : Requests())
      Result << Line.section(u'|', 0, 0);
    return Result;
  }
  // Makes the cache file as old as the test clock says.
  void AgeCache(int Minutes)
  {
    QFile File(Cache());
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    ASSERT_TRUE(File.setFileTime(FClock.CurrentDateTime().addSecs(-60 * Minutes), QFileDevice::FileModificationTime));
  }
  static std::unique_ptr<TWeatherData> Run()
  {
    TWeatherDataGetThread Thread;
    return Thread.Execute();
  }
  static double NextUpdate()
  {
    std::lock_guard Lock(Params::WeatherLock());
    return Params::Weather.NextUpdate;
  }
  static QString LastModified()
  {
    std::lock_guard Lock(Params::WeatherLock());
    return Params::Weather.LastModified;
  }

  ScopedTimeZone FZone{"UTC"};
  TTestClock FClock{Start};
  TempDir FDir;
  std::vector<int> FSleeps;
};

const QString OsloQuery = "/" + GeneralPath + "?lat=59.9139&lon=10.7522";

TEST_F(WeatherDownloadTest, TheGeneralAnswerIsCachedUntilItExpiresAndThenRevalidated)
{
  Serve(GeneralPath, GeneralAnswer);
  std::unique_ptr<TWeatherData> Data = Run();
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->Count(), 3);
  EXPECT_EQ(ReadFile(Cache()), GeneralAnswer);
  EXPECT_EQ(NextUpdate(), ExpiresAt);
  const QString Modified = LastModified();
  EXPECT_TRUE(Modified.endsWith(" GMT")) << Modified.toStdString();
  ASSERT_EQ(Requests(), QStringList({OsloQuery + "|-|ZELKVaultTest/1 weather-test@zelk.invalid|200"}));

  // Before the answer expires the cache answers alone.
  FClock.Set(Start.addSecs(50 * 60));
  AgeCache(50);
  Data = Run();
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->Count(), 3);
  EXPECT_EQ(Requests().size(), 1);

  // After it, the request asks whether the answer changed; nginx's 304 keeps the file.
  FClock.Set(Start.addSecs(61 * 60));
  AgeCache(30);
  Data = Run();
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->Count(), 3);
  ASSERT_EQ(Requests().size(), 2);
  EXPECT_EQ(Requests()[1], OsloQuery + "|" + Modified + "|ZELKVaultTest/1 weather-test@zelk.invalid|304");
  EXPECT_EQ(ReadFile(Cache()), GeneralAnswer);
}

TEST_F(WeatherDownloadTest, ACacheOlderThanAnHourIsDeletedAndDownloadedAgain)
{
  Serve(GeneralPath, GeneralAnswer);
  ASSERT_TRUE(Run());
  ASSERT_EQ(Requests().size(), 1);
  const struct
  {
    int Minutes;
    int Requests;
  } Cases[] = {{59, 1}, {61, 2}};
  for (const auto& Case : Cases)
  {
    // The next update stays ahead: only the file's age decides.
    {
      std::lock_guard Lock(Params::WeatherLock());
      Params::Weather.NextUpdate = FClock.Now().Value() + 1;
    }
    WriteFile(Cache(), GeneralAnswer);
    AgeCache(Case.Minutes);
    const std::unique_ptr<TWeatherData> Data = Run();
    ASSERT_TRUE(Data) << Case.Minutes;
    EXPECT_EQ(Data->Count(), 3) << Case.Minutes;
    EXPECT_EQ(Requests().size(), Case.Requests) << Case.Minutes;
  }
  // The new download took the answer's expiry again.
  EXPECT_EQ(NextUpdate(), ExpiresAt);
}

TEST_F(WeatherDownloadTest, OfflineSwitchedOffOrWithoutAPlaceNothingGoesOut)
{
  Serve(GeneralPath, GeneralAnswer);
  Params::Mail.Offline = true;
  EXPECT_FALSE(Run());
  WriteFile(Cache(), GeneralAnswer);
  std::unique_ptr<TWeatherData> Data = Run();
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->Count(), 3);
  Params::Mail.Offline = false;

  const std::function<void()> Settings[] = {
    [] { Params::Weather.Show = false; },
    [] { Params::Weather.Lat = Params::TWeatherParams::NoPlace; },
    [] { Params::Weather.Lng = Params::TWeatherParams::NoPlace; },
  };
  for (const auto& Change : Settings)
  {
    ResetSettings();
    std::lock_guard Lock(Params::WeatherLock());
    Change();
    EXPECT_FALSE(Run());
  }
  EXPECT_TRUE(Requests().isEmpty());
}

TEST_F(WeatherDownloadTest, APlaceInTheUSAsksThePointsAndThenTheForecastItNames)
{
  SetPlace(Boulder);
  {
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather.APIs = "US,DE";
    Params::Weather.Units = 1;
  }
  const QString Forecast = FServer->Https() + "/gridpoints/BOU/53,74/forecast";
  Serve("points/40.015,-105.2705", R"({"properties":{"forecast":")" + Forecast.toUtf8() + R"("}})");
  const QByteArray Periods = R"({"properties":{"updated":"2030-06-01T11:00:00+00:00","periods":[
    {"name":"This Afternoon","startTime":"2030-06-01T12:00:00+00:00","endTime":"2030-06-01T18:00:00+00:00",
     "isDaytime":true,"temperature":75,"temperatureUnit":"F","shortForecast":"Partly Sunny"},
    {"name":"Tonight","startTime":"2030-06-01T18:00:00+00:00","endTime":"2030-06-02T06:00:00+00:00",
     "isDaytime":false,"temperature":51,"temperatureUnit":"F","shortForecast":"Showers"}]}})";
  Serve("gridpoints/BOU/53,74/forecast", Periods);
  Serve(GeneralPath, GeneralAnswer);

  std::unique_ptr<TWeatherData> Data = Run();
  ASSERT_TRUE(Data);
  EXPECT_TRUE(Data->FIsUSData);
  ASSERT_EQ(Data->Count(), 2);
  // The icons come from the general forecast's steps at each period's start.
  EXPECT_EQ(Data->Steps()[0]->FNext6HoursIcon, "partlycloudy_day");
  EXPECT_EQ(Data->Steps()[1]->FNext6HoursIcon, "rain");
  EXPECT_EQ(Addresses(), QStringList({"/points/40.015,-105.2705", "/gridpoints/BOU/53,74/forecast?units=us",
                                      "/" + GeneralPath + "?lat=40.015&lon=-105.2705"}));
  const QByteArray Written = ReadFile(Cache());
  EXPECT_TRUE(Written.startsWith("US{")) << Written.left(20).constData();
  EXPECT_EQ(Written.count("\"iconId\""), 2);
  EXPECT_EQ(NextUpdate(), ExpiresAt);
  EXPECT_TRUE(LastModified().isEmpty());

  // Read again, the cached icons need no request.
  Data = Run();
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->Steps()[1]->FNext6HoursIcon, "rain");
  EXPECT_EQ(Requests().size(), 3);
}

TEST_F(WeatherDownloadTest, OtherCountriesAndSwitchedOffNationalServicesUseTheGeneralOne)
{
  Serve(GeneralPath, GeneralAnswer);
  const struct
  {
    TPlace Place;
    const char* APIs;
  } Cases[] = {{Omaha, "US,DE"}, {Boulder, "DE"}, {Cologne, "US"}, {Oslo, "US,DE"}};
  for (const auto& Case : Cases)
  {
    QFile::remove(Cache());
    ClearLog();
    SetPlace(Case.Place);
    {
      std::lock_guard Lock(Params::WeatherLock());
      Params::Weather.APIs = Case.APIs;
    }
    const std::unique_ptr<TWeatherData> Data = Run();
    ASSERT_TRUE(Data) << Case.Place.Country;
    EXPECT_EQ(Data->Count(), 3) << Case.Place.Country;
    const QStringList Sent = Addresses();
    ASSERT_EQ(Sent.size(), 1) << Case.Place.Country;
    EXPECT_TRUE(Sent[0].startsWith("/" + GeneralPath + "?lat=")) << Sent[0].toStdString();
  }
}

TEST_F(WeatherDownloadTest, TheGermanServiceIsAskedSixTimesWhileItAnswersNothing)
{
  SetPlace(Cologne);
  {
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather.APIs = "DE";
  }
  Serve("weather", "");
  std::unique_ptr<TWeatherData> Data = Run();
  ASSERT_TRUE(Data);
  EXPECT_EQ(Data->Count(), 0);
  EXPECT_EQ(FSleeps, std::vector<int>(5, 1000));
  const QStringList Sent = Addresses();
  ASSERT_EQ(Sent.size(), 6);
  EXPECT_EQ(Sent[0], "/weather?lat=50.94&lon=6.96&date=" + Start.date().toString("yyyy-MM-dd") +
                       "&last_date=" + Start.date().addDays(14).toString("yyyy-MM-dd"));
  EXPECT_EQ(ReadFile(Cache()), "DE");
  // An hour as a fraction of a day, added to the clock's time: equal to the millisecond, not
  // always to the last bit.
  EXPECT_NEAR(NextUpdate(), TDateTime::FromQDateTime(Start.addSecs(3600)).Value(), 1.0 / 86400000);

  // An answer is taken at the first attempt.
  QFile::remove(Cache());
  ClearLog();
  FSleeps.clear();
  Serve("weather", R"({"weather":[{"timestamp":"2030-06-01T13:00:00+00:00","temperature":21.5,"icon":"clear-day"}]})");
  Data = Run();
  ASSERT_TRUE(Data);
  ASSERT_EQ(Data->Count(), 1);
  EXPECT_EQ(Data->Steps()[0]->FNext1HourIcon, "clearsky_day");
  EXPECT_EQ(Requests().size(), 1);
  EXPECT_TRUE(FSleeps.empty());
}

TEST_F(WeatherDownloadTest, AForecastAddressOffTheUSServiceIsNotFollowed)
{
  SetPlace(Boulder);
  {
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather.APIs = "US";
  }
  Serve("gridpoints/x/forecast", R"({"properties":{"periods":[]}})");
  const QString Elsewhere[] = {
    FServer->Web.Url("/gridpoints/x/forecast"),                          // plain http on the same host
    QString("https://localhost:%1/gridpoints/x/forecast").arg(FServer->TlsPort),  // another host name
    QString("https://127.0.0.1:%1/gridpoints/x/forecast").arg(FServer->Web.Host().section(':', 1).toInt()),
    QString("https://user@127.0.0.1:%1/gridpoints/x/forecast").arg(FServer->TlsPort),
  };
  for (const QString& Forecast : Elsewhere)
  {
    QFile::remove(Cache());
    ClearLog();
    Serve("points/40.015,-105.2705", R"({"properties":{"forecast":")" + Forecast.toUtf8() + R"("}})");
    const std::unique_ptr<TWeatherData> Data = Run();
    ASSERT_TRUE(Data);
    EXPECT_EQ(Data->Count(), 0);
    for (const QString& Sent : Addresses())
      EXPECT_TRUE(Sent.startsWith("/points/")) << Forecast.toStdString() << " " << Sent.toStdString();
    EXPECT_EQ(Addresses().size(), 6) << Forecast.toStdString();
  }
}

TEST_F(WeatherDownloadTest, AnAnswerOverTwoMegabytesWritesNoCache)
{
  FServer->Web.AddSparseFile(GeneralPath, 10 * 1024 * 1024);
  EXPECT_FALSE(Run());
  EXPECT_FALSE(QFileInfo::exists(Cache()));
  EXPECT_EQ(NextUpdate(), 0);
  // nginx logs the transfer the client broke off once it notices; the next test's log is not
  // to have it.
  QDeadlineTimer Deadline(10000);
  while (!ReadLog().contains(GeneralPath.toUtf8()) && !Deadline.hasExpired())
    QThread::msleep(10);
  EXPECT_EQ(Requests().size(), 1);
}

TEST_F(WeatherDownloadTest, RequestsAtOnceRunOneAfterAnotherAndAnswerOnTheMainThread)
{
  Serve(GeneralPath, GeneralAnswer);
  std::vector<int> Counts;
  std::vector<QThread*> Threads;
  QObject Receiver;
  for (int i = 0; i < 2; ++i)
    GetWeatherData(&Receiver, [&](std::unique_ptr<TWeatherData> Data) {
      Counts.push_back(Data ? Data->Count() : -1);
      Threads.push_back(QThread::currentThread());
    });
  QDeadlineTimer Deadline(20000);
  while (Counts.size() < 2 && !Deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Counts, std::vector<int>({3, 3}));
  EXPECT_EQ(Threads, std::vector<QThread*>(2, QThread::currentThread()));
  EXPECT_EQ(Requests().size(), 1);

  // A receiver gone before the answer arrives hears nothing.
  bool Called = false;
  {
    QObject Gone;
    GetWeatherData(&Gone, [&](std::unique_ptr<TWeatherData>) { Called = true; });
  }
  WaitForWeatherRequests();
  QCoreApplication::processEvents();
  EXPECT_FALSE(Called);
}

TEST_F(WeatherDownloadTest, AReaderNeverSeesAHalfWrittenCache)
{
  // Answers for latitude 1 carry no expiry, so that every request downloads and rewrites the
  // file; the answer is large enough that a write in place could be caught half done.
  SetPlace({1, 2, "NO"});
  const QByteArray Large = GeneralAnswer + QByteArray(1900000, ' ');
  constexpr int Writes = 20;
  Serve(GeneralPath, Large);
  std::atomic<bool> Stop{false};
  std::atomic<int> Torn{0};
  std::atomic<int> Whole{0};
  std::thread Reader([&] {
    // Mostly the size, which is quick to ask, so that a short moment of a write is caught too;
    // now and then the whole content.
    for (int Round = 0; !Stop; ++Round)
    {
      QFile File(Cache());
      if (!File.open(QIODevice::ReadOnly))
        continue;
      const bool Complete = Round % 64 == 0 ? File.readAll() == Large : File.size() == Large.size();
      (Complete ? Whole : Torn)++;
    }
  });
  QObject Receiver;
  int Answers = 0;
  for (int i = 0; i < Writes; ++i)
    GetWeatherData(&Receiver, [&](std::unique_ptr<TWeatherData>) { ++Answers; });
  QDeadlineTimer Deadline(30000);
  while (Answers < Writes && !Deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  Stop = true;
  Reader.join();
  EXPECT_EQ(Answers, Writes);
  EXPECT_EQ(Requests().size(), Writes);
  EXPECT_GT(Whole.load(), 0);
  EXPECT_EQ(Torn.load(), 0);
}
}
