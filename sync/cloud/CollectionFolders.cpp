/*
 * Brings the collections of a CalDAV server and a vault's local folders into step, then follows
 * items whose folder changed. SyncCollections runs the shared merge over both lists and answers
 * pairs of folder id and collection address, on which the rest depends. ListCollections tells
 * where the server holds each resource; FollowMoves compares that with the records and the folder
 * map, updates both, and acts through callbacks such as those of ResourceMoves. TCollectionsGate
 * reads the same map and records to tell which pairs need their items compared, and its new state
 * is written by Store only after Passed.
 */
#include "sync/cloud/CollectionFolders.h"

#include <QUrl>
#include <algorithm>
#include <memory>

#include "foundation/core/LangTexts.h"
#include "foundation/net/DavConnection.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "platform/core/Exception.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CalDavItems.h"
#include "sync/cloud/CloudCollections.h"

namespace CloudFolders
{
namespace
{
// "%s was not deleted: …" (the folder's name), when the user kept it.
constexpr int FolderKeptText = /*lang*/ 4367;

// The keys tie LocalValues, RemoteValues and SetLocalValue together: a value added to one has to
// be added to the others.
const QString NameKey = QStringLiteral("Name");
const QString ColorKey = QStringLiteral("Color");

// A collection of the run: listed, or made by it.
struct TRemoteCollection
{
  QString URL;
  QString Name;
  int32_t Color = 0x1FFFFFFF;
  QString CTag;
  // Sent whole by StoreRemote rather than value by value, so the two flags below do not matter for
  // such a collection.
  bool Created = false;
  bool NameChanged = false;
  bool ColorChanged = false;
};

// Shows both sides to CloudMerge as lists of opaque pointers. Changes to collections are only
// noted, in flags and in FRemoved, until StoreRemote sends them, while folders are changed through
// FFolders as the merge goes and written by StoreLocal. It keeps references to the calendar, the
// folders and the options, which must outlive it.
class TCollectionsKind : public TCloudMergeKind
{
public:
  TCollectionsKind(TCDCalendar& Root, TCollectionFolders& Folders, const TCollectionsOptions& Options)
    : FRoot(Root), FFolders(Folders), FOptions(Options)
  {
    // A collection that takes both events and tasks is listed in a run for either kind.
    for (const auto& Listed : Root.Calendars())
      if (Options.Events ? Listed->FSupportVEVENT : Listed->FSupportVTODO)
      {
        auto Collection = std::make_unique<TRemoteCollection>();
        Collection->URL = Listed->FURL;
        Collection->Name = Listed->FName;
        Collection->Color = static_cast<int32_t>(Listed->FCalendarColor);
        Collection->CTag = Listed->FCTag;
        FRemotes.push_back(Collection.get());
        FOwned.push_back(std::move(Collection));
      }
    for (int I = 0; I < Folders.Count(); ++I)
      FLocals.push_back(Folders.At(I));
  }

  QString Noun() const override { return FFolders.Noun(); }
  QString IndexName() const override { return FRoot.GetBaseURL(); }
  TPairing Pairing() const override { return pmNewerWins; }

