#include <benchmark/benchmark.h>

#include "BenchMemory.h"

#include <QProcess>
#include <memory>

#include "DovecotServer.h"
#include "TestSupport.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"

// The IMAP client against dovecot on loopback with 10,000 messages (about 50 MB) that Python's
// email package wrote: the info fetch of every message's flags, size and header block, beside
// Python's imaplib doing the same fetch on the same server, and every whole message fetched.
namespace
{
constexpr int Messages = 10000;

QString Script()
{
  return ZelkTest::SourcePath("bench/mail/imap_bench.py");
}

struct TSession
{
  explicit TSession(int Port)
  {
    TMailSocketSettings Settings;
    Settings.Host = QStringLiteral("127.0.0.1");
    Settings.Port = uint16_t(Port);
    Settings.TimeoutSeconds = 120;
    Socket = std::make_unique<TMailSocket>(Settings);
    Socket->Connect();
    Client = std::make_unique<TIMAP4>(*Socket);
    Client->ReadGreeting();
    Ok = Client->Login(ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password);
  }
  std::unique_ptr<TMailSocket> Socket;
  std::unique_ptr<TIMAP4> Client;
  bool Ok = false;
};

// The server, filled once for every benchmark of the program.
struct TImapBench
{
  ZelkTest::TDovecotServer Server{QList<std::pair<QString, QString>>{}};
  qint64 Bytes = 0;
  QString Error;

  TImapBench()
  {
    ZelkTest::TempDir Dir;
    QProcess Python;
    Python.start("/usr/bin/python3", {Script(), "messages", Dir.File("messages"), QString::number(Messages)});
    if (!Python.waitForFinished(600000) || Python.exitCode() != 0)
    {
      Error = "Python did not write the messages: " + QString::fromUtf8(Python.readAllStandardError());
      return;
    }
    const QByteArray All = ZelkTest::ReadFile(Dir.File("messages"));
    TSession Session(Server.Port());
    qsizetype At = 0;
    while (Session.Ok && At < All.size())
    {
      const qsizetype End = All.indexOf('\n', At);
      const qsizetype Size = All.mid(At, End - At).toLongLong();
      if (!Session.Client->AppendMsgNoEncodeFromStream("INBOX", All.mid(End + 1, Size), "", QDateTime()))
      {
        Error = "dovecot refused a message";
        return;
      }
      Bytes += Size;
      At = End + 1 + Size;
    }
    if (!Session.Ok)
      Error = "no sign-in to dovecot";
  }

  static TImapBench& Get()
  {
    static TImapBench Bench;
    return Bench;
  }
};

// A session on INBOX, or the reason there is none.
std::unique_ptr<TSession> Selected(benchmark::State& State)
{
  TImapBench& Bench = TImapBench::Get();
  if (!Bench.Error.isEmpty())
  {
    State.SkipWithError(Bench.Error.toStdString().c_str());
    return nullptr;
  }
  auto Session = std::make_unique<TSession>(Bench.Server.Port());
  if (!Session->Ok || !Session->Client->Select("INBOX"))
  {
    State.SkipWithError("INBOX was not selected");
    return nullptr;
  }
  return Session;
}

void BM_IMAPInfoFetchWithHeaders10000(benchmark::State& State)
{
  const std::unique_ptr<TSession> Session = Selected(State);
  if (!Session)
    return;
  for (auto _ : State)
  {
    State.PauseTiming();
    ResetPeak();
    const double Before = StatusKB("VmRSS:");
    State.ResumeTiming();
    TMessageInfoList Infos;
    if (!Session->Client->UIDRetrieveMsgsInfo("1:*", Infos, true, false) || Infos.size() != Messages)
      State.SkipWithError("not every message's information came");
    State.PauseTiming();
    // The resident memory the fetch took at its peak, against the header blocks it keeps.
    qint64 HeaderBytes = 0;
    for (const TMessageInfo& Info : Infos)
      HeaderBytes += Info.Headers.size();
    State.counters["header_MB"] = double(HeaderBytes) / 1e6;
    State.counters["peak_per_header_byte"] = (StatusKB("VmHWM:") - Before) * 1024 / double(HeaderBytes);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_IMAPInfoFetchWithHeaders10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Python's imaplib on the same fetch, timed inside Python around the fetch alone.
void BM_ImaplibInfoFetchWithHeaders10000(benchmark::State& State)
{
  TImapBench& Bench = TImapBench::Get();
  if (!Bench.Error.isEmpty())
  {
    State.SkipWithError(Bench.Error.toStdString().c_str());
    return;
  }
  for (auto _ : State)
  {
    QProcess Python;
    Python.start("/usr/bin/python3", {Script(), "fetch", QString::number(Bench.Server.Port()),
                                      ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password});
    const bool Ran = Python.waitForFinished(600000) && Python.exitCode() == 0;
    const QList<QByteArray> Said = Python.readAllStandardOutput().trimmed().split(' ');
    if (!Ran || Said.value(1).toInt() != Messages)
    {
      State.SkipWithError("imaplib did not fetch every message");
      return;
    }
    State.SetIterationTime(Said.value(0).toDouble());
  }
}
BENCHMARK(BM_ImaplibInfoFetchWithHeaders10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Every message whole, one UID FETCH each; bytes_per_second is the rate.
void BM_IMAPWholeMessages10000(benchmark::State& State)
{
  const std::unique_ptr<TSession> Session = Selected(State);
  if (!Session)
    return;
  TMessageInfoList Infos;
  if (!Session->Client->UIDRetrieveMsgsInfo("1:*", Infos, false, false) || Infos.size() != Messages)
  {
    State.SkipWithError("the messages were not listed");
    return;
  }
  qint64 Read = 0;
  for (auto _ : State)
    for (const TMessageInfo& Info : Infos)
      Read += Session->Client->UIDRetrieveMsgBody(QString::number(Info.UID)).size();
  State.SetBytesProcessed(Read);
  State.counters["corpus_MB"] = double(TImapBench::Get().Bytes) / 1e6;
}
BENCHMARK(BM_IMAPWholeMessages10000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
