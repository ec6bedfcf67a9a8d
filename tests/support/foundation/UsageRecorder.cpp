/*
 * Directs the usage reports to a loopback server and turns the posted JSON into short event names.
 * The options are saved whole before they are changed, and restored only when the reports under
 * way have ended.
 */
#include "UsageRecorder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "foundation/net/UsageReport.h"

namespace ZelkTest
{
TUsageRecorder::TUsageRecorder(bool On)
  : FSaved(Params::Options), FServer([](const TLoopbackRequest&, int Connection, const std::atomic<bool>&) {
      LoopbackRequestServer::Send(Connection, LoopbackRequestServer::Response("200 OK", "{}"));
    })
{
  WaitForUsageReports(true);
  Params::Options.StoreStatistics = On;
  Params::Options.StatisticsEndpoint = FServer.Url("/api/1.0/");
}

TUsageRecorder::~TUsageRecorder()
{
  // Waits while the server and the test's options still exist, so that no late report goes out
  // under the restored ones.
  WaitForUsageReports(true);
  Params::Options = FSaved;
}

QList<QByteArray> TUsageRecorder::Bodies()
{
  WaitForUsageReports();
  QList<QByteArray> List;
  for (const TLoopbackRequest& Request : FServer.Requests())
    List << Request.Body;
  return List;
}

QStringList TUsageRecorder::Events()
{
  QStringList List;
  for (const QByteArray& Body : Bodies())
  {
    const QJsonObject Record = QJsonDocument::fromJson(Body).object();
    if (Record.value("name").toString() != "event")
      continue;
    const QJsonObject Params = Record.value("params").toObject();
    const QString Value = Params.value("eventvalue").toString();
    // An event "open" with value "2" is listed as "open=2", and without a value as "open".
    List << Params.value("eventname").toString() + (Value.isEmpty() ? QString() : "=" + Value);
  }
  return List;
}
}
