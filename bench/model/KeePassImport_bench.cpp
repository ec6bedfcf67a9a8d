#include <benchmark/benchmark.h>

#include "BenchChild.h"
#include "BenchMemory.h"
#include "BenchVault.h"
#include "RealisticPassVault.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeZone>
#include <functional>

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

// A KeePass 2 export of the realistic entries (RealisticPassVault.h) in their 50 groups: the
// stock fields, the note of five lines, the two fields of their own (the PIN protected), tags
// and creation times spread over six years.
QByteArray MakeRealisticKeePassXML(int Count)
{
  TPassImport Import;
  BenchData::AddRealisticEntries(Import, Count);
  static const std::pair<int32_t, const char*> Stock[] = {{PassField::Title, "Title"},
                                                          {PassField::UserName, "UserName"},
                                                          {PassField::Password, "Password"},
                                                          {PassField::URL, "URL"},
                                                          {PassField::Notes, "Notes"}};
  std::vector<std::vector<size_t>> Members(Import.Groups().size());
  for (size_t I = 0; I < Import.Entries().size(); ++I)
    Members[static_cast<size_t>(Import.Entries()[I].Group)].push_back(I);
  const QDateTime First(QDate(2019, 1, 1), QTime(9, 0), QTimeZone::utc());
  QString Xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><Generator>bench"
                               "</Generator></Meta><Root><Group><Name>Root</Name>\n");
  const auto String = [&Xml](const QString& Key, const QString& Value, bool Protected) {
    Xml += QStringLiteral("<String><Key>%1</Key><Value%2>%3</Value></String>")
             .arg(Escaped(Key), Protected ? QStringLiteral(" ProtectInMemory=\"True\"") : QString(), Escaped(Value));
  };
  const std::function<void(int)> Group = [&](int Index) {
    Xml += QStringLiteral("<Group><Name>%1</Name>\n").arg(Escaped(Import.Groups()[static_cast<size_t>(Index)].Name));
    for (const size_t I : Members[static_cast<size_t>(Index)])
    {
      const TPassImport::TEntry& Entry = Import.Entries()[I];
      Xml += QStringLiteral("<Entry>");
      for (const auto& [idField, Value] : Entry.Values)
        for (const auto& [idStock, Key] : Stock)
          if (idStock == idField)
            String(QLatin1String(Key), Value, idField == PassField::Password);
      for (const auto& [Name, Value] : Entry.NamedValues)
        String(Name, Value, Entry.MaskedNames.contains(Name));
      Xml += QStringLiteral("<Tags>%1</Tags><Times><CreationTime>%2</CreationTime></Times></Entry>\n")
               .arg(Escaped(Entry.Tags), First.addSecs(static_cast<qint64>(I % 2190) * 86400).toString(Qt::ISODate));
    }
    for (size_t Sub = 0; Sub < Import.Groups().size(); ++Sub)
      if (Import.Groups()[Sub].Parent == Index)
        Group(static_cast<int>(Sub));
    Xml += QStringLiteral("</Group>\n");
  };
  for (size_t Top = 0; Top < Import.Groups().size(); ++Top)
    if (Import.Groups()[Top].Parent < 0)
      Group(static_cast<int>(Top));
  Xml += QStringLiteral("</Group></Root></KeePassFile>\n");
  return Xml.toUtf8();
}

// In a process of its own: a new vault (the second argument) and the import of the file (the
// first) into it. Answers the entries imported, the resident memory before the import and the
// process's peak after it in kB, the import's milliseconds and the processor time it took in
// milliseconds (the steadier figure on a machine shared with other work).
[[maybe_unused]] const bool ImportChildRegistered =
  RegisterBenchChild("ImportKeePassXML", [](const QStringList& Args) -> QByteArray {
    TDatabase Database;
    CreateAndOpenBenchVault(Database, Args.value(1));
    const double Before = StatusKB("VmRSS:");
    QElapsedTimer Timer;
    Timer.start();
    const double CPUBefore = ProcessCPUms();
    const int Imported = PassImportKeePassXML(Database, Args.value(0)).Entries;
    const qint64 Elapsed = Timer.elapsed();
    const double CPU = ProcessCPUms() - CPUBefore;
    const double Peak = StatusKB("VmHWM:");
    Database.Close();
    return QByteArray::number(Imported) + ' ' + QByteArray::number(Before) + ' ' + QByteArray::number(Peak) + ' ' +
           QByteArray::number(Elapsed) + ' ' + QByteArray::number(CPU);
  });

// The import of the realistic file of 10,000 or 50,000 entries, each in a process of its own
// started afresh (the program itself, see BenchChild.h): the peak resident memory is the
// import's and the vault's alone, beside the memory the process held before the import began.
void BM_ImportRealisticKeePassXMLInChild(benchmark::State& State)
{
  const int Count = static_cast<int>(State.range(0));
  ZelkTest::TempDir Dir;
  const QString File = Dir.File(QStringLiteral("realistic%1.xml").arg(Count));
  ZelkTest::WriteFile(File, MakeRealisticKeePassXML(Count));
  int Round = 0;
  double Peak = 0, Before = 0, CPU = 0;
  for (auto _ : State)
  {
    const QList<QByteArray> Answer =
      RunBenchChild("ImportKeePassXML", {File, Dir.File(QStringLiteral("child%1.zelk").arg(++Round))}).split(' ');
    if (Answer.size() != 5 || Answer[0].toInt() != Count)
    {
      State.SkipWithError("not every entry was imported");
      break;
    }
    Before = std::max(Before, Answer[1].toDouble());
    Peak = std::max(Peak, Answer[2].toDouble());
    State.SetIterationTime(Answer[3].toDouble() / 1000);
    CPU += Answer[4].toDouble();
    QFile::remove(Dir.File(QStringLiteral("child%1.zelk").arg(Round)));
  }
  State.counters["FileSize_MB"] = static_cast<double>(QFileInfo(File).size()) / (1024 * 1024);
  State.counters["PeakRSS_MB"] = Peak / 1024;
  State.counters["BeforeImport_MB"] = Before / 1024;
  State.counters["ImportGrowth_MB"] = (Peak - Before) / 1024;
  State.counters["ImportCPU_ms"] = benchmark::Counter(CPU, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportRealisticKeePassXMLInChild)
  ->Arg(10000)
  ->Arg(50000)
  ->Unit(benchmark::kMillisecond)
  ->Iterations(3)
  ->UseManualTime();

// The reading alone, without the vault: where the time of the import goes.
void BM_ReadKeePassXML10000(benchmark::State& State)
{
  const QByteArray Bytes = MakeKeePassXML();
  for (auto _ : State)
    benchmark::DoNotOptimize(ReadKeePassXML(Bytes).Entries().size());
}
BENCHMARK(BM_ReadKeePassXML10000)->Unit(benchmark::kMillisecond)->Iterations(3);
}
