#pragma once

#include "foundation/db/DB.h"
#include "model/items/Link.h"

namespace ZelkTest
{
// An item as far as its link lists see it: an id, a connection and a change state.
class TLinkTestOwner : public ILinkOwner
{
public:
  TLinkTestOwner(TDB& DB, int64_t ID) : FDB(DB), FID(ID) {}

  int64_t GetidItem() const override { return FID; }
  TDB& GetDB() const override { return FDB; }
  TDateTime GetLastChanged() const override { return LastChanged; }
  bool GetModified() const override { return Modified; }
  void SetLastChanged(TDateTime Value) override
  {
    LastChanged = Value;
    Modified = true;
    ++Stamps;
  }
  void SetChangeState(TDateTime Time, bool IsModified) override
  {
    LastChanged = Time;
    Modified = IsModified;
  }

  TDateTime LastChanged;
  bool Modified = false;
  int Stamps = 0;

private:
  TDB& FDB;
  int64_t FID;
};
}
