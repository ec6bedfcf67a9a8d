// The calendar steps of the vault-to-vault merge: calendars and events with their series, and
// to-do lists, to-do field definitions and to-dos.

#include <algorithm>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/DBSync.h"
#include "model/exchange/RecordMerge.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/ItemUtils.h"
#include "model/items/User.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"

namespace
{
constexpr int EventsStatusText = /*lang*/ 1032;
constexpr int EventsStatusSteps = 14;
constexpr int ToDosStatusText = /*lang*/ 1033;
constexpr int ToDosStatusSteps = 16;
// The ids by which SyncViews is told whose views to merge after the items themselves are done.
constexpr int32_t EventView = 2;
constexpr int32_t ToDoView = 3;
// Category ids below this count as stock ones, which keep their id in the other vault even without
// a pair.
constexpr int32_t FirstCustomCategory = 100;
// A to-do rule starting before this day (18 May 1927) is no rule.
constexpr double FirstToDoRuleDay = 10000;

// A master names itself as its parent. The first test keeps out single events, whose parent is 0,
// including one whose own id is still 0.
bool IsMaster(const TTask& Event)
{
  return Event.FidParent != 0 && Event.FidParent == Event.GetidItem();
}
// An occurrence of a series that its master makes again whenever the series is written.
bool IsPlainOccurrence(const TTask& Event)
{
  // An event with FRepeating 2 was changed by hand within its series, so the master can't make it
  // again and it has to be merged as an item of its own.
  return Event.FidParent != 0 && !IsMaster(Event) && Event.FRepeating != 2;
}

bool ContainerExists(TDB& DB, const QString& View, const QString& Key, int32_t id)
{
  // View and Key go into the statement as they stand, so pass only fixed names here; the id is
  // formatted as a number.
  return DB.ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=%3").arg(View, Key).arg(id)) > 0;
}
}

// Turns a category id of the source vault into one valid in the target. With no pairs, stock id 7
// stays 7, while a user's category 120 becomes 0, since 120 may name something else over there.
int32_t TDBSync::TranslateCategory(int32_t idCategory, bool ToRemote)
{
  if (idCategory == 0)
    return 0;
  // The pairs may be missing when the category step didn't take part in this merge; they are then
  // loaded on first use.
  if (!FCategoryPairs)
    FCategoryPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Categories, FSyncType);
  int64_t Other = 0;
  if (FCategoryPairs->Translate(idCategory, ToRemote, Other))
    return int32_t(Other);
  // The stock categories come with every vault.
  return idCategory < FirstCustomCategory ? idCategory : 0;
}

// Copies everything first and then replaces each value that only has meaning in the source vault:
// category, contacts and user bits. Callers must translate the container and the parent themselves
// afterwards.
void TDBSync::CopyTaskParts(TBaseTask& Source, TBaseTask& Target, bool ToRemote)
{
  Target.Assign(Source, false);
  // Assign brought the source's category id along, so it is overwritten with the translated one,
  // and the category's change date is then set to the source's.
  Target.GetCategory().SetidCategory(TranslateCategory(Source.GetCategory().FidCategory, ToRemote));
  Target.GetCategory().FLastChanged = Source.GetCategory().FLastChanged;
  // A participant that is a contact comes along only as the counterpart of that contact.
  TParticipantList& Participants = Target.GetParticipants();
  // Runs backwards because Delete shifts the later participants down: removing index 1 of three
  // moves index 2 to 1, which was already handled.
  for (int I = Participants.Count() - 1; I >= 0; --I)
  {
    TParticipant* Participant = Participants.Items(I);
    // A participant without a contact holds no id of the source vault and stays as Assign copied
    // it.
    if (Participant->FidContact == 0)
      continue;
    int64_t Other = 0;
    if (ContactPairs().Translate(Participant->FidContact, ToRemote, Other))
      Participant->SetidContact(Other);
    else
      Participants.Delete(I);
  }
  // The mask's bits belong to the source's users, hence the negated flag: when copying to database
  // 2, Users(false) is the local list and Users(true) the remote one.
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  Target.SetStatusReadOnly(Source.TZELKItem::GetStatusReadOnly());
}

