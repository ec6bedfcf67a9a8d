#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchVault.h"

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/exchange/KeePassImport.h"

// A KeePass 2 XML file of 10,000 entries (or as many as asked) in 50 groups (ten top-level groups of four subgroups
// each), every entry with title, user name, password, URL, a two-line note and one field of its
// own: reading it and storing everything into a new vault. The counters give the process's
// peak resident memory during the import and how far it rose above the size before it.
namespace
{
constexpr int EntryCount = 10000;

QString Escaped(QString Text)
{
  return Text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
}

QByteArray MakeKeePassXML(int Count = EntryCount)
{
  QString Xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><Generator>bench"
                               "</Generator></Meta><Root><Group><Name>Root</Name>\n");
  int Entry = 0;
  const auto Entries = [&](int Count) {
    for (int I = 0; I < Count; ++I, ++Entry)
      Xml += QStringLiteral("<Entry><String><Key>Title</Key><Value>Site %1 \u6f22\u5b57</Value></String>"
                            "<String><Key>UserName</Key><Value>user%1@example.org</Value></String>"
                            "<String><Key>Password</Key><Value ProtectInMemory=\"True\">%2</Value></String>"
                            "<String><Key>URL</Key><Value>https://site%1.example.org/login</Value></String>"
                            "<String><Key>Notes</Key><Value>first line %1\nsecond line</Value></String>"
                            "<String><Key>Customer number</Key><Value>C-%1</Value></String></Entry>\n")
               .arg(Entry)
               .arg(Escaped(QStringLiteral("p<%1>&\t").arg(Entry * 7919)));
  };
  for (int Top = 0; Top < 10; ++Top)
  {
    Xml += QStringLiteral("<Group><Name>Group %1</Name>\n").arg(Top);
    Entries(Count / 50);
    for (int Sub = 0; Sub < 4; ++Sub)
    {
      Xml += QStringLiteral("<Group><Name>Sub %1</Name>\n").arg(Sub);
      Entries(Count / 50);
      Xml += QStringLiteral("</Group>\n");
    }
    Xml += QStringLiteral("</Group>\n");
  }
  Xml += QStringLiteral("</Group></Root></KeePassFile>\n");
  return Xml.toUtf8();
}

// Imports a file of Count entries into a new vault at each iteration.
void ImportKeePassXML(benchmark::State& State, int Count)
{
  ZelkTest::TempDir Dir;
  const QString Name = QStringLiteral("keepass%1.xml").arg(Count);
  const QString File = Dir.File(Name);
  ZelkTest::WriteFile(File, MakeKeePassXML(Count));
  ZelkTest::WriteFile(ZelkTest::ArtifactPath(Name), ZelkTest::ReadFile(File));
  int Round = 0;
  double Peak = 0;
  double Growth = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    TDatabase Database;
    CreateAndOpenBenchVault(Database, Dir.File(QStringLiteral("import%1.zelk").arg(++Round)));
    ResetPeak();
    const double Before = StatusKB("VmRSS:");
    State.ResumeTiming();
    const int Imported = PassImportKeePassXML(Database, File).Entries;
    State.PauseTiming();
    Peak = std::max(Peak, StatusKB("VmHWM:"));
    Growth = std::max(Growth, StatusKB("VmHWM:") - Before);
    if (Imported != Count)
      State.SkipWithError("not every entry was imported");
    Database.Close();
    State.ResumeTiming();
  }
  State.counters["PeakRSS_MB"] = Peak / 1024;
  State.counters["ImportGrowth_MB"] = Growth / 1024;
}

void BM_ImportKeePassXML10000(benchmark::State& State)
{
  ImportKeePassXML(State, EntryCount);
}
BENCHMARK(BM_ImportKeePassXML10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same at 1,000 to 50,000 entries, with the time per entry: it stays flat as the file grows.
void BM_ImportKeePassXMLPerEntry(benchmark::State& State)
{
  const int Count = static_cast<int>(State.range(0));
  ImportKeePassXML(State, Count);
  State.counters["PerEntry_us"] =
    benchmark::Counter(Count * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportKeePassXMLPerEntry)
  ->Arg(1000)
  ->Arg(10000)
  ->Arg(50000)
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3)
  ->UseRealTime();

// The reading alone, without the vault: where the time of the import goes.
void BM_ReadKeePassXML10000(benchmark::State& State)
{
  const QByteArray Bytes = MakeKeePassXML();
  for (auto _ : State)
    benchmark::DoNotOptimize(ReadKeePassXML(Bytes).Entries().size());
}
BENCHMARK(BM_ReadKeePassXML10000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
