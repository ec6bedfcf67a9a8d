#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/core/DateTime.h"
#include "foundation/core/ItemType.h"
#include "model/items/SyncType.h"

class TCDAddressbook;
class TCDCalendar;
class TDB;
class TSyncInfoList;
class TThreadParam;
struct TCDCollection;

// The CalDAV side of a cloud profile's events and to-dos: which collection they live in, and
// whether a run has anything to do there.
namespace CloudCollections
{
// The collection every event and to-do goes into when the profile does not map calendars to
// collections of their own.
inline constexpr const char* SingleCollectionName = "Brackenfold";

// The CalDAV address a profile's collections are found from: the own server's profile address,
// or the maker's service's CalDAV path on the host of its WebDAV root.
QString CalDAVBaseURL(TSyncType Type, const QString& ProfileURL, const QString& ServiceRoot);

// The CardDAV address a profile's address books are found from: the own server's profile
// address, or the maker's service's CardDAV path on the host of its WebDAV root.
QString CardDAVBaseURL(TSyncType Type, const QString& ProfileURL, const QString& ServiceRoot);

// The collection's id: the last path segment of its URL (one trailing "/" ignored), hashed; 0
// for an empty URL.
int64_t GetCalendarID(const QString& URL);
// What the sync records keep of a collection's name and colour.
int32_t GetCalendarHash(const TCDCollection& Collection);

struct TOpenedCollection
{
  QString URL;
  // As read with the collection list, before this run stored anything: saved after the run, a
  // later change by another client still differs from it at the next run.
  QString CTag;
  // Made by this run: its emptiness is no evidence that the events paired with the profile's
  // earlier collection were deleted.
  bool Created = false;
};

// Finds the collection named SingleCollectionName among Root's (searched from the last), or
// makes it; Root's base URL then is the collection's. Root's login and address must be set;
// a CalDAV error is raised as the client raises it.
TOpenedCollection OpenSingleCollection(TCDCalendar& Root, const std::function<void(const QString&)>& Log = {});

// The same for the address book of the profile's contacts and groups: the one named
// SingleCollectionName among Root's (searched from the last), or one made by this run; Root's
// base URL then is the book's.
TOpenedCollection OpenAddressbook(TCDAddressbook& Root, const std::function<void(const QString&)>& Log = {});

// Whether the events (or to-dos) of a profile need a run: the collections' CTags differ from
// those saved after the last run (SavedCTags empty: never synced), a local item changed after
// the latest change the last run saw (compared exactly: an edit made in the second after a
// run counts), or a local item was deleted since (HasDeleted).
// Whether a live local item of the kind (events: series masters and single events; to-dos) of
// the account was deleted since the records were made: false only when the items and the records
// are as many and every record names one of them.
// Contacts count without the addresses collected from mail.
bool HasDeletedItems(TDB& DB, TItemType ItemType, const TSyncInfoList& Records, int32_t idAccount);
// The latest last-change time of the account's live events, exactly as stored.
TDateTime LatestEventChange(TDB& DB, int32_t idAccount);
// The latest last-change time of the live to-dos in the account's lists, exactly as stored.
TDateTime LatestToDoChange(TDB& DB, int32_t idAccount);
// The latest last-change time of the account's live contacts and groups and of the contact
// fields in use, exactly as stored.
TDateTime LatestContactChange(TDB& DB, int32_t idAccount);

bool NeedsRun(const QString& SavedCTags, const QString& NewCTags, TDateTime LatestLocalChange, TDateTime LastSeen,
              bool HasDeleted);

// One kind's side of NeedsRun over runs: the collection's CTag ("<url>=<ctag>") and the latest
// local change a run saw, kept in the profile under the kind's two keys.
class TCollectionGate
{
public:
  // Latest: the latest local change, read before anything is merged (a change made while the
  // run goes on is later than it). Without records every collection counts as changed.
  TCollectionGate(const TThreadParam& Profile, const QString& CTagKey, const QString& LastSeenKey,
                  const TOpenedCollection& Opened, int RecordCount, TDateTime Latest);
  // The collection was made by this run, or is another than the one the records were made with:
  // the records say nothing of what it lacks.
  bool NewCollection() const { return FNewCollection; }
  bool Needed(bool HasDeleted) const;
  // The kind merged to its end: the next run starts from what this one read.
  void Passed() { FPassed = true; }
  // Keeps what a run that passed read; nothing otherwise.
  void Store(TThreadParam& Profile) const;

private:
  QString FCTagKey, FLastSeenKey;
  QString FSavedCTag, FNewCTag;
  TDateTime FLatest, FLastSeen;
  bool FNewCollection = false;
  bool FPassed = false;
};

// A kind's sync token of a collection, kept in the profile under the kind's key as
// "<collection URL>=<token>": the token of another collection counts as none. The merge reads
// Token and leaves the one it read in NewToken; a run that passed keeps that.
class TSyncTokenKeeper
{
public:
  TSyncTokenKeeper(const TThreadParam& Profile, const QString& Key, const QString& URL);
  QString Token;
  QString NewToken;
  void Passed() { FPassed = true; }
  void Store(TThreadParam& Profile) const;

private:
  QString FKey, FURL;
  bool FPassed = false;
};
}
