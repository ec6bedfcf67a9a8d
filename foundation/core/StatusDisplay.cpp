/*
 * Forwards the free status functions to the display installed last; with none installed they do
 * nothing and StatusCancelled gives false. Each function loads the global pointer once and calls
 * through that copy, so a change on another thread cannot make it null between test and call. The
 * interface's default bodies leave an implementation only NextStep and Progress to supply.
 */
#include "foundation/core/StatusDisplay.h"

#include <atomic>

namespace
{
// Atomic because worker threads report through it too. It does not own the display, which must
// outlive any call still using it.
std::atomic<IStatusDisplay*> GDisplay{nullptr};
}

void IStatusDisplay::ShowText(const QString&, const QString&, bool) {}

void IStatusDisplay::ShowSteps(const QString&, int, bool) {}

void IStatusDisplay::ShowTextAfter(int, const QString& Title, const QString& Text, bool CanCancel)
{
  // A display without delay support shows the text at once.
  ShowText(Title, Text, CanCancel);
}

void IStatusDisplay::Pulse() {}

void IStatusDisplay::Text(const QString&) {}

void IStatusDisplay::ProgressCount(int) {}

void IStatusDisplay::Hide() {}

bool IStatusDisplay::Cancelled()
{
  return false;
}

void SetStatusDisplay(IStatusDisplay* Display)
{
  GDisplay.store(Display);
}

void ShowStatus(const QString& Title, int StepCount, bool CanCancel)
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->ShowSteps(Title, StepCount, CanCancel);
}

void StatusText(const QString& Text)
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->Text(Text);
}

void StatusProgressCount(int Count)
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->ProgressCount(Count);
}

void ShowStatusText(const QString& Title, const QString& Text, bool CanCancel)
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->ShowText(Title, Text, CanCancel);
}

void ShowStatusTextAfter(int DelayMs, const QString& Title, const QString& Text, bool CanCancel)
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->ShowTextAfter(DelayMs, Title, Text, CanCancel);
}

void StatusPulse()
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->Pulse();
}

void HideStatus()
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->Hide();
}

void StatusNextStep()
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->NextStep();
}

void StatusProgress(int Position, int Maximum)
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->Progress(Position, Maximum);
}

bool StatusCancelled()
{
  IStatusDisplay* Display = GDisplay.load();
  return Display && Display->Cancelled();
}
