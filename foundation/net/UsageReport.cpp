#include "foundation/net/UsageReport.h"

#include <QCoreApplication>
#include <QUuid>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/core/Clock.h"
#include "foundation/net/HttpProxy.h"
#include "foundation/settings/Params.h"
#include "platform/http/HttpRequest.h"

namespace
{
struct TReported
{
  QString Key;  // name and value
  int64_t Day;
};

std::mutex Lock;
std::condition_variable AllDone;
std::vector<TReported> Reported;
int Running = 0;  // report threads not yet ended
bool InitSent = false;
// Set once the run's "init" record has been posted (or given up): the events wait for it.
std::shared_future<void> InitPosted;

QByteArray JSONString(const QString& Text)
{
  QByteArray Out = "\"";
  for (const QChar C : Text)
  {
    const char16_t U = C.unicode();
    if (U == u'"' || U == u'\\')
      Out += '\\' + QByteArray(1, static_cast<char>(U));
    else if (U < 0x20 || U > 0x7E)
      Out += QStringLiteral("\\u%1").arg(U, 4, 16, QLatin1Char('0')).toLatin1();
    else
      Out += static_cast<char>(U);
  }
  return Out + '"';
}

QByteArray Record(const QString& Name, const std::vector<std::pair<const char*, QString>>& Params)
{
  QByteArray Out = "{\n  \"name\": " + JSONString(Name) + ",\n  \"params\": {";
  bool First = true;
  for (const auto& [Key, Value] : Params)
  {
    Out += (First ? "\n    " : ",\n    ") + JSONString(QLatin1String(Key)) + ": " + JSONString(Value);
    First = false;
  }
  return Out + "\n  }\n}";
}

// One POST; the answer and every failure are ignored.
void Post(const QString& Endpoint, const QByteArray& JSON)
{
  THttpRequest Request;
  Request.Method = "POST";
  Request.Url = Endpoint;
  Request.Headers << "Content-Type: application/json; charset=UTF-8";
  Request.Body = JSON;
  Request.UserAgent = QLatin1String(HttpUserAgent);
  ApplyProxyTo(Request, UsageReportProxy);
  Request.ConnectTimeoutMs = 1000;
  Request.ReadTimeoutMs = 1000;
  HttpRequest(Request);
}

// The thread of one report, which frees itself: the run's first posts the "init" record, the
// others wait until it has gone.
class TUsageReportThread
{
public:
  static void Start(QString Endpoint, std::shared_ptr<std::promise<void>> Init, QByteArray InitRecord,
                    std::shared_future<void> InitDone, QByteArray Event)
  {
    std::thread([=] {
      try
      {
        if (Init)
        {
          try
          {
            Post(Endpoint, InitRecord);
          }
          catch (...)
          {
          }
          Init->set_value();
        }
        InitDone.wait();
        Post(Endpoint, Event);
      }
      catch (...)
      {
        // Statistics never disturb the program.
      }
      std::lock_guard<std::mutex> Guard(Lock);
      --Running;
      AllDone.notify_all();
    }).detach();
  }
};
}

QByteArray UsageInitRecord(const QString& ID)
{
  return Record(QStringLiteral("init"), {{"iduser", ID}, {"computerhash", ID}});
}

QByteArray UsageEventRecord(const QString& ID, const QString& Version, const QString& Name, const QString& Value,
                            const QString& Text)
{
  std::vector<std::pair<const char*, QString>> Params{
    {"iduser", ID}, {"prog", QStringLiteral("ZELKVault")}, {"progversion", Version}, {"eventname", Name}};
  if (!Value.isEmpty())
    Params.emplace_back("eventvalue", Value);
  if (!Text.isEmpty())
    Params.emplace_back("eventtext", Text);
  return Record(QStringLiteral("event"), Params);
}

bool ReportUsage(const QString& Name, const QString& Value, const QString& Text)
{
  const Params::TOptionsParams& Options = Params::Options;
  if (!Options.StoreStatistics || Options.StatisticsEndpoint.trimmed().isEmpty() || Name.isEmpty())
    return false;
  const int64_t Today = static_cast<int64_t>(std::floor(Clock::Now().Value()));
  std::lock_guard<std::mutex> Guard(Lock);
  std::erase_if(Reported, [Today](const TReported& Entry) { return Entry.Day != Today; });
  const QString Key = Name + QChar(0) + Value;
  for (const TReported& Entry : Reported)
    if (Entry.Key == Key)
      return false;
  Reported.push_back({Key, Today});
  if (Params::Options.InstallID.isEmpty())
    Params::Options.InstallID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString ID = Params::Options.InstallID;
  std::shared_ptr<std::promise<void>> Init;
  if (!InitSent)
  {
    Init = std::make_shared<std::promise<void>>();
    InitPosted = Init->get_future().share();
    InitSent = true;
  }
  ++Running;
  TUsageReportThread::Start(Options.StatisticsEndpoint, Init, UsageInitRecord(ID), InitPosted,
                            UsageEventRecord(ID, QCoreApplication::applicationVersion(), Name, Value, Text));
  return true;
}

void WaitForUsageReports(bool ForgetReported)
{
  std::unique_lock<std::mutex> Guard(Lock);
  AllDone.wait(Guard, [] { return Running == 0; });
  if (ForgetReported)
  {
    Reported.clear();
    InitSent = false;
  }
}
