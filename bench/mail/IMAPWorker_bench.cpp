#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

#include "BenchMailMessages.h"
#include "BenchMemory.h"
#include "BenchVault.h"
#include "DovecotServer.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "mail/imap/IMAP4.h"
#include "mail/imap/IMAPThread.h"
#include "mail/net/MailSocket.h"
#include "mail/threads/IMAPThreadManager.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

// An IMAP account's workers against dovecot on a vault with a master password: the first
// synchronisation of an Inbox of 10,000 messages as headers (sync type 1) and a second one
// with nothing changed; 1,000 messages moved between two folders, server and records; and the
// delay from a message's arrival to its stored row while a worker idles on the Inbox.
namespace
{
constexpr int SyncCount = 10000;
constexpr int MoveCount = 1000;
const QString BenchPassword = QStringLiteral("bench master password");

// Another client of a dovecot on loopback, signed in (Imap.State() tells).
struct TOtherClient
{
  explicit TOtherClient(int Port) : Socket(Settings(Port)), Imap(Socket)
  {
    Socket.Connect();
    Imap.ReadGreeting();
    Imap.Login(ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password);
  }
  static TMailSocketSettings Settings(int Port)
  {
    TMailSocketSettings Result;
    Result.Host = QStringLiteral("127.0.0.1");
    Result.Port = uint16_t(Port);
    Result.TimeoutSeconds = 120;
    return Result;
  }
  TMailSocket Socket;
  TIMAP4 Imap;
};

// A dovecot whose mailboxes hold the messages of imap_bench.py: SyncCount in INBOX, MoveCount
// in Work.
struct TServerBench
{
  ZelkTest::TDovecotServer Server{QList<std::pair<QString, QString>>{{"Archive", "\\Archive"}}};
  QString Error;

  TServerBench()
  {
    const QList<QByteArray> Messages = PythonMessages(SyncCount, Error);
    if (!Error.isEmpty())
      return;
    TOtherClient Client(Server.Port());
    TIMAP4& Imap = Client.Imap;
    if (Imap.State() != TIMAP4::isAuthenticated || !Imap.CreateMailBox("Work"))
      Error = "dovecot refused the set-up";
    for (int i = 0; i < SyncCount && Error.isEmpty(); ++i)
      if (!Imap.AppendMsgNoEncodeFromStream("INBOX", Messages[i], "\\Seen", QDateTime()) ||
          (i < MoveCount && !Imap.AppendMsgNoEncodeFromStream("Work", Messages[i], "\\Seen", QDateTime())))
        Error = "dovecot refused a message";
    Imap.Logout();
  }
  static TServerBench& Get()
  {
    static TServerBench Bench;
    return Bench;
  }
};

// A fresh vault with a master password, an account of the bench's dovecot, its folder tree
// taken in, and a pool of three workers whose actions the bench hands out.
struct TWorkerVault
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  std::unique_ptr<TMailAccountList> Accounts;
  TMailAccount* Account = nullptr;
  std::unique_ptr<TIMAPThreadManager> Manager;
  int32_t idInbox = 0, idWork = 0, idArchive = 0;
  QString Error;

