#include "sync/cloud/EventsSync.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/SyncInfo.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "platform/core/Exception.h"
#include "services/caldav/CDCalendar.h"
#include "services/dav/DavPut.h"
#include "sync/cloud/CancelWatch.h"
#include "sync/cloud/CalDavItems.h"
#include "sync/cloud/DavResources.h"

namespace CloudEvents
{
namespace
{
using CloudDav::IsWhole;
using CloudDav::RemoteIDOf;

// "Deleted here and changed in the cloud: kept with the cloud's change".
constexpr int KeptFromCloudText = /*lang*/ 4360;
// "The cloud's event %s cannot be read …".
constexpr int UnreadableText = /*lang*/ 4364;

// A resource that holds only a changed occurrence, without its series: it travels with the
// series, never alone.
bool IsLoneOccurrence(const TCDEvent& Event)
{
  return !Event.RecurrenceID().IsNone();
}

// The moment a value stands for, in milliseconds, ordered also before 1900, where a stored day
// value counts its time of day away from zero.
int64_t Instant(TDateTime Value)
{
  const double Day = std::trunc(Value.Value());
  return static_cast<int64_t>(Day) * TDateTime::MSecsPerDay +
         std::llround(std::abs(Value.Value() - Day) * TDateTime::MSecsPerDay);
}

class TEventsKind : public CloudDav::TItemsKind<TCDEvent, TTask, TTaskList>
{
public:
  TEventsKind(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TEventCategories& Categories,
              const TEventsSyncOptions& Options)
    : TItemsKind(DB, Calendar, SyncInfo), FCategories(Categories), FidCalendar(Options.idCalendar)
  {
    UseLinks(Options.Links);
    UseSyncToken(Options.CollectionCreated ? QString() : Options.SyncToken, Options.NewSyncToken);
    const QDate Today = Clock::Today();
    FWindowStart = TDateTime::FromQDate(Today.addDays(-Options.DaysBefore), QTime(0, 0));
    FWindowEnd = TDateTime::FromQDate(Today.addDays(Options.DaysAfter), QTime(0, 0));
    if (FidCalendar != 0)
    {
      FLocal.SetDefaultidAccount(Options.idAccount);
      FLocal.LoadCalendar(FidCalendar);
    }
    else
      FLocal.LoadAccount(Options.idAccount, TDateTime(), TDateTime());
    // An occurrence changed here on its own (moved, retitled) is a change of its series, whose
    // master alone stands for the resource: the master counts as changed from then on.
    QHash<int64_t, TDateTime> OccurrenceChanged;
    for (int I = 0; I < FLocal.Count(); ++I)
      if (const TTask* Task = FLocal.Items(I); Task->FidParent != 0 && Task->FidParent != Task->FidItem)
      {
        TDateTime& Latest = OccurrenceChanged[Task->FidParent];
        if (Latest.Value() < Task->GetLastChanged().Value())
          Latest = Task->GetLastChanged();
      }
    for (int I = 0; I < FLocal.Count(); ++I)
      if (TTask* Task = FLocal.Items(I); Task->FidParent == Task->FidItem && OccurrenceChanged.contains(Task->FidItem) &&
                                         Task->GetLastChanged().Value() < OccurrenceChanged[Task->FidItem].Value())
        Task->SetLastChanged(OccurrenceChanged[Task->FidItem]);
    for (int I = 0; I < FLocal.Count(); ++I)
    {
      TTask* Task = FLocal.Items(I);
      // An occurrence travels with its series' master; an event that mirrors a contact's date
      // is the contact's.
      if ((Task->FidParent != 0 && Task->FidParent != Task->FidItem) || Task->FidContact != 0 ||
          (FidCalendar != 0 && Task->FidCalendar != FidCalendar))
        continue;
      // An event never synced takes part within the window; a series reaches into any window.
      if (Task->FidParent == 0 && FSyncInfo.IndexOfSyncInfo(true, Task->FidItem) < 0 &&
          !InWindow(Task->FStartTime, Task->FEndTime, FWindowStart, FWindowEnd))
        continue;
      Take(Task);
    }
  }

