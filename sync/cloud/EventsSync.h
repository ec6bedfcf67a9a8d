#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/DateTime.h"
#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/EventCopy.h"
#include "sync/cloud/LinksSync.h"

class TCDCalendar;
class TDB;
class TManualResetEvent;
class TSyncInfoList;

namespace CloudEvents
{
// The sync records' partition of events.
inline constexpr int32_t SyncInfoDatabase = -1;
// A store refused because another client changed the resource meanwhile is merged again with
// the new version this many times before the run reports it.
inline constexpr int StoreAttempts = 4;
// The date window's reach on each side of today when the profile names none.
inline constexpr int32_t DefaultWindowDays = 9125;

struct TEventsSyncOptions
{
  // The account whose calendars' events the collection holds.
  int32_t idAccount = 1;
  // The collection was made by this run: the records of an earlier collection say nothing of
  // what this one lacks, so every event is paired again by its span and title.
  bool CollectionCreated = false;
  // The run's cancel: once signalled, the requests under way are stopped too, and the merge ends
  // without storing anything (also when a request was cut short by it).
  TManualResetEvent* CancelEvent = nullptr;
  // The date window, whole days before and after today: an event without a record (on either
  // side) takes part only when it lies in it. Paired events are merged wherever they lie, so
  // that an event moved out of the window carries its move and is never taken for deleted.
  int32_t DaysBefore = DefaultWindowDays;
  int32_t DaysAfter = DefaultWindowDays;
  // The collection's sync token the last run kept: the collection tells what changed since,
  // and the records (which keep their resources' addresses) stand for the rest, unchanged.
  // NewSyncToken gets the one this run read, for the next (each attempt of a merge tried again
  // starts from SyncToken). Without them the collection is listed whole.
  QString SyncToken = {};
  QString* NewSyncToken = nullptr;
  // The events' links (TaskLinks.csv).
  CloudLinks::TRunLinks Links = {};
  // The calendar whose events the collection holds, when the profile maps calendars to
  // collections of their own: only its events take part, and new ones land in it. 0: every
  // calendar of the account.
  int32_t idCalendar = 0;
};

// Whether an event of that span lies in the window from WindowStart to WindowEnd: it ends after
// the window's start (or, of no length, right at it) and starts before the window's end.
bool InWindow(TDateTime Start, TDateTime End, TDateTime WindowStart, TDateTime WindowEnd);

// The vault's events with the resources of Calendar's collection (its base URL), through
// SyncInfo (the events' records of the profile, loaded by the caller), on the three-way merge:
// a resource counts as changed when its ETag differs from the record's, an event when it was
// stored after the record's time; both changed merge value by value. Only resources that
// changed, are new, or whose event changed are downloaded. Every store names the version it
// replaces (If-Match); one the server refuses as stale is merged anew from a fresh listing, up
// to StoreAttempts runs, and then reported. Deletions need a complete listing that lacks the
// resource, go to the trash, and many at once are asked first. A resource that arrives cut,
// damaged or as no calendar entry is reported and left alone on both sides, its record as it
// was. Answers whether it ran to its end (not cancelled).
bool SyncEvents(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TEventCategories& Categories,
                const TEventsSyncOptions& Options, const TCloudMergeSettings& Settings);
}
