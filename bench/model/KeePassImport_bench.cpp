#include <benchmark/benchmark.h>

#include "BenchMemory.h"
#include "BenchVault.h"

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/exchange/KeePassImport.h"

// A KeePass 2 XML file of 10,000 entries in 50 groups (ten top-level groups of four subgroups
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

QByteArray MakeKeePassXML()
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
    Entries(EntryCount / 50);
    for (int Sub = 0; Sub < 4; ++Sub)
    {
      Xml += QStringLiteral("<Group><Name>Sub %1</Name>\n").arg(Sub);
      Entries(EntryCount / 50);
      Xml += QStringLiteral("</Group>\n");
    }
    Xml += QStringLiteral("</Group>\n");
  }
  Xml += QStringLiteral("</Group></Root></KeePassFile>\n");
  return Xml.toUtf8();
}

void BM_ImportKeePassXML10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  const QString File = Dir.File(QStringLiteral("keepass10000.xml"));
  ZelkTest::WriteFile(File, MakeKeePassXML());
  ZelkTest::WriteFile(ZelkTest::ArtifactPath(QStringLiteral("keepass10000.xml")), ZelkTest::ReadFile(File));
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
    if (Imported != EntryCount)
      State.SkipWithError("not every entry was imported");
    Database.Close();
    State.ResumeTiming();
  }
  State.counters["PeakRSS_MB"] = Peak / 1024;
  State.counters["ImportGrowth_MB"] = Growth / 1024;
}
BENCHMARK(BM_ImportKeePassXML10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reading alone, without the vault: where the time of the import goes.
void BM_ReadKeePassXML10000(benchmark::State& State)
{
  const QByteArray Bytes = MakeKeePassXML();
  for (auto _ : State)
    benchmark::DoNotOptimize(ReadKeePassXML(Bytes).Entries().size());
}
BENCHMARK(BM_ReadKeePassXML10000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
