/*
 * Times a worker's first synchronisation of a folder, from handing out the action until the worker
 * is idle again. One mock service, filled once, answers for the whole run, while each iteration
 * gets a new vault, so that each sync starts from nothing. The settings are pointed at the mock
 * before a vault starts its workers, and put back after the last vault is gone. The waiting thread
 * serves main-thread calls meanwhile, and the message count in the vault decides whether the
 * result stands.
 */
#include <benchmark/benchmark.h>

#include <QThread>
#include <memory>

#include "BenchMailMessages.h"
#include "BenchVault.h"
#include "MockGraphMailbox.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/Params.h"
#include "mail/graph/ExchangeThread.h"
#include "mail/threads/IMAPThreadManager.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

// A Graph account's worker against the test Graph service on loopback, on a vault with a master
// password: the first synchronisation of an Inbox of 10,000 messages (the messages of
// imap_bench.py), each taken in as its headers while the listing arrives.
namespace
{
constexpr int SyncCount = 10000;

struct TServiceBench
{
  TMockGraph Graph{R"({"access_token":"bench-access","refresh_token":"bench-refresh"})"};
  TMockGraphMailbox Mailbox{Graph};
  QString Error;

  TServiceBench()
  {
    // A failure here is kept in Error and reported by the benchmark, since the fixture is built
    // only once.
    const QList<QByteArray> Messages = PythonMessages(SyncCount, Error);
    for (const QByteArray& Message : Messages)
      Mailbox.Add("FInbox", Message, true);
  }
  static TServiceBench& Get()
  {
    static TServiceBench Bench;
    return Bench;
  }
};

// A fresh vault with a Graph account whose Inbox has its folder record, and a pool of three
// workers.
struct TGraphVault
{
  // Members are destroyed in reverse order: the manager with its workers goes first, then the
  // accounts, the database and last the directory with the vault file.
  ZelkTest::TempDir Dir;
  TDatabase Database;
  std::unique_ptr<TMailAccountList> Accounts;
  std::unique_ptr<TIMAPThreadManager> Manager;
  int32_t idInbox = 0;

  TGraphVault()
  {
    CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
    Database.ChangePassword(QStringLiteral("bench master password"), 0);
    Accounts = std::make_unique<TMailAccountList>(Database);
    TMailAccount* Account = Accounts->AddNew();
    Account->SetName("Bench");
    Account->SetInProtocol(2);
    Account->SetInPass("bench-refresh");
    Account->SetSpamFilter(false);
    Account->Store(false);
    TMailFolder* Inbox = Account->GetFolders().AddNew();
    Inbox->SetName("Inbox");
    Inbox->SetSyncType(1);
    Inbox->Store(false);
    idInbox = int32_t(Inbox->GetidItem());
    TSyncInfoList Records(Database, stExchange);
    Records.Load(Account->GetidAccount(), 0);
    // Ties the service's folder id FInbox, under which the mock holds the messages, to the local
    // Inbox; the key is the hash of that same id.
    Records.Add(GetStrHashInt64("FInbox"), idInbox, "FInbox");
    Records.Store(false, false);
    const int32_t idAccount = Account->GetidAccount();
    Manager = std::make_unique<TIMAPThreadManager>(Database, idAccount, true, 3, [&](TIMAPThreadManager& Owner, int) {
      return std::make_unique<TExchangeThread>(Database, Owner, idAccount);
    });
    // Replaces the workers' sleep with nothing, so waits made through it add no time to the sync.
    Manager->SetSleep([](int) {});
    for (int i = 0; i < Manager->WorkerCount(); ++i)
      Manager->Worker(i).Start();
  }
  // Hands out one action and waits for worker 0 to finish it; an empty string means success.
  QString Run(TIMAPAction Action, int32_t idFolder)
  {
    Manager->AddAction(Action, idFolder);
    if (!Manager->HandOut())
      return QStringLiteral("the action was not handed out");
    while (Manager->Worker(0).CurrentAction() != acNone)
    {
      // Blocking here instead would leave the calls meant for this thread unserved for as long as
      // the sync runs.
      MainThreadCall::ServeCalls();
      QThread::msleep(1);
    }
    return Manager->Worker(0).GetError();
  }
  int64_t Count()
  {
    return Database.ReadFieldAsInt64(QStringLiteral("select count(*) from MessageView where idFolder=:P0"), idInbox);
  }
};

void BM_GraphFirstSyncHeaders10000(benchmark::State& State)
{
  TServiceBench& Service = TServiceBench::Get();
  if (!Service.Error.isEmpty())
  {
    State.SkipWithError(Service.Error.toStdString().c_str());
    return;
  }
  auto Ini = std::make_unique<TIniFile>();
  Ini->WriteString("OAuth", "GraphBase", Service.Graph.Base());
  Ini->WriteString("OAuth", "MicrosoftLoginBase", Service.Graph.Base());
  Ini->WriteString("OAuth", "MicrosoftClientID", "bench");
  // Swapped in only after the service check, so the early return above leaves the settings
  // untouched.
  std::unique_ptr<TIniFile> Saved = std::exchange(Params::SettingsIni, std::move(Ini));
  for (auto _ : State)
  {
    State.PauseTiming();
    auto Vault = std::make_unique<TGraphVault>();
    State.ResumeTiming();
    const QString Error = Vault->Run(acSyncFolder, Vault->idInbox);
    State.PauseTiming();
    // An empty error is not enough: a sync that ends early without one shows in the count.
    if (!Error.isEmpty() || Vault->Count() != SyncCount)
    {
      State.SkipWithError(("the sync left " + QString::number(Vault->Count()) + ": " + Error).toStdString().c_str());
      // Leaves the loop but not the function, so the saved settings are still put back below.
      break;
    }
    // Taken down while the clock is paused, so stopping the workers and removing the vault are not
    // timed.
    Vault.reset();
    State.ResumeTiming();
  }
  Params::SettingsIni = std::move(Saved);
}
// Wall time, because the work runs in worker threads while this thread mostly sleeps; its own
// processor time would say little.
BENCHMARK(BM_GraphFirstSyncHeaders10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}  // namespace
