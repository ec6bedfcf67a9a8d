/*
 * Checks the registry of receive and send threads and the mail thread itself: joining and
 * replacing runs, progress, kept errors, cancelling, shutdown and the OAuth sign-in. The
 * registered run bodies call the fixture's Body, which a test may exchange for its own before it
 * adds a thread. By default a run stays in its body until Release is set or it is cancelled, so a
 * test decides when a thread counts as running. The sign-in tests use a thread object that is
 * never started and call it directly.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <atomic>

#include "LoopbackHttpServer.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/ManualResetEvent.h"
#include "foundation/settings/Params.h"
#include "mail/net/MailSocket.h"
#include "mail/net/MyOAuth2SASL.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"
#include "services/oauth/OAuthConnection.h"

using namespace ZelkTest;

namespace
{
// Receive and send runs whose body the test holds: each run counts itself and waits for
// Release (or its cancel).
class MailThreadListTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Body = [this](TMailThread& Thread) {
      ++Started;
      // Waits in slices of 20 ms, so that a cancel is noticed while Release stays unset.
      while (!Release.Wait(20))
        if (Thread.FCancel)
          return;
    };
    // The registered function looks up Body when a run starts, so a test can assign a new one
    // without registering again. It must do so while no run is using the old one.
    TMailThread::SetRunBody(mtmRetrieve, [this](TMailThread& Thread) { Body(Thread); });
    TMailThread::SetRunBody(mtmSend, [this](TMailThread& Thread) { Body(Thread); });
    A = NewAccount();
    B = NewAccount();
    // Stored before any thread is added, so that both accounts have their rows and ids in the
    // database.
    Accounts.Store();
  }
  // Release comes first to let held bodies end. The run bodies are taken away after the threads
  // are gone, because they use this fixture. The offline switch is global and would carry over to
  // other tests.
  void TearDown() override
  {
    Release.Set();
    DoneMessageThreads();
    TMailThread::SetRunBody(mtmRetrieve, {});
    TMailThread::SetRunBody(mtmSend, {});
    Params::Mail.Offline = false;
  }
  TMailAccount* NewAccount()
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName(QStringLiteral("Account %1").arg(Accounts.Count()));
    return Account;
  }
  static bool AllFinished()
  {
    for (TMailThread* Thread : MailThreads())
      if (Thread->IsRun())
        return false;
    return true;
  }

  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* A = nullptr;
  TMailAccount* B = nullptr;
  std::function<void(TMailThread&)> Body;
  std::atomic<int> Started{0};
  TManualResetEvent Release;
};

TEST_F(MailThreadListTest, ARunningReceiveIsJoinedAndAFinishedOneIsReplacedInItsPlace)
{
  AddMessageThread(*A, mtmRetrieve, false);
  AddMessageThread(*B, mtmRetrieve, false);
  ASSERT_TRUE(WaitUntil([&] { return Started == 2; }));
  AddMessageThread(*A, mtmRetrieve, false);
  const std::vector<TMailThread*> Before = MailThreads();
  ASSERT_EQ(Before.size(), 2u);
  EXPECT_EQ(Before[0]->FidAccount, A->GetidAccount());
  // That nothing starts cannot be waited for, so a second receive gets 100 ms to show itself.
  QThread::msleep(100);
  EXPECT_EQ(Started, 2) << "a second receive of A started";

  Release.Set();
  ASSERT_TRUE(WaitUntil(AllFinished));
  // Reset only after both runs have finished; a body that had not yet seen the release would be
  // held again.
  Release.Reset();
  AddMessageThread(*A, mtmRetrieve, false);
  ASSERT_TRUE(WaitUntil([&] { return Started == 3; }));
  const std::vector<TMailThread*> After = MailThreads();
  ASSERT_EQ(After.size(), 2u);
  EXPECT_EQ(After[0]->FidAccount, A->GetidAccount());
  EXPECT_TRUE(After[0]->IsRun()) << "the finished thread was not replaced at its place";
  EXPECT_FALSE(After[1]->IsRun());
  // B's finished thread stays the very same object. The old pointer to A's thread is not used any
  // more, since that thread has been replaced.
  EXPECT_EQ(After[1], Before[1]);
}

// Each of these must be turned down before a thread enters the registry, so the list is checked
// right after the call.
TEST_F(MailThreadListTest, ReservedAccountsOfflineModeAndAnEmptyOutboxStartNothing)
{
  struct TCase
  {
    const char* Name;
    int32_t idAccount;  // 0: the stored account A
    bool Offline;
    TMailThreadMode Mode;
  };
  const TCase Cases[] = {
    {"shared local folders", TMailAccount::GlobalFoldersID, false, mtmRetrieve},
    {"all inboxes", TMailAccount::AllInboxesID, false, mtmRetrieve},
    {"offline", 0, true, mtmRetrieve},
    {"offline check", 0, true, mtmIMAP},
    {"empty outbox", 0, false, mtmSend},
  };
  for (const TCase& Case : Cases)
  {
    TMailAccount* Account = A;
    TMailAccount* Reserved = nullptr;
    if (Case.idAccount != 0)
    {
      // Takes the reserved id in memory only and is not stored; account A stays as it is for the
      // later rows.
      Reserved = Accounts.AddNew();
      Reserved->SetidAccount(Case.idAccount);
      Account = Reserved;
    }
    Params::Mail.Offline = Case.Offline;
    // The check of an IMAP account has an entry point of its own, which must respect the offline
    // switch as well.
    if (Case.Mode == mtmIMAP)
      MessageCheck(*Account, false);
    else
      AddMessageThread(*Account, Case.Mode, false);
    EXPECT_TRUE(MailThreads().empty()) << Case.Name;
    Params::Mail.Offline = false;
  }
  // Also catches a run that started without being listed.
  QThread::msleep(50);
  EXPECT_EQ(Started, 0);
}

TEST_F(MailThreadListTest, ProgressCombinesBytesAndMessages)
{
  struct TCase
  {
    int Work, WorkMax, Messages, MessagesMax;
    double Expected;
  };
  // A part whose maximum is 0 is unknown and left out; with both known the result is their mean.
  // 250 of 100 bytes count as 1, with 1 of 2 messages (1 + 0.5) / 2 = 0.75; 25 of 100 and 3 of 4
  // give (0.25 + 0.75) / 2 = 0.5.
  const TCase Cases[] = {
    {0, 0, 0, 0, -1},         // nothing known
    {0, 0, 3, 4, 0.75},       // messages only
    {50, 100, 0, 0, 0.5},     // bytes only
    {250, 100, 0, 0, 1},      // the byte part is capped at 1
    {250, 100, 1, 2, 0.75},   // capped bytes and half the messages
    {25, 100, 3, 4, 0.5},
  };
  TMailThread Thread(Vault.DB(), A->GetidAccount(), mtmRetrieve);  // never started
  for (const TCase& Case : Cases)
  {
    Thread.FWorkCount = Case.Work;
    Thread.FWorkCountMax = Case.WorkMax;
    Thread.FMessageCount = Case.Messages;
    Thread.FMessageCountMax = Case.MessagesMax;
    EXPECT_DOUBLE_EQ(Thread.GetProgress(), Case.Expected) << Case.Work << "/" << Case.WorkMax << " " << Case.Messages << "/"
                                                          << Case.MessagesMax;
  }
  // Running totals of two transfers add up.
  Thread.FWorkCount = 0;
  // Work is told the position within the current transfer, not an increment: 40 and then 100 make
  // 100, and after the next WorkBegin 30 more make 130. Adding up the calls would give 170.
  Thread.WorkBegin(100);
  Thread.Work(40);
  Thread.Work(100);
  Thread.WorkBegin(50);
  Thread.Work(30);
  EXPECT_EQ(Thread.FWorkCount, 130);
}

// An exception leaving the body becomes the thread's error and its status. Text that is really
// UTF-8 with each byte read as a character is turned back first.
TEST_F(MailThreadListTest, ErrorsOfTheRunAreKeptAndUtf8ReadAsSingleBytesIsRepaired)
{
  struct TCase
  {
    const char* Name;
    QString Thrown;
    QString Kept;
  };
  const QString Umlauts = QString::fromUtf8("Anmeldung fehlgeschlagen: Passwort \u00fcberpr\u00fcfen");
  // The last two rows must stay untouched: the bytes of the third are not valid UTF-8, and the
  // characters of the fourth lie beyond a single byte, so it cannot be misread UTF-8.
  const TCase Cases[] = {
    {"ordinary text", "Login failed", "Login failed"},
    {"UTF-8 read as single bytes", QString::fromLatin1(Umlauts.toUtf8()), Umlauts},
    {"single-byte text that is no UTF-8", QString::fromUtf8("Gr\u00fc\u00dfe"), QString::fromUtf8("Gr\u00fc\u00dfe")},
    {"text beyond single bytes", QString::fromUtf8("\u041e\u0448\u0438\u0431\u043a\u0430"), QString::fromUtf8("\u041e\u0448\u0438\u0431\u043a\u0430")},
  };
  for (const TCase& Case : Cases)
  {
    Body = [&](TMailThread&) { throw Exception(Case.Thrown); };
    AddMessageThread(*A, mtmRetrieve, false);
    ASSERT_TRUE(WaitUntil(AllFinished)) << Case.Name;
    // Still one entry after several runs, as each new thread takes the place of the finished one.
    ASSERT_EQ(MailThreads().size(), 1u);
    EXPECT_EQ(MailThreads()[0]->GetError(), Case.Kept) << Case.Name;
    EXPECT_TRUE(MailThreads()[0]->HasError()) << Case.Name;
    EXPECT_EQ(MailThreads()[0]->GetStatus(), Case.Kept) << Case.Name;
  }
  // A cancelled run keeps no error.
  Body = [](TMailThread& Thread) {
    // Throws only after the cancel, so the exception is certain to come from a cancelled run.
    while (!Thread.FCancel)
      QThread::msleep(5);
    throw Exception("dropped");
  };
  AddMessageThread(*A, mtmRetrieve, false);
  ASSERT_TRUE(WaitUntil([] { return !MailThreads().empty() && MailThreads()[0]->GetError().isEmpty(); }));
  MailThreads()[0]->Cancel(false);
  ASSERT_TRUE(WaitUntil(AllFinished));
  EXPECT_TRUE(MailThreads()[0]->GetError().isEmpty());
}

TEST_F(MailThreadListTest, CancelEndsAReadTheServerNeverAnswersWithinASecond)
{
  // Listens but never accepts or answers. The system completes the connection by itself, so
  // Connect succeeds and ReadLine then waits.
  QTcpServer Silent;
  ASSERT_TRUE(Silent.listen(QHostAddress::LocalHost));
  std::atomic<bool> Reading{false};
  Body = [&](TMailThread& Thread) {
    TMailSocketSettings Settings;
    Settings.Host = "127.0.0.1";
    Settings.Port = Silent.serverPort();
    // Far longer than the test allows, so a time-out cannot be what ends the read.
    Settings.TimeoutSeconds = 300;
    TMailSocket Socket(Settings);
    // The body never looks at FCancel while it reads, so the cancel has to reach the blocked
    // socket through the connection set here.
    Thread.SetConnection(&Socket);
    Socket.Connect();
    Reading = true;
    Socket.ReadLine();
  };
  AddMessageThread(*A, mtmRetrieve, false);
  ASSERT_TRUE(WaitUntil([&] { return Reading.load(); }));
  // Reading is set just before the call, so this gives the thread time to be really inside the
  // read.
  QThread::msleep(300);
  TMailThread* Thread = MailThreads().at(0);
  QElapsedTimer Timer;
  Timer.start();
  Thread->Cancel(false);
  // Gives up after five seconds; the limit of one second is checked separately below.
  while (Thread->IsRun() && Timer.elapsed() < 5000)
    QThread::msleep(5);
  EXPECT_FALSE(Thread->IsRun());
  EXPECT_LT(Timer.elapsed(), 1000);
  EXPECT_TRUE(Thread->GetError().isEmpty()) << Thread->GetError().toStdString();
}

// DoneMessageThreads waits on the main thread for the others to end. A thread asking the main
// thread for something at that moment would wait for it in turn, so Synchronize has to return
// false instead.
TEST_F(MailThreadListTest, ShutdownRefusesTheThreadsCallsToTheMainThreadInsteadOfHanging)
{
  std::atomic<int> Answers{0};
  std::atomic<bool> Refused{false};
  Body = [&](TMailThread& Thread) {
    ++Started;
    // Asks the main thread until refused.
    while (Thread.Synchronize([&] { ++Answers; }))
      QThread::msleep(5);
    Refused = true;
  };
  AddMessageThread(*A, mtmRetrieve, false);
  AddMessageThread(*B, mtmSend, false);  // empty outbox: nothing
  // Some calls must have been answered first, to show that the refusal comes from the shutdown.
  ASSERT_TRUE(WaitUntil([&] { return Answers > 3; }));
  DoneMessageThreads();
  // Set by the body's last line, so the shutdown let the run finish instead of dropping it.
  EXPECT_TRUE(Refused);
  EXPECT_TRUE(MailThreads().empty());
  EXPECT_FALSE(MailThreadsShuttingDown());
  // The registry works again afterwards; its thread is stopped while the body's counters live.
  AddMessageThread(*A, mtmRetrieve, false);
  EXPECT_EQ(MailThreads().size(), 1u);
  DoneMessageThreads();
}

// The address the provider reports must match the account's own, apart from letter case. Otherwise
// there is no sign-in object, the error text is set, and the stored refresh token stays as it was.
TEST_F(MailThreadListTest, AnOAuthTokenCountsOnlyForTheAccountsOwnAddress)
{
  TTestLanguage Language({4283});
  struct TCase
  {
    const char* Name;
    QString Host;
    QString Reported;
    bool Accepted;
    QString StoredAfter;  // the account's refresh token afterwards
  };
  const TCase Cases[] = {
    {"same address", "imap.gmail.com", "me@example.org", true, "refresh-1"},
    {"letter case only", "imap.gmail.com", "Me@EXAMPLE.org", true, "refresh-1"},
    {"another mailbox", "imap.gmail.com", "other@example.org", false, "refresh-1"},
    {"no address", "imap.gmail.com", "", false, "refresh-1"},
    // Microsoft rotates the refresh token: the new one is kept.
    {"rotated token", "outlook.office365.com", "me@example.org", true, "refresh-2"},
  };
  for (const TCase& Case : Cases)
  {
    A->SetInServer(Case.Host);
    A->SetInLogin("XOAUTH2");
    A->SetInPass("refresh-1");
    A->GetDefIdentity()->SetEmail("me@example.org");
    A->Store(false);
    // Stands in for the provider: it gives an access token and the address of the row, and a new
    // refresh token for the outlook host alone.
    TMailThread::SetOAuthEmailLookup([&](TMailOAuthService, QString& Access, QString& Refresh, QString& EMail) {
      Access = "access-token";
      if (Case.Host.startsWith("outlook"))
        Refresh = "refresh-2";
      EMail = Case.Reported;
    });
    TMailThread Thread(Vault.DB(), A->GetidAccount(), mtmRetrieve);  // signs in on this thread
    const std::unique_ptr<TMyOAuth2SASL> Sasl = Thread.OAuthSignIn(*A);
    EXPECT_EQ(Sasl != nullptr, Case.Accepted) << Case.Name;
    EXPECT_EQ(Thread.GetError(), Case.Accepted ? QString() : QString("T4283")) << Case.Name;
    if (Sasl)
    {
      // The user is the address as reported, not as the account spells it. The literal is split
      // after \x01 because the a of "auth" is a hex digit and would become part of the escape.
      EXPECT_EQ(Sasl->StartAuthenticate(), ("user=" + Case.Reported + "\x01" "auth=Bearer access-token\x01\x01").toUtf8())
        << Case.Name;
    }
    // Loaded afresh into a second list, so the token is the one in the database and not the one in
    // A's memory.
    TMailAccountList Stored(Vault.DB());
    Stored.Load(A->GetidAccount(), true);
    EXPECT_EQ(Stored.FindAccount(A->GetidAccount())->GetInPass(), Case.StoredAfter) << Case.Name;
  }
  // The lookup is static and refers to the loop's row, so it must not stay set after the test.
  TMailThread::SetOAuthEmailLookup({});
}
}

namespace
{
// The program's own lookup asks the provider who the token belongs to.
TEST_F(MailThreadListTest, TheProvidersLookupAsksTheServiceForTheTokensAddress)
{
  // Declared before the server, whose handler writes to it from another thread; hence the lock and
  // the order.
  QList<QByteArray> Paths;
  std::mutex PathsLock;
  LoopbackHttpServer Google([&](const QByteArray& Path, int Connection, const std::atomic<bool>&) {
    {
      std::lock_guard lock(PathsLock);
      Paths << Path;
    }
    LoopbackHttpServer::Send(Connection, LoopbackHttpServer::Response("200 OK", R"({"email":"ME@example.org"})",
                                                                      "Content-Type: application/json\r\n"));
  });
  TOAuthProviders Providers;
  // Both base addresses lead to the local server, so no request leaves the machine.
  Providers.GoogleAPIBase = Google.Url("");
  Providers.GoogleAccountsBase = Google.Url("");
  TMailThread::SetOAuthEmailLookup(TMailThread::ProviderEmailLookup(Providers));
  A->SetInServer("imap.gmail.com");
  A->SetInLogin("XOAUTH2");
  A->SetInPass("refresh-1");
  A->GetDefIdentity()->SetEmail("me@example.org");
  TMailThread Thread(Vault.DB(), A->GetidAccount(), mtmRetrieve);
  const std::unique_ptr<TMyOAuth2SASL> Sasl = Thread.OAuthSignIn(*A);
  // Taken back before the first assert, which would leave the test at once and keep the lookup set
  // for later ones.
  TMailThread::SetOAuthEmailLookup({});
  ASSERT_NE(Sasl, nullptr) << Thread.GetError().toStdString();
  // The provider's spelling is kept although the account writes the address in lower case.
  EXPECT_EQ(Sasl->EMail(), "ME@example.org");
  std::lock_guard lock(PathsLock);
  ASSERT_FALSE(Paths.isEmpty());
  EXPECT_TRUE(Paths[0].contains("userinfo")) << Paths[0].toStdString();
}
}
