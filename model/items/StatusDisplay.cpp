/*
 * Forwards progress calls to the installed display, loading the shared pointer once per call so
 * that the null test and the use see the same value.
 */
#include "model/items/StatusDisplay.h"

#include <atomic>

namespace
{
std::atomic<IStatusDisplay*> GDisplay{nullptr};
}

void SetStatusDisplay(IStatusDisplay* Display)
{
  GDisplay.store(Display);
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
