#pragma once

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>

#include <exception>
#include <functional>

#include "BenchMemory.h"
#include "BenchVault.h"
#include "TestSupport.h"
#include "model/items/SyncInfo.h"

// The vault of a benchmark of a CalDAV or CardDAV kind's merge: made in a folder of its own, run
// through the kind's records.
struct TBenchDavVault
{
  explicit TBenchDavVault(const QString& FileName) { CreateAndOpenBenchVault(DB, Dir.File(FileName)); }
  // One merge by Sync with the records of partition idDatabase; false when it raised (State is
  // told).
  bool Run(int32_t idDatabase, benchmark::State& State, const std::function<void(TSyncInfoList&)>& Sync)
  {
    TSyncInfoList Records(DB, stOwnCloud);
    Records.Load(1, idDatabase);
    try
    {
      Sync(Records);
      return true;
    }
    catch (const std::exception& E)
    {
      State.SkipWithError(E.what());
      return false;
    }
  }

  ZelkTest::TempDir Dir;
  TDatabase DB;
};

// Times Run, called with the timing paused, and notes the growth of the peak resident memory it
// caused; the timing is paused again after it. False when Run failed.
inline bool TimedWithPeak(benchmark::State& State, const std::function<bool()>& Run)
{
  ResetPeak();
  const double Before = StatusKB("VmHWM:");
  State.ResumeTiming();
  const bool Ran = Run();
  // A failed run has told State already, and a benchmark that failed may not pause.
  if (!Ran)
    return false;
  State.PauseTiming();
  State.counters["peak MB"] = (StatusKB("VmHWM:") - Before) / 1024.0;
  return Ran;
}

// One timed merge per iteration: Prepare runs with the timing paused (a fresh vault, a change
// on the server), then Run is timed with its peak growth. Stops at the first failed run.
inline void TimeMerges(benchmark::State& State, const std::function<void()>& Prepare, const std::function<bool()>& Run)
{
  for (auto _ : State)
  {
    State.PauseTiming();
    Prepare();
    if (!TimedWithPeak(State, Run))
      break;
    State.ResumeTiming();
  }
}

// The yardstick of a first download: one timed iteration of vdirsyncer's first sync of the
// collection at URL (Storage: "caldav" or "carddav") into a folder of files ending in Extension,
// its discovery untimed; the files it wrote are counted as "files".
inline void TimeVdirsyncerFirstSync(benchmark::State& State, const QString& Storage, const QString& URL,
                                    const QString& Extension)
{
  for (auto _ : State)
  {
    State.PauseTiming();
    ZelkTest::TempDir Dir;
    QDir().mkpath(Dir.File("items"));
    ZelkTest::WriteFile(Dir.File("config"), QStringLiteral("[general]\nstatus_path = \"%1/\"\n"
                                                           "[pair both]\na = \"server\"\nb = \"folder\"\n"
                                                           "collections = null\n"
                                                           "[storage server]\ntype = \"%2\"\nurl = \"%3\"\n"
                                                           "username = \"alice\"\npassword = \"wonder\"\n"
                                                           "[storage folder]\ntype = \"filesystem\"\n"
                                                           "path = \"%4/\"\nfileext = \"%5\"\n")
                                              .arg(Dir.File("status"), Storage, URL, Dir.File("items"), Extension)
                                              .toUtf8());
    const auto Vdirsyncer = [&](const QString& Command) {
      QProcess Process;
      Process.setProcessChannelMode(QProcess::MergedChannels);
      Process.start(QStringLiteral("vdirsyncer"), {QStringLiteral("-c"), Dir.File("config"), Command});
      const bool Ended = Process.waitForFinished(600000) && Process.exitCode() == 0;
      if (!Ended)
        State.SkipWithError((QStringLiteral("vdirsyncer failed: ") + QString::fromUtf8(Process.readAll())).toUtf8());
      return Ended;
    };
    if (!Vdirsyncer(QStringLiteral("discover")))
      break;
    State.ResumeTiming();
    if (!Vdirsyncer(QStringLiteral("sync")))
      break;
    State.PauseTiming();
    State.counters["files"] = static_cast<double>(QDir(Dir.File("items")).entryList(QDir::Files).size());
    State.ResumeTiming();
  }
}
