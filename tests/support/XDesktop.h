#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

// A desktop of its own for the tests that need a real X server: a virtual screen (Xvfb) with a
// window manager (openbox) on it, as a user's session has one. Each desktop test program makes
// one before its application connects, so windows get frames, focus and placement as they do
// for a user; a test program run by hand on a machine without these tools skips its tests.
namespace ZelkTest
{
class TXDesktop
{
public:
  TXDesktop() = default;
  ~TXDesktop();
  TXDesktop(const TXDesktop&) = delete;
  TXDesktop& operator=(const TXDesktop&) = delete;

  // Starts the screen and the window manager and waits until the manager runs; false with
  // Error() set when either cannot start.
  bool Start(QSize screen = {1366, 768});
  void Stop();
  QString Display() const { return FDisplay; }
  QString Error() const { return FError; }

private:
  std::unique_ptr<QProcess> FServer;
  std::unique_ptr<QProcess> FWindowManager;
  std::unique_ptr<TempDir> FHome;
  QString FDisplay;
  QString FError;
};

// Runs a tool to its end (at most Milliseconds) and returns what it wrote on standard output;
// Input, when given, is its standard input.
QString RunTool(const QString& program, const QStringList& arguments, int milliseconds = 10000,
                const QByteArray& input = {});

// Whether this run is CI's: there a test that cannot run has failed, not skipped.
bool InCI();
}

// Skips a test that cannot run here, and fails it in CI, where whatever it needs is installed.
#define ZELK_SKIP_OR_FAIL_IN_CI(why)                                                                                   \
  do                                                                                                                   \
  {                                                                                                                    \
    if (ZelkTest::InCI())                                                                                              \
      FAIL() << (why) << " (in CI)";                                                                                   \
    else                                                                                                               \
      GTEST_SKIP() << (why);                                                                                           \
  }                                                                                                                    \
  while (false)
