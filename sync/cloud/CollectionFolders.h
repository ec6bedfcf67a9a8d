#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/DateTime.h"
#include "sync/cloud/CloudMerge.h"

class TCDCalendar;
class TDB;
class TSyncInfo;
class TSyncInfoList;
class TThreadParam;

// A profile that maps calendars (or to-do lists) to CalDAV collections of their own: the
// account's folders merged with the collections like items, and what the items' merges then
// need of the pairs.
namespace CloudFolders
{
// The sync records' partitions of the pairs.
inline constexpr int32_t CalendarRecords = -19;
inline constexpr int32_t ToDoListRecords = -20;

// A collection of contacts' birthdays the server makes itself: read-only here, never written.
bool IsBirthdays(const QString& URL);
// The path of a collection's address, as the items' records keep their resources' addresses
// (percent-encoded, ending with "/").
QString CollectionPath(const QString& URL);
// Whether an item's record names a resource of that collection (by the address it keeps).
bool InCollection(const TSyncInfo& Record, const QString& URL);
// The live items of the account by their folder: item id → folder id.
using TFolderOf = QHash<int64_t, int64_t>;
// Drops from Records (in memory) every record that names no resource of the collection of folder
// idFolder, and every record whose item lives in another folder now (its merge is that folder's):
// an item another folder holds is not gone.
void KeepRecordsOf(TSyncInfoList& Records, const QString& URL, int64_t idFolder, const TFolderOf& FolderOf);

// The local side: the account's folders of one kind (calendars, to-do lists), handed through
// as opaque pointers.
class TCollectionFolders
{
public:
  using TFolder = void*;
  virtual ~TCollectionFolders() = default;
  // The log's and the conflict list's word: "Calendar" …
  virtual QString Noun() const = 0;
  virtual int Count() const = 0;
  virtual TFolder At(int Index) const = 0;
  virtual int64_t ID(TFolder Folder) const = 0;
  virtual QString Name(TFolder Folder) const = 0;
  // As stored ($00BBGGRR, 0x1FFFFFFF none).
  virtual int32_t Color(TFolder Folder) const = 0;
  virtual TDateTime LastChanged(TFolder Folder) const = 0;
  // A new folder of the account, in the list.
  virtual TFolder Add() = 0;
  virtual void SetName(TFolder Folder, const QString& Value) = 0;
  virtual void SetColor(TFolder Folder, int32_t Value) = 0;
  virtual void SetReadOnly(TFolder Folder, bool Value) = 0;
  // The live items the folder holds.
  virtual int ItemCount(TFolder Folder) const = 0;
  // Its items to the trash, then the folder, in write transaction 1; it leaves the list.
  virtual void Delete(TFolder Folder) = 0;
  // Stores the changed and new folders in write transaction 1.
  virtual void Store() = 0;
};

// A local folder and its collection, as the merge left them.
struct TPairedCollection
{
  int64_t idLocal = 0;
  QString URL;
  QString Name;
  // As listed before this run stored anything; empty for a collection this run made.
  QString CTag;
  // Made by this run: nothing of the items' records can be in it.
  bool Created = false;
  // Read-only here (the server's birthdays): its items only come down.
  bool ReadOnly = false;
};

struct TCollectionsOptions
{
  // Which collections take part: those holding events (VEVENT), else those holding to-dos.
  bool Events = true;
  // Asked before a folder goes with Count items (InCloud: the collection and its resources in
  // the cloud, else the local folder and its items, to the trash). False, or none: the merge
  // ends with an error and nothing is deleted; the next run asks again.
  std::function<bool(const QString& Name, int Count, bool InCloud)> ConfirmDeletion;
  // The resources a collection holds, as this vault's records know them.
  std::function<int(const QString& URL)> CloudItemCount;
};

// Merges Folders with the collections of Root (whose list GetCalendars just read) through Records
// (the kind's pairs, loaded), on the three-way merge: a name or colour changed on one side goes to
// the other, new folders and collections are made on the other side (a folder paired with a new
// collection of the same name first), and a folder or collection gone from one side (the listing
// read whole) takes the other and its items with it. Every such deletion that takes items is
// asked first. Birthday collections come down read-only and are never written. Answers the pairs
// (empty when cancelled).
std::vector<TPairedCollection> SyncCollections(TDB& DB, TCDCalendar& Root, TCollectionFolders& Folders,
                                               TSyncInfoList& Records, const TCollectionsOptions& Options,
                                               const TCloudMergeSettings& Settings, bool& Done);

// The pair of a local folder, or null.
const TPairedCollection* FindCalendar(const std::vector<TPairedCollection>& Pairs, int64_t idLocal);

// Where the collections' listings put each resource: remote id (the hash of the resource's file
// name) → the URL of the collection that lists it.
using TListedIn = QHash<int64_t, QString>;

struct TMoveActions
{
  // Moves the resource at HRef (a path) into the collection at URL under the same file name;
  // false when the server refuses.
  std::function<bool(const QString& HRef, const QString& URL)> MoveResource;
  std::function<void(const QString& HRef)> DeleteResource;
  // The item (with its series) now belongs to the folder, as stored.
  std::function<void(int64_t idItem, int64_t idFolder)> SetFolder;
  std::function<void(const QString& Line)> Log;
};

// Items that changed folder since the last run, before the items' merges, which each see one
// collection: an item has one record of its kind, found by its id, and its folder's merge must
// find it there.
// - Moved here into a folder of another collection: its resource moves there too, under the same
//   name, so that other clients see a move (a server that refuses gets a deletion, and the item
//   goes up as new); never out of a read-only collection.
// - Its resource moved by another client into another paired collection: the item follows into
//   that collection's folder.
// The records follow (stored at once, their times kept, so a change of the item still counts).
// Listed must hold every paired collection's listing. Answers the items that moved.
int FollowMoves(TSyncInfoList& Records, const std::vector<TPairedCollection>& Pairs, TFolderOf& FolderOf,
                const TListedIn& Listed, const TMoveActions& Actions);

// The listings of the collections, each by a client SignIn points at its URL.
TListedIn ListCollections(const std::vector<TPairedCollection>& Pairs,
                          const std::function<void(TCDCalendar& Client, const QString& URL)>& SignIn);
// The moves of resources by Root's connection: MOVE under the same name (false when the server
// refuses it), DELETE (gone already is fine). Log gets the refusals.
TMoveActions ResourceMoves(TCDCalendar& Root, const std::function<void(const QString& Line)>& Log);

// A kind's gate over the collections of its folders, kept in the profile under the kind's two
// keys: the collections' CTags as read with their list ("<URL>=<CTag>" joined by ","), and the
// latest local change a run saw. A collection whose CTag is as the last run that passed left it,
// and whose folder holds what its records name and changed nothing since, is neither listed nor
// merged.
class TCollectionsGate
{
public:
  // Latest: the latest local change of the kind, read before anything is merged.
  TCollectionsGate(const TThreadParam& Profile, const QString& CTagKey, const QString& LastSeenKey, TDateTime Latest);
  // Records: the kind's records (all of them); LatestInFolder: the latest change of the folder's
  // live items.
  bool Needed(const TPairedCollection& Pair, const TSyncInfoList& Records, const TFolderOf& FolderOf,
              TDateTime LatestInFolder) const;
  // Every collection merged or found unchanged: the next run starts from what this one read.
  void Passed(const std::vector<TPairedCollection>& Pairs);
  void Store(TThreadParam& Profile) const;

private:
  QString FCTagKey, FLastSeenKey;
  QHash<QString, QString> FSaved;
  QString FNew;
  TDateTime FLatest, FLastSeen;
  bool FPassed = false;
};
}
