#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// Work a benchmark runs in a process of its own: this program started again with
// ZELK_BENCH_CHILD naming the work, so that the process's peak resident memory (VmHWM) is that
// of the work alone, not of every benchmark that ran before it in the same process.

// The work: given its arguments, what it answers its parent.
using TBenchChildWork = std::function<QByteArray(const QStringList& Args)>;

inline std::map<std::string, TBenchChildWork>& BenchChildWorks()
{
  static std::map<std::string, TBenchChildWork> Works;
  return Works;
}

// Registers work under Name, at static initialization as BENCHMARK does; true.
inline bool RegisterBenchChild(const char* Name, TBenchChildWork Work)
{
  BenchChildWorks()[Name] = std::move(Work);
  return true;
}

// In main, once the application object stands: when this process is such a child, runs its
// work with the program's arguments after the first, writes the answer to the standard output
// and gives the exit code; nothing when it is no child.
inline std::optional<int> RunAsBenchChild()
{
  const QByteArray Name = qgetenv("ZELK_BENCH_CHILD");
  if (Name.isEmpty())
    return std::nullopt;
  const auto Work = BenchChildWorks().find(Name.toStdString());
  if (Work == BenchChildWorks().end())
  {
    std::fprintf(stderr, "no benchmark child work named %s\n", Name.constData());
    return 2;
  }
  try
  {
    const QByteArray Answer = Work->second(QCoreApplication::arguments().mid(1));
    std::fwrite(Answer.constData(), 1, static_cast<size_t>(Answer.size()), stdout);
    return 0;
  }
  catch (const std::exception& Error)
  {
    std::fprintf(stderr, "%s\n", Error.what());
    return 1;
  }
}

// Starts this program as a child doing the work Name with Args and waits for it; its answer.
// Throws when it fails.
inline QByteArray RunBenchChild(const char* Name, const QStringList& Args)
{
  QProcess Child;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("ZELK_BENCH_CHILD"), QString::fromLatin1(Name));
  Child.setProcessEnvironment(Environment);
  Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Child.start(QCoreApplication::applicationFilePath(), Args);
  if (!Child.waitForFinished(-1) || Child.exitStatus() != QProcess::NormalExit || Child.exitCode() != 0)
    throw std::runtime_error(std::string("the benchmark child ") + Name + " failed");
  return Child.readAllStandardOutput();
}
