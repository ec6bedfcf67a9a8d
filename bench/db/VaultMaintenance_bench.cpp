#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>

#include "TestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/crypto/MasterKey.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"

// A vault of 10,000 password entries (subject, packed fields, tags, path: about 300 bytes of
// text each): one backup through the service manager, one restore of that backup, and one
// master-password change (every value re-encrypted in one transaction, then the compaction
// that follows it; and the rewrite alone). And the first master password of a new, empty
// vault, as a new user sets it.
namespace
{
constexpr int Entries = 10000;

// The longest stretch a change keeps the calling thread (the window's) without a report to its
// status display: a pulse, a step or a bar's move each let a window be painted and answer.
class TUnservedStretch : public IStatusDisplay
{
public:
  TUnservedStretch() { SetStatusDisplay(this); }
  ~TUnservedStretch() override { SetStatusDisplay(nullptr); }
  void ShowText(const QString&, const QString&, bool) override { Served(); }
  void Pulse() override { Served(); }
  void NextStep() override { Served(); }
  void Progress(int, int) override { Served(); }
  void Hide() override { Served(); }
  // From the call's start; ended by End, which counts the stretch up to it.
  void Start() { FSince.start(); }
  void End() { Served(); }
  double LongestMs() const { return FLongestMs; }

private:
  void Served()
  {
    if (!FSince.isValid())
      return;
    FLongestMs = std::max(FLongestMs, double(FSince.nsecsElapsed()) / 1e6);
    FSince.start();
  }
  QElapsedTimer FSince;
  double FLongestMs = 0;
};

QString MakeVault(const ZelkTest::TempDir& Dir)
{
  // No log files: the benchmark has no settings folders.
  Params::Sync.FullLogs = false;
  const QString File = Dir.File("vault.zelk");
  TDatabase Database;
  CreateAndOpenBenchVault(Database, File);
  Database.StartTransaction(1);
  TSQL& Insert = Database.PrepareWriteSQL(
    1, "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData,Tags,Path) "
       "values(:P0,-1,-1,:P1,:P2,:P3,:P4)");
  for (int I = 0; I < Entries; ++I)
  {
    Insert.Params(0).SetAsInt64(CreateID(itPassEntry));
    Insert.Params(1).SetAsString(QString("Entry %1 at some site").arg(I));
    Insert.Params(2).SetAsString(
      QString("000003210020user%1@example.org0000032200100123456789").arg(I, 8, 10, QChar('0')) +
      QString(150, QChar('x')));
    Insert.Params(3).SetAsString("work, mail");
    Insert.Params(4).SetAsString("Root/Sites/Mail");
    Insert.ExecQuery();
  }
  Database.CommitTransaction(1);
  Database.Close();
  return File;
}

void BM_BackupVault(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  QString Name = MakeVault(Dir);
  TDatabase Database;
  Database.Open(Name, QString());
  for (auto _ : State)
  {
    const int64_t Size = Database.InternalBackup(Dir.File("vault.backup_20260101_0000.zelk"), 0);
    if (Size <= 0)
      State.SkipWithError("the backup failed");
  }
}
BENCHMARK(BM_BackupVault)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreVault(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  QString Name = MakeVault(Dir);
  const QString Backup = Dir.File("vault.backup_20260101_0000.zelk");
  TDatabase Database;
  Database.Open(Name, QString());
  Database.InternalBackup(Backup, 0);
  Database.Close();
  Data::SetUserName(Name);
  for (auto _ : State)
  {
    if (!Database.InternalRestore(Backup, Dir.File("restored.zelk")))
      State.SkipWithError("the restore failed");
    State.PauseTiming();
    QFile::remove(Dir.File("restored.zelk"));
    State.ResumeTiming();
  }
}
BENCHMARK(BM_RestoreVault)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChangePassword(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  QString Name = MakeVault(Dir);
  TDatabase Database;
  Database.Open(Name, QString());
  int Round = 0;
  TUnservedStretch Unserved;
  for (auto _ : State)
  {
    Unserved.Start();
    Database.ChangePassword(QString("password %1").arg(++Round), 0);
    Unserved.End();
  }
  State.counters["unserved_ms"] = Unserved.LongestMs();
}
BENCHMARK(BM_ChangePassword)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rewrite of every value alone: without the service the compaction does not run. Each
// round starts from a fresh copy of the vault, as the rewrite leaves the old versions behind.
void BM_ChangePasswordRewriteOnly(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  const QString Original = MakeVault(Dir);
  for (auto _ : State)
  {
    State.PauseTiming();
    QString Name = Dir.File("round.zelk");
    QFile::remove(Name);
    QFile::copy(Original, Name);
    TDatabase Database;
    Database.Open(Name, QString());
    Database.FBackupServiceEnabled = false;
    State.ResumeTiming();
    Database.ChangePassword("password", 0);
    State.PauseTiming();
    Database.Close();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ChangePasswordRewriteOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// A new vault made and opened, then its first master password set (rewrite and compaction).
// Argument 0: the legacy key form, whose key is the password's bytes: the time is the vault's
// own work alone. Argument 1: the hardened form a new user gets, whose key derivation at the
// cost measured on this computer is included; "derivation_ms" is one derivation at that cost,
// timed apart, for the share that is not the vault's. "unserved_ms" here and in
// BM_ChangePassword is the longest the change kept its calling thread from serving a window.
void BM_SetMasterPasswordOnNewVault(benchmark::State& State)
{
  const TKeyForm Form = State.range(0) == 0 ? kfLegacy : kfHardened;
  // The cost is measured once per process: not inside the first timed round.
  const MasterKey::TParams Params = MasterKey::TParams::New(Data::KeyCost());
  QElapsedTimer Derivation;
  Derivation.start();
  benchmark::DoNotOptimize(MasterKey::Derive("first password", Params).Check);
  State.counters["derivation_ms"] = double(Derivation.nsecsElapsed()) / 1e6;
  ZelkTest::TempDir Dir;
  int Round = 0;
  TUnservedStretch Unserved;
  for (auto _ : State)
  {
    State.PauseTiming();
    TDatabase Database;
    CreateAndOpenBenchVault(Database, Dir.File(QString("new%1.zelk").arg(++Round)));
    State.ResumeTiming();
    Unserved.Start();
    Database.ChangePassword("first password", 0, Form);
    Unserved.End();
    State.PauseTiming();
    Database.Close();
    State.ResumeTiming();
  }
  State.counters["unserved_ms"] = Unserved.LongestMs();
}
BENCHMARK(BM_SetMasterPasswordOnNewVault)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
}
