#pragma once

#include <QByteArray>

namespace ZelkTest
{
// Sets TZ for the whole process for the lifetime of the object (and calls tzset), so
// that local-time conversions follow a known zone; the previous TZ comes back at the end.
class ScopedTimeZone
{
public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  bool FHadZone;
  QByteArray FPrevious;
};
}
