#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/core/DateTime.h"
#include "model/items/SyncFingerprint.h"
#include "platform/core/Exception.h"

class TDB;
class TSyncInfoList;

// An item whose content cannot be moved this run (a transfer failed, or arrived cut): the kind's
// CopyToLocal or CopyToRemote raises it, and the merge leaves that item and its record as they
// are and goes on with the others.
ZELK_DECLARE_EXCEPTION(ECloudItemUnavailable, Exception)

// What the merge did to one item, for the run's log, its counts and its list of conflicts.
struct TCloudChange
{
  enum TWhat
  {
    Added,
    Changed,
    Deleted,
    // Changed on both sides in the same value (the newer kept), or deleted on one side and
    // changed on the other (the changed one kept).
    Conflict,
    // Not fetched this run (Detail says why); tried again by the next.
    Failed,
  };
  TWhat What = Changed;
  bool InCloud = false;  // the cloud's side changed, else this vault's
  QString Noun;          // the kind: "PassEntry" …
  QString Title;
  QString Detail;  // of a conflict: which value and which side was kept
};

// The three-way merge every cloud worker runs between the local items of its kind and the
// records of the kind's index file, through the kind's sync records (idRecord = the remote id,
// idLocalRecord = the local id, Hash = the fingerprint of the cloud's row as last synced, the
// text id = the fingerprint of the item's values as last synced). Written once; each kind plugs
// in its lists and copies.
struct TCloudMergeSettings
{
  // 0 both ways, 1 from this vault to the cloud only, 2 from the cloud into this vault only.
  int Direction = 0;
  // Carry deletions over.
  bool DeleteItems = false;
  std::function<bool()> Cancelled;
  // The calling thread's status entry shows the merge: the deletions move the bar within the
  // step the caller stands in; the cloud's records, the new local items, the local store, the
  // file and the sync records each open a step of their own (five more), records moving the bar
  // within their step.
  bool ShowProgress = false;
  // Called once the index file is written and the local changes and records are committed: the
  // kinds that wait for this one may go on.
  std::function<void()> OnLocalStored;
  std::function<void(const QString& Line)> Log;
  // Every item added, changed or deleted on either side and every conflict.
  std::function<void(const TCloudChange& Change)> OnChange;
  // Asked before the merge deletes Count of the Total items this vault shares with the cloud
  // when that is many (more than 20, or more than a quarter and at least 2): true carries the
  // deletions out. None, or false: the kind stops with an error and nothing is deleted.
  std::function<bool(const QString& Noun, int Count, int Total)> ConfirmDeletions;
};

// A kind's side of the merge. Remote records and local items are the kind's own objects, handed
// through as opaque pointers.
class TCloudMergeKind
{
public:
  using TRemote = void*;
  using TLocal = void*;

  // How a remote record without a sync record meets a local item of the same name.
  enum TPairing
  {
    // The newer side wins where the direction lets it; equal times copy nothing (tree infos).
    pmNewerWins,
    // Times at most 5 seconds apart copy nothing; else the direction and the newer side decide,
    // and one-way directions copy their way (templates).
    pmWithin5Seconds,
  };

  virtual ~TCloudMergeKind() = default;
  // The words of the log lines: "Template" gives "CopyTemplate1", "DeleteWDTemplate1" …
  virtual QString Noun() const = 0;
  // The index file's name, for errors.
  virtual QString IndexName() const { return Noun(); }
  // The index file was there to read (not missing): rows it lacks count as deleted in the cloud.
  virtual bool IndexFound() const { return true; }
  virtual TPairing Pairing() const = 0;

