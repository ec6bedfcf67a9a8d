#include "foundation/core/StatusDisplay.h"

#include <atomic>

namespace
{
std::atomic<IStatusDisplay*> GDisplay{nullptr};
}

void IStatusDisplay::ShowText(const QString&, const QString&, bool)
{
}

void IStatusDisplay::Hide()
{
}

bool IStatusDisplay::Cancelled()
{
  return false;
}

void SetStatusDisplay(IStatusDisplay* Display)
{
  GDisplay.store(Display);
}

void ShowStatusText(const QString& Title, const QString& Text, bool CanCancel)
{
  if (IStatusDisplay* Display = GDisplay.load())
    Display->ShowText(Title, Text, CanCancel);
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
