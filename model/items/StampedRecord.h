#pragma once

#include "foundation/core/Clock.h"
#include "foundation/core/DateTime.h"

// Stores Value in Field when it differs; true when it did. The setters of records and items
// that stamp or flag only a real change begin with it.
template <typename T>
bool AssignChanged(T& Field, const T& Value)
{
  if (Field == Value)
    return false;
  Field = Value;
  return true;
}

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
    if (AssignChanged(Field, Value))
      Changed();
  }
};
