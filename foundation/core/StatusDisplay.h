#pragma once

#include <QString>

// The status window as code without windows reaches it: a long operation shows a text (and
// advances the calling thread's display step by step) and hides it when it ends. The
// application installs the window's implementation; without one (tests, headless runs) the
// calls do nothing.
class IStatusDisplay
{
public:
  virtual ~IStatusDisplay() = default;
  // Shows Text (under Title, the application's name when empty) for the calling thread's
  // operation, with a Cancel button when it can be cancelled.
  virtual void ShowText(const QString& Title, const QString& Text, bool CanCancel);
  // Shows an operation of StepCount steps, each with its own part of the bar.
  virtual void ShowSteps(const QString& Title, int StepCount, bool CanCancel);
  // As ShowText, but the main thread's window opens only once the operation has run DelayMs
  // (looked at whenever it reports or pulses): an operation that ends sooner shows nothing.
  virtual void ShowTextAfter(int DelayMs, const QString& Title, const QString& Text, bool CanCancel);
  // A delayed report's operation goes on (rows read, say): on the main thread its window opens
  // once the delay passed and the interface is kept painted. Reports of other kinds ignore it,
  // so that operations that handle messages only at their own steps are not entered elsewhere.
  virtual void Pulse();
  // A new text for the next step.
  virtual void Text(const QString& Text);
  // Sets the number of steps and starts counting them again.
  virtual void ProgressCount(int Count);
  // Ends the calling thread's display.
  virtual void Hide();
  // Advances the calling thread's display to its next step.
  virtual void NextStep() = 0;
  // Sets the bar within the current step.
  virtual void Progress(int Position, int Maximum) = 0;
  // True once the user pressed Cancel on the calling thread's display.
  virtual bool Cancelled();
};

// Installs the display (not owned); nullptr for none.
void SetStatusDisplay(IStatusDisplay* Display);

void ShowStatus(const QString& Title, int StepCount, bool CanCancel);
void ShowStatusText(const QString& Title, const QString& Text, bool CanCancel);
void ShowStatusTextAfter(int DelayMs, const QString& Title, const QString& Text, bool CanCancel);
void StatusPulse();
void StatusText(const QString& Text);
void StatusProgressCount(int Count);
void HideStatus();
void StatusNextStep();
void StatusProgress(int Position, int Maximum);
bool StatusCancelled();

// Shows a text for its lifetime: hidden again on every path out of the operation.
class TStatusText
{
public:
  TStatusText(const QString& Title, const QString& Text, bool CanCancel) { ShowStatusText(Title, Text, CanCancel); }
  // The window opens only once the operation has run DelayMs (ShowTextAfter).
  TStatusText(int DelayMs, const QString& Title, const QString& Text, bool CanCancel)
  {
    ShowStatusTextAfter(DelayMs, Title, Text, CanCancel);
  }
  ~TStatusText() { HideStatus(); }
  TStatusText(const TStatusText&) = delete;
  TStatusText& operator=(const TStatusText&) = delete;
};
