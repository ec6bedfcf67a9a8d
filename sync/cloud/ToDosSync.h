#pragma once

#include <cstdint>

#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/LinksSync.h"
#include "sync/cloud/ToDoCopy.h"

class TCDCalendar;
class TDB;
class TManualResetEvent;
class TSyncInfoList;

namespace CloudToDos
{
// A store refused because another client changed the resource meanwhile is merged again with
// the new version this many times before the run reports it.
inline constexpr int StoreAttempts = 4;

struct TToDosSyncOptions
{
  // The account whose to-dos the collection holds.
  int32_t idAccount = 1;
  // The collection was made by this run: the records of an earlier collection say nothing of
  // what this one lacks, so every to-do is paired again by its dates, title, list and parent.
  bool CollectionCreated = false;
  // The run's cancel: once signalled, the requests under way are stopped too, and the merge ends
  // without storing anything.
  TManualResetEvent* CancelEvent = nullptr;
  // The events' records of the profile: resources they pair are events, never fetched here.
  const TSyncInfoList* Events = nullptr;
  // The collection's sync token the last run kept, and where this run's goes: as for events.
  QString SyncToken = {};
  QString* NewSyncToken = nullptr;
  // The to-dos' links (ToDoLinks.csv).
  CloudLinks::TRunLinks Links = {};
  // The list whose to-dos the collection holds, when each list has a collection of its own:
  // only its to-dos take part, and those that come down land in it. 0: every list of the account.
  int32_t idList = 0;
};

// The vault's to-dos with the VTODO resources of Calendar's collection, through SyncInfo (the
// to-dos' records of the profile, loaded by the caller), on the three-way merge the events
// use: a resource counts as changed when its ETag differs from the record's, a to-do when it was
// stored after the record's time, and both changed merge value by value. Parents are merged
// before their sub-to-dos, on both sides; a parent that cannot be found, or one that would
// close a loop, leaves the to-do at the top. Stores name the version they replace, deletions need
// a complete listing, and a resource that arrives damaged is reported and left alone on both
// sides. Pairs names what the to-dos name through other kinds (its UID mapping is the merge's
// own). Answers whether it ran to its end (not cancelled).
bool SyncToDos(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TToDoPairs& Pairs,
               const TToDosSyncOptions& Options, const TCloudMergeSettings& Settings);
}
