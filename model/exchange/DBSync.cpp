/*
 * Synchronizes two vaults, the local FDB1 and the remote FDB2, one way or both ways.
 * Synchronization builds a TDBSync and calls Run, which goes through the kinds of data in a fixed
 * order, since later steps use what earlier ones set up, such as the user lists. MergeList is the
 * general merge of two item lists: it checks the remembered pairs, matches what has none, copies
 * or deletes, and stores the pairs at the end. A Cancel is kept in FCancelled, which Run checks
 * between its steps.
 */
#include "model/exchange/DBSync.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/RecordMerge.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/ItemUtils.h"
#include "model/items/ParamStore.h"
#include "model/items/User.h"
#include "model/items/ZELKItemList.h"

namespace
{
constexpr int UsersStatusText = /*lang*/ 1042;

// The users of a vault as its connection may read them: its administrator reads the users'
// table, any other user only what the view of the active users shows.
void LoadUsers(TUserList& Users, bool Administrator)
{
  if (Administrator)
    Users.Load();
  else
    Users.LoadReadable();
}
}

// The selection is kept twice: as text for loading the local items, and split into ids for
// membership tests. An empty FSelectedIDs means that the whole vault takes part.
TDBSync::TDBSync(TDB& DB1, TDB& DB2, uint8_t Direction, TItemTypes ItemTypes, bool DeleteItems,
                 const QString& Selection, const QString& CategoryFilter, TSyncType SyncType, TDBSyncCounts& Counts)
  : FDB1(DB1), FDB2(DB2), FDirection(Direction), FItemTypes(ItemTypes), FDeleteItems(DeleteItems),
    FSelection(Selection), FSelectedIDs(SplitIDs(Selection)), FCategoryFilter(CategoryFilter), FSyncType(SyncType),
    FCounts(Counts)
{
}

TDBSync::~TDBSync() = default;

void TDBSync::Run()
{
  // Must come before the first pair list is built in SyncUsers, because it deletes stored pairs
  // and may change the id of FDB1.
  SeparateCopies();
  // Comes before all item steps because it creates the two lists that Users() dereferences.
  SyncUsers();
  if (FCancelled)
    return;
  if (Has(itTask) || Has(itToDo) || Has(itMessage))
  {
    SyncCategories();
    if (FCancelled)
      return;
  }
  // Without a selection the whole vault takes part, its sync profiles with it; a selection takes
  // them along when a selected event or to-do lies in another account than the local one.
  if (FSelectedIDs.isEmpty() ||
      ((Has(itContact) || Has(itNote) || Has(itTask) || Has(itToDo)) && NotLocalAccount()))
  {
    SyncProfiles();
    if (FCancelled)
      return;
    SyncAccounts();
    if (FCancelled)
      return;
  }
  if (Has(itMessage))
  {
    SyncMail();
    if (FCancelled)
      return;
    for (const char* Name : {"SpamFilterMessages", "SpamFilterWords"})
      CopyParam(QString::fromLatin1(Name));
  }
  // A selection of to-dos brings the contacts step along even when contacts themselves were not
  // chosen.
  if (Has(itContact) || (Has(itToDo) && !FSelectedIDs.isEmpty()))
  {
    SyncContacts(false);
    if (FCancelled)
      return;
    if (Has(itMessage))
    {
      SyncContacts(true);
      if (FCancelled)
        return;
    }
  }
  if (Has(itNote))
  {
    SyncNoteIcons();
    if (FCancelled)
      return;
    SyncNotes();
    if (FCancelled)
      return;
    CopyParam(QStringLiteral("NoteStickSleepFor"));
  }
  if (Has(itTask) || Has(itToDo))
  {
    if (Has(itTask))
    {
      SyncEvents();
      if (FCancelled)
        return;
    }
    if (Has(itToDo))
    {
      SyncToDos();
      if (FCancelled)
        return;
    }
    CopyParam(QStringLiteral("Locations"));
  }
  if (Has(itPassEntry))
  {
    // When the notes took part, their step has already synchronized the icons and FIconPairs is
    // set, so the icons are not done twice.
    if (!FIconPairs)
      SyncNoteIcons();
    if (FCancelled)
      return;
    SyncPasswords();
    if (FCancelled)
      return;
  }
  SyncLinks();
  // A run with a selection ends here. Templates and the general settings belong to the vault as a
  // whole.
  if (FCancelled || !FSelectedIDs.isEmpty())
    return;
  SyncTemplates();
  if (FCancelled)
    return;
  for (const char* Name : {"OfflineMode", "Tags", "TagsShortcuts"})
    CopyParam(QString::fromLatin1(Name));
}

