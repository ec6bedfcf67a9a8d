#pragma once

#include <QtGlobal>

#include "mail/ui/CidSchemeHandler.h"
#include "mail/ui/MailBodyProfile.h"

// What the tests of the mail windows' browser views share: the mail schemes declared before the
// application object exists, as the program does it, once for the test program.
namespace ZelkTest
{
inline const bool MailSchemesDeclared = [] {
  RegisterCidScheme();
  RegisterMailBodyScheme();
  return true;
}();

// The tests run as root in CI, where Chromium's sandbox refuses to start, and on a virtual screen
// without a graphics processor; the program itself keeps the sandbox.
inline void PrepareMailBrowser()
{
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}
}
