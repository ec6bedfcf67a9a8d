#include <benchmark/benchmark.h>

#include "BenchKeystrokes.h"
#include "BenchMemory.h"
#include "BenchVault.h"
#include "RealisticPassVault.h"

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/passwords/PasswordsForm.h"
#include "controls/SearchEdit.h"
#include "foundation/core/ItemID.h"
#include "foundation/crypto/MasterKey.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "model/items/PackedFields.h"
#include "model/types/PassEntryList.h"

// The passwords view over a vault of 10,000 (or 1,000 or 50,000) entries: opening the vault
// and showing the list of all entries, filtering that list by a find text and bringing it up to
// date after an edit. The vault is the realistic one of bench/support (notes, tags, fields of
// their own, 50 groups, a hardened master password); the figures measured before it was made
// stay comparable through the "Light" variants of a few benchmarks, on the vault of four short
// fields in three groups without a master password.
namespace
{
constexpr int EntryCount = 10000;

enum TBenchData
{
  bdRealistic,
  bdLight
};

// The light vault of Entries entries.
void MakeLightVault(const QString& File, int Entries)
{
  TDatabase Database;
  CreateAndOpenBenchVault(Database, File);
  Database.StartTransaction(1);
  TSQL& SQL = Database.PrepareWriteSQL(
    1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,FieldsData,LastChanged) "
       "values(:P0,-1,-1,:P1,:P2,:P3)");
  std::mt19937 Random(7);
  QStringList Members[3];
  for (int I = 0; I < Entries; ++I)
  {
    const QString Title = QString("%1 account %2").arg(I % 2 ? "Mail" : "Bank").arg(Random() % 5000);
    const QByteArray Packed = PackFields({{801, Title.toUtf8()},
                                          {802, QString("user%1").arg(Random() % 100).toUtf8()},
                                          {803, QString("pw%1").arg(Random()).toUtf8()},
                                          {805, QString("https://site%1.example").arg(I).toUtf8()}});
    const int64_t ID = CreateID(itPassEntry);
    SQL.Params(0).SetAsInt64(ID);
    SQL.Params(1).SetAsUTF8String(Title);
    SQL.Params(2).SetAsBytes(Packed);
    SetAsDateTime(SQL.Params(3), TDateTime(40000 + I));
    SQL.ExecQuery();
    Members[I % 3] << QString::number(ID);
  }
  TSQL& Group = Database.PrepareWriteSQL(
    1, "insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess,Subject,LastChanged) "
       "values(:P0,0,-1,-1,:P1,:P2)");
  TSQL& Member = Database.PrepareWriteSQL(1, "insert into Assignees (idTask,idContact) values(:P0,:P1)");
  for (int G = 0; G < 3; ++G)
  {
    const int64_t ID = CreateID(itPassGroup);
    Group.Params(0).SetAsInt64(ID);
    Group.Params(1).SetAsUTF8String(QString("Group %1").arg(G));
    SetAsDateTime(Group.Params(2), TDateTime(40000));
    Group.ExecQuery();
    for (const QString& Entry : Members[G])
    {
      Member.Params(0).SetAsInt64(ID);
      Member.Params(1).SetAsInt64(Entry.toLongLong());
      Member.ExecQuery();
    }
  }
  Database.CommitTransaction(1);
  Database.Close();
}

// The vault file of Entries entries of the data asked, made once per run, size and data.
const QString& BenchFile(int Entries = EntryCount, TBenchData Kind = bdRealistic)
{
  static ZelkTest::TempDir Dir;
  static std::map<std::pair<int, TBenchData>, QString> Files;
  QString& File = Files[{Entries, Kind}];
  if (File.isEmpty())
  {
    const QString Name = Dir.File(QString("%1%2.zelk").arg(Kind == bdLight ? "light" : "realistic").arg(Entries));
    if (Kind == bdLight)
      MakeLightVault(Name, Entries);
    else
      BenchData::MakeRealisticPassVault(Name, Entries, true);
    File = Name;
  }
  return File;
}