  int RemoteCount() const override { return static_cast<int>(FRemotes.size()); }
  TRemote Remote(int Index) const override { return FRemotes[Index]; }
  // The id is worked out from the address alone, so a renamed or recoloured collection keeps its
  // id.
  int64_t RemoteID(TRemote Record) const override { return CloudCollections::GetCalendarID(Col(Record)->URL); }
  // A collection tells no time of its change: a value both sides changed keeps this vault's.
  TDateTime RemoteLastChanged(TRemote) const override { return TDateTime(); }
  QString RemoteName(TRemote Record) const override { return Col(Record)->Name; }
  int32_t RemoteHash(TRemote Record) const override
  {
    TCDCollection Values;
    Values.FName = Col(Record)->Name;
    Values.FCalendarColor = static_cast<TColor>(Col(Record)->Color);
    const int32_t Hash = CloudCollections::GetCalendarHash(Values);
    // A hash of 0 becomes 1, so the merge never gets 0 for a collection that exists.
    return Hash == 0 ? 1 : Hash;
  }
  QString RemoteKey(TRemote Record) const override { return Col(Record)->URL; }
  TRemote AddRemote() override
  {
    auto Collection = std::make_unique<TRemoteCollection>();
    // Known before the collection exists: its id is the record's remote id.
    Collection->URL = FRoot.NewCalendarURL();
    Collection->Created = true;
    FRemotes.push_back(Collection.get());
    FOwned.push_back(std::move(Collection));
    return FRemotes.back();
  }
  void RemoveRemote(TRemote Record) override
  {
    TRemoteCollection* Collection = Col(Record);
    FRemotes.erase(std::find(FRemotes.begin(), FRemotes.end(), Collection));
    // A collection made in this run is not on the server yet, and the birthdays one is never
    // deleted there: both just leave the list, without a question.
    if (Collection->Created || IsBirthdays(Collection->URL))
      return;
    const int Count = FOptions.CloudItemCount ? FOptions.CloudItemCount(Collection->URL) : 0;
    Confirm(Collection->Name, Count, true);
    FRemoved.push_back(Collection);
  }
  bool RemoteDirty() const override
  {
    return !FRemoved.empty() || std::any_of(FRemotes.begin(), FRemotes.end(), [](const TRemoteCollection* C) {
             return C->Created || C->NameChanged || C->ColorChanged;
           });
  }

  int LocalCount() const override { return static_cast<int>(FLocals.size()); }
  TLocal Local(int Index) const override { return FLocals[Index]; }
  TLocal FindLocal(int64_t id) const override
  {
    const auto It = std::find_if(FLocals.begin(), FLocals.end(), [&](TLocal F) { return FFolders.ID(F) == id; });
    return It == FLocals.end() ? nullptr : *It;
  }
  int64_t LocalID(TLocal Item) const override { return FFolders.ID(Item); }
  TDateTime LocalLastChanged(TLocal Item) const override { return FFolders.LastChanged(Item); }
  QString LocalName(TLocal Item) const override { return FFolders.Name(Item); }
  TLocal AddLocal() override
  {
    TLocal Folder = FFolders.Add();
    FLocals.push_back(Folder);
    return Folder;
  }
  void DeleteLocal(TLocal Item) override
  {
    // Asked first: a refusal throws before the list or the folder has been touched.
    Confirm(FFolders.Name(Item), FFolders.ItemCount(Item), false);
    DropLocal(Item);
    FFolders.Delete(Item);
  }
  // Takes the folder off the merge's list without deleting it. Item must be in that list, because
  // what the search finds is erased directly.
  void DropLocal(TLocal Item) override { FLocals.erase(std::find(FLocals.begin(), FLocals.end(), Item)); }

  bool HasValues() const override { return true; }
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override
  {
    // Both sides have to write a value the same way, the colour as decimal text, or equal values
    // would compare as different.
    return {{NameKey, FFolders.Name(Item)}, {ColorKey, QString::number(FFolders.Color(Item))}};
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override
  {
    return {{NameKey, Col(Record)->Name}, {ColorKey, QString::number(Col(Record)->Color)}};
  }
  // Takes the value from the record rather than from the text passed in, so the colour need not be
  // parsed back.
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString*) override
  {
    if (Key == NameKey)
      FFolders.SetName(Item, Col(Record)->Name);
    else if (Key == ColorKey)
      FFolders.SetColor(Item, Col(Record)->Color);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    FFolders.SetName(Item, Col(Record)->Name);
    FFolders.SetColor(Item, Col(Record)->Color);
    FFolders.SetReadOnly(Item, IsBirthdays(Col(Record)->URL));
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    TRemoteCollection* Collection = Col(Record);
    // Never written: a change made here gives way to the server's.
    if (IsBirthdays(Collection->URL))
    {
      CopyToLocal(Record, Item);
      return;
    }
    const QString Name = FFolders.Name(Item);
    const int32_t Color = FFolders.Color(Item);
    // The earlier flag is kept: once "Work" has become "Home", a second copy finds the names
    // equal, yet the rename still has to be sent.
    Collection->NameChanged = Collection->NameChanged || Name != Collection->Name;
    Collection->ColorChanged = Collection->ColorChanged || Color != Collection->Color;
    Collection->Name = Name;
    Collection->Color = Color;
  }
  void StoreLocal() override { FFolders.Store(); }
  void StoreRemote() override
  {
    const QString Base = FRoot.GetBaseURL();
    for (TRemoteCollection* Collection : FRemoved)
    {
      // DeleteCalendar takes no address and works on the client's base, which is therefore pointed
      // at each collection in turn and set back after the loop. IndexName and ResourceMoves read
      // that base as the root.
      FRoot.SetBaseURL(Collection->URL);
      FRoot.DeleteCalendar();
    }
    FRemoved.clear();
    FRoot.SetBaseURL(Base);
    for (TRemoteCollection* Collection : FRemotes)
    {
      // A new collection carries its name and colour in the creation itself; an existing one gets
      // a separate request for each value that changed.
      if (Collection->Created)
        FRoot.CreateCalendar(Collection->Name, FOptions.Events ? 1 : 2, static_cast<TColor>(Collection->Color),
                             Collection->URL);
      else if (Collection->NameChanged)
        FRoot.ChangeDisplayName(Collection->URL, Collection->Name);
      if (!Collection->Created && Collection->ColorChanged)
        FRoot.ChangeCalColor(Collection->URL, static_cast<TColor>(Collection->Color));
      // Created stays set, because SyncCollections copies it into the pairs after the merge.
      Collection->NameChanged = Collection->ColorChanged = false;
    }
  }

