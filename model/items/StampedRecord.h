#pragma once

#include "foundation/core/Clock.h"
#include "foundation/text/DateTime.h"

// The change bookkeeping of a stored record: a setter stores only a value that differs, then
// stamps the time of the change and flags the record for the next store.
class TStampedRecord
{
public:
  TDateTime FLastChanged;
  bool FModified = false;

protected:
  TStampedRecord() = default;
  explicit TStampedRecord(TDateTime LastChanged) : FLastChanged(LastChanged) {}

  void Changed()
  {
    FLastChanged = Clock::Now();
    FModified = true;
  }
  template <typename T>
  void SetField(T& Field, const T& Value)
  {
    if (Field == Value)
      return;
    Field = Value;
    Changed();
  }
};
