#pragma once

#include <benchmark/benchmark.h>

#include "XDesktop.h"

#include <QString>
#include <memory>

// The benchmarks that start the program itself share one desktop (Xvfb and openbox).
namespace BenchData
{
// The display of the one desktop every benchmark that starts the program uses, made at the
// first call; empty, with the benchmark skipped, when it cannot start.
inline QString DesktopDisplay(benchmark::State& State)
{
  static std::unique_ptr<ZelkTest::TXDesktop> Made;
  static QString Failed;
  if (!Made && Failed.isEmpty())
  {
    auto Starting = std::make_unique<ZelkTest::TXDesktop>();
    if (Starting->Start())
      Made = std::move(Starting);
    else
      Failed = "no desktop (Xvfb and openbox): " + Starting->Error();
  }
  if (!Made)
  {
    State.SkipWithError(Failed.toStdString().c_str());
    return {};
  }
  return Made->Display();
}
}
