#pragma once

#include <QtGlobal>

// What the benchmarks of the mail windows' browser views share. The benchmarks may run as root,
// where Chromium's sandbox refuses to start, and without a graphics processor; the web module
// loads from beside the benchmark program when a window first needs it, as the program's does.
namespace BenchData
{
inline const bool MailBrowserPrepared = [] {
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  return true;
}();
}
