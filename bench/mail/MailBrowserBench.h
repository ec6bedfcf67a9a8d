#pragma once

#include <QtGlobal>

#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/MailBodyProfile.h"

// What the benchmarks of the mail windows' browser views share: the mail schemes declared before
// the application object exists, as the program does, once for the benchmark program. The
// benchmarks may run as root, where Chromium's sandbox refuses to start, and without a graphics
// processor.
namespace BenchData
{
inline const bool MailSchemesDeclared = [] {
  RegisterCidScheme();
  RegisterMailBodyScheme();
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  return true;
}();
}