  virtual int RemoteCount() const = 0;
  virtual TRemote Remote(int Index) const = 0;
  virtual int64_t RemoteID(TRemote Record) const = 0;
  // The remote id of the record's parent in a kind of a tree, 0 at the top: the merge visits
  // parents first, so a child is made where its parent already stands.
  virtual int64_t RemoteParentID(TRemote) const { return 0; }
  virtual TDateTime RemoteLastChanged(TRemote Record) const = 0;
  virtual QString RemoteName(TRemote Record) const = 0;
  // A fingerprint of the record's values as the file holds them, never 0.
  virtual int32_t RemoteHash(TRemote Record) const = 0;
  // What a record keeps of its remote record besides (its second text): a card's address, so
  // that a run told only what changed still knows where the others are. Empty: nothing.
  virtual QString RemoteKey(TRemote) const { return {}; }
  // A new record with a fresh id.
  virtual TRemote AddRemote() = 0;
  // The new record a local item without a partner is sent as (a kind whose ids carry meaning
  // picks its id from the item's).
  virtual TRemote AddRemoteFor(TLocal) { return AddRemote(); }
  virtual void RemoveRemote(TRemote Record) = 0;
  // The file must be written even when the merge changes no row (rows were dropped on reading).
  virtual bool RemoteDirty() const { return false; }
  // The record, as the merge leaves it, names nothing this vault could not take in (a group's
  // member whose entry is not here yet). False: its sync record does not take the row as synced,
  // so that the next run merges it again and takes what it can then.
  virtual bool RemoteSettled(TRemote) const { return true; }
  // The record lost part of itself in the cloud (an attachment's content): its item is sent
  // again.
  virtual bool RemoteNeedsResend(TRemote) const { return false; }
  // The item names through another kind's pairs more than its version last sent could (a
  // to-do's assignee whose contact was paired since): it is sent again, unchanged. Base: the
  // fingerprint of the values last synced.
  virtual bool LocalOutgrown(TLocal, const TSyncFingerprint& /*Base*/) const { return false; }

  virtual int LocalCount() const = 0;
  virtual TLocal Local(int Index) const = 0;
  virtual TLocal FindLocal(int64_t id) const = 0;
  virtual int64_t LocalID(TLocal Item) const = 0;
  // The local id of the item's parent, 0 at the top: new local items are sent parents first.
  virtual int64_t LocalParentID(TLocal) const { return 0; }
  virtual TDateTime LocalLastChanged(TLocal Item) const = 0;
  virtual QString LocalName(TLocal Item) const = 0;
  virtual TLocal AddLocal() = 0;
  // The new local item a remote record without a partner is fetched as; null when this vault
  // has no place for it yet (its parent has no pair here): the record waits for a later run.
  virtual TLocal AddLocalFor(TRemote) { return AddLocal(); }
  // Whether a remote record without a sync record and a new local item are one: by default
  // their names are equal.
  virtual bool Pairs(TRemote Record, TLocal Item) const { return RemoteName(Record) == LocalName(Item); }
  // Without the right to change the vault's items of the kind, the merge only sends: it makes,
  // changes and deletes no local item.
  virtual bool MayChangeLocal() const { return true; }
  // From the vault, in the run's transaction, and from the list.
  virtual void DeleteLocal(TLocal Item) = 0;
  // From this run's list only: the vault keeps it.
  virtual void DropLocal(TLocal Item) = 0;
  // A new item (AddLocalFor) whose copy failed: it is neither kept in the list nor stored.
  virtual void DiscardNewLocal(TLocal Item) { DropLocal(Item); }

  // How the log and the conflict list name the item, and one of its values (a key of
  // LocalValues).
  virtual QString Title(TLocal Item) const { return LocalName(Item); }
  virtual QString ValueName(const QString& Key) const { return Key; }

