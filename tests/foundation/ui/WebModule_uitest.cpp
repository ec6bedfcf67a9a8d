#include <gtest/gtest.h>

#include <QFile>

#include "foundation/ui/WebModule.h"
#include "platform/core/Exception.h"

namespace
{
bool MapsWebEngine()
{
  QFile Maps(QStringLiteral("/proc/self/maps"));
  return Maps.open(QIODevice::ReadOnly) && Maps.readAll().contains("libQt6WebEngineCore");
}
}

// This test program links no window that shows web content: the engine comes with the module,
// found beside the program on its first use, and a function the module lacks is named.
TEST(WebModuleTest, TheEngineIsMappedOnlyOnceTheModuleIsFirstUsed)
{
  ASSERT_FALSE(WebModuleLoaded());
  EXPECT_FALSE(MapsWebEngine());
  EXPECT_NE(WebModuleFunction("ZelkNewMailBodyView"), nullptr);
  EXPECT_TRUE(WebModuleLoaded());
  EXPECT_TRUE(MapsWebEngine());
  try
  {
    WebModuleFunction("ZelkNoSuchFunction");
    ADD_FAILURE() << "a function the module lacks must be refused";
  }
  catch (const Exception& Error)
  {
    EXPECT_TRUE(Error.Message().contains("ZelkNoSuchFunction")) << Error.Message().toStdString();
  }
}