  // Lists the collection and downloads what the merge may need: the resources without a record,
  // those whose ETag moved, those whose event changed here (a store edits them in place), and
  // those whose event left this vault (the run's reports name what it deletes).
  void LoadRemote() override
  {
    ListCollection();
    QHash<int64_t, TCDItem*> Listed;
    for (const auto& Item : FCalendar.Items())
    {
      const int64_t ID = RemoteIDOf(Item->FHRef);
      Listed.insert(ID, Item.get());
      const int Index = FSyncInfo.IndexOfSyncInfo(false, ID);
      const TSyncInfo* Record = Index < 0 ? nullptr : FSyncInfo.Get(Index);
      const TTask* Task = Record ? FByID.value(Record->FidLocalRecord) : nullptr;
      Item->FGetOnNextMultiget = !Record || Record->FHash != ListedHash(*Item) || !Task ||
                                 Record->FLastChanged.Value() < Task->GetLastChanged().Value();
    }
    FCalendar.MultiGetFromAllItemsETags(4, 50);
    if (!FCalendar.LoadError().isEmpty())
      throw Exception(FCalendar.LoadError());
    QSet<int64_t> Fetched;
    // What arrived but cannot be read stays as the listing gave it: unreadable.
    QSet<int64_t> Damaged;
    for (const auto& Item : FCalendar.Tasks())
      if (const int64_t ID = RemoteIDOf(Item->FHRef); Listed.contains(ID) && !IsWhole(*Item, u"VTODO"))
        Damaged.insert(ID);
    for (const auto& Item : FCalendar.Events())
    {
      TCDEvent* Event = static_cast<TCDEvent*>(Item.get());
      const int64_t ID = RemoteIDOf(Event->FHRef);
      // Only what the listing named: a resource made meanwhile waits for the next listing.
      if (!Listed.contains(ID) || Fetched.contains(ID))
        continue;
      if (!IsWhole(*Event, u"VEVENT"))
      {
        Damaged.insert(ID);
        continue;
      }
      Fetched.insert(ID);
      FollowMove(*Event, Listed);
      if (FSyncInfo.IndexOfSyncInfo(false, ID) < 0 && (IsLoneOccurrence(*Event) || !Windowed(*Event)))
        continue;
      TakeLinks(*Event, [](const QString&) { return true; });
      FRemotes.push_back(Event);
    }
    CloudDav::AddUnfetched(
      Listed, Fetched, Damaged, FSyncInfo, [this] { return FCalendar.NewEvent(); },
      [this](int64_t idLocal) { return LocalTitle(idLocal); },
      FDamaged, FRemotes);
    if (!Damaged.isEmpty())
      KeepSyncToken();
  }

  QString Noun() const override { return QStringLiteral("Event"); }
  TDateTime RemoteLastChanged(TRemote Record) const override { return EventLastModifiedInLocalTZ(*Ev(Record)); }
  TDateTime LocalLastChanged(TLocal Item) const override
  {
    const TDateTime Own = TItemsKind::LocalLastChanged(Item);
    const TDateTime Occurrences = FSeriesWritten.value(Task(Item));
    return Own.Value() < Occurrences.Value() ? Occurrences : Own;
  }
  TLocal AddLocal() override
  {
    TLocal Item = TItemsKind::AddLocal();
    if (FidCalendar != 0)
      Task(Item)->SetidCalendar(FidCalendar);
    return Item;
  }
  TRemote AddRemote() override
  {
    TCDEvent* Event = FCalendar.NewEvent();
    FRemotes.push_back(Event);
    return Event;
  }
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    return !Ev(Record)->FETagOnly && !IsLoneOccurrence(*Ev(Record)) && IsEqual(*Ev(Record), *Task(Item));
  }

  bool HasValues() const override { return true; }
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override
  {
    return TaskValues(*Task(Item), FCategories, FSeries.value(Task(Item)) == TSeriesChange::Store);
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override
  {
    Readable(Record);
    return EventValues(*Ev(Record));
  }
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString*) override
  {
    NoteSeries(Task(Item), *Ev(Record), CopyTask(*Ev(Record), *Task(Item), FCategories, {Key}));
  }

