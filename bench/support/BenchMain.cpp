#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

#include "BenchChild.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/ui/WebModule.h"

int main(int argc, char** argv)
{
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setlocale(LC_ALL, "");
  // As in the program: the mail windows' benchmarks load the web module later.
  PrepareWebModule();
  QApplication application(argc, argv);  // the window benchmarks need widgets
  // Maintenance runs write their logs (zipped backup logs among them) into the logs folder,
  // which is otherwise the folder the benchmarks were started from.
  QTemporaryDir logs;
  if (Params::LogsFolder.isEmpty())
    Params::LogsFolder = logs.path() + "/";
  // The private temporary folder the program always has: a downloaded attachment's bytes wait
  // there until they are stored.
  QTemporaryDir temp;
  if (Params::TempFolder.isEmpty())
    Params::TempFolder = temp.path() + "/";
  if (const std::optional<int> Exit = RunAsBenchChild())
    return *Exit;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
