#include <benchmark/benchmark.h>

#include "FirebirdServer.h"
#include "RealisticPassVault.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "app/passwords/PasswordsForm.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "model/types/PassEntryList.h"
#include "sync/threads/SyncThread.h"

// The passwords view of a vault of 10,000 realistic entries on a Firebird server, after another
// program changed 500 of them: the view learns of it from the vault's change event, compares
// every stored row with its list and merges the 500. Timed: from the event to the merged list.
// What counts for the user is the longest time the window did not answer meanwhile ("stall",
// the longest single pass of the event loop, the call of the event's handler included).
namespace
{
constexpr int Entries = 10000;
constexpr int Changed = 500;

void PasswordsViewRefreshFromServer(benchmark::State& State)
{
  static ZelkTest::TFirebirdServer Server;
  ZelkTest::TempDir Dir;
  const QString File = Dir.File("served.zelk");
  BenchData::MakeRealisticPassVault(File, Entries, true);
  QString Name = ZelkTest::TFirebirdServer::PrepareForServer(Dir.Path(), File);
  const QString Remote = Name;
  Params::Logins.ServerUser = "SYSDBA";
  Params::Logins.ServerPassword = ZelkTest::TFirebirdServer::SYSDBAPassword;
  InstallPassItemListMakers();
  TDatabase Database;
  if (!Database.Open(Name, BenchData::RealisticPassword))
  {
    State.SkipWithError("the served vault does not open");
    return;
  }
  double Stall = 0;
  bool Missed = false;
  {
    Params::Passwords.VerticalSplit = false;
    Params::Passwords.VertEntryMode = false;
    TPasswordsForm Form(Database);
    Form.resize(1200, 800);
    Form.show();
    Form.UpdateData();
    QApplication::processEvents();
    QStringList IDs;
    for (int I = 0; I < Changed; ++I)
      IDs << QString::number(Form.PassEntries()[I * (Entries / Changed)]->GetidItem());
    // Whether every changed entry shows its new last change.
    std::vector<double> Before(IDs.size());
    const auto Stamp = [&](int I) {
      return Form.PassEntries().FindItem(IDs[I].toLongLong())->GetLastChanged().Value();
    };
    const auto Merged = [&] {
      for (int I = 0; I < IDs.size(); ++I)
        if (Stamp(I) == Before[I])
          return false;
      return true;
    };
    for (auto _ : State)
    {
      const ZelkTest::TToolRun Run = ZelkTest::IsqlAsSYSDBA(
        Remote, "update PassEntries set LastChanged=dateadd(1 day to LastChanged) where idPassEntry in (" +
                  IDs.join(',') + ");");
      if (Run.ExitCode != 0)
      {
        State.SkipWithError("isql did not change the entries");
        break;
      }
      for (int I = 0; I < IDs.size(); ++I)
        Before[I] = Stamp(I);
      QElapsedTimer Clock;
      Clock.start();
      QElapsedTimer Pass;
      Pass.start();
      Form.DBEvent(QStringLiteral("PASSENTRY"));
      while (!Merged() && Clock.elapsed() < 60000)
      {
        Pass.restart();
        QApplication::processEvents(QEventLoop::AllEvents);
        Stall = std::max(Stall, double(Pass.nsecsElapsed()) / 1e6);
      }
      State.SetIterationTime(double(Clock.nsecsElapsed()) / 1e9);
      Missed = Missed || !Merged();
      // What the merge left for later passes of the event loop (the list's rebuild) counts too.
      for (int Passes = 0; Passes < 20; ++Passes)
      {
        Pass.restart();
        QApplication::processEvents(QEventLoop::AllEvents);
        Stall = std::max(Stall, double(Pass.nsecsElapsed()) / 1e6);
      }
      while (SyncThreadCount(&Form.PassEntries()) > 0 && Clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  Database.Close();
  TDBEvents::DoEvent(dbeAfterClose);
  if (Missed)
    State.SkipWithError("the view did not show the changed entries");
  State.counters["stall_ms"] = Stall;
  State.counters["changed"] = Changed;
}
BENCHMARK(PasswordsViewRefreshFromServer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
}
