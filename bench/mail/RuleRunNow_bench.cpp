/*
 * Times a mail rule run over one folder, together with queueing its server actions. The fixture's
 * constructor builds what the run needs in order: the thread manager factory, the vault, an
 * account with an Archive folder, the messages, and last the rule, whose move action needs
 * Archive's id. Only the folder and rule ids are kept; the benchmark passes the rule's and the
 * Inbox's to the run and hands its result on to the queueing step.
 */
#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <memory>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "mail/RuleFolderRun.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// A rule with five conditions run now over an IMAP Inbox of 10,000 stored messages, as the
// rule editor's "run now" does on its worker: the rule is read, every message of the folder
// is loaded and tested, the 100 that match are moved to Archive, and the server's side is
// queued on the account's queue (a manager without workers: queued, never awaited). Each
// iteration moves the matches back first, outside the timing.
namespace
{
constexpr int Messages = 10000;
constexpr int Matching = 100;

struct TRuleRunBench
{
  // Declared before Database and so destroyed after it: the vault file lies in this directory.
  ZelkTest::TempDir Dir;
  TDatabase Database;
  int32_t Inbox = 0, Archive = 0, idRule = 0;

  TRuleRunBench()
  {
    SetIMAPThreadManagerFactory([](TMailAccount& Account) {
      return std::make_unique<TIMAPThreadManager>(Account.GetDB(), Account.GetidAccount(), false, 0, nullptr);
    });
    CreateAndOpenBenchVault(Database, Dir.File("bench.zelk"));
    TMailAccountList Accounts(Database);
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Bench");
    Account->SetInProtocol(1);
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName("Archive");
    Account->StoreFolders(false);
    Account->Store(false);
    Inbox = Account->GetSpecialFolders(mftInbox);
    Archive = int32_t(Folder->GetidItem());
    {
      // One transaction spans all the inserts, and its block ends before the rule is stored.
      TWriteTransaction Transaction(Database, false);
      TMessageList List(Database);
      for (int I = 0; I < Messages; ++I)
      {
        // With 10000 / 100 = 100, the messages 0, 100, ... 9900 match. Matching must divide
        // Messages evenly, or this count drifts from the constant that the benchmark checks.
        const bool Match = I % (Messages / Matching) == 0;
        TMessage* Message = List.AddNew();
        Message->SetSourceText("From: Billing <billing@shop.test>\r\nTo: ann@home.test\r\nCc: bob@home.test\r\n"
                               "Subject: " +
                               QByteArray(Match ? "Invoice " : "Newsletter ") + QByteArray::number(I) +
                               "\r\nX-Shop: orders\r\n\r\nThe text of message " + QByteArray::number(I) + ".\r\n");
        Message->SetidAccount(Account->GetidAccount());
        Message->SetidFolder(Inbox);
        Message->Store(true, true, true);
        // Empties the list after I = 499, 999 and so on, so at most 500 message objects are held
        // at once.
        if (I % 500 == 499)
          List.Clear();
      }
      Transaction.Commit();
    }
    TMailRuleList Rules(Database);
    TMailRule* Rule = Rules.AddNew();
    Rule->SetName("Invoices");
    Rule->SetApplyAll(true);
    const struct
    {
      int Field, Check;
      const char* Text;
    } Conditions[] = {
      {mrfSubject, 0, "Invoice"},
      {mrfFrom, 0, "billing@shop.test"},
      {mrfTo, 0, "ann@home.test"},
      {mrfCc, 1, "carl@home.test"},
      {mrfCustomHeader, 2, "X-Shop&!&!&orders"},
    };
    // Every message has the same From, To, Cc and X-Shop headers, so the subject alone tells the
    // matching ones apart.
    for (const auto& Wanted : Conditions)
    {
      TMailRuleCondition* Condition = Rule->AddNewCondition();
      Condition->Field = Wanted.Field;
      Condition->Check = Wanted.Check;
      Condition->Text = Wanted.Text;
    }
    TMailRuleAction* Move = Rule->AddNewAction();
    Move->Action = mraMove;
    Move->idFolder = Archive;
    Rule->Store(false);
    Rule->StoreCondActions(false);
    idRule = Rule->GetidRule();
  }
  ~TRuleRunBench()
  {
    // Runs while Database still exists, since members are destroyed after this body, and before
    // the factory is taken away.
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
  }
};

void BM_RuleRunNowOnTenThousandMessages(benchmark::State& State)
{
  // A local, so each repetition builds its own vault, before the timed loop starts.
  TRuleRunBench Bench;
  for (auto _ : State)
  {
    State.PauseTiming();
    // Changes no row in the first iteration, when Archive is still empty. Without it, later
    // iterations would find no matches left in the Inbox.
    Bench.Database.ExecWriteSQL(
      1, QStringLiteral("update MessageView set idFolder=%1 where idFolder=%2").arg(Bench.Inbox).arg(Bench.Archive),
      false);
    State.ResumeTiming();
    const TRuleFolderRunResult Result = RunRuleOnFolder(Bench.Database, Bench.idRule, Bench.Inbox, nullptr, nullptr);
    QueueRuleServerActions(Bench.Database, Result);
    if (Result.Matched != Matching)
      State.SkipWithError("the rule did not move the expected messages");
  }
  State.counters["messages"] = Messages;
}
BENCHMARK(BM_RuleRunNowOnTenThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
}  // namespace
