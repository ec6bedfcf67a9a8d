#pragma once

#include <cstdint>

#include "model/items/SyncInfo.h"

// The other side's id of a pair in a kind's records, each way; 0 when none.
namespace AndroidSyncRecords
{
inline int64_t LocalOf(const TSyncInfoList& Records, int64_t Phone)
{
  const int index = Records.IndexOfSyncInfo(false, Phone);
  return index < 0 ? 0 : Records.Get(index)->FidLocalRecord;
}

inline int64_t PhoneOf(const TSyncInfoList& Records, int64_t Local)
{
  const int index = Records.IndexOfSyncInfo(true, Local);
  return index < 0 ? 0 : Records.Get(index)->FidRecord;
}
}