bool TDBSync::NotLocalAccount()
{
  TDB& Master = FDirection == DBSyncDirection::ToOther ? FDB1 : FDB2;
  for (const QString& ID : FSelectedIDs)
  {
    const int64_t id = ID.toLongLong();
    const TItemType Type = GetItemType(id);
    QString SQL;
    if (Type == itTask && Has(itTask))
      SQL = QStringLiteral(
        "select idAccount from CalendarEditView where idCalendar=(select Calendar from TaskEditView where idTask=:P0)");
    else if (Type == itToDo && Has(itToDo))
      SQL = QStringLiteral("select idAccount from ToDoListEditView where idToDoList=(select idList from ToDoEditView "
                           "where idToDo=:P0)");
    else
      continue;
    // Account 1 is the local one. A single selected item in any higher account is enough, so the
    // search stops there.
    if (Master.ReadFieldAsInt64(SQL, id) > 1)
      return true;
  }
  return false;
}

void TDBSync::SeparateCopies()
{
  const int32_t id = StoredDBID(FDB1);
  // Two files with the same id are copies of one another, and pairs filed under that id could not
  // tell them apart. Files with different ids are left as they are.
  if (id != StoredDBID(FDB2))
    return;
  const QString Forget =
    QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2").arg(int(FSyncType)).arg(id);
  FDB1.ExecWriteSQL(1, Forget, false);
  FDB2.ExecWriteSQL(1, Forget, false);
  // Starts equal to the old id so that the loop runs at least once, and repeats in case CreateID
  // returns that same id. Only FDB1 is renamed; FDB2 keeps its id.
  int32_t NewID = id;
  while (NewID == id)
    NewID = CreateID(1);
  FDB1.ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), NewID, false);
}

// Shows the progress and returns true once the user has cancelled. FCancelled is not reset here,
// so a Cancel noticed in one step also stops Run after it.
bool TDBSync::Step(int Position, int Count)
{
  StatusProgress(Position, Count);
  if (StatusCancelled())
    FCancelled = true;
  return FCancelled;
}

// Valid only after SyncUsers has created both lists.
TUserList& TDBSync::Users(bool Remote) const
{
  return Remote ? *FRemoteUsers : *FLocalUsers;
}

// ---------------------------------------------------------------------------------------------
// Item lists

