// The iPhone engine's to-do lists and to-dos. A to-do sent to the phone is stored there at once,
// so that its phone id is known before its children are handled (parents go first).
#include <algorithm>
#include <map>

#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "mobile/protocol/WireItem.h"
#include "mobile/iphone/iPhoneKindMerge.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Reminder.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"
#include "sync/threads/SynchrThread.h"

namespace
{
constexpr int ConflictsText = /*lang*/ 1204;
constexpr int ConflictCaptionsText = /*lang*/ 1208;

// The phone names its items by text ids while the sync records hold 64-bit numbers, so an id is
// used here through its hash. An empty id has a hash too, which is why the lookups further down
// test for emptiness before they compare.
int64_t Remote(const TWireItem& Item)
{
  return GetStrHashInt64(Item.ID());
}

// The local id a record pairs with the remote id, 0 when none.
int64_t LocalOf(TSyncInfoList& Records, int64_t Remote)
{
  const int index = Records.IndexOfSyncInfo(false, Remote);
  return index < 0 ? 0 : Records.Get(index)->FidLocalRecord;
}

// The remote id a record pairs with the local id, 0 when none.
int64_t RemoteOf(TSyncInfoList& Records, int64_t Local)
{
  const int index = Records.IndexOfSyncInfo(true, Local);
  return index < 0 ? 0 : Records.Get(index)->FidRecord;
}

// Phone 1 or more is the desktop's high priority 2; below 1 stays as it is.
int PriorityToLocal(int32_t Phone)
{
  return Phone < 1 ? Phone : 2;
}

// Local 2 and 3 both go out as 1, -1 stays -1 and the rest becomes 0. The way back is not exact: a
// local 3 sent as 1 is read by PriorityToLocal as 2.
int32_t PriorityToPhone(int Local)
{
  if (Local == -1)
    return -1;
  return Local == 2 || Local == 3 ? 1 : 0;
}

// The to-do's own fields, its list and parent aside.
void FieldsToLocal(const TiPSTask& Phone, TToDo& ToDo)
{
  ToDo.SetStartTime(Phone.StartDate());
  ToDo.SetDueDate(Phone.DueDate());
  ToDo.SetTitle(Phone.Title());
  // A phone 0 is not written over a local value of 0 or less, so a local -1, which went out as 0,
  // is still -1 when that 0 comes back. A local 50 does become 0.
  if (Phone.Completion() != 0 || ToDo.FCompletion > 0)
    ToDo.SetCompletion(Phone.Completion());
  ToDo.SetPriority(PriorityToLocal(Phone.Priority()));
  ToDo.GetReminder().SetTime(Phone.AlertTime());
  ToDo.SetText(Phone.Notes());
  ToDo.SetExpanded(Phone.Expanded());
}

void FieldsToPhone(TToDo& ToDo, TiPSTask& Phone)
{
  Phone.SetStartDate(ToDo.FStartTime);
  Phone.SetDueDate(ToDo.GetDueDate());
  Phone.SetTitle(ToDo.GetTitle());
  // The unsigned byte has no negative values: without the clamp -1 would be sent as 255.
  Phone.SetCompletion(static_cast<uint8_t>(std::max<int>(ToDo.FCompletion, 0)));
  Phone.SetPriority(PriorityToPhone(ToDo.FPriority));
  Phone.SetAlertTime(ToDo.GetReminder().GetTime());
  Phone.SetNotes(ToDo.FText);
  Phone.SetExpanded(ToDo.GetExpanded());
}
}

void TiPhoneSync::OnTasksReceived()
{
  // Both steps share one set of list records, and the && keeps the to-dos from being merged after
  // the lists failed or were cancelled. The next kind is requested only when both succeeded.
  const bool done = RunInTransaction([&] {
    // The to-dos find their lists through these records.
    TSyncInfoList listRecords(FDB, stiPhone);
    return SyncToDoLists(listRecords) && SyncToDos(listRecords);
  });
  if (done)
    RequestNextKind(4);
}

