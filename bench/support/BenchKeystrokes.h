#pragma once

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>

// A find text typed a letter at a time and taken back the same way: each text the box holds
// after one keystroke, in order.
inline QStringList TypedAndTakenBack(const QString& Typed)
{
  QStringList Keystrokes;
  for (qsizetype Length = 1; Length <= Typed.size(); ++Length)
    Keystrokes << Typed.left(Length);
  for (qsizetype Length = Typed.size() - 1; Length >= 0; --Length)
    Keystrokes << Typed.left(Length);
  return Keystrokes;
}

// Times Type for each keystroke, in every iteration of State, and gives the counters mean_ms,
// worst_ms and worst_key (the worst keystroke's place, 0 for the first letter).
inline void TimeKeystrokes(benchmark::State& State, const QStringList& Keystrokes,
                           const std::function<void(const QString& Text)>& Type)
{
  double Worst = 0;
  double Total = 0;
  int Keys = 0;
  qsizetype WorstKey = 0;
  for (auto _ : State)
    for (const QString& Text : Keystrokes)
    {
      QElapsedTimer Timer;
      Timer.start();
      Type(Text);
      const double Milliseconds = Timer.nsecsElapsed() / 1e6;
      if (Milliseconds > Worst)
        WorstKey = Keys % Keystrokes.size();
      Worst = std::max(Worst, Milliseconds);
      Total += Milliseconds;
      ++Keys;
    }
  State.counters["mean_ms"] = Total / std::max(Keys, 1);
  State.counters["worst_ms"] = Worst;
  State.counters["worst_key"] = double(WorstKey);
}