bool TDBSync::MergeList(TListMerge& Merge)
{
  TZELKItemList& Local = *Merge.Local;
  TZELKItemList& Remote = *Merge.Remote;
  TSyncPairs& Pairs = *Merge.Pairs;
  const bool ToOther = Bit(DBSyncDirection::ToOther), ToLocal = Bit(DBSyncDirection::ToLocal);
  // A negative CountType marks a merge whose uncopied items are not counted.
  const auto NotCopied = [&] {
    if (Merge.CountType >= 0)
      ++FCounts.NotCopied[Merge.CountType];
  };

  // The pair check.
  std::unordered_map<const TZELKItem*, TSyncInfo*> Paired;  // remote item → its pair
  std::unordered_set<const TZELKItem*> LocalOut;            // paired or left out of this merge
  std::unordered_set<const TZELKItem*> RemoteOut;
  QStringList DeleteLocal, DeleteRemote;
  const int PairCount = Pairs.Count();
  // Backwards, because Pairs.Delete(I) would shift the pairs still to be checked.
  for (int I = PairCount - 1; I >= 0; --I)
  {
    if (Step(PairCount - I, PairCount))
      return false;
    TSyncInfo* Info = Pairs.Get(I);
    TZELKItem* L = Local.FindItem(Info->FidLocalRecord);
    TZELKItem* R = Remote.FindItem(Info->FidRecord);
    if (L && R)
    {
      // Both items still exist. They are only linked here; whether one is copied over the other is
      // decided in the loop over the remote items.
      Info->FPLocalRecord = L;
      Info->FPRecord = R;
      Paired[R] = Info;
      LocalOut.insert(L);
      continue;
    }
    // A local item outside the selection was not loaded, which says nothing about it: its pair
    // stays, and its partner keeps out of this merge.
    if (!L && !FSelectedIDs.isEmpty() && !FSelectedIDs.contains(QString::number(Info->FidLocalRecord)))
    {
      if (R)
        RemoteOut.insert(R);
      continue;
    }
    // The remote partner is gone. If changes go to the local side, the deletion is carried over:
    // the item keeps out of this merge and is deleted if FDeleteItems is set. Otherwise it stays
    // unpaired and may be matched or copied to the remote side again.
    if (L)
    {
      if (ToLocal)
      {
        LocalOut.insert(L);
        if (FDeleteItems)
          DeleteLocal << QString::number(L->GetidItem());
      }
    }
    else if (R && ToOther)
    {
      // The mirror case, a local item that was deleted. Without the direction to the remote side,
      // the remote item stays unpaired and can come back as a new local one.
      RemoteOut.insert(R);
      if (FDeleteItems)
        DeleteRemote << QString::number(R->GetidItem());
    }
    // Reached when at least one side is missing, also when both are, so the pair has nothing left
    // to connect.
    Pairs.Delete(I);
  }
  DeleteIDs(Merge, Local, DeleteLocal);
  DeleteIDs(Merge, Remote, DeleteRemote);
  // The same lists collect the second round of deletions below, so the ids already handled must
  // not stay in them.
  DeleteLocal.clear();
  DeleteRemote.clear();

  StatusNextStep();
  // Collected before the remote loop adds new local items, which would otherwise be taken for
  // unpaired ones and copied back.
  std::vector<TZELKItem*> Candidates;
  const auto Takes = [&](TZELKItem* Item) { return !Merge.Take || Merge.Take(*Item); };
  for (int I = 0; I < Local.Count(); ++I)
    if (!LocalOut.count(Local.Get(I)) && Takes(Local.Get(I)))
      Candidates.push_back(Local.Get(I));
  const int Count = Remote.Count();
  for (int I = 0; I < Count; ++I)
  {
    if (Step(I + 1, Count))
      return false;
    TZELKItem* R = Remote.Get(I);
    if (RemoteOut.count(R) || !Takes(R))
      continue;
    const auto Pair = Paired.find(R);
    if (Pair != Paired.end())
    {
      TSyncInfo* Info = Pair->second;
      TZELKItem& L = *static_cast<TZELKItem*>(Info->FPLocalRecord);
      if (!CopyChangedPair(*Info, L, *R, L.FLastChanged, R->FLastChanged, FDirection, Merge.Copy))
        NotCopied();
      continue;
    }
    // An unpaired remote item is compared with the unpaired local ones before anything new is
    // made. Items that exist on both sides, as on a first synchronization, are thus joined instead
    // of doubled.
    if (TZELKItem* Match = TakeMatch(Candidates, *R, Merge.Equal))
    {
      TSyncInfo* Info = Pairs.Add(Match->GetidItem(), R->GetidItem());
      if (!CopyJoined(*Info, *Match, *R, Match->FLastChanged, R->FLastChanged, FDirection, Merge.Copy))
        NotCopied();
    }
    else if (FDirection == DBSyncDirection::ToOther && FDeleteItems)
      DeleteRemote << QString::number(R->GetidItem());
    else if (ToLocal)
    {
      // The new pair takes the change time of the item it was copied from, as the state both sides
      // have in common.
      TZELKItem* New = Merge.AddNew(Local);
      Merge.Copy(*R, *New, false);
      Pairs.Add(New->GetidItem(), R->GetidItem())->SetLastChanged(R->FLastChanged);
    }
  }
  for (TZELKItem* L : Candidates)
  {
    // Tests for exactly this direction, not just its bit. Only a one-way run with deletion makes
    // the target mirror the source; in a two-way run an unmatched item is new and is copied
    // across.
    if (FDirection == DBSyncDirection::ToLocal && FDeleteItems)
      DeleteLocal << QString::number(L->GetidItem());
    else if (ToOther)
    {
      TZELKItem* New = Merge.AddNew(Remote);
      Merge.Copy(*L, *New, true);
      Pairs.Add(L->GetidItem(), New->GetidItem())->SetLastChanged(L->FLastChanged);
    }
  }

  // The hook sees both lists with all copies made but not yet stored.
  if (Merge.BeforeWrite)
    Merge.BeforeWrite();
  StatusNextStep();
  DeleteIDs(Merge, Local, DeleteLocal);
  DeleteIDs(Merge, Remote, DeleteRemote);
  Merge.Store(Local);
  Merge.Store(Remote);
  // Written after both lists, so if storing one of them throws, no pair is stored for an item that
  // was never written.
  Pairs.Store();
  return true;
}

