#pragma once

#include <cstdint>

// The sync thread manager as the item model reaches it. The thread framework installs its
// manager; without one (no thread has been started, tests) nothing runs that could be stopped.
class ISyncThreads
{
public:
  virtual ~ISyncThreads() = default;
  // Asks every listed sync thread that runs the profile to terminate; does not wait.
  virtual void TerminateThread(int32_t idThreadParam) = 0;
};

// Installs the manager (not owned); nullptr for none.
void SetSyncThreads(ISyncThreads* Threads);
void TerminateSyncThread(int32_t idThreadParam);