  // A kind merged value by value: its items' values in one form for both sides (a set gives a
  // key per element, each beginning with "+"), so that a change on each side to different values
  // keeps both. Without them an item changed on both sides is taken whole from the newer side.
  virtual bool HasValues() const { return false; }
  // Every change of the values moves the item's last-change time (not so a group's members,
  // which are rows of their own).
  virtual bool StampCoversValues() const { return true; }
  virtual TSyncFingerprint::TValues LocalValues(TLocal) const { return {}; }
  virtual TSyncFingerprint::TValues RemoteValues(TRemote) const { return {}; }
  // Sets one value of the item as Record holds it (Value null: the key goes, an element leaves
  // its set).
  virtual void SetLocalValue(TLocal, TRemote, const QString&, const QString*) {}
  // Whether each side still holds the value of Key that the last sync left (Base), where the
  // two sides keep it in forms that cannot be compared (a body as the vault holds it and as the
  // cloud's file does): true when the kind answered. Both kept: the value is left as it is.
  virtual bool ValueKept(TRemote, TLocal, const QString& /*Key*/, const TSyncFingerprint& /*Base*/,
                         bool& /*LocalKept*/, bool& /*CloudKept*/) const
  {
    return false;
  }

  // Record's version of Item lost a conflict to this vault's: it becomes the item's newest
  // earlier version, where the user can take it back, as this vault's version does when the
  // cloud's wins (a kind that keeps no history ignores it). Called in the run's transaction
  // before the local store, which then writes Item over it.
  virtual void KeepLosingVersion(TRemote, TLocal) {}

  virtual void CopyToLocal(TRemote Record, TLocal Item) = 0;
  virtual void CopyToRemote(TLocal Item, TRemote Record) = 0;
  // Once every pair of the run is made, before the local changes are stored: what names other
  // items by their pairs is settled here.
  virtual void BeforeStoreLocal() {}
  // The local changes, in the run's transaction.
  virtual void StoreLocal() = 0;
  // Writes the index file (raises ECloudStoreConflict when another run changed it meanwhile).
  virtual void StoreRemote() = 0;
  // After StoreRemote: the record reached the cloud. A kind that stores record by record (a
  // server that refused one as changed meanwhile) answers false for the ones left out: their
  // sync records stay as they were, so that the next run merges them again.
  virtual bool RemoteStored(TRemote) const { return true; }
  // After StoreRemote: false drops what the merge did in this vault (the local changes and the
  // records are not committed), so that it runs again from a fresh listing. A value taken from the
  // cloud into an item whose store was then refused would otherwise count as this vault's own
  // change at that run, and win over the other client's newer one.
  virtual bool KeepMerge() const { return true; }
};

// A remote record counts as changed when its fingerprint differs from the one its sync record
// kept (a record of an older version, without one, falls back to its time: more than 5 seconds
// after the record's). The record's own last-change time is the time of the edit, which may be
// older than the other vault's last run: comparing times alone would lose such an edit there.
// A local item counts as changed when it is later than its sync record's time, which is the
// last-change time of the item version the pair was last matched with (older records hold the
// moment of their run, never earlier than that version). One side changed: its version goes to the other. Both: the values each
// side changed go to the other; a value both changed is taken from the newer side (a tie keeps
// the cloud's) and reported as a conflict. Times decide only such a conflict.
//
// Deletions need evidence: a local item goes only when the index file was read and no longer
// lists its record (a missing file, or one without rows, stops the merge with an error), and it
// goes to the trash; an item changed since the last sync on the side that kept it is kept and
// sent again instead. Many deletions at once are asked first (Settings.ConfirmDeletions).
//
// Runs the merge of Kind (whose remote records are read and whose local items are loaded) with
// the loaded sync records, in a transaction of DB that is committed, with the records, only once
// the index file is written: a store that fails or races another vault's (ECloudStoreConflict)
// leaves the vault and its records as they were. A cancel before the store commits nothing and
// writes neither the file nor the records. Answers whether the merge ran to its end.
bool CloudMerge(TDB& DB, TCloudMergeKind& Kind, TSyncInfoList& SyncInfo, const TCloudMergeSettings& Settings);

// The fingerprint of a record's text for RemoteHash: never 0, the same in every process.
int32_t CloudRecordHash(const QString& Text);

// Last-change times that count as the same: a remote change is one more than 5 seconds after
// its sync record's time.
bool WithinFiveSeconds(TDateTime Later, TDateTime Earlier);
