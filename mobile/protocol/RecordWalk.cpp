/*
 * Goes through the sync records and settles those whose item is missing locally, on the phone or
 * on both sides, by direction and DeleteItems; a record with both sides present stays.
 */
#include "RecordWalk.h"

#include "model/items/SyncInfo.h"

bool WalkRecords(TSyncInfoList& Records, TSyncDirection Direction, bool DeleteItems, const TRecordWalk& Walk,
                 std::vector<int64_t>& Dropped)
{
  // From the end, since removing record i moves those after it.
  for (int i = Records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *Records.Get(i);
    const int64_t localID = record.FidLocalRecord;
    const bool local = Walk.LocalExists(localID);
    const int phone = Walk.PhoneIndex(record.FidRecord);
    if (!local && phone < 0)
      Records.Delete(i, true);
    else if (phone < 0)
    {
      if (Direction == sdFromZELK)
        Records.Delete(i, true);
      else if (DeleteItems && Walk.MayDeleteLocal(localID))
      {
        Walk.DeleteLocal(localID);
        Records.Delete(i, true);
      }
      else
      {
        // Nothing is deleted on this side; the caller learns the local id through Dropped.
        Dropped.push_back(localID);
        Records.DropFromList(i);
      }
    }
    else if (!local)
    {
      if (Direction == sdToZELK)
        Records.Delete(i, true);
      else
      {
        if (DeleteItems)
        {
          Walk.DeletePhone(phone);
          Records.Delete(i, true);
        }
        else
          Records.DropFromList(i);
        Walk.ForgetPhone(phone);
      }
    }
    // Asked after each record, so a false return leaves the records handled so far already
    // settled.
    if (Walk.Cancelled())
      return false;
  }
  return true;
}
