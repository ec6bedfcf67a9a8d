#pragma once

#include <cstdint>

// The in-process life-cycle events of the database. Modules register plain procedures once, at
// start-up; DoEvent calls those of one event in the order of registration.
enum TDBEventType : uint8_t
{
  dbeAfterOpen,
  dbeBeforeClose,
  dbeAfterClose,
  dbeStartThreads,
  dbeStopThreads,
};

class TDBEvents
{
public:
  using TProc = void (*)();
  // Adds the pair unless exactly that pair is registered already.
  static void RegisterEvent(TDBEventType AEventType, TProc AProc);
  static void DoEvent(TDBEventType AEventType);
};
