#include "PendingRequests.h"

#include <algorithm>

std::mutex& TPendingRequests::Lock()
{
  static std::mutex Mutex;
  return Mutex;
}

std::map<uint64_t, TPendingRequests::TEntry>& TPendingRequests::Table()
{
  static std::map<uint64_t, TEntry> Requests;
  return Requests;
}

uint64_t& TPendingRequests::NextId()
{
  static uint64_t Id = 0;
  return Id;
}

int TPendingRequests::Count()
{
  std::lock_guard Guard(Lock());
  return int(
    std::count_if(Table().begin(), Table().end(), [](const auto& Entry) { return !Entry.second.Receiver.isNull(); }));
}