void TDBSync::DeleteIDs(TListMerge& Merge, TZELKItemList& List, const QStringList& IDs)
{
  // With nothing to delete, neither the merge's own hook nor DeleteItems is called with an empty
  // id list.
  if (IDs.isEmpty())
    return;
  if (Merge.DeleteIDs)
    Merge.DeleteIDs(List, IDs.join(u','));
  else
    // A step that holds its own write open on a file deletes inside it.
    List.DeleteItems(IDs.join(u','), false, List.GetDB().InTransaction(1));
}

void TDBSync::LoadSides(TZELKItemList& Local, TZELKItemList& Remote, bool ByLevel, bool All)
{
  // The selection narrows only the local side. The remote list is loaded whole so that partners
  // and matches can be found in it; MergeList allows for the local items that are missing for this
  // reason.
  if (FSelectedIDs.isEmpty() || All)
    Local.LoadAll();
  else
    Local.Load(FSelection);
  Remote.LoadAll();
  if (!ByLevel)
    return;
  Local.SortByLevel(false);
  Remote.SortByLevel(false);
}

// ---------------------------------------------------------------------------------------------
// Users

int64_t ConvertAccess(const TUserList& Source, const TUserList& Target, int64_t Mask)
{
  // No bits and all bits name no particular users, so they mean the same in both vaults and pass
  // unchanged.
  if (Mask == 0 || Mask == -1)
    return Mask;
  int64_t Result = 0;
  for (int Bit = 0; Bit < 64; ++Bit)
  {
    // Shifted as unsigned, because bit 63 is the sign bit of the signed type.
    const int64_t One = static_cast<int64_t>(uint64_t(1) << Bit);
    if ((Mask & One) == 0)
      continue;
    const TUser* User = Source.FindMask(One);
    if (!User)
      continue;
    // Users are matched by name, since each vault hands out its own masks. Take a mask of 6, from
    // source users with bits 2 and 4: if the target knows only the first name, with mask 8, the
    // result is 8. A user without a namesake loses the access, and the result may be 0.
    if (const TUser* Namesake = Target.FindUser(User->FName))
      Result |= Namesake->FMask;
  }
  return Result;
}

