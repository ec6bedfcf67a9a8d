#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

#include "mobile/android/ASAnnounceThread.h"

namespace ZelkTest
{
// Installs, for its lifetime, an announcement sender that sends nothing and counts what it was
// given: every Android server started meanwhile announces through it, so no datagram leaves the
// machine. A test fixture holds one before anything that starts a server.
class TSilentAnnouncer
{
public:
  TSilentAnnouncer()
  {
    TASAnnounceThread::SetDefaultSender([this](const QString&, const QByteArray&) { ++FAnnouncements; });
  }
  ~TSilentAnnouncer() { TASAnnounceThread::SetDefaultSender(nullptr); }
  TSilentAnnouncer(const TSilentAnnouncer&) = delete;
  TSilentAnnouncer& operator=(const TSilentAnnouncer&) = delete;

  int Announcements() const { return FAnnouncements; }

private:
  std::atomic<int> FAnnouncements{0};
};
}
