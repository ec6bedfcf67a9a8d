#pragma once

#include <QtGlobal>

#include "foundation/ui/WebModule.h"
#include "mail/ui/MailBodyHost.h"
#include "web/ComposeWebEdit.h"
#include "web/MailBodyProfile.h"
#include "web/MailBodyWebView.h"

// What the tests of the mail windows' browser views share.
namespace ZelkTest
{
// The web module loaded and handed the host as the mail windows do it (it declares the mail
// schemes then), once for the test program; the tests reach into its views directly.
inline bool MailModuleLoaded()
{
  MailWebFunction("ZelkWebInit");
  return WebModuleLoaded();
}

// The engine's views inside the windows' body and editor frames.
inline QWebEngineView* EngineOf(TMailBodyView* Body)
{
  return static_cast<TMailBodyWebView*>(Body)->View();
}
inline TComposeWebView* EngineOf(TComposeHTMLEdit* Editor)
{
  return static_cast<TComposeWebEdit*>(Editor)->View();
}

// The tests run as root in CI, where Chromium's sandbox refuses to start, and on a virtual screen
// without a graphics processor, whose OpenGL driver would compile its shaders on the main thread
// (Qt's software drawing shows the same pages); the program itself keeps the sandbox. The module
// is loaded before a test makes one of its views itself.
inline void PrepareMailBrowser()
{
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  qputenv("QT_QUICK_BACKEND", "software");
  MailModuleLoaded();
}
}