  // Null for a collection the merge removed, since it has left FRemotes by then.
  const TRemoteCollection* FindRemote(int64_t id) const
  {
    const auto It = std::find_if(FRemotes.begin(), FRemotes.end(), [&](TRemote R) { return RemoteID(R) == id; });
    return It == FRemotes.end() ? nullptr : *It;
  }

private:
  static TRemoteCollection* Col(TRemote Record) { return static_cast<TRemoteCollection*>(Record); }
  // A folder goes with its items only when the user agrees: else nothing of the run is kept.
  void Confirm(const QString& Name, int Count, bool InCloud) const
  {
    // An empty folder goes without a question. With items in it a missing callback counts as a
    // refusal, so a deletion needs an explicit yes.
    if (Count == 0)
      return;
    if (!FOptions.ConfirmDeletion || !FOptions.ConfirmDeletion(Name, Count, InCloud))
      throw Exception(GetLangStr(FolderKeptText).replace(QLatin1String("%s"), Name));
  }

  TCDCalendar& FRoot;
  TCollectionFolders& FFolders;
  const TCollectionsOptions& FOptions;
  // Owns the collections for the whole run; FRemotes and FRemoved hold plain pointers to them, so
  // taking one off the merge's list does not free it.
  std::vector<std::unique_ptr<TRemoteCollection>> FOwned;
  std::vector<TRemoteCollection*> FRemotes;
  std::vector<TRemoteCollection*> FRemoved;
  std::vector<TLocal> FLocals;
};
}

bool IsBirthdays(const QString& URL)
{
  return URL.contains(QLatin1String("/contact_birthdays/"));
}

// Brings a full address and a bare path to one form, so they can be compared. "/cal/work" becomes
// "/cal/work/", and a full address with that path gives the same text. A bare path keeps its own
// encoding.
QString CollectionPath(const QString& URL)
{
  QString Path = URL.contains(QLatin1String("://")) ? QUrl(URL).path(QUrl::FullyEncoded) : URL;
  if (!Path.endsWith(u'/'))
    Path += u'/';
  return Path;
}

bool InCollection(const TSyncInfo& Record, const QString& URL)
{
  if (Record.FID2Str.isEmpty())
    return false;
  // Compared as the server reads them: one spelling may encode what the other does not.
  const auto Decoded = [](const QString& Path) { return QUrl::fromPercentEncoding(Path.toUtf8()); };
  // The record's address is cut after its last slash: "/cal/my%20work/1.ics" gives
  // "/cal/my%20work/", which matches a collection spelled "/cal/my work". A resource in a deeper
  // folder does not match.
  return Decoded(CollectionPath(Record.FID2Str.left(Record.FID2Str.lastIndexOf(u'/') + 1))) ==
         Decoded(CollectionPath(URL));
}

// Narrows the list to one pair, leaving records whose address lies in URL and whose item is in
// idFolder. An item missing from FolderOf counts as in idFolder, so the record of a deleted item
// stays and its deletion can still be noticed.
void KeepRecordsOf(TSyncInfoList& Records, const QString& URL, int64_t idFolder, const TFolderOf& FolderOf)
{
  // Backwards, so that dropping a record does not shift those still to be looked at.
  for (int I = Records.Count() - 1; I >= 0; --I)
    if (const TSyncInfo* Record = Records.Get(I);
        !InCollection(*Record, URL) || FolderOf.value(Record->FidLocalRecord, idFolder) != idFolder)
      Records.DropFromList(I);
}

// Compares three places for each record: the folder the item is in now, the collection its stored
// address names, and the collection the server lists it in. The local move is tested first, so it
// wins when both sides moved the item. MoveResource, DeleteResource and SetFolder must be set
// where a move may occur; Log may be empty. Answers the number of moves met.
int FollowMoves(TSyncInfoList& Records, const std::vector<TPairedCollection>& Pairs, TFolderOf& FolderOf,
                const TListedIn& Listed, const TMoveActions& Actions)
{
  const auto Log = [&](const QString& Line) {
    if (Actions.Log)
      Actions.Log(Line);
  };
  const auto PairOfURL = [&](const QString& URL) -> const TPairedCollection* {
    const auto It = std::find_if(Pairs.begin(), Pairs.end(),
                                 [&](const TPairedCollection& P) { return CollectionPath(P.URL) == CollectionPath(URL); });
    return It == Pairs.end() ? nullptr : &*It;
  };
  int Moved = 0;
  for (int I = Records.Count() - 1; I >= 0; --I)
  {
    TSyncInfo* Record = Records.Get(I);
    const auto Folder = FolderOf.constFind(Record->FidLocalRecord);
    // A record without its resource's address cannot tell where the item was.
    if (Folder == FolderOf.constEnd() || Record->FID2Str.isEmpty())
      continue;
    const QString FileName = Record->FID2Str.mid(Record->FID2Str.lastIndexOf(u'/') + 1);
    // Null when the item's folder has no collection in this run; such a record is left as it is.
    const TPairedCollection* Now = FindCalendar(Pairs, *Folder);
    const auto Was = std::find_if(Pairs.begin(), Pairs.end(),
                                  [&](const TPairedCollection& P) { return InCollection(*Record, P.URL); });
    const TPairedCollection* Before = Was == Pairs.end() ? nullptr : &*Was;
    // Empty when no listed collection holds the resource, which rules out both a MOVE and a
    // deletion below.
    const QString ListedIn = Listed.value(Record->FidRecord);
    // The file name is kept and the collection part replaced: "/cal/a/1.ics" pointed at "/cal/b/"
    // becomes "/cal/b/1.ics".
    const auto Repoint = [&](const TPairedCollection& To) {
      Record->SetID2Str(CollectionPath(To.URL) + FileName);
      Record->SetLastChanged(Record->FLastChanged);
      Record->Store(0, false);
    };
    // Suppose the record names collection A and the item is now in folder B. If the server lists
    // it in B, the record is just repointed; if in a writable A, a MOVE is tried first. A
    // read-only B is left alone.
    if (Now && Now != Before && !Now->ReadOnly)
    {
      // Moved here.
      Log(QStringLiteral("MoveItem1 %1  %2").arg(Record->FidLocalRecord).arg(Now->URL));
      ++Moved;
      if (PairOfURL(ListedIn) == Now)
        Repoint(*Now);  // the other client moved it the same way
      else if (Before && !Before->ReadOnly && PairOfURL(ListedIn) == Before && Actions.MoveResource(Record->FID2Str, Now->URL))
        Repoint(*Now);
      else
      {
        // No MOVE was possible or it was refused: the old resource is deleted where it is still
        // listed in a writable collection, and the record goes too, which leaves the item in its
        // new folder without a record.
        if (Before && !Before->ReadOnly && PairOfURL(ListedIn) == Before)
          Actions.DeleteResource(Record->FID2Str);
        Records.Delete(I, false);
      }
    }
    else if (Now && Now == Before && !ListedIn.isEmpty() && PairOfURL(ListedIn) != Before)
    {
      // Moved by another client, into another collection of the profile.
      const TPairedCollection* To = PairOfURL(ListedIn);
      if (!To)
        continue;
      Log(QStringLiteral("MoveItem2 %1  %2").arg(Record->FidLocalRecord).arg(To->URL));
      ++Moved;
      Actions.SetFolder(Record->FidLocalRecord, To->idLocal);
      // The map has to follow the item, because KeepRecordsOf and the gate's Needed judge by it
      // where the item is.
      FolderOf.insert(Record->FidLocalRecord, To->idLocal);
      Repoint(*To);
    }
  }
  return Moved;
}

// Reads the tags of each paired collection with a client of its own and maps each resource's id to
// the collection's address. An error from any collection ends the whole listing, so a partial map
// is never answered.
TListedIn ListCollections(const std::vector<TPairedCollection>& Pairs,
                          const std::function<void(TCDCalendar& Client, const QString& URL)>& SignIn)
{
  TListedIn Listed;
  for (const TPairedCollection& Pair : Pairs)
  {
    TCDCalendar Client;
    SignIn(Client, Pair.URL);
    Client.LoadAllItemsETags();
    // An id listed in two collections keeps the first in the order of Pairs. FollowMoves looks it
    // up by the record's FidRecord.
    for (const auto& Item : Client.Items())
      if (const int64_t ID = CloudDav::RemoteIDOf(Item->FHRef); !Listed.contains(ID))
        Listed.insert(ID, Pair.URL);
  }
  return Listed;
}

// Root is held by reference and must outlive the callbacks, while its base address is copied here,
// so a later SetBaseURL does not change how relative addresses are resolved.
TMoveActions ResourceMoves(TCDCalendar& Root, const std::function<void(const QString& Line)>& Log)
{
  TMoveActions Moves;
  const QUrl Base(Root.GetBaseURL());
  Moves.MoveResource = [&Root, Base, Log](const QString& HRef, const QString& URL) {
    const QString To = URL + HRef.mid(HRef.lastIndexOf(u'/') + 1);
    try
    {
      // With "Overwrite: F" the server refuses the move when the target exists. A protocol error
      // is answered as false, which sends FollowMoves to its other way; other exceptions pass
      // through.
      Root.Connection().Request("MOVE", Base.resolved(QUrl(HRef)).toString(),
                                {"Destination: " + To.toUtf8(), "Overwrite: F"});
      return true;
    }
    catch (const EDavProtocolError& E)
    {
      if (Log)
        Log(QStringLiteral("MOVE refused: ") + E.Message());
      return false;
    }
  };
  Moves.DeleteResource = [&Root, Base](const QString& HRef) {
    Root.Connection().Request("DELETE", Base.resolved(QUrl(HRef)).toString(), {}, {}, 10, {404});
  };
  Moves.Log = Log;
  return Moves;
}

// Runs the merge, then turns the records left by it into pairs. Pairs stay empty when Done is
// false, so the caller has to look at Done before taking that for a profile without collections.
std::vector<TPairedCollection> SyncCollections(TDB& DB, TCDCalendar& Root, TCollectionFolders& Folders,
                                               TSyncInfoList& Records, const TCollectionsOptions& Options,
                                               const TCloudMergeSettings& Settings, bool& Done)
{
  TCollectionsKind Kind(Root, Folders, Options);
  // Told only once the merge is committed: a deletion the user refused was reported before the
  // question, and the run's counts would name a deletion that never happened.
  std::vector<TCloudChange> Changes;
  TCloudMergeSettings Merge = Settings;
  // Works on a copy of the settings, so the caller's own OnChange stays in place. If the merge
  // throws, the collected changes are lost with this call and none is reported.
  Merge.OnChange = [&Changes](const TCloudChange& Change) { Changes.push_back(Change); };
  Done = CloudMerge(DB, Kind, Records, Merge);
  if (Settings.OnChange)
    for (const TCloudChange& Change : Changes)
      Settings.OnChange(Change);
  std::vector<TPairedCollection> Pairs;
  if (!Done)
    return Pairs;
  for (int I = 0; I < Records.Count(); ++I)
  {
    const TSyncInfo* Record = Records.Get(I);
    // A record whose collection is not in this run's list gets no pair.
    if (const TRemoteCollection* Collection = Kind.FindRemote(Record->FidRecord))
      Pairs.push_back({Record->FidLocalRecord, Collection->URL, Collection->Name, Collection->CTag,
                       Collection->Created, IsBirthdays(Collection->URL)});
  }
  return Pairs;
}

const TPairedCollection* FindCalendar(const std::vector<TPairedCollection>& Pairs, int64_t idLocal)
{
  const auto It = std::find_if(Pairs.begin(), Pairs.end(), [&](const TPairedCollection& P) { return P.idLocal == idLocal; });
  return It == Pairs.end() ? nullptr : &*It;
}

TCollectionsGate::TCollectionsGate(const TThreadParam& Profile, const QString& CTagKey, const QString& LastSeenKey,
                                   TDateTime Latest)
  : FCTagKey(CTagKey), FLastSeenKey(LastSeenKey), FLatest(Latest)
{
  bool IsNumber = false;
  const double Seen = Profile.FParams.Value(LastSeenKey).toDouble(&IsNumber);
  // Without a readable number the time is the zero date, so an item with a later time makes its
  // folder needed.
  FLastSeen = IsNumber ? TDateTime(Seen) : TDateTime();
  // The saved text is a comma-separated list cut at the first equals sign: "/cal/a/=5,/cal/b/=7"
  // gives tag 5 for the first collection and 7 for the second. An entry without an address is
  // skipped.
  for (const QString& Pair : Profile.FParams.Value(CTagKey).split(u',', Qt::SkipEmptyParts))
    if (const qsizetype Equals = Pair.indexOf(u'='); Equals > 0)
      FSaved.insert(Pair.left(Equals), Pair.mid(Equals + 1));
}

// Answers true unless everything agrees. Tags and times are compared first, as they need no walk
// through the records; the counts then catch what those miss.
bool TCollectionsGate::Needed(const TPairedCollection& Pair, const TSyncInfoList& Records, const TFolderOf& FolderOf,
                              TDateTime LatestInFolder) const
{
  const auto Saved = FSaved.constFind(Pair.URL);
  if (Pair.Created || Pair.CTag.isEmpty() || Saved == FSaved.constEnd() || *Saved != Pair.CTag ||
      LatestInFolder.Value() > FLastSeen.Value())
    return true;
  // An item gone from the folder (deleted, or moved to another one), or one the records do not
  // name.
  int Named = 0;
  for (int I = 0; I < Records.Count(); ++I)
    if (const TSyncInfo* Record = Records.Get(I); InCollection(*Record, Pair.URL))
    {
      // A deleted item is not in the map and gives -1, which differs from the folder's id just as
      // another folder's id does.
      if (FolderOf.value(Record->FidLocalRecord, -1) != Pair.idLocal)
        return true;
      ++Named;
    }
  int Live = 0;
  for (auto It = FolderOf.cbegin(); It != FolderOf.cend(); ++It)
    Live += It.value() == Pair.idLocal ? 1 : 0;
  // With three records and four items in the folder, one item has no record yet, even if its time
  // is older than the last one seen.
  return Live != Named;
}

// Call once the pairs' items have been dealt with. It replaces the whole saved set, so collections
// no longer paired drop out, and sorting gives the same text whatever the order of the pairs. The
// profile is untouched until Store.
void TCollectionsGate::Passed(const std::vector<TPairedCollection>& Pairs)
{
  QStringList Texts;
  for (const TPairedCollection& Pair : Pairs)
    Texts << Pair.URL + u'=' + Pair.CTag;
  Texts.sort();
  FNew = Texts.join(u',');
  FPassed = true;
}

void TCollectionsGate::Store(TThreadParam& Profile) const
{
  // A run that broke off keeps the old tags, so the next one looks at the changed collections
  // again.
  if (!FPassed)
    return;
  Profile.FParams.SetValue(FCTagKey, FNew);
  // 17 significant digits bring a double back exactly; a rounded time could make an item already
  // seen look newer.
  Profile.FParams.SetValue(FLastSeenKey, QString::number(FLatest.Value(), 'g', 17));
}
}
