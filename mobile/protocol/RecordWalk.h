#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/items/SyncType.h"

class TSyncInfoList;

// The walk over a kind's sync records that both phone engines start a merge with: a pair whose
// item is gone on one side is settled by the direction and the delete flag. The kind gives how
// its items are found and deleted.
struct TRecordWalk
{
  // Whether the local item of the record is still there.
  std::function<bool(int64_t LocalID)> LocalExists;
  // The position of the phone item among those taking part; -1 when the phone has it no more.
  std::function<int(int64_t RemoteID)> PhoneIndex;
  // Whether the local item may be deleted (exported, editable).
  std::function<bool(int64_t LocalID)> MayDeleteLocal;
  // Deletes the local item (the phone deleted it).
  std::function<void(int64_t LocalID)> DeleteLocal;
  // Flags the phone item deleted (the desktop deleted it).
  std::function<void(int PhoneIndex)> DeletePhone;
  // The phone item takes no further part.
  std::function<void(int PhoneIndex)> ForgetPhone;
  std::function<bool()> Cancelled;
};

// Walks the records from the last to the first. Gone on both sides: the record goes. Gone on
// the phone: towards the phone the record goes (the item is sent again as new); with the delete
// flag the local item and the record go; otherwise the item takes no part (Dropped) and the
// record stays stored. Gone here: towards the desktop the record goes (the phone's item comes
// back as new); with the delete flag the phone item is flagged deleted and the record goes;
// otherwise the record stays stored; the phone item then takes no further part. False when
// cancelled.
bool WalkRecords(TSyncInfoList& Records, TSyncDirection Direction, bool DeleteItems, const TRecordWalk& Walk,
                 std::vector<int64_t>& Dropped);
