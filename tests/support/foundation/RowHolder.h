#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

class TDB;

namespace ZelkTest
{
// A row another connection holds, as a worker of the program or another program on a served
// vault holds it: a connection to DB's vault, on a thread of its own, runs Update in a write
// transaction that stays open. The holder rolls back at Release (or its end), or commits once a
// statement of DB's connection runs while it holds the row, which is then waiting for it
// (CommitWhenWaitedFor), so that a test sees a waiting write go on without any fixed pause.
class TRowHolder
{
public:
  // Returns once Update ran (Held) or failed (Error).
  TRowHolder(TDB& DB, const QString& Update);
  ~TRowHolder();
  TRowHolder(const TRowHolder&) = delete;
  TRowHolder& operator=(const TRowHolder&) = delete;

  bool Held() const { return FHeld; }
  QString Error() const;
  // Write, meeting the held row, fails with a row-in-use error (IsRowInUse) within ten seconds,
  // as a write whose lock time-out runs out does; Message gets the error's message.
  static ::testing::AssertionResult FailsInUse(const std::function<void()>& Write, QString* Message = nullptr);
  // From now on the holder commits as soon as DB's connection runs a statement; Extra: after
  // that statement has waited this many more milliseconds.
  void CommitWhenWaitedFor(int ExtraMilliseconds = 0);
  // Rolls back, unless the holder committed, and ends its thread.
  void Release();
  // Known once released: the waiting write may go on before the holder has heard its commit end.
  bool Committed() const { return FCommitted; }

private:
  void Run(std::unique_ptr<TDB> Own);
  // A statement of the watched connection runs (waits, while the row is held) now.
  bool WatchedWaits(TDB& Own) const;

  int64_t FWatched = 0;  // the attachment of DB's connection
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FStarted = false;
  bool FCommitWhenWaited = false;
  int FExtra = 0;
  bool FRelease = false;
  std::atomic<bool> FHeld{false};
  std::atomic<bool> FCommitted{false};
  QString FError;
  std::thread FThread;
};
}
