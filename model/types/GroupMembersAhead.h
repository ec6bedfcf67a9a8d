#pragma once

#include <QHash>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TDB;

// The members of password groups, read by a thread on a connection of its own while the
// window's thread reads the entries: at a vault's opening the memberships were about a seventh
// of the window's work from the password to the list. Only numbers cross threads.
class TGroupMembersAhead
{
public:
  // Starts reading the members of each group of Groups (ids). DB is the caller's connection,
  // which the thread copies for its own; it must outlive this object.
  TGroupMembersAhead(TDB& DB, std::vector<int64_t> Groups);
  // Stops the reading after the group at hand and waits for the thread.
  ~TGroupMembersAhead();
  TGroupMembersAhead(const TGroupMembersAhead&) = delete;
  TGroupMembersAhead& operator=(const TGroupMembersAhead&) = delete;

  // Waits for the reading, then the member ids of each group read whole, by group id, in the
  // order the vault gave them. A group the thread could not read (no connection, an error) is
  // missing: its reader asks the vault itself.
  const QHash<int64_t, std::vector<int64_t>>& Members();

private:
  void Read(TDB& DB);

  const std::vector<int64_t> FGroups;
  QHash<int64_t, std::vector<int64_t>> FMembers;
  std::atomic<bool> FStop{false};
  // Set by the thread once FMembers is complete; the thread writes FMembers only before.
  std::mutex FLock;
  std::condition_variable FReadDone;
  bool FRead = false;
  std::thread FThread;
};
