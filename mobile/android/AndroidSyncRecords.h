#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "mobile/android/AndroidSyncLog.h"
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

// Records the items sent to the phone as new, now that it took them and gave their ids (logged
// "Add4 "); one the phone holds no more, or gave no id, stays unpaired. Present tells whether
// the server still holds the item; Hash gives the record's content hash.
template <class TPhone>
void PairPending(std::map<TPhone*, int64_t>& Pending, TSyncInfoList& Records,
                 const std::function<bool(const TPhone*)>& Present, const std::function<int32_t(const TPhone&)>& Hash,
                 const std::function<void(const QString&)>& LogOut, const std::function<void(const QString&)>& Log)
{
  for (const auto& [phone, localID] : Pending)
  {
    if (!Present(phone) || phone->ID() == 0)
    {
      Log(QStringLiteral("Pair dropped: the phone gave no id for %1").arg(localID));
      continue;
    }
    LogOut(QStringLiteral("Add4 ") + AndroidSyncLog::Pair(localID, phone->ID()));
    Records.Add(phone->ID(), localID, Hash(*phone), QString());
  }
  Pending.clear();
}
}