TSyncPairs& TDBSync::ContactPairs()
{
  // Events and to-dos refer to contacts even when contacts aren't merged themselves, so the pairs
  // are loaded here on demand.
  if (!FContactPairs)
    FContactPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Contacts, FSyncType);
  return *FContactPairs;
}

// ---------------------------------------------------------------------------------------------
// Calendars and events

void TDBSync::SyncEvents()
{
  StatusText(GetLangStr(EventsStatusText));
  StatusProgressCount(EventsStatusSteps);
  // Calendars are merged before events, because both matching and copying an event translate its
  // calendar through these pairs.
  FCalendarPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Calendars, FSyncType);
  TCalendarList LocalCalendars(FDB1), RemoteCalendars(FDB2);
  LocalCalendars.LoadAll();
  RemoteCalendars.LoadAll();
  TListMerge Calendars;
  Calendars.Local = &LocalCalendars;
  Calendars.Remote = &RemoteCalendars;
  Calendars.Pairs = FCalendarPairs.get();
  // Calendars are alike only with the same name under matching accounts; equal names in two
  // different accounts stay two calendars.
  Calendars.Equal = [this](TZELKItem& L, TZELKItem& R) {
    auto& Local = static_cast<TCalendar&>(L);
    auto& Remote = static_cast<TCalendar&>(R);
    return Local.GetName() == Remote.GetName() && SameAccount(Local.GetidAccount(), Remote.GetidAccount());
  };
  Calendars.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    auto& From = static_cast<TCalendar&>(Source);
    auto& To = static_cast<TCalendar&>(Target);
    // Either kind of read-only state leaves the target untouched; the qualified call asks the base
    // class directly, past any override.
    if (To.GetReadOnly() || To.TZELKItem::GetReadOnly())
      return;
    To.SetName(From.GetName());
    To.SetColor(From.GetColor());
    To.SetCalendarType(From.GetCalendarType());
    To.SetidAccount(TranslateAccount(From.GetidAccount(), ToRemote));
    To.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), From.FReadAccess));
    To.SetStatusReadOnly(From.TZELKItem::GetStatusReadOnly());
    To.FCreated = From.FCreated;
    // The copy takes over its source's change date, so it doesn't look newer than the item it came
    // from.
    To.SetChangeState(From.FLastChanged, true);
  };
  Calendars.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TCalendarList&>(List).AddNew(); };
  Calendars.Store = [](TZELKItemList& List) { static_cast<TCalendarList&>(List).Store(false); };
  // A cancelled calendar step ends here, since events would have no reliable calendar pairs to
  // build on.
  if (!MergeList(Calendars))
    return;

  StatusNextStep();
  TTaskList LocalEvents(FDB1), RemoteEvents(FDB2);
  // The selection narrows database 1 only. Database 2 is loaded whole, so that a selected event
  // can be matched with any event there.
  if (FSelectedIDs.isEmpty())
    LocalEvents.LoadAll();
  else
  {
    LocalEvents.Load(FSelection);
    LocalEvents.LoadRepeating(false);
  }
  RemoteEvents.LoadAll();
  FEventPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Events, FSyncType);
  TListMerge Events;
  Events.Local = &LocalEvents;
  Events.Remote = &RemoteEvents;
  Events.Pairs = FEventPairs.get();
  // The occurrences of a series are no items of their own here: writing its master writes them.
  Events.Take = [](TZELKItem& Event) { return !IsPlainOccurrence(static_cast<TTask&>(Event)); };
  // Remote calendar ids are translated to local ones before comparing: if remote calendar 4 is
  // paired with local 9, only a local event in calendar 9 can match. An event whose calendar has
  // no pair matches nothing.
  Events.Equal = [this](TZELKItem& L, TZELKItem& R) {
    auto& Local = static_cast<TTask&>(L);
    auto& Remote = static_cast<TTask&>(R);
    int64_t Calendar = 0;
    return Local.FStartTime == Remote.FStartTime && Local.FEndTime == Remote.FEndTime &&
           Local.FSubject == Remote.FSubject && FCalendarPairs->Translate(Remote.FidCalendar, false, Calendar) &&
           Calendar == Local.FidCalendar;
  };
  Events.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    CopyEvent(static_cast<TTask&>(Source), static_cast<TTask&>(Target), ToRemote);
  };
  Events.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TTaskList&>(List).AddNew(); };
  Events.Store = [this](TZELKItemList& List) { StoreEvents(static_cast<TTaskList&>(List)); };
  // A series goes as a whole: its master stands for it here.
  Events.DeleteIDs = [](TZELKItemList& List, const QString& IDs) {
    // Ids the list doesn't hold are skipped. A changed occurrence is deleted alone, a master
    // together with its series.
    for (const QString& ID : SplitIDs(IDs))
      if (auto* Event = static_cast<TTask*>(List.FindItem(ID.toLongLong())))
        DeleteTask(Event, IsMaster(*Event) ? tdtSerie : tdtThis, false, false);
  };
  Events.CountType = itTask;
  const bool Merged = MergeList(Events);
  // The keys point at events owned by the two lists of this method, so the map is emptied on both
  // outcomes, before the lists go out of scope.
  FSeries.clear();
  if (!Merged)
    return;
  StatusNextStep();
  SyncViews(EventView, FEventPairs.get(), nullptr, nullptr);
  SyncAttachments(itTask, &LocalEvents, &RemoteEvents, *FEventPairs);
}

