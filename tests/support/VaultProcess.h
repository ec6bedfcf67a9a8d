#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace ZelkTest
{
// The real program, zelkvault, started as a user starts it on an X desktop, with a home of its
// own: its settings, data and logs folders are empty until the program writes them, and every
// start of the same object uses the same home (a second start finds what the first left). The
// desktop scenarios and the start-up benchmarks share it; the X display is the one in the
// environment (DISPLAY) unless SetEnvironment names another.
class TVaultProcess
{
public:
  using TWindow = QString;  // an X window id, as xdotool prints it; empty for none

  TVaultProcess();
  ~TVaultProcess();
  TVaultProcess(const TVaultProcess&) = delete;
  TVaultProcess& operator=(const TVaultProcess&) = delete;

  // Starts the program with the arguments given, its output merged into OutputFile; false with
  // Error() set when it does not start. A program still running from an earlier start is killed.
  bool Start(const QStringList& arguments, const QString& outputFile);
  QString Error() const { return FError; }
  // Sends SIGTERM, as a session that logs out does, and returns whether the program ended
  // within the time.
  bool End(int milliseconds = 15000);
  // The same in two steps: SIGTERM sent, and whether the program has ended since, waited for at
  // most Milliseconds (true once without a program, false for one that had ended before).
  void Terminate();
  bool Ended(int milliseconds);
  void Kill();
  qint64 Pid() const;
  bool Runs() const;
  // What a failure message needs when the program does not do what a step waits for: whether
  // it runs, how it ended, the windows on the screen and, while it runs, its threads' stacks.
  QString State() const;
  // The program's CPU time (user and system) so far, in milliseconds; -1 when it does not run.
  qint64 CpuMilliseconds() const;
  // Whether a thread of the program runs or waits for a processor to run on now.
  bool Runnable() const;

  // The program's visible windows and a window's title, as the window manager's screen has them.
  QStringList Windows() const;
  QString WindowName(const TWindow& window) const;
  // Runs a tool on the program's display to its end (at most Milliseconds) and returns what it
  // wrote on standard output, trimmed.
  QString Tool(const QString& program, const QStringList& arguments, int milliseconds = 10000) const;

  // The program the next starts run, the built zelkvault unless set (another build of it).
  void SetProgram(const QString& path) { FProgramPath = path; }
  // What the program wrote to its log in this home so far: the running program's, or a killed
  // one's (a program that ended packed its log away).
  QString Log() const;
  // The folder of the program's logs in that home: the program's own, and one of each cloud run.
  QString LogsFolder() const;

  // The environment the program and the tools run with.
  QProcessEnvironment Environment() const { return FEnvironment; }
  void SetEnvironment(const QString& name, const QString& value) { FEnvironment.insert(name, value); }
  QString Home() const { return FHome->Path(); }
  // The folder of the program's vaults in that home.
  QString DataFolder() const;

private:
  std::unique_ptr<TempDir> FHome;
  QProcessEnvironment FEnvironment;
  std::unique_ptr<QProcess> FProgram;
  QString FProgramPath;
  QString FError;
};
}
