#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "foundation/core/Status.h"

// The process's status display for a test, noting the fraction a status entry shows (its bar)
// each time a step or the progress of any entry moves. Entries without a bar (a fraction below
// 0) are not noted. The entry is whichever the test names; the display may be driven from
// worker threads.
class TStatusBarRecorder : public TStatusDisplay
{
public:
  explicit TStatusBarRecorder(std::function<const TStatus*()> Entry) : FEntry(std::move(Entry))
  {
    SetStatusDisplay(this);
  }
  ~TStatusBarRecorder() override { SetStatusDisplay(nullptr); }
  void NextStep() override
  {
    TStatusDisplay::NextStep();
    Note();
  }
  void Progress(int Position, int Maximum) override
  {
    TStatusDisplay::Progress(Position, Maximum);
    Note();
  }
  std::vector<double> Fractions()
  {
    std::lock_guard Guard(FLock);
    return FFractions;
  }

private:
  void Note()
  {
    const TStatus* Status = FEntry();
    const double Fraction = Status ? Status->Progress() : -1;
    std::lock_guard Guard(FLock);
    if (Fraction >= 0)
      FFractions.push_back(Fraction);
  }
  std::function<const TStatus*()> FEntry;
  std::mutex FLock;
  std::vector<double> FFractions;
};