bool TiPhoneSync::SyncToDoLists(TSyncInfoList& ListRecords)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  Log(QStringLiteral("Sync ToDoLists"));
  TToDoListInfoList lists(FDB);
  lists.LoadAccount(1);
  ListRecords.Load(FidDevice, ToDoListsKind);
  std::vector<iPhoneMerge::TItemInfo<TiPSTaskList>> listInfos;
  for (int i = 0; i < server.TaskListsCount(); ++i)
    listInfos.push_back({Remote(*server.GetTaskList(i)), 0, server.GetTaskList(i)});
  // Sent only notes a new list here. Its record needs the phone's id, so CompletePairs adds it
  // after BatchStoreTasks has run.
  std::map<TiPSTaskList*, int64_t> pendingLists;
  iPhoneMerge::TKind<TTreeInfo, TiPSTaskList> listKind;
  listKind.Test = iPhoneMerge::TChangeTest::TimeWithoutConflicts;
  listKind.LocalCount = [&] { return lists.Count(); };
  listKind.LocalAt = [&](int i) { return lists.Items(i); };
  listKind.FindLocal = [&](int64_t id) { return static_cast<TTreeInfo*>(lists.FindItem(id)); };
  listKind.DeleteLocal = [&](TTreeInfo* list) { lists.MoveToTrash(list, true); };
  listKind.IsEqual = [](const TiPSTaskList& phone, TTreeInfo& list) { return phone.Title() == list.GetName(); };
  listKind.AddLocal = [&] { return lists.AddNew(); };
  listKind.ToLocal = [](TiPSTaskList& phone, TTreeInfo& list) { list.SetName(phone.Title()); };
  listKind.ToPhone = [](TTreeInfo& list, TiPSTaskList& phone) {
    phone.SetTitle(list.GetName());
    phone.Store(true);
  };
  listKind.NewWire = [&] { return server.NewTaskList(); };
  listKind.Sent = [&](TiPSTaskList& phone, TTreeInfo& list) { pendingLists[&phone] = list.FidItem; };
  if (!iPhoneMerge::Merge(MergeContext(), listKind, ListRecords, listInfos, nullptr))
    return false;
  Log(QStringLiteral("ToDoListStore"));
  lists.Store(true);
  server.BatchStoreTasks(true);
  if (Cancelled())
    return false;
  // The new pairs go into the caller's ListRecords, where SyncToDos looks up the lists of the
  // to-dos right afterwards.
  iPhoneMerge::CompletePairs(
    pendingLists, [&] { return server.TaskListsCount(); }, [&](int i) { return server.GetTaskList(i); },
    [&](auto& phone, int64_t localID) { ListRecords.Add(Remote(phone), localID, 0, QString()); },
    [this](const QString& line) { Log(line); });
  ListRecords.Store(false, true);
  Log(QStringLiteral("Sync ToDoLists OK"));
  TPhoneSyncStatus::NextStep();
  return true;
}

