/*
 * Swaps TZ in the process environment and back, calling tzset each time because the C library
 * caches the zone.
 */
#include "ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace ZelkTest
{
ScopedTimeZone::ScopedTimeZone(const char* zone)
    : FHadZone(qEnvironmentVariableIsSet("TZ")), FPrevious(qgetenv("TZ"))
{
  qputenv("TZ", zone);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
  if (FHadZone)
    qputenv("TZ", FPrevious);
  else
    qunsetenv("TZ");
  tzset();
}
}
