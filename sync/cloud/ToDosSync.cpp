#include "sync/cloud/ToDosSync.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/SyncInfo.h"
#include "model/types/RepeatInfo.h"
#include "model/types/ToDoList.h"
#include "platform/core/Exception.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CalDavItems.h"
#include "sync/cloud/CancelWatch.h"
#include "sync/cloud/DavResources.h"

namespace CloudToDos
{
namespace
{
using CloudDav::IsWhole;
using CloudDav::RemoteIDOf;

// "Deleted here and changed in the cloud: kept with the cloud's change".
constexpr int KeptFromCloudText = /*lang*/ 4360;
// "The cloud's to-do %s cannot be read …".
constexpr int UnreadableText = /*lang*/ 4399;

QString FileStem(const QString& HRef)
{
  const QString File = HRef.mid(HRef.lastIndexOf(u'/') + 1);
  const qsizetype Dot = File.lastIndexOf(u'.');
  return Dot < 0 ? File : File.left(Dot);
}

class TToDosKind : public CloudDav::TItemsKind<TCDTask, TToDo, TToDoList>
{
public:
  TToDosKind(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TToDoPairs& Pairs,
             const TToDosSyncOptions& Options)
    : TItemsKind(DB, Calendar, SyncInfo), FEvents(Options.Events), FPairs(Pairs)
  {
    UseLinks(Options.Links);
    UseSyncToken(Options.CollectionCreated ? QString() : Options.SyncToken, Options.NewSyncToken);
    FPairs.CollectionList = Options.idList;
    FLocal.LoadAccount(Options.idAccount);
    for (int I = 0; I < FLocal.Count(); ++I)
      if (Options.idList == 0 || FLocal.Items(I)->GetidList() == Options.idList)
        Take(FLocal.Items(I));
    FPairs.UIDOf = [this](int64_t idLocal) { return UIDOfLocal(idLocal); };
    FPairs.LocalOf = [this](const QString& UID) { return LocalOfUID(UID); };
    if (FPairs.Contacts)
      LoadAssignees(DB);
  }

  // Lists the collection and downloads what the merge may need: the resources without a record
  // (but those the events pair), those whose ETag moved, those whose to-do changed here (a store
  // edits them in place) and those whose to-do left this vault.
  void LoadRemote() override
  {
    ListCollection();
    QHash<int64_t, TCDItem*> Listed;
    QSet<int64_t> Asked;
    for (const auto& Item : FCalendar.Items())
    {
      const int64_t ID = RemoteIDOf(Item->FHRef);
      Listed.insert(ID, Item.get());
      NoteUID(ID, FileStem(Item->FHRef));
      const int Index = FSyncInfo.IndexOfSyncInfo(false, ID);
      const TSyncInfo* Record = Index < 0 ? nullptr : FSyncInfo.Get(Index);
      if (!Record && FEvents && FEvents->IndexOfSyncInfo(false, ID) >= 0)
      {
        Item->FGetOnNextMultiget = false;
        continue;
      }
      const TToDo* ToDo = Record ? FByID.value(Record->FidLocalRecord) : nullptr;
      Item->FGetOnNextMultiget = !Record || Record->FHash != ListedHash(*Item) || !ToDo ||
                                 Record->FLastChanged.Value() < ToDo->GetLastChanged().Value() ||
                                 LocalOutgrown(const_cast<TToDo*>(ToDo), TSyncFingerprint::FromText(Record->FIDStr));
      if (Item->FGetOnNextMultiget)
        Asked.insert(ID);
    }
    FCalendar.MultiGetFromAllItemsETags(4, 50);
    if (!FCalendar.LoadError().isEmpty())
      throw Exception(FCalendar.LoadError());
    QSet<int64_t> Fetched;
    QSet<int64_t> Damaged;
    for (const auto& Item : FCalendar.Tasks())
    {
      TCDTask* Task = static_cast<TCDTask*>(Item.get());
      const int64_t ID = RemoteIDOf(Task->FHRef);
      // Only what the listing named: a resource made meanwhile waits for the next listing.
      if (!Listed.contains(ID) || Fetched.contains(ID))
        continue;
      if (!IsWhole(*Task, u"VTODO"))
      {
        Damaged.insert(ID);
        continue;
      }
      Fetched.insert(ID);
      NoteUID(ID, Task->FUID);
      TakeLinks(*Task, [this](const QString& Name) { return KnownProperty(Name, FPairs); });
      FRemotes.push_back(Task);
    }
    // A resource of a to-do that was asked for and came as no whole to-do (emptied, or no
    // calendar at all) is as damaged as one cut on the way.
    for (const int64_t ID : std::as_const(Asked))
      if (!Fetched.contains(ID) && FSyncInfo.IndexOfSyncInfo(false, ID) >= 0 && !FetchedEvent(ID))
        Damaged.insert(ID);
    CloudDav::AddUnfetched(
      Listed, Fetched, Damaged, FSyncInfo, [this] { return FCalendar.NewTask(); },
      [this](int64_t idLocal) { return LocalTitle(idLocal); },
      FDamaged, FRemotes);
    if (!Damaged.isEmpty())
      KeepSyncToken();
  }

