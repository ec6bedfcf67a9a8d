/*
 * Times a client's delta read against JSON answers prepared in memory and served over loopback.
 * The server's handler picks an answer by the token in the request path, so no page is generated
 * during a run. Each page links to the following one, the last one gives a delta link instead, and
 * that link leads to an empty answer with the closing token. A run counts only if it returns that
 * token and the full number of messages.
 */
#include "LoopbackRequestServer.h"
#include "services/graph/OutlookCom.h"

#include <QFile>
#include <benchmark/benchmark.h>

// A delta run over a mail folder of 10,000 messages in 30 pages from a loopback service: read
// within a second and within 150 MB resident.
namespace
{
constexpr int MessageCount = 10000;
constexpr int PageCount = 30;

// Takes the peak from a line such as "VmHWM: 153600 kB", which gives 150; 0 when the file can't be
// opened or has no such line. The peak is that of the whole process, so the prepared pages and
// earlier benchmarks count too.
double ResidentMB()
{
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

QByteArray Message(int i)
{
  const QByteArray n = QByteArray::number(i);
  return R"({"@odata.type":"#microsoft.graph.message","@odata.etag":"W/\"CQAAABYAAA)" + n +
         R"(\"","createdDateTime":"2024-03-01T08:00:00Z","receivedDateTime":"2024-03-01T08:00:05Z",)"
         R"("sentDateTime":"2024-03-01T07:59:58Z","subject":"Message number )" +
         n +
         R"( about the quarterly figures","isRead":false,"id":"AAMkADQ1ZjM2NzEwLTk3YjEtNDI2Ny05ZGVkLTY3ZmY2MGQ5N2E)" +
         n + R"(","internetMessageId":"<m)" + n +
         R"(@mail.example.test>","flag":{"flagStatus":"notFlagged"},)"
         R"("from":{"emailAddress":{"name":"Ann Lee","address":"ann@example.test"}},)"
         R"("toRecipients":[{"emailAddress":{"name":"Bob","address":"bob@example.test"}},)"
         R"({"emailAddress":{"name":"Carl","address":"carl@example.test"}}]})";
}
}

void BM_GraphMailDelta(benchmark::State& state)
{
  QList<QByteArray> pages;
  std::unique_ptr<ZelkTest::LoopbackRequestServer> server;
  // The server has to exist before the pages, whose links contain its address. The handler
  // therefore refers to the list, which is filled before the client's first request and, being
  // declared first, outlives the server.
  server = std::make_unique<ZelkTest::LoopbackRequestServer>(
    [&](const ZelkTest::TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
      // A path without a token gets page 0, the start of a run.
      int page = 0;
      const int at = request.Path.indexOf("skiptoken=");
      if (at >= 0)
        page = request.Path.mid(at + 10).toInt();
      else if (request.Path.contains("deltatoken="))
        page = PageCount;
      ZelkTest::LoopbackRequestServer::Send(connection, ZelkTest::LoopbackRequestServer::Response(
                                                          "200 OK", pages[page], "Content-Type: application/json\r\n"));
    });
  const QByteArray base = server->Url(QString()).toUtf8() + "/v1.0/me/mailFolders/F/messages/delta";
  // Rounded up so that no message is left over: 334 per page, with 314 on the last.
  const int perPage = (MessageCount + PageCount - 1) / PageCount;
  for (int page = 0; page < PageCount; ++page)
  {
    QByteArray text = "{\"value\":[";
    for (int i = page * perPage; i < std::min(MessageCount, (page + 1) * perPage); ++i)
      text += (i > page * perPage ? "," : "") + Message(i);
    text += "],";
    text += page + 1 < PageCount
              ? "\"@odata.nextLink\":\"" + base + "?$skiptoken=" + QByteArray::number(page + 1) + "\"}"
              : "\"@odata.deltaLink\":\"" + base + "?$deltatoken=first\"}";
    pages << text;
  }
  // Index 30 (PageCount), served only for a delta token; "next" occurs nowhere else, so getting it
  // back proves that the client followed the delta link.
  pages << "{\"value\":[],\"@odata.deltaLink\":\"" + base + "?$deltatoken=next\"}";
  TOutlookCom client(server->Url(QString()), server->Url(QString()));
  client.SetAccessToken(QStringLiteral("T"));
  int read = 0;
  for (auto _ : state)
  {
    const QString token = client.LoadMailMessagesSync(QStringLiteral("F"), QString(), false, false);
    read = client.MailMessagesCount();
    if (token != QLatin1String("next") || read != MessageCount)
      state.SkipWithError("the delta run did not read every message");
    benchmark::DoNotOptimize(token);
  }
  state.counters["messages"] = read;
  state.counters["peak_resident_MB"] = ResidentMB();
}
BENCHMARK(BM_GraphMailDelta)->Unit(benchmark::kMillisecond)->Iterations(3);
