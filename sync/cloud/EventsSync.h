#pragma once

#include <QString>
#include <cstdint>

#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/EventCopy.h"

class TCDCalendar;
class TDB;
class TSyncInfoList;

namespace CloudEvents
{
// The sync records' partition of events.
inline constexpr int32_t SyncInfoDatabase = -1;
// A store refused because another client changed the resource meanwhile is merged again with
// the new version this many times before the run reports it.
inline constexpr int StoreAttempts = 4;

struct TEventsSyncOptions
{
  // The account whose calendars' events the collection holds.
  int32_t idAccount = 1;
  // The collection was made by this run: the records of an earlier collection say nothing of
  // what this one lacks, so every event is paired again by its span and title.
  bool CollectionCreated = false;
};

// The vault's events with the resources of Calendar's collection (its base URL), through
// SyncInfo (the events' records of the profile, loaded by the caller), on the three-way merge:
// a resource counts as changed when its ETag differs from the record's, an event when it was
// stored after the record's time; both changed merge value by value. Only resources that
// changed, are new, or whose event changed are downloaded. Every store names the version it
// replaces (If-Match); one the server refuses as stale is merged anew from a fresh listing, up
// to StoreAttempts runs, and then reported. Deletions need a complete listing that lacks the
// resource, go to the trash, and many at once are asked first. Series are left to their own
// mapping and not carried yet. Answers whether it ran to its end (not cancelled).
bool SyncEvents(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TEventCategories& Categories,
                const TEventsSyncOptions& Options, const TCloudMergeSettings& Settings);
}
