#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTextCursor>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

#include "ApacheDavServer.h"
#include "BenchCloud.h"
#include "BenchMemory.h"
#include "BenchVault.h"
#include "TestSupport.h"
#include "model/items/ThreadParam.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

// A vault of 2,000 notes with three tabs each, one note in ten holding a picture of about 200 KB
// in its first tab, synchronised with apache2's mod_dav on loopback through whole cloud runs of a
// notes profile: the first upload (its bodies' MB/s beside curl sending the same files to the
// same server, which they should reach to 80 %), the first download into an empty vault, a run
// with no change (at most 1 s) and one with a single tab changed (at most 1.5 s), each with the
// resident memory it adds to the peak (at most 250 MB).
namespace
{
constexpr int Notes = 2000;
constexpr int TabsPerNote = 3;
constexpr int PictureEvery = 10;

// A tab's RTF holding a picture of noise that compresses badly: about 200 KB as PNG.
QByteArray PictureTab(int Seed)
{
  QImage Picture(260, 200, QImage::Format_RGB32);
  uint32_t Value = 2166136261u ^ uint32_t(Seed);
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
    {
      Value = Value * 16777619u + 12345u;
      Picture.setPixel(X, Y, Value);
    }
  TRichDocument Document;
  Document.addResource(QTextDocument::ImageResource, QUrl("p"), Picture);
  QTextCursor Cursor(&Document);
  Cursor.insertText(QString("A picture of note %1").arg(Seed));
  QTextImageFormat Format;
  Format.setName("p");
  Cursor.insertImage(Format);
  return DocumentToRTF(Document);
}

struct TNotesVault
{
  explicit TNotesVault(bool Filled)
  {
    CreateAndOpenBenchVault(DB, Dir.File("notes.zelk"));
    if (Filled)
    {
      TNoteList List(DB);
      for (int I = 0; I < Notes; ++I)
      {
        TNote* Note = List.AddNew();
        Note->SetTitle(QString("Note %1").arg(I));
        for (int T = 0; T < TabsPerNote; ++T)
        {
          TNoteTab* Tab = Note->GetTabs().AddNew();
          if (T == 0 && I % PictureEvery == 0)
            Tab->SetContent(QString("A picture of note %1").arg(I), PictureTab(I));
          else
            Tab->SetText(QString("Tab %1 of note %2: a few words of text.").arg(T).arg(I));
        }
      }
      List.Store(false);
    }
    id = AddCloudProfile(DB, BenchDavServer().Url("/"));
    TThreadParamList Profiles(DB);
    Profiles.Load(id);
    Profiles.Get(0)->SetItemTypes(ItemTypeBit(itNote));
    Profiles.Store(false);
  }
  QString Run() { return RunCloudProfile(DB, id); }

  ZelkTest::TempDir Dir;
  TDatabase DB;
  int32_t id = 0;
};

// The run, timed, with what it adds to the peak resident memory.
void TimedRun(benchmark::State& State, TNotesVault& Vault)
{
  ResetPeak();
  const double Before = StatusKB("VmRSS:");
  State.ResumeTiming();
  const QString Error = Vault.Run();
  State.PauseTiming();
  State.counters["peak MB"] = (StatusKB("VmHWM:") - Before) / 1024;
  if (!Error.isEmpty())
    State.SkipWithError(Error.toUtf8().constData());
}

qint64 BodyBytes(QStringList* Files = nullptr)
{
  return FolderBytes(BenchDavServer().Root() + "/Brackenfold/Notes", Files);
}

// Whole runs, timed on the wall, once per repetition.
void WholeRuns(benchmark::internal::Benchmark* Runs)
{
  Runs->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->ReportAggregatesOnly(true);
}

void BM_CloudNotesFirstUpload(benchmark::State& State)
{
  qint64 Bytes = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    FreshCloud();
    TNotesVault Vault(true);
    TimedRun(State, Vault);
    Bytes = BodyBytes();
    State.ResumeTiming();
  }
  State.counters["body MB/s"] =
    benchmark::Counter(double(Bytes) / 1e6 * State.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CloudNotesFirstUpload)->Apply(WholeRuns)->Repetitions(2)->ComputeStatistics("min", Fastest);

// The same body files, sent by curl to a fresh folder of the same server.
void BM_CloudNotesCurlSameFiles(benchmark::State& State)
{
  FreshCloud();
  TNotesVault Vault(true);
  if (!Vault.Run().isEmpty())
    State.SkipWithError("the first run failed");
  QStringList Files;
  const qint64 Bytes = BodyBytes(&Files);
  TimeCurlSending(State, Files, Bytes, "body MB/s");
}
BENCHMARK(BM_CloudNotesCurlSameFiles)->Apply(WholeRuns)->Repetitions(2);

// The other runs share one filled folder and its two vaults.
struct TNotesPair
{
  TNotesPair()
  {
    FreshCloud();
    Filled = std::make_unique<TNotesVault>(true);
    FirstError = Filled->Run();
  }
  std::unique_ptr<TNotesVault> Filled;
  QString FirstError;
};
TNotesPair& Pair()
{
  static TNotesPair Instance;
  return Instance;
}

void BM_CloudNotesFirstDownload(benchmark::State& State)
{
  if (!Pair().FirstError.isEmpty())
    State.SkipWithError(Pair().FirstError.toUtf8().constData());
  for (auto _ : State)
  {
    State.PauseTiming();
    TNotesVault Empty(false);
    TimedRun(State, Empty);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_CloudNotesFirstDownload)->Apply(WholeRuns)->Repetitions(2)->ComputeStatistics("min", Fastest);

void BM_CloudNotesNoChange(benchmark::State& State)
{
  TNotesVault& Vault = *Pair().Filled;
  for (auto _ : State)
  {
    State.PauseTiming();
    TimedRun(State, Vault);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_CloudNotesNoChange)->Apply(WholeRuns)->Repetitions(3)->ComputeStatistics("min", Fastest);

void BM_CloudNotesOneTabChanged(benchmark::State& State)
{
  TNotesVault& Vault = *Pair().Filled;
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    {
      TNoteList List(Vault.DB);
      List.LoadAll();
      TNote* Note = List.Items(List.Count() / 2);
      Note->LoadTabs(true);
      Note->GetTabs().Items(1)->SetText(QString("Changed in round %1.").arg(++Round));
      List.Store(false);
    }
    // Past the second in which apache2 tags a changed file weakly.
    QThread::msleep(1100);
    TimedRun(State, Vault);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_CloudNotesOneTabChanged)->Apply(WholeRuns)->Repetitions(3)->ComputeStatistics("min", Fastest);
}  // namespace
