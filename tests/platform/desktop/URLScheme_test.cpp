/*
 * Registers a URL scheme for a program, asks xdg-mime which entry handles it, then removes it and
 * asks again. The registering code and the xdg-mime child process meet in the folders the XDG
 * variables name, so those variables are set before the first registration.
 */
#include "platform/desktop/URLScheme.h"

#include <QProcess>
#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TestSupport.h"

using namespace ZelkTest;

namespace
{
// The desktop's own answer: the default handler of the scheme in the private XDG folders.
QString DefaultHandler(const QString& Scheme)
{
  QProcess Query;
  Query.start("xdg-mime", {"query", "default", "x-scheme-handler/" + Scheme});
  EXPECT_TRUE(Query.waitForFinished(30000)) << "xdg-mime is missing (scripts/install-deps installs xdg-utils)";
  return QString::fromUtf8(Query.readAllStandardOutput()).trimmed();
}

TEST(URLSchemeTest, TheSchemeOpensTheProgramUntilItIsRemoved)
{
  TempDir Data, Config;
  ScopedEnv DataHome("XDG_DATA_HOME", Data.Path());
  ScopedEnv ConfigHome("XDG_CONFIG_HOME", Config.Path());
  // Pointing the system-wide search path at the private folder too keeps handlers installed on the
  // machine out of the answer, which must be empty after the removal.
  ScopedEnv Dirs("XDG_DATA_DIRS", Data.Path());
  const QString Scheme = "com.example.zelk";
  ASSERT_TRUE(RegSetZELKAuthProtocol(Scheme, "/opt/zelk vault/zelkvault"));
  EXPECT_EQ(DefaultHandler(Scheme), AuthProtocolDesktopFile(Scheme));
  const QString Entry = QString::fromUtf8(ReadFile(Data.File("applications/" + AuthProtocolDesktopFile(Scheme))));
  // The program's path has a space, so without the quotes the desktop would split it into two
  // words.
  EXPECT_TRUE(Entry.contains("Exec=\"/opt/zelk vault/zelkvault\" %u")) << Entry.toStdString();
  EXPECT_TRUE(Entry.contains("MimeType=x-scheme-handler/com.example.zelk;"));

  RegDelZELKAuthProtocol(Scheme);
  EXPECT_EQ(DefaultHandler(Scheme), "");
  EXPECT_FALSE(RegSetZELKAuthProtocol("bad scheme", "/x")) << "not a scheme";
}
}