  // The cloud's version is written into the event's row first, so that the event's history
  // keeps it as it keeps every replaced version, and the local store writes the merged event
  // over it. Only the row: reminders and series stay as the local store leaves them. When the
  // merge kept this vault's row whole, the version the first write replaced is the event itself
  // and leaves the history again.
  void KeepLosingVersion(TRemote Record, TLocal Item) override
  {
    TTask* Merged = Task(Item);
    TTaskList Stored(FLocal.GetDB());
    Stored.Load(QString::number(Merged->FidItem));
    if (Stored.Count() == 0)
      return;
    TTask* Cloud = Stored.Items(0);
    const bool Kept = RowValues(*Cloud) == RowValues(*Merged);
    const int64_t Newest = NewestHistory(Merged->FidItem);
    CopyTask(*Ev(Record), *Cloud, FCategories);
    TDB& DB = FLocal.GetDB();
    Cloud->StoreToSQL(DB.PrepareWriteSQL(1, Stored.FStoreUpdSQL));
    // The history takes a version only when a column it keeps changed: without a new row there
    // is nothing of this write to take back.
    if (const int64_t Written = NewestHistory(Merged->FidItem); Kept && Written != Newest)
      DB.ExecWriteSQL(1, QStringLiteral("delete from HistTaskView where idHistory=:P0"), Written, true);
    Merged->FModified = true;
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    Readable(Record);
    NoteSeries(Task(Item), *Ev(Record), CopyTask(*Ev(Record), *Task(Item), FCategories));
    ReceiveLinks(*Ev(Record), *Task(Item));
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    // A stored resource is edited in place: without its text the lines of other clients
    // would be lost.
    if (Ev(Record)->FStored)
      Readable(Record);
    CopyTask(*Task(Item), *Ev(Record), FCategories, FSeries.value(Task(Item)) == TSeriesChange::Store);
    SendLinks(*Task(Item), *Ev(Record));
    NoteStore(Ev(Record));
  }
  // The series first: writing one sets its master's series fields, which the master's store
  // then writes.
  void StoreLocal() override
  {
    for (auto It = FSeries.cbegin(); It != FSeries.cend(); ++It)
      if (It.value() == TSeriesChange::Store)
        It.key()->GetRepeatInfo().StoreFromExceptions(true);
      else
        It.key()->GetRepeatInfo().Delete(true);
    FLocal.Store(true, false);
    // A series' occurrence rows are written after its master took its time, and the next run
    // takes a master whose occurrences are later for one changed here: its record keeps the
    // latest of them, or every series this run wrote would go back to the cloud unchanged.
    for (auto It = FSeries.cbegin(); It != FSeries.cend(); ++It)
      if (It.value() == TSeriesChange::Store)
        FSeriesWritten.insert(It.key(), LatestOccurrenceChange(It.key()->FidItem));
    // Every occurrence holds texts of its own, copied from the master's or changed on its own,
    // with links named as the cloud names them: they are mapped as the master's are.
    for (TTask* Master : std::as_const(FLinkedSeries))
      if (FSeries.value(Master) == TSeriesChange::Store)
        for (const int64_t Member : Occurrences(Master->FidItem))
          MapLinksOf(Member);
  }

private:
  static TCDEvent* Ev(TRemote Record) { return Res(Record); }
  static TTask* Task(TLocal Item) { return Own(Item); }
  // A resource another client moved to a new name keeps its UID, and this program names its
  // resources after their UIDs: the record of the old name, which the listing no longer holds,
  // follows the resource, so that its event is neither deleted here nor made anew.
  void FollowMove(const TCDEvent& Event, const QHash<int64_t, TCDItem*>& Listed)
  {
    const int64_t ID = RemoteIDOf(Event.FHRef);
    if (Event.FUID.isEmpty() || FSyncInfo.IndexOfSyncInfo(false, ID) >= 0)
      return;
    const int64_t Before = GetStrHashInt64(Event.FUID + FCalendar.UsedExtension());
    const int Index = FSyncInfo.IndexOfSyncInfo(false, Before);
    if (Index >= 0 && !Listed.contains(Before))
      FSyncInfo.Get(Index)->SetidRecord(ID);
  }
  // Whether a resource without a record takes part: a series always, another event when it
  // lies in the window.
  bool Windowed(const TCDEvent& Event) const
  {
    if (!Event.FRepeatRule.isEmpty())
      return true;
    const TDateTime Start = Event.AllDay() ? Event.FStartTime : Event.GetStartTimeLoc();
    const TDateTime End = Event.AllDay() ? Event.GetEndTime() : Event.GetEndTimeLoc();
    return InWindow(Start, End, FWindowStart, FWindowEnd);
  }
  void Forget(TTask* Item) override
  {
    FSeries.remove(Item);
    FLinkedSeries.remove(Item);
    FSeriesWritten.remove(Item);
  }
  void Readable(TRemote Record) const
  {
    CheckReadable(Record, UnreadableText);
    if (IsLoneOccurrence(*Ev(Record)))
      throw ECloudItemUnavailable(Ev(Record)->FHRef);
  }
  // The values an event's own row holds; reminders and series live in rows of their own.
  TSyncFingerprint::TValues RowValues(TTask& Item) const
  {
    TSyncFingerprint::TValues Values = TaskValues(Item, FCategories);
    Values.remove(QStringLiteral("Reminders"));
    Values.remove(QStringLiteral("Repeat"));
    return Values;
  }
  // The newest version the history holds of the event, read in the run's transaction, which
  // sees its own writes.
  int64_t NewestHistory(int64_t idTask) const
  {
    TSQL& SQL = FLocal.GetDB().PrepareWriteSQL(1, QStringLiteral("select max(idHistory) from HistTaskView where idTask=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idTask);
    SQL.ExecQuery();
    return SQL.Eof() ? 0 : SQL.Fields(0).AsInt64();
  }
  void NoteSeries(TTask* Item, const TCDEvent& From, TSeriesChange Change)
  {
    if (Change == TSeriesChange::None)
      return;
    FSeries.insert(Item, Change);
    if (HoldsLinks(From))
      FLinkedSeries.insert(Item);
  }
  // The latest time of the series' occurrence rows, the master's aside, as the run's transaction
  // stored them.
  TDateTime LatestOccurrenceChange(int64_t idMaster) const
  {
    TSQL& SQL = FLocal.GetDB().PrepareWriteSQL(
      1, QStringLiteral("select max(LastChanged) from TaskEditView where idParent=:P0 and idTask<>idParent"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idMaster);
    SQL.ExecQuery();
    return SQL.Eof() || SQL.Fields(0).IsNull() ? TDateTime() : AsDateTime(SQL.Fields(0));
  }
  // The ids of the series' occurrences, the master's aside, as the run's transaction stored them.
  std::vector<int64_t> Occurrences(int64_t idMaster) const
  {
    TSQL& SQL = FLocal.GetDB().PrepareWriteSQL(
      1, QStringLiteral("select idTask from TaskEditView where idParent=:P0 and idTask<>idParent"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idMaster);
    SQL.ExecQuery();
    std::vector<int64_t> IDs;
    for (; !SQL.Eof(); SQL.Next())
      IDs.push_back(SQL.Fields(0).AsInt64());
    return IDs;
  }

  const TEventCategories& FCategories;
  const int32_t FidCalendar;
  QHash<TTask*, TSeriesChange> FSeries;
  // The series this run wrote, with the latest time of their occurrence rows.
  QHash<TTask*, TDateTime> FSeriesWritten;
  // The series written from a resource whose texts name items through the links file.
  QSet<TTask*> FLinkedSeries;
  TDateTime FWindowStart, FWindowEnd;
};
}

bool InWindow(TDateTime Start, TDateTime End, TDateTime WindowStart, TDateTime WindowEnd)
{
  const int64_t From = Instant(WindowStart);
  const bool EndsIn = Instant(End) > From || (Instant(End) == From && Instant(Start) == From);
  return EndsIn && Instant(Start) < Instant(WindowEnd);
}

bool SyncEvents(TDB& DB, TCDCalendar& Calendar, TSyncInfoList& SyncInfo, const TEventCategories& Categories,
                const TEventsSyncOptions& Options, const TCloudMergeSettings& Settings)
{
  return CloudDav::MergeCalendar(DB, Calendar, SyncInfo, Settings, StoreAttempts, KeptFromCloudText,
                                 Options.CollectionCreated, Options.CancelEvent,
                                 [&] { return std::make_unique<TEventsKind>(DB, Calendar, SyncInfo, Categories, Options); });
}
}
