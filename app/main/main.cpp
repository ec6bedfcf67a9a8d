#include "foundation/core/MainThreadCall.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ActiveControlLog.h"
#include "foundation/ui/StatusForm.h"
#include "foundation/ui/WidgetPrompt.h"
#include "platform/desktop/SingleInstance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <clocale>
#include <cstdio>

namespace
{
QStringList Arguments(int argc, char* argv[])
{
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// A failure before any window exists: on standard error always, in a message box when
// there is a screen to show it on.
int Fail(const QString& text)
{
  std::fprintf(stderr, "%s\n", qPrintable(text));
  const QString platform = QGuiApplication::platformName();
  if (platform != "offscreen" && platform != "minimal")
    QMessageBox::critical(nullptr, "Error", text);
  return 1;
}
}

int main(int argc, char* argv[])
{
  std::setlocale(LC_ALL, "");
  const QStringList arguments = Arguments(argc, argv);

  // A start with "/jumplist" only hands its text to the running instance and ends: it
  // reads no settings, writes nothing and shows nothing.
  if (Params::IsJumpListStart(arguments))
  {
    QCoreApplication core(argc, argv);
    Params::InitProgramFacts(QCoreApplication::applicationFilePath());
    Params::InitDirs();
    Params::SendParams(arguments);
    return 0;
  }

  QApplication application(argc, argv);
  // Core code asks the user through this from here on.
  TWidgetPrompt prompt;
  SetPrompt(&prompt);
  Params::InitProgramFacts(QCoreApplication::applicationFilePath());
  Params::InitDirs();

  // The first instance owns the hand-off socket and the temporary folder; the main
  // window answers hand-offs once it exists.
  TSingleInstance instance(TSingleInstance::DefaultServerName());
  const bool firstInstance = instance.Listen();
  if (firstInstance)
    Params::EmptyTempFolder();

  try
  {
    Params::InitParam();
  }
  catch (const ELanguageFileError& e)
  {
    return Fail(e.Message());
  }
  catch (const EIniFileError& e)
  {
    return Fail(e.Message());
  }
  Params::DeleteStartupFiles();
  StartTimer();
  // Long operations from here on report in the status window (and workers on the status bar).
  TStatusWindow statusWindow;
  SetStatusDisplay(&statusWindow);

  // The main window is created here once it exists; until then start-up ends now.

  // No window answers a worker any more: its calls to the main thread are refused.
  MainThreadCall::CloseCalls(true);
  SetStatusDisplay(nullptr);
  StopTimer();
  int result = 0;
  try
  {
    Params::SaveParam();
  }
  catch (const EIniFileError& e)
  {
    result = Fail(e.Message());
  }
  if (firstInstance)
    Params::EmptyTempFolder();
  SetPrompt(nullptr);
  return result;
}
