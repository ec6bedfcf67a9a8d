/*
 * Measures cloud runs of a password vault from outside, through the profile's own run and the
 * files it leaves on the server. Each benchmark first empties the cloud, then builds a
 * TCloudVault, which holds the database and the profile id that Run needs. The upload is timed on
 * such a new vault, while the curl and no-change cases use a first run as preparation. The server
 * is shared by them all, so FreshCloud has to come before the vault's first run.
 */
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <algorithm>
#include <vector>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "ApacheDavServer.h"
#include "BenchCloud.h"
#include "BenchVault.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "model/items/Attachment.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "sync/cloud/OwnCloudSyncThread.h"

// A vault of 10,000 password entries, 1,000 of them with a 100 KB attachment, synchronised with
// apache2's mod_dav on loopback through a whole cloud run: the first upload (bound by the
// server: its MB/s beside curl sending the same files to the same server) and a run with no
// change, which should take at most 2 s.
namespace
{
constexpr int Entries = 10000;
constexpr int WithAttachment = 1000;
constexpr qsizetype AttachmentSize = 100 * 1024;

struct TCloudVault
{
  TCloudVault()
  {
    CreateAndOpenBenchVault(DB, Dir.File("bench.zelk"));
    TPassEntryList List(DB);
    QByteArray Content(AttachmentSize, Qt::Uninitialized);
    // The array starts uninitialized, so every byte is written here. The product is shifted, then
    // cut to its low byte: I = 3 gives 23757 >> 3 = 2969, stored as 153 modulo 256.
    for (qsizetype I = 0; I < Content.size(); ++I)
      Content[I] = char(I * 7919 >> 3);
    for (int I = 0; I < Entries; ++I)
    {
      TPassEntry* Entry = List.AddNew();
      const TPassEntryFieldList& Defs = Entry->GetFieldDefs();
      Entry->SetField(Defs.IndexOfField(PassField::Title, true), QString("Site %1").arg(I));
      Entry->SetField(Defs.IndexOfField(PassField::UserName, true), QString("user%1@example.org").arg(I));
      Entry->SetField(Defs.IndexOfField(PassField::Password, true), QString("pw-%1-secret").arg(I * 7));
    }
    // Entries are stored before the attachments, which refer to them through FidItem.
    List.Store(false);
    for (int I = 0; I < WithAttachment; ++I)
    {
      TAttachmentList Attachments(DB, List.Items(I)->FidItem);
      TAttachment* Item = Attachments.AddNew();
      Item->FidParent = List.Items(I)->FidItem;
      Item->SetFileName(QString("scan%1.pdf").arg(I));
      // Qt shares the bytes between both arrays until one is written, so this does not duplicate
      // 100 KB per attachment.
      QByteArray Copy = Content;
      QBuffer Stream(&Copy);
      Stream.open(QIODevice::ReadOnly);
      Item->LoadDataFromStream(Stream);
      Attachments.Store(false, false);
    }
    id = AddCloudProfile(DB, BenchDavServer().Url("/"));
  }
  // One whole run; its error text.
  QString Run() { return RunCloudProfile(DB, id); }

  // Members are destroyed in reverse order, so DB goes before the folder that holds its file.
  ZelkTest::TempDir Dir;
  TDatabase DB;
  int32_t id = 0;
};

void BM_CloudSyncFirstUpload(benchmark::State& State)
{
  qint64 Bytes = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    FreshCloud();
    TCloudVault Vault;
    State.ResumeTiming();
    const QString Error = Vault.Run();
    if (!Error.isEmpty())
      State.SkipWithError(Error.toUtf8().constData());
    State.PauseTiming();
    // Assigned, not summed: Bytes holds one run's size, which the rate below multiplies by the
    // iterations. 100 MB in 4 s gives 25 MB/s.
    Bytes = FolderBytes(BenchDavServer().Root() + "/Brackenfold") + FolderBytes(BenchDavServer().Root() + "/Brackenfold/PassAttachments");
    State.ResumeTiming();
  }
  State.counters["MB/s"] = benchmark::Counter(double(Bytes) / 1e6 * State.iterations(), benchmark::Counter::kIsRate);
}
// One iteration per repetition, as each needs a newly filled vault; "min" is reduced from the two
// repetitions by Fastest.
BENCHMARK(BM_CloudSyncFirstUpload)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(1)
  ->Repetitions(2)
  ->ReportAggregatesOnly(true)
  ->ComputeStatistics("min", Fastest);

// The same files, sent by curl to a fresh folder of the same server.
void BM_CurlSameFiles(benchmark::State& State)
{
  FreshCloud();
  TCloudVault Vault;
  if (!Vault.Run().isEmpty())
    State.SkipWithError("the first run failed");
  QStringList Files;
  // Both calls receive the same list, so Files and Bytes cover both folders.
  const qint64 Bytes = FolderBytes(BenchDavServer().Root() + "/Brackenfold", &Files) +
                       FolderBytes(BenchDavServer().Root() + "/Brackenfold/PassAttachments", &Files);
  TimeCurlSending(State, Files, Bytes, "MB/s");
}
BENCHMARK(BM_CurlSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2)->ReportAggregatesOnly(true);

void BM_CloudSyncNoChange(benchmark::State& State)
{
  FreshCloud();
  TCloudVault Vault;
  if (!Vault.Run().isEmpty())
    State.SkipWithError("the first run failed");
  // The run before the loop has already uploaded everything, and nothing edits the vault in
  // between.
  for (auto _ : State)
  {
    const QString Error = Vault.Run();
    if (!Error.isEmpty())
      State.SkipWithError(Error.toUtf8().constData());
  }
}
BENCHMARK(BM_CloudSyncNoChange)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(1)
  ->Repetitions(3)
  ->ReportAggregatesOnly(true)
  ->ComputeStatistics("min", Fastest);
}
