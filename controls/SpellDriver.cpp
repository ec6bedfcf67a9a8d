/*
 * Keeps the program's one spelling driver as a pointer, without owning it.
 */
#include "controls/SpellDriver.h"

namespace
{
TSpellDriver* TheSpellDriver = nullptr;
}

TSpellDriver* SpellDriver()
{
  return TheSpellDriver;
}

void SetSpellDriver(TSpellDriver* driver)
{
  TheSpellDriver = driver;
}