void TDBSync::SyncUsers()
{
  // Only a vault's administrator manages its users.
  const bool LocalAdmin = FDB1.UserID() == 1, RemoteAdmin = FDB2.UserID() == 1;
  FLocalUsers = std::make_unique<TUserList>(FDB1);
  FRemoteUsers = std::make_unique<TUserList>(FDB2);
  LoadUsers(*FLocalUsers, LocalAdmin);
  LoadUsers(*FRemoteUsers, RemoteAdmin);
  StatusText(GetLangStr(UsersStatusText));
  StatusProgressCount(1);
  TSyncPairs Pairs(FDB1, FDB2, DBSyncSet::Users, FSyncType);
  TRecordMerge<TUser> Merge;
  Merge.SetLists(*FLocalUsers, *FRemoteUsers);
  Merge.SetKeys(&TUser::FidUser, &TUser::FLastChanged);
  // The name alone joins users that have no pair yet.
  Merge.Equal = [](const TUser& L, const TUser& R) { return L.FName == R.FName; };
  Merge.Copy = [](const TUser& Source, TUser& Target, bool) {
    // Masks are the target's own: a writer there writes with the bits it reads with.
    Target.SetWriteAccessMask(Source.FWriteAccessMask != 0 ? Target.FReadAccessMask : 0);
    Target.SetName(Source.FName);
    Target.SetEditCategory(Source.FEditCategory);
    Target.SetEditContField(Source.FEditContField);
    Target.SetEditNoteIcon(Source.FEditNoteIcon);
    Target.SetFullAccess(Source.FFullAccess);
    Target.SetActive(Source.FActive);
    Target.SetFullName(Source.FFullName);
    // With the source's change time the two copies count as equally old afterwards.
    Target.FLastChanged = Source.FLastChanged;
    Target.FModified = true;
  };
  Merge.Delete = [&](TUser& User, bool Remote) { Users(Remote).DeleteUser(User.FidUser); };
  Merge.Progress = Progress();
  // A merge that did not run to its end leaves both user tables and the pairs unwritten.
  if (!Merge.Run(Pairs, FDirection, FDeleteItems))
    return;
  if (LocalAdmin)
    FLocalUsers->Store();
  if (RemoteAdmin)
    FRemoteUsers->Store();
  // A pair needs the ids of both users: a side read by another user has none, and its new users
  // were never written. The pairs stay as they were.
  if (!LocalAdmin || !RemoteAdmin)
    return;
  // New users have their ids only after the two stores above, so the pairs can be completed only
  // now.
  Merge.FixNewIds();
  // An id of 0 means that one side still has no stored user, and such a pair would point nowhere.
  for (int I = Pairs.Count() - 1; I >= 0; --I)
    if (Pairs.Get(I)->FidLocalRecord == 0 || Pairs.Get(I)->FidRecord == 0)
      Pairs.Delete(I);
  Pairs.Store();
  // Later steps keep using these lists through Users(), so they are read again as stored.
  if (LocalAdmin)
    FLocalUsers->Load();
  if (RemoteAdmin)
    FRemoteUsers->Load();
}

// ---------------------------------------------------------------------------------------------
// Settings

void TDBSync::CopyParam(const QString& Name)
{
  // In a two-way run neither vault leads, so there is no telling whose setting should win, and
  // both keep their own.
  if (FDirection != DBSyncDirection::ToOther && FDirection != DBSyncDirection::ToLocal)
    return;
  const bool ToRemote = FDirection == DBSyncDirection::ToOther;
  const QString Value = LoadParam(ToRemote ? FDB1 : FDB2, Name);
  // Storing an empty value deletes it: a file that never had the setting (a new one) must not
  // wipe the other's tag list.
  if (!Value.isEmpty())
    StoreParam(ToRemote ? FDB2 : FDB1, Name, Value);
}

void Synchronization(TDB& DB1, TDB& DB2, uint8_t Direction, TItemTypes ItemTypes, bool DeleteItems,
                     const QString& Selection, const QString& CategoryFilter, TSyncType SyncType, TDBSyncCounts& Counts)
{
  // The temporary object lives until Run returns. The counts are added to the caller's Counts.
  TDBSync(DB1, DB2, Direction, ItemTypes, DeleteItems, Selection, CategoryFilter, SyncType, Counts).Run();
}
