/*
 * Times reading, sorting and storing messages in one large mail folder. All benchmarks work on the
 * same vault, which the first call of Folder() builds and which then lives until the process ends.
 * The listing and sorting runs load its inbox, while the full store adds messages to that same
 * inbox, so it has to come last: the listing expects exactly FolderSize messages.
 */
#include <benchmark/benchmark.h>

#include "BenchMemory.h"

#include <QFile>
#include <QProcess>

#include "BenchVault.h"
#include "TestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/views/MessageView.h"

// A mail folder of 100,000 messages in a vault with a master password: listed from its rows,
// sorted by date flat and by conversation; and the full store of 10,000 messages.
namespace
{
constexpr int FolderSize = 100000;

struct TBenchFolder
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  int32_t Inbox = 0;
  int32_t Account = 0;

  TBenchFolder()
  {
    CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("mail.zelk")));
    Database.ChangePassword(QStringLiteral("bench password"), 0);
    TMailAccountList Accounts(Database);
    TMailAccount* Mail = Accounts.AddNew();
    Mail->CreateDefaultFolders();
    Mail->Store(false);
    Mail->StoreFolders(false);
    Inbox = Mail->GetSpecialFolders(mftInbox);
    Account = Mail->GetidAccount();
    // Rows only, as a folder list reads them; a third of the messages answer an earlier one.
    Database.StartTransaction(1);
    // P4 fills all four date columns and P8 both string ids, so every message has a thread id of
    // its own and only idParent tells which message it answers.
    TSQL& Insert = Database.PrepareWriteSQL(
      1, QStringLiteral("insert into MessageView (idMessage,idParent,idFolder,idAccount,Created,LastChanged,Subject,"
                        "Sent,Received,Status,Unread,MsgSize,Flagged,idMessageStr,idThread) "
                        "values(:P0,:P1,:P2,:P3,:P4,:P4,:P5,:P4,:P4,0,:P6,:P7,0,:P8,:P8)"));
    std::vector<int64_t> Ids;
    Ids.reserve(FolderSize);
    for (int I = 0; I < FolderSize; ++I)
    {
      const int64_t id = CreateID(itMessage);
      Insert.Params(0).SetAsInt64(id);
      // Rows 2, 5, 8 and so on answer row I / 2, which is already in Ids because it is smaller
      // than I. The answers form chains: row 11 answers 5, 5 answers 2, 2 answers 1, and row 1 has
      // parent 0, that is none.
      Insert.Params(1).SetAsInt64(I % 3 == 2 ? Ids[size_t(I / 2)] : 0);
      Insert.Params(2).SetAsInteger(Inbox);
      Insert.Params(3).SetAsInteger(Account);
      SetAsDateTime(Insert.Params(4), TDateTime(45000.0 + I / 500.0));
      Insert.Params(5).SetAsString(QStringLiteral("Re: message number %1 about the budget").arg(I % 5000));
      Insert.Params(6).SetAsInteger(I % 4 == 0 ? 1 : 0);
      Insert.Params(7).SetAsInteger(1000 + I % 70000);
      Insert.Params(8).SetAsString(QStringLiteral("m%1@bench.example").arg(I));
      Insert.ExecQuery();
      Ids.push_back(id);
    }
    Database.CommitTransaction(1);
  }
};

TBenchFolder& Folder()
{
  // Built on first use, which each benchmark makes before its timed loop, so the 100,000 inserts
  // are never part of a measurement.
  static TBenchFolder Shared;
  return Shared;
}

void BM_MessageFolderList100000(benchmark::State& State)
{
  TBenchFolder& F = Folder();
  double Grown = 0;
  for (auto _ : State)
  {
    const double Before = StatusKB("VmRSS:") * 1024.0;
    TMessageList List(F.Database);
    List.LoadFromFolder(F.Inbox, false);
    // Read while List is still alive. Memory the allocator kept from an earlier round can make a
    // later growth look smaller, so the largest is reported.
    Grown = qMax(Grown, StatusKB("VmRSS:") * 1024.0 - Before);
    if (List.Count() != FolderSize)
      State.SkipWithError("the folder did not load whole");
  }
  State.counters["resident MB"] = Grown / 1048576.0;
}
BENCHMARK(BM_MessageFolderList100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void SortBench(benchmark::State& State, int32_t ViewMode)
{
  TBenchFolder& F = Folder();
  TMessageView View(F.Database);
  View.GetMessages().LoadFromFolder(F.Inbox, false);
  View.ViewMode = ViewMode;
  View.SetSortField(-TMessageView::DateField);
  for (auto _ : State)
  {
    State.PauseTiming();
    // A fresh order each round: the rows as the folder gave them, thread links out of date.
    View.GetMessages().LoadFromFolder(F.Inbox, false);
    State.ResumeTiming();
    View.Sort();
  }
}

void BM_MessageSortByDateFlat100000(benchmark::State& State)
{
  SortBench(State, 0);
}
BENCHMARK(BM_MessageSortByDateFlat100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MessageSortByDateThreaded100000(benchmark::State& State)
{
  SortBench(State, 1);
}
BENCHMARK(BM_MessageSortByDateThreaded100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 messages of the Python-built corpus, each parsed, its attachments extracted and the
// whole stored.
void BM_MessageFullStore10000(benchmark::State& State)
{
  TBenchFolder& F = Folder();
  ZelkTest::TempDir Corpus;
  QProcess Python;
  Python.start("/usr/bin/python3", {ZelkTest::FixturePath("model/mail/fixtures/build_messages.py"), Corpus.Path()});
  Python.waitForFinished(60000);
  std::vector<QByteArray> Sources;
  // Reads m01.eml to m30.eml, the number padded to two digits; the script has to be done writing
  // them by now.
  for (int I = 1; I <= 30; ++I)
    Sources.push_back(ZelkTest::ReadFile(Corpus.File(QStringLiteral("m%1.eml").arg(I, 2, 10, QChar(u'0')))));
  for (auto _ : State)
  {
    TMessageList List(F.Database);
    for (int I = 0; I < 10000; ++I)
    {
      TMessage* Message = List.AddNew();
      Message->SetidFolder(F.Inbox);
      Message->SetidAccount(F.Account);
      // The 30 sources are used in turn, so each is stored 333 or 334 times.
      Message->SetSourceText(Sources[size_t(I) % Sources.size()]);
    }
    List.Store();
  }
}
// One iteration only, since every further one would add another 10,000 messages to the shared
// inbox.
BENCHMARK(BM_MessageFullStore10000)->Unit(benchmark::kMillisecond)->Iterations(1);
}
