#include <benchmark/benchmark.h>

#include "BenchMailMessages.h"
#include "BenchVault.h"

#include <QDateTime>
#include <QProcess>
#include <QSslCertificate>
#include <QThread>
#include <memory>

#include "DovecotServer.h"
#include "PostfixServer.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "mail/runs/MailRuns.h"
#include "mail/runs/Outbox.h"
#include "mail/smtp/SMTP.h"
#include "mail/threads/MailThread.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// The receive and send threads on a vault with a master password: 1,000 messages (about 5 MB,
// written by Python's email package) received from dovecot over POP3 into the Inbox, and 200
// outbox messages sent through postfix, beside Python's smtplib sending the same bytes on one
// connection.
namespace
{
constexpr int ReceiveCount = 1000;
constexpr int SendCount = 200;
const QString BenchPassword = QStringLiteral("bench master password");

// A fresh vault with a master password, and an account of it.
struct TBenchVault
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  std::unique_ptr<TMailAccountList> Accounts;
  TMailAccount* Account = nullptr;

  TBenchVault()
  {
    CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
    Database.ChangePassword(BenchPassword, 0);
    Accounts = std::make_unique<TMailAccountList>(Database);
    Account = Accounts->AddNew();
    Account->SetName("Bench");
    Account->SetSpamFilter(false);
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
  }
  // One run of the account's thread to its end, serving its calls to this thread; its error.
  QString Run(TMailThreadMode Mode)
  {
    TMailThread Thread(Database, Account->GetidAccount(), Mode);
    Thread.Start();
    while (Thread.IsRun())
    {
      MainThreadCall::ServeCalls();
      QThread::msleep(2);
    }
    return Thread.GetError();
  }
  int64_t Count(const QString& Where, int64_t Param)
  {
    return Database.ReadFieldAsInt64("select count(*) from MessageView where " + Where, Param);
  }
};

// Each round: a fresh vault made ready by Prepare (not timed), the account's thread of Mode run
// (timed), and the messages that landed in the folder of Type counted.
void TimedRuns(benchmark::State& State, const QString& SetUpError, qint64 Bytes,
               const std::function<void(TBenchVault& Vault)>& Prepare, TMailThreadMode Mode, TMailFolderType Type,
               int Expected)
{
  if (!SetUpError.isEmpty())
  {
    State.SkipWithError(SetUpError.toStdString().c_str());
    return;
  }
  for (auto _ : State)
  {
    State.PauseTiming();
    auto Vault = std::make_unique<TBenchVault>();
    Prepare(*Vault);
    State.ResumeTiming();
    const QString Error = Vault->Run(Mode);
    State.PauseTiming();
    const int64_t Landed = Vault->Count("idFolder=:P0", Vault->Account->GetSpecialFolders(Type));
    if (!Error.isEmpty() || Landed != Expected)
    {
      State.SkipWithError(("the run left " + QString::number(Landed) + " messages: " + Error).toStdString().c_str());
      return;
    }
    Vault.reset();
    State.ResumeTiming();
  }
  State.SetBytesProcessed(State.iterations() * Bytes);
}

void TrustTestCertificates()
{
  TMailSocket::SetExtraCaCertificates(
    QSslCertificate::fromData(ZelkTest::ReadFile(ZelkTest::TestCertificateFile("ca"))));
  InstallMailRuns();
}

struct TReceiveBench
{
  ZelkTest::TDovecotServer Server{"server"};
  qint64 Bytes = 0;
  QString Error;

  TReceiveBench()
  {
    TrustTestCertificates();
    const QList<QByteArray> Messages = PythonMessages(ReceiveCount, Error);
    if (!Error.isEmpty())
      return;
    TMailSocketSettings Settings;
    Settings.Host = QStringLiteral("127.0.0.1");
    Settings.Port = uint16_t(Server.Ports().Imaps);
    Settings.TLS = mtlsImplicit;
    Settings.TimeoutSeconds = 120;
    TMailSocket Socket(Settings);
    Socket.Connect();
    TIMAP4 Imap(Socket);
    Imap.ReadGreeting();
    if (!Imap.Login(ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password))
      Error = "no sign-in to dovecot";
    for (const QByteArray& Message : Messages)
    {
      if (!Error.isEmpty() || !Imap.AppendMsgNoEncodeFromStream("INBOX", Message, "", QDateTime()))
      {
        Error = "dovecot refused a message";
        return;
      }
      Bytes += Message.size();
    }
  }
  static TReceiveBench& Get()
  {
    static TReceiveBench Bench;
    return Bench;
  }
};

// 1,000 new messages received and filed into the Inbox of a fresh vault; the server keeps them
// (LeaveMsg 0), so each round receives the same.
void BM_POP3Receive1000(benchmark::State& State)
{
  TReceiveBench& Bench = TReceiveBench::Get();
  TimedRuns(
    State, Bench.Error, Bench.Bytes,
    [&](TBenchVault& Vault) {
      TMailAccount& Account = *Vault.Account;
      Account.SetInServer("127.0.0.1");
      Account.SetInPort(uint16_t(Bench.Server.Ports().Pop3s));
      Account.SetInSSL(2);
      Account.SetInLogin(ZelkTest::TDovecotServer::User);
      Account.SetInPass(ZelkTest::TDovecotServer::Password);
      Account.SetLeaveMsg(0);
      Account.Store(false);
    },
    mtmRetrieve, mftInbox, ReceiveCount);
}
BENCHMARK(BM_POP3Receive1000)->Unit(benchmark::kMillisecond)->Iterations(3);

