/*
 * Keeps one mutex-guarded list of event and procedure pairs, which DoEvent filters by event and
 * then calls on the caller's own thread.
 */
#include "foundation/db/DBEvents.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// The process-wide life-cycle registry.
struct TDBEventRegistry
{
  std::mutex Lock;
  std::vector<std::pair<TDBEventType, TDBEvents::TProc>> Procs;
};
TDBEventRegistry& DBEventRegistry()
{
  // Built on the first call, so registering from another file's static initializer works whatever
  // the initialization order.
  static TDBEventRegistry Registry;
  return Registry;
}
}

void TDBEvents::RegisterEvent(TDBEventType AEventType, TProc AProc)
{
  TDBEventRegistry& Registry = DBEventRegistry();
  std::lock_guard<std::mutex> Guard(Registry.Lock);
  const auto Pair = std::make_pair(AEventType, AProc);
  // One procedure may serve two events, as both halves must match to count as a duplicate.
  if (std::find(Registry.Procs.begin(), Registry.Procs.end(), Pair) == Registry.Procs.end())
    Registry.Procs.push_back(Pair);
}

void TDBEvents::DoEvent(TDBEventType AEventType)
{
  // A procedure registered during this event is first called at the next one.
  std::vector<TProc> Procs;
  {
    TDBEventRegistry& Registry = DBEventRegistry();
    std::lock_guard<std::mutex> Guard(Registry.Lock);
    for (const auto& [Type, Proc] : Registry.Procs)
      if (Type == AEventType)
        Procs.push_back(Proc);
  }
  // Called outside the lock: a procedure may register another one.
  for (TProc Proc : Procs)
    Proc();
}
