#pragma once

// The progress display of the status window as the item model reaches it: long model operations
// advance the calling thread's display step by step. The application installs the window's
// implementation; without one (tests, headless runs) the calls do nothing.
class IStatusDisplay
{
public:
  virtual ~IStatusDisplay() = default;
  // Advances the calling thread's display to its next step.
  virtual void NextStep() = 0;
  // Sets the bar within the current step.
  virtual void Progress(int Position, int Maximum) = 0;
};

// Installs the display (not owned); nullptr for none.
void SetStatusDisplay(IStatusDisplay* Display);

void StatusNextStep();
void StatusProgress(int Position, int Maximum);