// Fills the target in memory and leaves a note in FSeries of what its series still needs;
// StoreEvents acts on that note once all events are merged.
void TDBSync::CopyEvent(TTask& Source, TTask& Target, bool ToRemote)
{
  // Returning here leaves no FSeries entry either, so StoreEvents won't touch this event's rule.
  if (Target.GetReadOnly())
  {
    ++FCounts.NotCopied[itTask];
    return;
  }
  // Reminders and, for a master, the rule are fetched on the source before anything is copied from
  // it; the rule is assigned to the target further down.
  Source.GetReminders();
  if (Source.GetRepeating() != 0 && IsMaster(Source))
    Source.GetRepeatInfo().Load();
  // Remembered before CopyTaskParts overwrites the target, since an existing event whose source
  // calendar is unpaired stays in its own calendar.
  const int32_t idTarget = Target.FidCalendar;
  CopyTaskParts(Source, Target, ToRemote);
  TDB& TargetDB = ToRemote ? FDB2 : FDB1;
  Target.SetidCalendar(TranslateContainer(
    *FCalendarPairs, Source.FidCalendar, Target, idTarget, ToRemote,
    [&](int32_t id) { return ContainerExists(TargetDB, QStringLiteral("CalendarEditView"), QStringLiteral("idCalendar"), id); },
    [&] { return GetDefaultCalendar(TargetDB, 1, false); }));
  // Repeats what CopyTaskParts set, now that the calendar is chosen, so the source's access is the
  // last value written.
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  TSeries& Series = FSeries[&Target];
  // Starts from a blank note, so no flag from an earlier copy onto the same target survives.
  Series = TSeries();
  if (Source.GetRepeating() == 0)
  {
    // Asked before FRepeating is cleared below; afterwards the target would no longer tell that it
    // had a rule to remove.
    Series.DeleteRule = Target.GetRepeating() != 0;
    Target.FidParent = 0;
    Target.FRepeating = 0;
  }
  else if (IsMaster(Source))
  {
    // A series: its rule writes its occurrences once the master is stored.
    Target.FidParent = Target.GetidItem();
    Target.FRepeating = Source.FRepeating;
    Target.GetRepeatInfo().Assign(Source.GetRepeatInfo());
    Series.WriteRule = true;
  }
  else
  {
    // A changed occurrence: its master is known by its pair once every event was merged.
    Series.SourceParent = Source.FidParent;
    // One map serves both lists, so the direction is kept with the parent id to translate it the
    // right way later.
    Series.ToRemote = ToRemote;
    Target.FRepeating = Source.FRepeating;
  }
  Target.FCreated = Source.FCreated;
  Target.SetChangeState(Source.FLastChanged, true);
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
  // A series counts once: a master with two changed occurrences adds 1 here, though all three ids
  // enter the list of copied items.
  if (Source.FidParent == 0 || IsMaster(Source))
    ++FCounts.Copied[itTask];
}

