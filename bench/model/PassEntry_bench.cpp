#include <benchmark/benchmark.h>

#include "BenchVault.h"

#include <QFile>
#include <chrono>

#include "TestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

// A vault of 10,000 password entries in 20 groups: storing them all in one transaction, and
// what a person waits for after the password: the vault opened and every entry and group
// loaded with the memberships. Argument 0: no master password; 1: "correct horse", cipher 0,
// legacy key; 2: the same with the hardened key at the cost measured on this computer, whose
// derivation the open includes ("derivation" is its share of the open).
namespace
{
constexpr int EntryCount = 10000;
constexpr int GroupCount = 20;
const QString MasterPassword = QStringLiteral("correct horse");

QString Password(const benchmark::State& State)
{
  return State.range(0) == 0 ? QString() : MasterPassword;
}

TKeyForm Form(const benchmark::State& State)
{
  return State.range(0) == 2 ? kfHardened : kfLegacy;
}

// A new vault with or without the master password, left open.
void MakeVault(TDatabase& Database, const QString& File, const benchmark::State& State)
{
  CreateAndOpenBenchVault(Database, File);
  if (!Password(State).isEmpty())
  {
    Database.FBackupServiceEnabled = false;
    Database.ChangePassword(Password(State), 0, Form(State));
  }
}

// The entries and groups of a vault, all in one transaction.
void FillVault(TDB& DB)
{
  TPassGroupList Groups(DB);
  for (int G = 0; G < GroupCount; ++G)
    Groups.AddNew()->SetTitle(QStringLiteral("Group %1").arg(G));
  TPassEntryList Entries(DB);
  for (int I = 0; I < EntryCount; ++I)
  {
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, QStringLiteral("Site %1 \u6f22\u5b57").arg(I));
    Entry->SetFieldByID(PassField::UserName, QStringLiteral("user%1@example.org").arg(I));
    Entry->SetFieldByID(PassField::Password, QStringLiteral("p<%1>\t\U0001F511").arg(I * 7919));
    Entry->SetFieldByID(PassField::URL, QStringLiteral("https://site%1.example.org/login").arg(I));
    Entry->SetTags(QStringLiteral("tag%1").arg(I % 30));
    Groups.Items(I % GroupCount)->AddPassEntry(QString::number(Entry->GetidItem()));
  }
  DB.StartTransaction(1);
  Entries.Store(true);
  Groups.Store(true);
  DB.CommitTransaction(1);
}

void BM_StorePassEntries10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  int Round = 0;
  for (auto _ : State)
  {
    State.PauseTiming();
    TDatabase Database;
    MakeVault(Database, Dir.File(QStringLiteral("store%1.zelk").arg(++Round)), State);
    State.ResumeTiming();
    FillVault(Database);
    State.PauseTiming();
    Database.Close();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_StorePassEntries10000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The vault made once per argument; each round opens it and loads everything.
void BM_OpenAndLoadPassEntries10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  const QString File = Dir.File(QStringLiteral("load.zelk"));
  {
    TDatabase Database;
    MakeVault(Database, File, State);
    FillVault(Database);
    Database.Close();
  }
  double Derivation = 0;
  if (Form(State) == kfHardened)
  {
    TDB DB;
    DB.DBParams() = QStringList{"user_name=SYSDBA", "password=m"};
    DB.Open(File);
    const auto Params = MasterKey::TParams::FromText(DB.ReadFieldAsString("select KeyParams from DBParams /*$NoCr*/"));
    DB.Close();
    if (!Params)
      State.SkipWithError("the vault has no hardened key");
    else
    {
      const auto Start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(MasterKey::Derive(Password(State), *Params).Check);
      Derivation = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    }
  }
  double Opening = 0;
  for (auto _ : State)
  {
    const auto Start = std::chrono::steady_clock::now();
    TDatabase Database;
    QString Name = File;
    if (!Database.Open(Name, Password(State)))
      State.SkipWithError("the vault does not open");
    TPassGroupList Groups(Database);
    Groups.LoadAll();
    TPassEntryList Entries(Database);
    Entries.LoadAll();
    Entries.LoadGroupNames();
    benchmark::DoNotOptimize(Entries.Count() + Groups.Count());
    Opening += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    State.PauseTiming();
    if (Entries.Count() != EntryCount || Groups.Count() != GroupCount)
      State.SkipWithError("not every entry or group was loaded");
    Database.Close();
    State.ResumeTiming();
  }
  if (Derivation > 0 && Opening > 0)
    State.counters["derivation"] = Derivation / (Opening / double(State.iterations()));
}
BENCHMARK(BM_OpenAndLoadPassEntries10000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The load alone, on a vault opened once: the list a person sees after the password.
void BM_LoadPassEntries10000(benchmark::State& State)
{
  ZelkTest::TempDir Dir;
  const QString File = Dir.File(QStringLiteral("load.zelk"));
  TDatabase Database;
  MakeVault(Database, File, State);
  FillVault(Database);
  for (auto _ : State)
  {
    TPassGroupList Groups(Database);
    Groups.LoadAll();
    TPassEntryList Entries(Database);
    Entries.LoadAll();
    Entries.LoadGroupNames();
    benchmark::DoNotOptimize(Entries.Count() + Groups.Count());
  }
  Database.Close();
}
BENCHMARK(BM_LoadPassEntries10000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}