// The to-dos, parents first; a parent chain that loops counts as top level.
bool TiPhoneSync::SyncToDos(TSyncInfoList& ListRecords)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  Log(QStringLiteral("ToDosSync"));
  TToDoList todos(FDB);
  todos.LoadAccount(1);
  TSyncInfoList records(FDB, stiPhone);
  records.Load(FidDevice, ToDosKind);
  auto parentOf = [&todos](const TToDo* todo) {
    return todo->GetidParent() == 0 ? nullptr : static_cast<const TToDo*>(todos.FindItem(todo->GetidParent()));
  };
  std::vector<TToDo*> sorted;
  for (int i = 0; i < todos.Count(); ++i)
    sorted.push_back(todos.Items(i));
  // Each level taken once, before the sort and never inside its comparisons.
  const std::unordered_map<const TToDo*, int> levels =
    ChainLevels<TToDo>(std::vector<const TToDo*>(sorted.begin(), sorted.end()), parentOf);
  // A to-do whose parent chain loops is sent without a parent.
  auto topLevel = [&](const TToDo* todo) { return levels.at(todo) == 0; };
  // A parent at level 0 comes before its child at 1 and its grandchild at 2; to-dos of one level
  // keep their loaded order. ToPhone depends on this, because it looks up the parent's record when
  // the child is sent. The map holds just the to-dos loaded above, and at() throws for another.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const TToDo* a, const TToDo* b) { return levels.at(a) < levels.at(b); });
  Log(QStringLiteral("ToDosCount=%1 records=%2 phone=%3")
        .arg(todos.Count())
        .arg(records.Count())
        .arg(server.TasksCount()));

  std::vector<iPhoneMerge::TItemInfo<TiPSTask>> infos;
  for (int i = 0; i < server.TasksCount(); ++i)
    infos.push_back({Remote(*server.GetTask(i)), 0, server.GetTask(i)});
  // A task still without an id is passed over. The 0 that RemoteOf gives for "no record" also ends
  // in null, unless an id happens to hash to 0.
  auto phoneTask = [&server](int64_t remote) -> TiPSTask* {
    for (int i = 0; i < server.TasksCount(); ++i)
      if (!server.GetTask(i)->ID().isEmpty() && Remote(*server.GetTask(i)) == remote)
        return server.GetTask(i);
    return nullptr;
  };
  auto phoneList = [&server](int64_t remote) -> TiPSTaskList* {
    for (int i = 0; i < server.TaskListsCount(); ++i)
      if (!server.GetTaskList(i)->ID().isEmpty() && Remote(*server.GetTaskList(i)) == remote)
        return server.GetTaskList(i);
    return nullptr;
  };

  iPhoneMerge::TKind<TToDo, TiPSTask> kind;
  kind.LocalCount = [&] { return static_cast<int>(sorted.size()); };
  kind.LocalAt = [&](int i) { return sorted[i]; };
  kind.FindLocal = [&](int64_t id) { return static_cast<TToDo*>(todos.FindItem(id)); };
  // The to-do leaves the sorted vector before it goes to the trash, because LocalCount and LocalAt
  // read that vector and would otherwise still hand it out. The to-dos behind it move down one
  // index.
  kind.DeleteLocal = [&](TToDo* todo) {
    sorted.erase(std::remove(sorted.begin(), sorted.end(), todo), sorted.end());
    todos.MoveToTrash(todo, true);
  };
  // Dates, title, list and parent decide; notes, priority, completion and reminder may differ. The
  // ids of the two sides cannot be compared directly, so a list or parent matches only when a
  // record pairs them. A parent on one side only makes the two unequal.
  kind.IsEqual = [&](const TiPSTask& phone, TToDo& todo) {
    if (phone.StartDate() != todo.FStartTime || phone.DueDate() != todo.GetDueDate() ||
        phone.Title() != todo.GetTitle())
      return false;
    if (!phone.List() || !ListRecords.FindIDs(Remote(*phone.List()), todo.GetidList()))
      return false;
    if (!phone.Parent() && todo.GetidParent() == 0)
      return true;
    return phone.Parent() && todo.GetidParent() != 0 && records.FindIDs(Remote(*phone.Parent()), todo.GetidParent());
  };
  kind.AddLocal = [&] { return todos.AddNew(); };
  kind.ToLocal = [&](TiPSTask& phone, TToDo& todo) {
    // A list without a record leaves the to-do in its list, a new one in the default list.
    if (phone.List())
      if (const int64_t list = LocalOf(ListRecords, Remote(*phone.List())))
        todo.SetidList(static_cast<int32_t>(list));
    // A phone parent without a record gives 0, so the to-do becomes top level whatever parent it
    // had before.
    todo.SetidParent(phone.Parent() ? LocalOf(records, Remote(*phone.Parent())) : 0);
    FieldsToLocal(phone, todo);
  };
  kind.ToPhone = [&](TToDo& todo, TiPSTask& phone) {
    // When no list is found the phone task keeps the one it has; the check below catches a task
    // that has none.
    if (TiPSTaskList* list = phoneList(RemoteOf(ListRecords, todo.GetidList())))
      phone.SetList(list);
    TiPSTask* parent = nullptr;
    if (todo.GetidParent() != 0 && !topLevel(&todo))
      parent = phoneTask(RemoteOf(records, todo.GetidParent()));
    // Set even when null, so that a phone task loses its old parent once the to-do is top level or
    // its parent has no task there.
    phone.SetParent(parent);
    FieldsToPhone(todo, phone);
    if (!phone.List())
    {
      Log(QStringLiteral("Not sent: the list of to-do %1 is not on the phone").arg(todo.FidItem));
      return;
    }
    // Stored at once: its id is there before its children's turn.
    phone.Store(false);
  };
  kind.NewWire = [&] { return server.NewTask(); };
  kind.Sent = [&](TiPSTask& phone, TToDo& todo) {
    // A phone that left during the store gave no id: no record is made of an empty one.
    if (phone.ID().isEmpty())
    {
      Log(QStringLiteral("No id from the phone for to-do %1").arg(todo.FidItem));
      return;
    }
    Log(QStringLiteral("Add3 %1 %2").arg(todo.FidItem).arg(phone.ID()));
    // Unlike a list's pair, this one is recorded at once: a child's ToPhone looks up its parent in
    // these records during the same Merge.
    records.Add(Remote(phone), todo.FidItem, 0, QString());
  };
  // ApplyChoices gets the phone task back through this pointer, so the task must stay alive until
  // the user has chosen.
  kind.Conflict = [](TiPSTask& phone, TSyncItems& conflict) {
    conflict.Title2 = phone.Title();
    conflict.Text2 = phone.Notes();
    conflict.Task = &phone;
  };
  std::vector<TSyncItems> notSynced;
  if (!iPhoneMerge::Merge(MergeContext(), kind, records, infos, &notSynced))
    return false;
  Log(QStringLiteral("ToDosStore"));
  todos.Store(true);
  // The dialog is reached only when Merge left conflicts, and the merged to-dos are stored by
  // then. If SynchrItems gives false, no choice is applied and the run goes on to send the tasks.
  if (!notSynced.empty() &&
      TSynchrThread::SynchrItems(notSynced, FormatText(GetLangStr(ConflictCaptionsText), {FThreadParam.FName}),
                                 GetLangStr(ConflictsText)))
  {
    iPhoneMerge::ApplyChoices<TToDo, TiPSTask>(
      kind, records, notSynced, [](TSyncItems& c) { return static_cast<TiPSTask*>(c.Task); },
      [](const TiPSTask& t) { return Remote(t); });
    if (Cancelled())
      return false;
    todos.Store(true);
  }
  Log(QStringLiteral("TasksStore"));
  server.BatchStoreTasks(true);
  if (Cancelled())
    return false;
  // The records are stored last, once the phone has had its batch; a cancelled run returns before
  // this line.
  records.Store(false, true);
  Log(QStringLiteral("ToDosSync OK"));
  return true;
}
