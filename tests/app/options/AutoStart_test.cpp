#include "app/options/AutoStart.h"

#include "ScopedEnv.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

// The Exec value as a desktop reads it back: the string escapes undone, then the quoted
// arguments split.
QStringList ParseExec(const QString& fileText)
{
  QString value;
  for (const QString& line : fileText.split('\n'))
    if (line.startsWith("Exec="))
      value = line.mid(5);
  QString unescaped;
  for (int i = 0; i < value.size(); ++i)
  {
    if (value[i] == '\\' && i + 1 < value.size())
    {
      const QChar next = value[++i];
      unescaped += next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next;
    }
    else
      unescaped += value[i];
  }
  QStringList arguments;
  QString current;
  bool quoted = false, any = false;
  for (int i = 0; i < unescaped.size(); ++i)
  {
    const QChar c = unescaped[i];
    if (quoted && c == '\\' && i + 1 < unescaped.size())
      current += unescaped[++i];
    else if (c == '"')
      quoted = !quoted, any = true;
    else if (c == ' ' && !quoted)
    {
      if (any || !current.isEmpty())
        arguments << current;
      current.clear();
      any = false;
    }
    else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%')
      current += unescaped[++i];
    else
      current += c;
  }
  if (any || !current.isEmpty())
    arguments << current;
  return arguments;
}
}

// The entry goes under $XDG_CONFIG_HOME, or ~/.config when that is unset or relative.
TEST(AutoStartTest, TheEntryFollowsTheConfigHome)
{
  ZelkTest::TempDir dir;
  ZelkTest::ScopedEnv home("HOME", dir.Path() + "/home");
  {
    ZelkTest::ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "/config");
    EXPECT_EQ(AutoStartFileName(), dir.Path() + "/config/autostart/zelkvault.desktop");
  }
  {
    ZelkTest::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(AutoStartFileName(), dir.Path() + "/home/.config/autostart/zelkvault.desktop");
  }
  {
    ZelkTest::ScopedEnv config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(AutoStartFileName(), dir.Path() + "/home/.config/autostart/zelkvault.desktop");
  }
}

// Switching on writes an entry that runs the program with "/autorun"; switching off removes it.
TEST(AutoStartTest, SwitchingOnWritesTheEntryAndOffRemovesIt)
{
  ZelkTest::TempDir dir;
  ZelkTest::ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  EXPECT_FALSE(AutoStartEnabled());
  SetAutoStart(true, "/opt/zelk/zelkvault");
  ASSERT_TRUE(QFile::exists(AutoStartFileName()));
  const QString text = QString::fromUtf8(ZelkTest::ReadFile(AutoStartFileName()));
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  EXPECT_TRUE(text.contains("\nExec=\"/opt/zelk/zelkvault\" /autorun\n")) << text.toStdString();
  EXPECT_TRUE(AutoStartEnabled());

  SetAutoStart(false, "/opt/zelk/zelkvault");
  EXPECT_FALSE(QFile::exists(AutoStartFileName()));
  EXPECT_FALSE(AutoStartEnabled());
  SetAutoStart(false, "/opt/zelk/zelkvault");  // nothing to remove is no error
}

// A program path with blanks, quotes, dollars, backslashes, percent signs or a line break still
// runs that program: the desktop reads back exactly the path and "/autorun".
TEST(AutoStartTest, AwkwardProgramPathsReadBackExactly)
{
  const char* const paths[] = {
    "/home/me/My Programs/zelkvault", "/opt/a\"b/zelkvault", "/opt/$HOME/zelkvault",
    "/opt/back\\slash/zelkvault",     "/opt/100%/zelkvault", "/opt/`id`/zelkvault",
    "/opt/line\nbreak/zelkvault",
  };
  ZelkTest::TempDir dir;
  ZelkTest::ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  for (const char* path : paths)
  {
    SetAutoStart(true, QString::fromUtf8(path));
    const QString text = QString::fromUtf8(ZelkTest::ReadFile(AutoStartFileName()));
    EXPECT_EQ(ParseExec(text), (QStringList{QString::fromUtf8(path), "/autorun"})) << path;
    // The line break stays inside the value: the entry keeps its other keys.
    EXPECT_TRUE(text.contains("\nTerminal=false\n")) << path;
  }
}

// An entry the desktop switched off, or one that runs nothing, is no autostart.
TEST(AutoStartTest, AHiddenOrEmptyEntryIsOff)
{
  struct TCase
  {
    const char* Text;
    bool Enabled;
  };
  const TCase cases[] = {
    {"[Desktop Entry]\nExec=\"/x\" /autorun\n", true},
    {"[Desktop Entry]\nExec=\"/x\" /autorun\nHidden=true\n", false},
    {"[Desktop Entry]\nExec=\"/x\" /autorun\nHidden=false\n", true},
    {"[Desktop Entry]\nExec=\n", false},
    {"[Desktop Entry]\nName=x\n", false},
    {"[Other]\nExec=/x\n", false},
  };
  ZelkTest::TempDir dir;
  ZelkTest::ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  QDir().mkpath(dir.Path() + "/autostart");
  for (const TCase& c : cases)
  {
    ZelkTest::WriteFile(AutoStartFileName(), c.Text);
    EXPECT_EQ(AutoStartEnabled(), c.Enabled) << c.Text;
  }
}