struct TSendBench
{
  ZelkTest::TDovecotServer Dovecot{"server", {}, ZelkTest::ddLmtp};
  std::unique_ptr<ZelkTest::TPostfixServer> Postfix;
  QList<QByteArray> Messages;
  qint64 Bytes = 0;
  QString Error;

  TSendBench()
  {
    TrustTestCertificates();
    try
    {
      Postfix = std::make_unique<ZelkTest::TPostfixServer>(Dovecot, QStringList{"a@example.test"});
    }
    catch (const std::exception& E)
    {
      Error = QString::fromUtf8(E.what());
      return;
    }
    // The program reads the system's certificate store once, at its first connection: that is
    // not the send run's time.
    TMailSocketSettings Settings;
    Settings.Host = QStringLiteral("127.0.0.1");
    Settings.Port = uint16_t(Postfix->Port());
    Settings.TimeoutSeconds = 60;
    TMailSocket Socket(Settings);
    Socket.Connect();
    TSMTP Client(Socket);
    Client.ReadGreeting();
    Client.Ehlo("bench.example.test");
    Client.StartTLS("bench.example.test");
    Client.Quit();
    // Python's messages from the account's identity to the one mailbox.
    for (QByteArray Message : PythonMessages(SendCount, Error))
    {
      const qsizetype HeaderEnd = Message.indexOf("\r\n\r\n");
      QList<QByteArray> Headers = Message.left(HeaderEnd).split('\n');
      for (QByteArray& Line : Headers)
        if (Line.startsWith("From: "))
          Line = "From: Bench <bench@example.test>\r";
        else if (Line.startsWith("To: "))
          Line = "To: a@example.test\r";
      Message = Headers.join('\n') + Message.mid(HeaderEnd);
      Messages << Message;
      Bytes += Message.size();
    }
  }
  static TSendBench& Get()
  {
    static TSendBench Bench;
    return Bench;
  }
};

// 200 due outbox messages sent through postfix on one connection and filed in Sent.
void BM_SMTPSend200(benchmark::State& State)
{
  TSendBench& Bench = TSendBench::Get();
  TimedRuns(
    State, Bench.Error, Bench.Bytes,
    [&](TBenchVault& Vault) {
      TMailAccount& Account = *Vault.Account;
      TMailSMTPServerList Servers(Vault.Database);
      TMailSMTPServer* Server = Servers.AddNew();
      Server->SetServer("127.0.0.1");
      Server->SetPort(uint16_t(Bench.Postfix->Port()));
      Server->SetSSL(1);
      Server->SetLogin(ZelkTest::TDovecotServer::User);
      Server->SetPass(ZelkTest::TDovecotServer::Password);
      Servers.Store(false);
      TMailIdentity* Identity = Account.GetIdentities().AddNew();
      Identity->SetidAccount(Account.GetidAccount());
      Identity->SetEmail("bench@example.test");
      Account.GetIdentities().Store(false);
      Account.SetidOutServer(Server->GetidServer());
      Account.Store(false);
      TMessageList Outbox(Vault.Database);
      for (const QByteArray& Source : Bench.Messages)
      {
        TMessage* Message = Outbox.AddNew();
        Message->SetidAccount(Account.GetidAccount());
        Message->SetidFolder(Account.GetSpecialFolders(mftOutbox));
        Message->SetSourceText(Source);
        Message->SetSize(int32_t(Source.size()));
      }
      Outbox.Store();
    },
    mtmSend, mftSentItems, SendCount);
}
BENCHMARK(BM_SMTPSend200)->Unit(benchmark::kMillisecond)->Iterations(3);

// Python's smtplib sending the bytes the run sends (X-Mailer added) on one connection, timed
// inside Python from the connect to the QUIT.
void BM_SmtplibSend200(benchmark::State& State)
{
  TSendBench& Bench = TSendBench::Get();
  if (!Bench.Error.isEmpty())
  {
    State.SkipWithError(Bench.Error.toStdString().c_str());
    return;
  }
  ZelkTest::TempDir Dir;
  QByteArray File;
  for (const QByteArray& Source : Bench.Messages)
  {
    const QByteArray Sent = OutgoingSource(Source, MailAgentText());
    File += QByteArray::number(Sent.size()) + "\n" + Sent;
  }
  ZelkTest::WriteFile(Dir.File("messages"), File);
  for (auto _ : State)
  {
    QProcess Python;
    Python.start("/usr/bin/python3",
                 {ZelkTest::SourcePath("bench/mail/smtp_bench.py"), QString::number(Bench.Postfix->Port()),
                  ZelkTest::TDovecotServer::User, ZelkTest::TDovecotServer::Password,
                  ZelkTest::TestCertificateFile("ca"), Dir.File("messages"), "bench@example.test", "a@example.test"});
    const bool Ran = Python.waitForFinished(600000) && Python.exitCode() == 0;
    const QList<QByteArray> Said = Python.readAllStandardOutput().trimmed().split(' ');
    if (!Ran || Said.value(1).toInt() != SendCount)
    {
      State.SkipWithError(("smtplib did not send every message: " + Python.readAllStandardError()).constData());
      return;
    }
    State.SetIterationTime(Said.value(0).toDouble());
  }
  State.SetBytesProcessed(State.iterations() * Bench.Bytes);
}
BENCHMARK(BM_SmtplibSend200)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}
