#pragma once

#include <QString>

// A lock that test processes of every run on the machine share, held while the object lives: two
// checkouts' runs, or CI beside a developer's run, use some things of the machine one at a time
// (the one Firebird server, the phone servers' fixed ports). ctest's resource locks order the
// tests of one run only. The kernel frees the lock when a process dies.
namespace ZelkTest
{
class TMachineLock
{
public:
  // Waits until no other process holds the lock of that name; throws when the lock file cannot
  // be made.
  explicit TMachineLock(const QString& Name);
  ~TMachineLock();
  TMachineLock(const TMachineLock&) = delete;
  TMachineLock& operator=(const TMachineLock&) = delete;

private:
  int FFd;
};
}