// Works in three passes: link changed occurrences to their masters and order the events, store the
// events, then write or delete the rules. CopyEvent can't set the link itself, as the master may
// not be paired yet at that time.
void TDBSync::StoreEvents(TTaskList& List)
{
  // The changed occurrences first: a master writing its series leaves their days to them.
  std::vector<TTask*> Order;
  for (int I = 0; I < List.Count(); ++I)
  {
    TTask* Event = List.Items(I);
    const auto Found = FSeries.find(Event);
    if (Found != FSeries.end() && Found->second.SourceParent != 0)
    {
      int64_t Master = 0;
      // With source master 40 paired to 71, the occurrence gets parent 71 in the target.
      if (FEventPairs->Translate(Found->second.SourceParent, Found->second.ToRemote, Master))
        Event->FidParent = Master;
      else
        Event->FidParent = 0;  // its series stayed behind: a single event
      // Inserting at the front puts each occurrence before all masters and reverses them among
      // themselves: M, O1, O2 becomes O2, O1, M.
      Order.insert(Order.begin(), Event);
    }
    else
      Order.push_back(Event);
  }
  for (TTask* Event : Order)
    Event->Store(false);
  // Rules wait until every event is stored, so that a master finds its changed occurrences already
  // in place. Events that weren't copied have no entry and keep their series as it is.
  for (TTask* Event : Order)
  {
    const auto Found = FSeries.find(Event);
    if (Found == FSeries.end())
      continue;
    if (Found->second.WriteRule)
      Event->GetRepeatInfo().Store(false);
    else if (Found->second.DeleteRule)
      Event->GetRepeatInfo().Delete(false);
  }
}

// ---------------------------------------------------------------------------------------------
// To-do lists and to-dos

void TDBSync::SyncToDos()
{
  StatusText(GetLangStr(ToDosStatusText));
  StatusProgressCount(ToDosStatusSteps);
  FToDoListPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::ToDoLists, FSyncType);
  FToDoFieldPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::ToDoFields, FSyncType);
  TToDoListInfoList LocalLists(FDB1), RemoteLists(FDB2);
  if (!SyncTrees(LocalLists, RemoteLists, *FToDoListPairs))
    return;
  TToDoList LocalToDos(FDB1), RemoteToDos(FDB2);
  // This call returns nothing, so a cancel shows only in FCancelled.
  SyncFieldDefs(LocalToDos.GetFields(), RemoteToDos.GetFields(), *FToDoFieldPairs);
  if (FCancelled)
    return;

  StatusNextStep();
  // Loaded by level because a child is matched and copied through its parent's pair, which must
  // exist by then.
  LoadSides(LocalToDos, RemoteToDos, true);
  FToDoPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::ToDos, FSyncType);
  TListMerge ToDos;
  ToDos.Local = &LocalToDos;
  ToDos.Remote = &RemoteToDos;
  ToDos.Pairs = FToDoPairs.get();
  // Besides times and subject, the place must agree: the lists must be paired, and a top-level
  // to-do matches only a top-level one. A child matches only when its parent is paired with the
  // local candidate's parent.
  ToDos.Equal = [this](TZELKItem& L, TZELKItem& R) {
    auto& Local = static_cast<TToDo&>(L);
    auto& Remote = static_cast<TToDo&>(R);
    int64_t List = 0, Parent = 0;
    return Local.FStartTime == Remote.FStartTime && Local.FEndTime == Remote.FEndTime &&
           Local.FSubject == Remote.FSubject && FToDoListPairs->Translate(Remote.GetidList(), false, List) &&
           List == Local.GetidList() &&
           (Remote.GetidParent() == 0 ? Local.GetidParent() == 0
                                      : FToDoPairs->Translate(Remote.GetidParent(), false, Parent) &&
                                          Parent == Local.GetidParent());
  };
  ToDos.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    CopyToDo(static_cast<TToDo&>(Source), static_cast<TToDo&>(Target), ToRemote);
  };
  ToDos.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TToDoList&>(List).AddNew(); };
  ToDos.Store = [](TZELKItemList& List) {
    // Goes through the list in its order, so parents are written before their children.
    for (int I = 0; I < List.Count(); ++I)
      List.Get(I)->Store(false);
  };
  ToDos.CountType = itToDo;
  if (!MergeList(ToDos))
    return;
  StatusNextStep();
  // The to-do lists serve as the groups of these views, so their pairs are passed along too.
  SyncViews(ToDoView, FToDoPairs.get(), FToDoListPairs.get(), nullptr);
  SyncAttachments(itToDo, &LocalToDos, &RemoteToDos, *FToDoPairs);
}