  QString Noun() const override { return QStringLiteral("ToDo"); }
  int64_t RemoteParentID(TRemote Record) const override
  {
    return Res(Record)->FETagOnly ? 0 : FRemoteOfUID.value(RemoteParentUID(*Res(Record)));
  }
  TDateTime RemoteLastChanged(TRemote Record) const override
  {
    const TDateTime Modified = Res(Record)->GetLastModified();
    return Modified.IsNone() ? Modified : ConvertWallClock(Modified, QStringLiteral("UTC"), QString());
  }
  TRemote AddRemote() override
  {
    TCDTask* Task = FCalendar.NewTask();
    FRemotes.push_back(Task);
    NoteUID(RemoteIDOf(Task->FHRef), Task->FUID);
    return Task;
  }
  int64_t LocalParentID(TLocal Item) const override { return ToDo(Item)->FidParent; }
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    return !Res(Record)->FETagOnly && IsEqual(*Res(Record), *ToDo(Item), FPairs);
  }

  bool HasValues() const override { return true; }
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override { return LocalToDoValues(*ToDo(Item), FPairs); }
  // An assignee whose contact was not paired when the to-do went up (contacts not carried yet,
  // or the contact not sent yet) is named once it is.
  bool LocalOutgrown(TLocal Item, const TSyncFingerprint& Base) const override
  {
    if (!FPairs.Contacts || !Base.HasKeys())
      return false;
    const QString Key = QStringLiteral("Assignees");
    const QString Value = AssigneesValue(FAssignees.value(ToDo(Item)->FidItem), FPairs);
    return !Base.Held(Key, &Value) && !(Value.isEmpty() && Base.Held(Key, nullptr));
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override
  {
    Readable(Record);
    return ToDoValues(*Res(Record), FPairs);
  }
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString*) override
  {
    NoteRule(ToDo(Item), CopyToDo(*Res(Record), *ToDo(Item), FPairs, {Key}));
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    Readable(Record);
    FUIDOfLocal.insert(ToDo(Item)->FidItem, Res(Record)->FUID);
    NoteRule(ToDo(Item), CopyToDo(*Res(Record), *ToDo(Item), FPairs));
    ReceiveLinks(*Res(Record), *ToDo(Item));
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    // A stored resource is edited in place: without its text the lines of other clients
    // would be lost.
    if (Res(Record)->FStored)
      Readable(Record);
    FUIDOfLocal.insert(ToDo(Item)->FidItem, Res(Record)->FUID);
    CopyToDo(*ToDo(Item), *Res(Record), FPairs);
    SendLinks(*ToDo(Item), *Res(Record));
    NoteStore(Res(Record));
  }
  // A parent another client named may close a loop (A under B under A): the to-do where the
  // walk up meets itself goes to the top, so that neither the store nor the tree view loops.
  void BeforeStoreLocal() override
  {
    for (TToDo* Item : FItems)
    {
      QSet<int64_t> Seen{Item->FidItem};
      for (const TToDo* Up = FByID.value(Item->FidParent); Up; Up = FByID.value(Up->FidParent))
        if (Seen.contains(Up->FidItem))
        {
          Item->SetidParent(0);
          break;
        }
        else
          Seen.insert(Up->FidItem);
    }
  }
  void StoreLocal() override
  {
    FLocal.Store(true);
    for (TToDo* Item : std::as_const(FRuleRemoved))
      Item->GetRepeatInfo().Delete(true);
  }

private:
  static TToDo* ToDo(TLocal Item) { return Own(Item); }
  void NoteUID(int64_t ID, const QString& UID)
  {
    if (UID.isEmpty())
      return;
    FUIDOfRemote.insert(ID, UID);
    FRemoteOfUID.insert(UID, ID);
  }
  void NoteRule(TToDo* Item, TRuleChange Change)
  {
    if (Change == TRuleChange::Remove)
      FRuleRemoved.insert(Item);
  }
  bool FetchedEvent(int64_t ID) const
  {
    for (const auto& Item : FCalendar.Events())
      if (RemoteIDOf(Item->FHRef) == ID)
        return true;
    return false;
  }
  QString UIDOfLocal(int64_t idLocal) const
  {
    if (const auto Found = FUIDOfLocal.constFind(idLocal); Found != FUIDOfLocal.cend())
      return *Found;
    const int Index = FSyncInfo.IndexOfSyncInfo(true, idLocal);
    return Index < 0 ? QString() : FUIDOfRemote.value(FSyncInfo.Get(Index)->FidRecord);
  }
  int64_t LocalOfUID(const QString& UID) const
  {
    if (UID.isEmpty())
      return 0;
    for (auto It = FUIDOfLocal.cbegin(); It != FUIDOfLocal.cend(); ++It)
      if (It.value() == UID)
        return It.key();
    const int64_t Remote = FRemoteOfUID.value(UID, GetStrHashInt64(UID + FCalendar.UsedExtension()));
    const int Index = FSyncInfo.IndexOfSyncInfo(false, Remote);
    const int64_t Local = Index < 0 ? 0 : FSyncInfo.Get(Index)->FidLocalRecord;
    return FByID.contains(Local) ? Local : 0;
  }
  void Forget(TToDo* Item) override { FRuleRemoved.remove(Item); }
  // The assignees of every to-do, read at once (as a to-do reads its own: contacts not in the
  // trash).
  void LoadAssignees(TDB& DB)
  {
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select A.idTask,A.idContact from Assignees A left join ContactEditView C "
                                                 "on A.idContact=C.idContact where Status=0"));
    TStatementCloser Closer(SQL);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      FAssignees[SQL.Fields(0).AsInt64()] << QString::number(SQL.Fields(1).AsInt64());
  }
  void Readable(TRemote Record) const { CheckReadable(Record, UnreadableText); }

  const TSyncInfoList* FEvents;
  TToDoPairs FPairs;
  QSet<TToDo*> FRuleRemoved;
  QHash<int64_t, QString> FUIDOfRemote;
  QHash<QString, int64_t> FRemoteOfUID;
  QHash<int64_t, QString> FUIDOfLocal;
  QHash<int64_t, QStringList> FAssignees;
};
}  // namespace

bool SyncToDos(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TToDoPairs& Pairs,
               const TToDosSyncOptions& Options, const TCloudMergeSettings& Settings)
{
  return CloudDav::MergeCalendar(DB, Calendar, SyncInfo, Settings, StoreAttempts, KeptFromCloudText,
                                 Options.CollectionCreated, Options.CancelEvent,
                                 [&] { return std::make_unique<TToDosKind>(DB, Calendar, SyncInfo, Pairs, Options); });
}
}
