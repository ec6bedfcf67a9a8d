#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "mail/spam/SpamFilter.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// The spam filter of a vault that has learnt 40,000 messages (half spam): testing 10,000 new
// messages, training on them, and loading plus storing the whole filter. The messages are made
// from a vocabulary of 20,000 words, spam drawing from its lower 12,000 and good mail from its
// upper 12,000, 120 words each with headers. bogofilter -B runs on the same messages beside it
// (trained on the same 40,000 first), as files of a folder of its own.
namespace
{
constexpr int Trained = 40000;
constexpr int Tested = 10000;
constexpr int Vocabulary = 20000;

QString Word(int Index)
{
  return QStringLiteral("w") + QString::number(Index * 7919 % 2000003, 36);
}

QByteArray MessageSource(int Number, bool Spam, QRandomGenerator& Random)
{
  const int First = Spam ? 0 : Vocabulary - 12000;
  QByteArray Body;
  for (int I = 0; I < 120; ++I)
  {
    // Low indexes of each range are the frequent words.
    const double Uniform = Random.generateDouble();
    Body += Word(First + int(Uniform * Uniform * 12000)).toLatin1() + (I % 12 == 11 ? "\r\n" : " ");
  }
  return "From: Sender " + QByteArray::number(Number % 500) + " <s" + QByteArray::number(Number % 500) +
         "@example.org>\r\nTo: me@example.org\r\nSubject: " + Word(Number % 3000).toLatin1() + " " +
         Word((Number * 13) % Vocabulary).toLatin1() + "\r\nMessage-ID: <m" + QByteArray::number(Number) +
         "@bench.example>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + Body + "\r\n";
}

// The vault with its filter stored, the messages to test as files, and bogofilter's word list.
struct TSpamBench
{
  ZelkTest::TempDir Dir;
  TDatabase Database;
  std::unique_ptr<TMailAccountList> Accounts;
  TMailAccount* Account = nullptr;
  std::vector<QByteArray> Sources;  // the 10,000 to test and train
  QString BogoDir;
  QStringList BogoSpam, BogoGood, BogoTested;

  TSpamBench()
  {
    CreateAndOpenBenchVault(Database, Dir.File("spam.zelk"));
    Accounts = std::make_unique<TMailAccountList>(Database);
    Account = Accounts->AddNew();
    QRandomGenerator Random(20261214);
    QDir().mkpath(Dir.File("bogo/train"));
    QDir().mkpath(Dir.File("bogo/test"));
    BogoDir = Dir.File("bogo/db");
    QDir().mkpath(BogoDir);
    TSpamFilter Filter(Database);
    for (int I = 0; I < Trained; ++I)
    {
      const bool Spam = I % 2 == 0;
      const QByteArray Source = MessageSource(I, Spam, Random);
      TMessageList List(Database);
      TMessage* Message = List.AddNew();
      Message->SetSourceText(Source);
      Filter.AddMessage(*Message, *Account, Spam);
      const QString File = Dir.File(QStringLiteral("bogo/train/%1.eml").arg(I));
      ZelkTest::WriteFile(File, Source);
      (Spam ? BogoSpam : BogoGood) << File;
    }
    Filter.Store(false);
    for (int I = 0; I < Tested; ++I)
    {
      Sources.push_back(MessageSource(Trained + I, I % 3 == 0, Random));
      const QString File = Dir.File(QStringLiteral("bogo/test/%1.eml").arg(I));
      ZelkTest::WriteFile(File, Sources.back());
      BogoTested << File;
    }
  }
  ~TSpamBench() { Database.Close(); }

  static TSpamBench& Get()
  {
    static TSpamBench Bench;
    return Bench;
  }
};

// Messages parsed before the clock runs: the filter's work is what is timed.
std::vector<TMessage*> Parsed(TMessageList& List)
{
  std::vector<TMessage*> Result;
  for (const QByteArray& Source : TSpamBench::Get().Sources)
  {
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Source);
    Message->GetBodyText();
    Message->GetHeaders();
    Result.push_back(Message);
  }
  return Result;
}

void BM_SpamFilterTest10000(benchmark::State& State)
{
  TSpamBench& Bench = TSpamBench::Get();
  TSpamFilter Filter(Bench.Database);
  Filter.Load();
  TMessageList List(Bench.Database);
  const std::vector<TMessage*> Messages = Parsed(List);
  for (auto _ : State)
  {
    int Spam = 0;
    for (TMessage* Message : Messages)
      Spam += IsSpamScore(Filter.TestMessage(*Message)) ? 1 : 0;
    State.counters["spam"] = Spam;
  }
}
BENCHMARK(BM_SpamFilterTest10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SpamFilterTrain10000(benchmark::State& State)
{
  TSpamBench& Bench = TSpamBench::Get();
  TMessageList List(Bench.Database);
  const std::vector<TMessage*> Messages = Parsed(List);
  for (auto _ : State)
  {
    State.PauseTiming();
    TSpamFilter Filter(Bench.Database);
    Filter.Load();
    State.ResumeTiming();
    for (size_t I = 0; I < Messages.size(); ++I)
      Filter.AddMessage(*Messages[I], *Bench.Account, I % 3 == 0);
    if (Filter.Messages().Count() != Trained + Tested)
      State.SkipWithError("not every message was learnt");
  }
}
BENCHMARK(BM_SpamFilterTrain10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SpamFilterLoadStore(benchmark::State& State)
{
  TSpamBench& Bench = TSpamBench::Get();
  TMessageList List(Bench.Database);
  TMessage* One = List.AddNew();
  One->SetSourceText(Bench.Sources.front());
  for (auto _ : State)
  {
    TSpamFilter Filter(Bench.Database);
    Filter.Load();
    // One change, so that the store writes both parameters in full.
    Filter.OnMoveMessage("<m0@bench.example>", false);
    Filter.OnMoveMessage("<m0@bench.example>", true);
    Filter.Store(false);
    if (Filter.Messages().Count() != Trained)
      State.SkipWithError("the filter did not load whole");
  }
}
BENCHMARK(BM_SpamFilterLoadStore)->Unit(benchmark::kMillisecond)->Iterations(3);

// bogofilter (Debian's) on the same messages: trained on the 40,000 once, then classifying the
// 10,000 in its bulk mode, timed as the filter's test is.
bool RunBogofilter(const QStringList& Arguments, const QStringList& Files)
{
  QProcess Process;
  Process.start("/usr/bin/bogofilter", Arguments + QStringList{"-B"} + Files);
  return Process.waitForFinished(600000) && Process.exitStatus() == QProcess::NormalExit;
}

void BM_BogofilterTest10000(benchmark::State& State)
{
  TSpamBench& Bench = TSpamBench::Get();
  static bool TrainedOnce = false;
  if (!TrainedOnce)
  {
    // bulk mode takes the files in one run; its command line is cut into pieces of 2,000.
    for (const auto& [Flag, Files] : {std::pair{"-s", Bench.BogoSpam}, {"-n", Bench.BogoGood}})
      for (qsizetype I = 0; I < Files.size(); I += 2000)
        if (!RunBogofilter({"-d", Bench.BogoDir, Flag}, Files.mid(I, 2000)))
          State.SkipWithError("bogofilter did not train (scripts/install-deps --test installs it)");
    TrainedOnce = true;
  }
  for (auto _ : State)
    for (qsizetype I = 0; I < Bench.BogoTested.size(); I += 2000)
      if (!RunBogofilter({"-d", Bench.BogoDir, "-t"}, Bench.BogoTested.mid(I, 2000)))
        State.SkipWithError("bogofilter did not run");
}
BENCHMARK(BM_BogofilterTest10000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