// Replaces each reference to the source vault with its counterpart: list, parent, assignees,
// custom fields and follow-up message. What has no counterpart is dropped or set to 0, except the
// list, as a to-do needs one.
void TDBSync::CopyToDo(TToDo& Source, TToDo& Target, bool ToRemote)
{
  if (Target.GetReadOnly())
  {
    ++FCounts.NotCopied[itToDo];
    return;
  }
  Source.GetReminders();
  // Read as stored: the list the to-do keeps is empty while the contacts module is off.
  const QStringList SourceAssignees =
    Source.GetIsStored() ? ReadAssignees(Source.GetDB(), Source.GetidItem()) : Source.GetAssignees().Lines();
  // A source that isn't stored has no saved rule to load.
  if (Source.GetIsStored())
    Source.GetRepeatInfo().Load();
  const int32_t idTarget = Target.GetidList();
  CopyTaskParts(Source, Target, ToRemote);
  TDB& TargetDB = ToRemote ? FDB2 : FDB1;
  // Assign put the source's list in; the target's own is what an unpaired list keeps.
  Target.FidList = idTarget;
  Target.SetidList(TranslateContainer(
    *FToDoListPairs, Source.GetidList(), Target, idTarget, ToRemote,
    [&](int32_t id) { return ContainerExists(TargetDB, QStringLiteral("ToDoListEditView"), QStringLiteral("idToDoList"), id); },
    [&] { return GetDefaultToDoList(TargetDB, 1, false); }));
  // A to-do whose parent has no pair becomes a top-level one instead of hanging under an unrelated
  // id.
  int64_t Parent = 0;
  if (Source.GetidParent() > 0 && !FToDoPairs->Translate(Source.GetidParent(), ToRemote, Parent))
    Parent = 0;
  Target.TBaseTask::SetidParent(Parent);
  Target.SetAccess(ConvertAccess(Users(!ToRemote), Users(ToRemote), Source.FReadAccess));
  QStringList Assignees;
  // With assignees 12 and 15, of which only 12 is paired, to 30, the target ends up with 30 alone.
  for (const QString& Contact : SourceAssignees)
  {
    int64_t Other = 0;
    if (ContactPairs().Translate(Contact.toLongLong(), ToRemote, Other))
      Assignees << QString::number(Other);
  }
  Target.GetAssignees().SetText(Assignees.join(QStringLiteral("\r\n")));
  // Custom fields: only those with a counterpart, under its id.
  Target.FFields.clear();
  Target.FFieldsHTML.clear();
  TTaskFieldList& Fields = Source.GetFieldDefs();
  // The value is read by position but written by id: if position 2 holds field 14, paired with 21,
  // its text goes to field 21 of the target. Clearing the fields first removes whatever Assign
  // left under the source's ids.
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    int64_t idField = 0;
    if (FToDoFieldPairs->Translate(Fields.Items(I)->GetidField(), ToRemote, idField))
      Target.SetFieldByIDHTML(int32_t(idField), Source.GetFieldHTML(I));
  }
  if (Source.GetRepeatInfo().GetStartDate().Value() < FirstToDoRuleDay)
  {
    // The source has no rule, so one the stored target still has is removed; a target without a
    // rule needs nothing.
    if (Target.GetIsStored() && Target.GetRepeatInfo().GetStartDate().Value() >= FirstToDoRuleDay)
      Target.GetRepeatInfo().Delete(false);
  }
  int64_t FollowUp = 0;
  // Without a follow-up, or when its message has no pair, the target gets 0 and not a message id
  // of the other vault.
  if (Source.GetFollowUpID() == 0 || !MessagePairs().Translate(Source.GetFollowUpID(), ToRemote, FollowUp))
    FollowUp = 0;
  Target.SetFollowUpID(FollowUp);
  Target.FCreated = Source.FCreated;
  Target.SetChangeState(Source.FLastChanged, true);
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
  ++FCounts.Copied[itToDo];
}

TSyncPairs& TDBSync::MessagePairs()
{
  // To-dos can refer to messages even when mail isn't merged, so these pairs too are loaded on
  // first use.
  if (!FMessagePairs)
    FMessagePairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::Messages, FSyncType);
  return *FMessagePairs;
}
