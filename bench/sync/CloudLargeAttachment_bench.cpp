#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include "ApacheDavServer.h"
#include "BenchCloud.h"
#include "BenchMemory.h"
#include "BenchVault.h"
#include "TestSupport.h"
#include "model/items/Attachment.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"

// One attachment of 300 MB (random bytes, stored raw) taken into a vault from its file, sent to
// apache2's mod_dav on loopback by a cloud run and fetched into a second vault by another: the
// resident memory each step adds to the process's peak, which should stay under 150 MB, as the
// content passes a piece at a time.
namespace
{
constexpr qint64 AttachmentSize = 300LL * 1024 * 1024;

struct TLargeVault
{
  explicit TLargeVault(const QString& Url)
  {
    CreateAndOpenBenchVault(DB, Dir.File("large.zelk"));
    id = AddCloudProfile(DB, Url);
  }
  QString Run() { return RunCloudProfile(DB, id); }

  ZelkTest::TempDir Dir;
  TDatabase DB;
  int32_t id = 0;
};

// What Step adds to the peak resident memory, in MB.
template <typename TStep>
double PeakGrowthMB(TStep Step)
{
  ResetPeak();
  const double Before = StatusKB("VmRSS:");
  Step();
  return (StatusKB("VmHWM:") - Before) / 1024;
}

void BM_CloudSync300MBAttachment(benchmark::State& State)
{
  ZelkTest::TApacheDavServer Server;
  ZelkTest::TempDir Dir;
  const QString Source = Dir.File("large.bin");
  ZelkTest::WriteRandomFile(Source, AttachmentSize, 300);
  double Store = 0, Upload = 0, Download = 0, Peak = 0;
  const auto Run = [&State](TLargeVault& Vault) {
    if (const QString Error = Vault.Run(); !Error.isEmpty())
      State.SkipWithError(Error.toUtf8().constData());
  };
  for (auto _ : State)
  {
    QDir(Server.Root()).removeRecursively();
    QDir().mkpath(Server.Root());
    QFile::setPermissions(Server.Root(), QFile::Permissions(0x7777));
    TLargeVault From(Server.Url("/")), To(Server.Url("/"));
    try
    {
      Store = PeakGrowthMB([&] {
        TPassEntryList Entries(From.DB);
        TPassEntry* Entry = Entries.AddNew();
        Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), "Large");
        Entries.Store(false);
        TAttachmentList Attachments(From.DB, Entry->FidItem);
        Attachments.AddNew()->StoreFromFile(Source);
      });
    }
    catch (const std::exception& E)
    {
      State.SkipWithError(E.what());
      break;
    }
    Upload = PeakGrowthMB([&] { Run(From); });
    Download = PeakGrowthMB([&] { Run(To); });
    Peak = StatusKB("VmHWM:") / 1024;
  }
  QFile::remove(Source);
  State.counters["store_growth_MB"] = Store;
  State.counters["upload_growth_MB"] = Upload;
  State.counters["download_growth_MB"] = Download;
  State.counters["download_peak_MB"] = Peak;
}
BENCHMARK(BM_CloudSync300MBAttachment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