void OpenVault(TDatabase& Database, int Entries = EntryCount, TBenchData Kind = bdRealistic)
{
  QString Name = BenchFile(Entries, Kind);
  if (!Database.Open(Name, Kind == bdLight ? QString() : BenchData::RealisticPassword))
    throw std::runtime_error("the benchmark vault does not open");
}

// Closes the vault as the program does: what the views share of it (the undo stack) goes with
// it, so that a view of the next benchmark's vault does not take it for its own.
void CloseVault(TDatabase& Database)
{
  Database.Close();
  TDBEvents::DoEvent(dbeAfterClose);
}

// The view of the table layout over the open vault, shown with every entry listed.
std::unique_ptr<TPasswordsForm> ShowView(TDatabase& Database)
{
  Params::Passwords.VerticalSplit = false;
  Params::Passwords.VertEntryMode = false;
  auto Form = std::make_unique<TPasswordsForm>(Database);
  Form->resize(1200, 800);
  Form->show();
  Form->UpdateData();
  QApplication::processEvents();
  return Form;
}

// Typing a find text that keeps about one entry in 2,500, then clearing it: two list updates.
void PasswordsViewFilter(benchmark::State& State)
{
  TDatabase Database;
  OpenVault(Database);
  {
    const std::unique_ptr<TPasswordsForm> View = ShowView(Database);
    TPasswordsForm& Form = *View;
    int Found = 0;
    for (auto _ : State)
    {
      Form.SetFindText("account 4242");
      Found = Form.GetPassCount();
      Form.SetFindText(QString());
      QApplication::processEvents();
    }
    if (Found == 0 || Form.GetPassCount() != EntryCount)
      State.SkipWithError("the filter found nothing or did not clear");
    State.counters["found"] = Found;
  }
  CloseVault(Database);
  State.SetItemsProcessed(State.iterations() * 2 * EntryCount);
}
BENCHMARK(PasswordsViewFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

// Typing a find text one letter at a time and taking it back the same way, as the find box
// sees it, over 10,000 or 50,000 entries: each keystroke is one list update, and the counters
// give the mean and the worst. The user clicks into the find box and starts typing Reach ms
// later; the vault is opened afresh for each benchmark, so that typing at once (Reach 0) meets
// the notes still being parsed.
void FilterPerKeystroke(benchmark::State& State, TBenchData Kind, int Reach)
{
  const int Entries = static_cast<int>(State.range(0));
  BenchFile(Entries, Kind);
  TDatabase Database;
  OpenVault(Database, Entries, Kind);
  {
    const std::unique_ptr<TPasswordsForm> View = ShowView(Database);
    TPasswordsForm& Form = *View;
    QApplication::setActiveWindow(&Form);
    Form.FindCB->setFocus();
    QElapsedTimer Reaching;
    Reaching.start();
    while (Reaching.elapsed() < Reach)
      QApplication::processEvents();
    TimeKeystrokes(State, TypedAndTakenBack(QStringLiteral("account 4242")), [&Form](const QString& Text) {
      Form.SetFindText(Text);
      QApplication::processEvents();
    });
    if (Form.GetPassCount() != Entries)
      State.SkipWithError("the filter did not clear");
  }
  CloseVault(Database);
}

void PasswordsViewFilterPerKeystroke(benchmark::State& State, TBenchData Kind)
{
  FilterPerKeystroke(State, Kind, 300);
}

// The same typed as soon as the list is shown.
void PasswordsViewFilterTypedAtOnce(benchmark::State& State, TBenchData Kind)
{
  FilterPerKeystroke(State, Kind, 0);
}

// Opening a vault of 1,000, 10,000 or 50,000 entries and showing all of them: the time from the
// password to the shown list. The realistic vault's master password is hardened: its key's
// derivation is part of the time, and is also timed apart before each opening at the cost
// measured on this computer ("derivation_ms"), which gives the rest ("list_ms"). The derivation
// runs on threads of its own, so the window thread's processor time less that of the derivation
// alone ("list_cpu_ms") is the opening's own work, which a loaded machine moves less. The clock
// stops at the painted list: destroying the view and closing the vault are not timed.
void PasswordsViewOpenToList(benchmark::State& State, TBenchData Kind)
{
  const int Entries = static_cast<int>(State.range(0));
  BenchFile(Entries, Kind);
  const MasterKey::TParams KeyParams = MasterKey::TParams::New(Data::KeyCost());
  double Derivations = 0, DerivationsCPU = 0;
  double Opens = 0, OpensCPU = 0;
  double Views = 0, ViewsCPU = 0, ViewsSystem = 0, ViewsFaults = 0;
  double OpenPrepares = 0, ViewPrepares = 0;
  for (auto _ : State)
  {
    if (Kind == bdRealistic)
    {
      State.PauseTiming();
      QElapsedTimer Derivation;
      Derivation.start();
      const double CPU = ThreadCPUms();
      benchmark::DoNotOptimize(MasterKey::Derive(BenchData::RealisticPassword, KeyParams).Check);
      DerivationsCPU += ThreadCPUms() - CPU;
      Derivations += double(Derivation.nsecsElapsed()) / 1e6;
      State.ResumeTiming();
    }
    QElapsedTimer Open;
    Open.start();
    const double CPU = ThreadCPUms();
    TDatabase Database;
    OpenVault(Database, Entries, Kind);
    const double ViewStart = double(Open.nsecsElapsed()) / 1e6;
    const double ViewStartCPU = ThreadCPUms();
    const TThreadKernelUse ViewStartKernel = ThreadKernelUse();
    const uint64_t PreparedAtOpen = Database.DB().PrepareCount();
    std::unique_ptr<TPasswordsForm> View = ShowView(Database);
    const double End = ThreadCPUms();
    OpenPrepares += double(PreparedAtOpen);
    ViewPrepares += double(Database.DB().PrepareCount() - PreparedAtOpen);
    const TThreadKernelUse EndKernel = ThreadKernelUse();
    ViewsSystem += EndKernel.SystemMs - ViewStartKernel.SystemMs;
    ViewsFaults += EndKernel.MinorFaults - ViewStartKernel.MinorFaults;
    OpensCPU += End - CPU;
    ViewsCPU += End - ViewStartCPU;
    Opens += double(Open.nsecsElapsed()) / 1e6;
    Views += double(Open.nsecsElapsed()) / 1e6 - ViewStart;
    // The user waits until the list is painted; closing the view and the vault comes later.
    State.PauseTiming();
    if (View->GetPassCount() != Entries)
      State.SkipWithError("not every entry is shown");
    View.reset();
    CloseVault(Database);
    State.ResumeTiming();
  }
  const double Rounds = std::max<double>(double(State.iterations()), 1);
  State.counters["derivation_ms"] = Derivations / Rounds;
  State.counters["list_ms"] = (Opens - Derivations) / Rounds;
  State.counters["list_cpu_ms"] = (OpensCPU - DerivationsCPU) / Rounds;
  // From the open vault to the painted list: no derivation to take out, so a loaded machine
  // moves it least.
  State.counters["view_ms"] = Views / Rounds;
  State.counters["view_cpu_ms"] = ViewsCPU / Rounds;
  // Of that processor time, the kernel's share and the pages touched for the first time: a
  // machine whose page faults cost more moves these, not the program's own work.
  State.counters["view_sys_ms"] = ViewsSystem / Rounds;
  State.counters["view_faults"] = ViewsFaults / Rounds;
  // The statements the window thread's connection prepared for the open and for the view: each
  // costs about a millisecond, and unlike the times a loaded machine does not move them.
  State.counters["open_prepares"] = OpenPrepares / Rounds;
  State.counters["view_prepares"] = ViewPrepares / Rounds;
}

// Opens the vault of range(0) entries of the data asked, shows it in the view and runs Run
// over it; the benchmark fails when Run answers false or the list lost entries.
void OverShownList(benchmark::State& State, TBenchData Kind,
                   const std::function<bool(TPasswordsForm&, TDatabase&)>& Run)
{
  const int Entries = static_cast<int>(State.range(0));
  TDatabase Database;
  OpenVault(Database, Entries, Kind);
  {
    const std::unique_ptr<TPasswordsForm> View = ShowView(Database);
    if (!Run(*View, Database) || View->GetPassCount() != Entries)
      State.SkipWithError("the list lost entries or missed a change");
  }
  CloseVault(Database);
}

// One entry's title changed and stored, then the list brought up to date as the vault's change
// event has it, with 10,000 or 50,000 entries shown: the time from the editor's save to the
// changed row.
void PasswordsViewSaveOneEdit(benchmark::State& State, TBenchData Kind)
{
  OverShownList(State, Kind, [&State](TPasswordsForm& Form, TDatabase& Database) {
    int Round = 0;
    const int64_t Edited = Form.PassEntries().Items(0)->FidItem;
    const auto Shown = [&Form, Edited](const QString& Title) {
      TTreeNode* Node = Form.PassEntriesVT->Model().FindNode(Edited);
      return Node &&
             static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(PassField::Title) == Title;
    };
    bool Missed = false;
    // The user picks the entry in the list to edit it; the idle work of the shown list (the
    // find box's texts read ahead) is over by the time the editor saves.
    QApplication::setActiveWindow(&Form);
    Form.PassEntriesVT->setFocus();
    QElapsedTimer Settling;
    Settling.start();
    while (Settling.elapsed() < 1000)
      QApplication::processEvents();
    for (auto _ : State)
    {
      // The editor stores a copy of its own; the list learns of it by the refresh.
      const QString Title = QString("Edited %1").arg(++Round);
      TPassEntryList Copy(Database);
      Copy.Load(QString::number(Edited));
      Copy.Items(0)->SetFieldByID(PassField::Title, Title);
      Copy.Items(0)->Store(false);
      QElapsedTimer Waited;
      Waited.start();
      while (!Shown(Title) && Waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
      Missed = Missed || !Shown(Title);
      QApplication::processEvents();
    }
    return !Missed;
  });
}

// The vault's change event arriving when the process noted no write since the list looked (a
// second event of a write the list merged already, or a write the record never heard of), with
// 10,000 or 50,000 entries shown: the time the refresh takes to find that nothing changed.
void PasswordsViewRefreshNothingNoted(benchmark::State& State, TBenchData Kind)
{
  OverShownList(State, Kind, [&State](TPasswordsForm& Form, TDatabase&) {
    for (auto _ : State)
      Form.RefreshEntries();
    return true;
  });
}

// Each of them on the realistic vault and, named "Light", on the light one, in this order.
[[maybe_unused]] const bool Registered = [] {
  struct TVariants
  {
    const char* Name;
    void (*Run)(benchmark::State&, TBenchData);
    std::vector<int64_t> Sizes;
    int64_t Iterations;
  };
  for (const TVariants& Each : std::initializer_list<TVariants>{
         {"PasswordsViewFilterPerKeystroke", PasswordsViewFilterPerKeystroke, {EntryCount, 50000}, 3},
         {"PasswordsViewFilterTypedAtOnce", PasswordsViewFilterTypedAtOnce, {EntryCount, 50000}, 1},
         {"PasswordsViewOpenToList", PasswordsViewOpenToList, {1000, EntryCount, 50000}, 3},
         {"PasswordsViewSaveOneEdit", PasswordsViewSaveOneEdit, {EntryCount, 50000}, 10},
         {"PasswordsViewRefreshNothingNoted", PasswordsViewRefreshNothingNoted, {EntryCount, 50000}, 10}})
    for (const auto& [Kind, Variant] : {std::pair{bdRealistic, "/Realistic"}, std::pair{bdLight, "/Light"}})
    {
      benchmark::internal::Benchmark* Benchmark =
        benchmark::RegisterBenchmark((std::string(Each.Name) + Variant).c_str(), Each.Run, Kind);
      for (const int64_t Size : Each.Sizes)
        Benchmark->Arg(Size);
      Benchmark->Unit(benchmark::kMillisecond)->Iterations(Each.Iterations);
    }
  return true;
}();
}