  explicit TWorkerVault(int Port)
  {
    CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
    Database.ChangePassword(BenchPassword, 0);
    Accounts = std::make_unique<TMailAccountList>(Database);
    Account = Accounts->AddNew();
    Account->SetName("Bench");
    Account->SetInServer("127.0.0.1");
    Account->SetInPort(uint16_t(Port));
    Account->SetInSSL(0);
    Account->SetInLogin(ZelkTest::TDovecotServer::User);
    Account->SetInPass(ZelkTest::TDovecotServer::Password);
    Account->SetSpamFilter(false);
    Account->SetUseIdle(true);
    Account->Store(false);
    const int32_t idAccount = Account->GetidAccount();
    Manager = std::make_unique<TIMAPThreadManager>(Database, idAccount, false, 3, [&](TIMAPThreadManager& Owner, int) {
      return std::make_unique<TIMAPThread>(Database, Owner, idAccount);
    });
    Manager->SetSleep([](int) {});
    for (int i = 0; i < Manager->WorkerCount(); ++i)
      Manager->Worker(i).Start();
    // The tree alone: the folders' syncs are the benchmarks'.
    Error = Run(acSyncFolders, -1);
    Account->LoadFolders();
    Accounts->Load(idAccount, true);
    Account = Accounts->FindAccount(idAccount);
    Account->LoadFolders();
    idInbox = Account->GetSpecialFolders(mftInbox);
    idArchive = Account->GetSpecialFolders(mftArchive);
    for (int i = 0; i < Account->GetFolders().Count(); ++i)
      if (Account->GetFolders().Get(i)->FSubject == QLatin1String("Work"))
        idWork = int32_t(Account->GetFolders().Get(i)->GetidItem());
    for (const int32_t idFolder : {idInbox, idWork, idArchive})
      if (TMailFolder* Folder = Account->GetFolders().FindFolder(idFolder))
      {
        Folder->SetSyncType(1);
        Folder->Store(false);
      }
  }
  // One action on the first worker to its end, with the parts the queue cut a long id list
  // into; the error.
  QString Run(TIMAPAction Action, int32_t idFolder, const QString& ID = {}, const QString& Data1 = {})
  {
    Manager->AddAction(Action, idFolder, ID, Data1);
    while (!Manager->QueuedActions().empty())
    {
      if (!Manager->HandOut())
        return QStringLiteral("the action was not handed out");
      while (Manager->Worker(0).CurrentAction() != acNone)
      {
        MainThreadCall::ServeCalls();
        QThread::msleep(1);
      }
      if (!Manager->Worker(0).GetError().isEmpty())
        break;
    }
    return Manager->Worker(0).GetError();
  }
  int64_t Count(int32_t idFolder, const char* Table = "MessageView")
  {
    return Database.ReadFieldAsInt64(QStringLiteral("select count(*) from %1 where idFolder=:P0").arg(Table), idFolder);
  }
  int64_t Records(int32_t idFolder)
  {
    return Database.ReadFieldAsInt64(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=7 and idDatabase=:P0"), idFolder);
  }
  QString Ids(int32_t idFolder)
  {
    QStringList IDs;
    TSQL& SQL = Database.PrepareReadSQL(QStringLiteral("select idMessage from MessageView where idFolder=:P0"));
    SQL.Params(0).SetAsInteger(idFolder);
    for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
      IDs << QString::number(SQL.Fields(0).AsInt64());
    SQL.Close();
    return IDs.join(u',');
  }
};

bool SetUp(benchmark::State& State)
{
  if (!TServerBench::Get().Error.isEmpty())
  {
    State.SkipWithError(TServerBench::Get().Error.toStdString().c_str());
    return false;
  }
  return true;
}

// The first synchronisation of an Inbox of 10,000 read messages, each taken in as its headers,
// in a fresh vault; its peak resident memory beside it.
void BM_IMAPFirstSyncHeaders10000(benchmark::State& State)
{
  if (!SetUp(State))
    return;
  double PeakMB = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    auto Vault = std::make_unique<TWorkerVault>(TServerBench::Get().Server.Port());
    ResetPeak();
    const double Before = StatusKB("VmRSS:");
    State.ResumeTiming();
    const QString Error = Vault->Run(acSyncFolder, Vault->idInbox);
    State.PauseTiming();
    PeakMB = std::max(PeakMB, (StatusKB("VmHWM:") - Before) / 1024);
    if (!Error.isEmpty() || Vault->Count(Vault->idInbox) != SyncCount)
    {
      State.SkipWithError(
        ("the sync left " + QString::number(Vault->Count(Vault->idInbox)) + ": " + Error).toStdString().c_str());
      return;
    }
    Vault.reset();
    State.ResumeTiming();
  }
  State.counters["peak_MB"] = PeakMB;
}
BENCHMARK(BM_IMAPFirstSyncHeaders10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The first synchronisation of that Inbox with every message taken in whole (sync type 2),
// about 50 MB; beside the wall time the processor time of every thread of the vault's side, which
// a loaded machine moves less, and that of the worker alone, which other threads help.
void BM_IMAPFirstSyncWhole10000(benchmark::State& State)
{
  if (!SetUp(State))
    return;
  double CPUms = 0, WorkerCPUms = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    auto Vault = std::make_unique<TWorkerVault>(TServerBench::Get().Server.Port());
    Vault->Account->GetFolders().FindFolder(Vault->idInbox)->SetSyncType(2);
    Vault->Account->GetFolders().FindFolder(Vault->idInbox)->Store(false);
    const double CPUBefore = ProcessCPUms();
    const std::map<qint64, double> ThreadsBefore = ThreadsCPUms();
    State.ResumeTiming();
    const QString Error = Vault->Run(acSyncFolder, Vault->idInbox);
    State.PauseTiming();
    CPUms += ProcessCPUms() - CPUBefore;
    WorkerCPUms += LongestThreadCPUms(ThreadsBefore);
    const int64_t Whole = Vault->Database.ReadFieldAsInt64(
      QStringLiteral("select count(*) from MessageView where idFolder=:P0 and Body is not null"), Vault->idInbox);
    if (!Error.isEmpty() || Whole != SyncCount)
    {
      State.SkipWithError(("the sync left " + QString::number(Whole) + " whole: " + Error).toStdString().c_str());
      return;
    }
    Vault.reset();
    State.ResumeTiming();
  }
  State.counters["cpu_ms"] = benchmark::Counter(CPUms, benchmark::Counter::kAvgIterations);
  State.counters["worker_cpu_ms"] = benchmark::Counter(WorkerCPUms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IMAPFirstSyncWhole10000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Debian's mbsync pulling the same Inbox into a new Maildir, for comparison; its processor time
// beside.
void BM_MbsyncFirstPull10000(benchmark::State& State)
{
  if (!SetUp(State))
    return;
  double CPUms = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    ZelkTest::TempDir Dir;
    ZelkTest::WriteFile(Dir.File("mbsyncrc"),
                        QStringLiteral("IMAPAccount bench\nHost 127.0.0.1\nPort %1\nUser %2\nPass %3\nSSLType None\n"
                                       "AuthMechs LOGIN\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\n"
                                       "Path %4/\nInbox %4/INBOX\n\nChannel bench\nFar :remote:\nNear :local:\n"
                                       "Patterns INBOX\nCreate Near\nSyncState *\n")
                          .arg(TServerBench::Get().Server.Port())
                          .arg(ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password, Dir.Path())
                          .toUtf8());
    QProcess Mbsync;
    const double CPUBefore = ChildrenCPUms();
    State.ResumeTiming();
    Mbsync.start("/usr/bin/mbsync", {"-q", "-c", Dir.File("mbsyncrc"), "bench"});
    const bool Done = Mbsync.waitForFinished(600000) && Mbsync.exitCode() == 0;
    State.PauseTiming();
    CPUms += ChildrenCPUms() - CPUBefore;
    const qsizetype Pulled = QDir(Dir.File("INBOX/cur")).entryList(QDir::Files).size() +
                             QDir(Dir.File("INBOX/new")).entryList(QDir::Files).size();
    if (!Done || Pulled != SyncCount)
    {
      State.SkipWithError(
        ("mbsync pulled " + QString::number(Pulled) + ": " + Mbsync.readAllStandardError()).toStdString().c_str());
      return;
    }
    State.ResumeTiming();
  }
  State.counters["cpu_ms"] = benchmark::Counter(CPUms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MbsyncFirstPull10000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A synchronisation of that Inbox again with nothing changed on the server.
void BM_IMAPResyncNoChange10000(benchmark::State& State)
{
  if (!SetUp(State))
    return;
  TWorkerVault Vault(TServerBench::Get().Server.Port());
  if (const QString Error = Vault.Run(acSyncFolder, Vault.idInbox); !Error.isEmpty())
  {
    State.SkipWithError(Error.toStdString().c_str());
    return;
  }
  for (auto _ : State)
    if (const QString Error = Vault.Run(acSyncFolder, Vault.idInbox); !Error.isEmpty())
    {
      State.SkipWithError(Error.toStdString().c_str());
      return;
    }
}
BENCHMARK(BM_IMAPResyncNoChange10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 1,000 messages moved between Work and Archive on the server, their records following, one
// way in each round and back in the next.
void BM_IMAPMove1000(benchmark::State& State)
{
  if (!SetUp(State))
    return;
  TWorkerVault Vault(TServerBench::Get().Server.Port());
  for (const int32_t idFolder : {Vault.idWork, Vault.idArchive})
    if (const QString Error = Vault.Run(acSyncFolder, idFolder); !Error.isEmpty())
    {
      State.SkipWithError(Error.toStdString().c_str());
      return;
    }
  int32_t From = Vault.idWork, To = Vault.idArchive;
  for (auto _ : State)
  {
    State.PauseTiming();
    const QString IDs = Vault.Ids(From);
    State.ResumeTiming();
    const QString Error = Vault.Run(acMoveMessages, From, IDs, QString::number(To));
    State.PauseTiming();
    // The vault's side of the move, which the program writes before it queues the action.
    Vault.Database.ExecWriteSQL(1, QStringLiteral("update MessageView set idFolder=%1 where idFolder=:P0").arg(To),
                                From, false);
    if (!Error.isEmpty() || Vault.Records(To) != MoveCount)
    {
      State.SkipWithError(
        ("the move left " + QString::number(Vault.Records(To)) + " records: " + Error).toStdString().c_str());
      return;
    }
    std::swap(From, To);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_IMAPMove1000)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// From a message's arrival on the server (another client's APPEND) to its stored row while
// the account's manager runs and a worker idles on the Inbox: each round's time is that delay,
// and the median of the rounds is reported beside the mean.
void BM_IMAPIdleArrivalToRow(benchmark::State& State)
{
  // A server of its own, so that the Inbox starts empty.
  ZelkTest::TDovecotServer Server{QList<std::pair<QString, QString>>{}};
  QString Error;
  const QList<QByteArray> Messages = PythonMessages(int(State.max_iterations), Error);
  TWorkerVault Vault(Server.Port());
  if (Error.isEmpty())
    Error = Vault.Error;
  if (Error.isEmpty())
    Error = Vault.Run(acSyncFolder, Vault.idInbox);
  auto Idling = [&] {
    QElapsedTimer Waited;
    Waited.start();
    while (!Vault.Manager->FindIdleThread() && Waited.elapsed() < 20000)
    {
      MainThreadCall::ServeCalls();
      QThread::msleep(1);
    }
    // IDLE is under way once its command is out; a little room for that.
    QThread::msleep(50);
    return Vault.Manager->FindIdleThread() != nullptr;
  };
  Vault.Manager->Start();
  if (Error.isEmpty() && !Idling())
    Error = QStringLiteral("no worker idles");
  if (!Error.isEmpty())
  {
    State.SkipWithError(Error.toStdString().c_str());
    return;
  }
  TOtherClient Client(Server.Port());
  TIMAP4& Other = Client.Imap;
  std::vector<double> Delays;
  for (auto _ : State)
  {
    const int64_t Before = Vault.Count(Vault.idInbox);
    QElapsedTimer Delay;
    Delay.start();
    Other.AppendMsgNoEncodeFromStream("INBOX", Messages[qsizetype(Delays.size())], {}, QDateTime());
    while (Vault.Count(Vault.idInbox) == Before && Delay.elapsed() < 20000)
    {
      MainThreadCall::ServeCalls();
      QThread::msleep(1);
    }
    const double Seconds = Delay.nsecsElapsed() / 1e9;
    State.SetIterationTime(Seconds);
    Delays.push_back(Seconds * 1000);
    if (Vault.Count(Vault.idInbox) == Before || !Idling())
    {
      State.SkipWithError("the message did not arrive, or the worker did not idle again");
      return;
    }
  }
  std::sort(Delays.begin(), Delays.end());
  State.counters["median_ms"] = Delays[Delays.size() / 2];
  Other.Logout();
}
BENCHMARK(BM_IMAPIdleArrivalToRow)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

// The same delay for Python's imaplib idling on the same kind of server, up to the server's
// word of the new message alone: the server's own part of the delay above.
void BM_ImaplibIdleArrivalToExists(benchmark::State& State)
{
  ZelkTest::TDovecotServer Server{QList<std::pair<QString, QString>>{}};
  QString Error;
  const QList<QByteArray> Messages = PythonMessages(int(State.max_iterations), Error);
  QProcess Python;
  Python.start("/usr/bin/python3", {ZelkTest::SourcePath("bench/mail/imap_bench.py"), "idle",
                                    QString::number(Server.Port()), ZelkTest::TDovecotServer::User,
                                    ZelkTest::TDovecotServer::Password, QString::number(State.max_iterations)});
  auto Line = [&] {
    while (!Python.canReadLine() && Python.waitForReadyRead(20000))
      ;
    return Python.readLine().trimmed();
  };
  if (!Error.isEmpty() || !Python.waitForStarted(10000))
  {
    State.SkipWithError("Python did not start");
    return;
  }
  TOtherClient Client(Server.Port());
  std::vector<double> Delays;
  for (auto _ : State)
  {
    if (Line() != "ready")
    {
      State.SkipWithError("imaplib did not idle");
      return;
    }
    // IDLE is under way on the server once its answer is out; a little room for that.
    QThread::msleep(50);
    const double Sent = double(QDateTime::currentMSecsSinceEpoch());
    Client.Imap.AppendMsgNoEncodeFromStream("INBOX", Messages[qsizetype(Delays.size())], {}, QDateTime());
    const double Told = Line().toDouble() * 1000;
    State.SetIterationTime((Told - Sent) / 1000);
    Delays.push_back(Told - Sent);
  }
  std::sort(Delays.begin(), Delays.end());
  State.counters["median_ms"] = Delays[Delays.size() / 2];
  Python.waitForFinished(20000);
}
BENCHMARK(BM_ImaplibIdleArrivalToExists)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
}  // namespace
