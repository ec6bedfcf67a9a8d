/*
 * Syncs to-do lists, field types and to-dos with the phone. StartToDos sends the request and
 * OnTasksReceived does the work: lists and field types are merged and committed first, because the
 * to-dos refer to them, then the to-dos are merged in two phases. If phase 1 needs whole to-dos,
 * the handler asks for them and returns, and a later call goes on with phase 2. The merge, the
 * loaded to-dos and the records are therefore members and must outlive the first call. All ids are
 * translated through the records, so these must be loaded before a copy method runs.
 */
#include "AndroidSync.h"
#include "AndroidSyncLog.h"
#include "AndroidSyncRecords.h"
#include "AnSOnePhaseMerge.h"
#include "AndroidSyncPlanner.h"

#include <algorithm>

#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "mobile/protocol/WireItem.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"
#include "sync/threads/SynchrThread.h"

// The to-dos of the Android engine: the phone's to-do lists whole in one pass, then the to-dos
// in two phases, parents before their sub-to-dos.
namespace
{
using AndroidSyncRecords::LocalOf;
using AndroidSyncRecords::PhoneOf;
constexpr int ToDosStatusText = /*lang*/ 1033;
// The lists, the to-dos' information, the to-dos needed whole, the send.
constexpr int ToDosSteps = 4;
// From this protocol version the notes travel as HTML.
constexpr int32_t HTMLNotesVersion = 10;
// A recurrence starting before this day (18 May 1927) is no recurrence.
constexpr double FirstRepeatDate = 10000;

using AndroidSyncLog::Pair;
}

// Only sets up the status and sends the request; nothing is loaded or changed here until
// OnTasksReceived runs.
void TAndroidSync::StartToDos()
{
  EndPhases(itToDo);
  TPhoneSyncStatus::StartKind(GetLangStr(ToDosStatusText), ToDosSteps);
  FAndroidServer->GetTasksInfo();
}

// The merge may choose the phone's name for a read-only list; the check here is what keeps the
// local name.
void TAndroidSync::CopyToDoListToLocal(const TAnSTaskList& Phone, TTreeInfo& List)
{
  if (List.GetReadOnly())
    return;
  List.SetName(Phone.Title());
}

// Equal names return before Store, so an unchanged list isn't stored again. A new list with an
// empty name can leave here too, which is why NewPhone stores it beforehand.
void TAndroidSync::CopyToDoListToPhone(TTreeInfo& List, TAnSTaskList& Phone)
{
  if (Phone.Title() == List.GetName())
    return;
  Phone.SetTitle(List.GetName());
  Phone.Store(true);
}

// Must run inside the caller's transaction, as it stores the lists without opening one. False
// means the merge stopped early, and the caller then rolls back. The pair records are changed only
// in memory; OnTasksReceived saves them after the batch to the phone.
bool TAndroidSync::AutoSyncToDoList()
{
  TAndroidServerExt& server = *FAndroidServer;
  TToDoListInfoList& lists = *FToDoLists;
  TSyncInfoList& records = *FListSyncInfo;
  Log(QStringLiteral("Sync ToDoLists"));
  // Only account 1 takes part, and AddLocal puts new lists into the same account; otherwise the
  // next run wouldn't load them and their pairs would point at nothing.
  lists.LoadAccount(1);
  records.Load(server.ClientID(), ToDoListsKind);
  std::vector<TAnSTaskList*> phones;
  for (int i = 0; i < server.TaskListsCount(); ++i)
    phones.push_back(server.GetTaskList(i));
  Log(QStringLiteral("ToDoListsCount=%1").arg(lists.Count()));
  Log(QStringLiteral("SyncInfoCount=%1").arg(records.Count()));
  Log(QStringLiteral("TaskListsCount=%1").arg(phones.size()));
  std::vector<TTreeInfo*> locals;
  for (int i = 0; i < lists.Count(); ++i)
    locals.push_back(lists.Items(i));
  TAnSOnePhaseMerge<TTreeInfo, TAnSTaskList> merge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.LocalDeleteLog = QStringLiteral("Lists.DeleteItem ");
  merge.PhoneDeleteLog = QStringLiteral("TaskList.Delete ");
  merge.FindLocal = [&lists](int64_t id) { return static_cast<TTreeInfo*>(lists.FindItem(id)); };
  merge.AddLocal = [&lists] {
    TTreeInfo* list = lists.AddNew();
    list->SetidAccount(1);
    return list;
  };
  merge.DeleteLocal = [&lists](TTreeInfo& list) { lists.MoveToTrash(&list, true); };
  // A new phone list goes even under an empty name.
  merge.NewPhone = [&server] {
    TAnSTaskList* phone = server.NewTaskList();
    phone->Store(true);
    return phone;
  };
  merge.CopyToLocal = [this](const TAnSTaskList& phone, TTreeInfo& list) { CopyToDoListToLocal(phone, list); };
  merge.CopyToPhone = [this](TTreeInfo& list, TAnSTaskList& phone) { CopyToDoListToPhone(list, phone); };
  merge.IsEqual = [](const TAnSTaskList& phone, TTreeInfo& list) { return list.GetName() == phone.Title(); };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Cancelled = [this] { return Cancelled(); };
  if (!merge.Run(locals, phones, records))
    return false;
  Log(QStringLiteral("ToDoListStore"));
  lists.Store(true);
  Log(QStringLiteral("Sync ToDoLists OK"));
  return true;
}

// Compares only times, title, list and parent; a difference in notes, priority or reminders still
// counts as equal.
bool TAndroidSync::IsEqualToDo(const TAnSTask& Phone, TToDo& ToDo)
{
  // The two ids come from different numberings, so they are never compared directly. Phone list 7
  // matches local list 3 only if the records pair 7 with 3; 0 matches only 0, and an unpaired
  // phone id matches nothing.
  const auto bothOrPaired = [](const TSyncInfoList& records, int64_t phone, int64_t local) {
    return (phone == 0 && local == 0) || (phone != 0 && local != 0 && LocalOf(records, phone) == local);
  };
  return Phone.StartTime() == ToDo.FStartTime && Phone.DueTime() == ToDo.FEndTime && Phone.Title() == ToDo.GetTitle() &&
         bothOrPaired(*FListSyncInfo, Phone.ListID(), ToDo.GetidList()) &&
         bothOrPaired(*FToDoSyncInfo, Phone.ParentID(), ToDo.GetidParent());
}

// Overwrites the to-do with the phone's values, except for a read-only one. A phone parent without
// a pair gives 0, which makes the to-do a top-level one.
void TAndroidSync::CopyToDoToLocal(const TAnSTask& Phone, TToDo& ToDo)
{
  if (ToDo.GetReadOnly())
    return;
  // An unpaired phone list doesn't move a to-do that already has a list; the default list is only
  // for one that has none.
  if (const int64_t list = LocalOf(*FListSyncInfo, Phone.ListID()))
    ToDo.SetidList(static_cast<int32_t>(list));
  else if (ToDo.GetidList() == 0)
    ToDo.SetidList(FToDos->GetDefaultidList());
  // Parents come first: a new parent of the same pass is paired by now.
  ToDo.SetidParent(LocalOf(*FToDoSyncInfo, Phone.ParentID()));
  ToDo.SetStartTime(Phone.StartTime());
  ToDo.SetEndTime(Phone.DueTime());
  ToDo.SetTitle(Phone.Title());
  ToDo.SetLocation(Phone.Location());
  // The wire item maps the priority; here it is copied as it stands.
  ToDo.SetPriority(Phone.Priority());
  AndroidSyncPlanner::ToLocal(*FCategSyncInfo, Phone.CategoryID(), Phone.Reminders(), Phone.Completion(), ToDo);
  // Must test the same version as CopyToDoToPhone: version 9 uses plain text both ways, version 10
  // HTML. If the two differed, markup would end up in the plain text.
  if (FAndroidServer->SyncVersion() < HTMLNotesVersion)
    ToDo.SetText(Phone.Notes());
  else
    ToDo.SetTextHTML(Phone.Notes());
  ToDo.SetExpanded(Phone.Expanded());
  ToDo.SetShowInSchedule(Phone.ShowInCalendar());
  if (const TAnSRepeatInfo* phone = Phone.RepeatInfo())
  {
    TToDoRepeatInfo& rule = ToDo.GetRepeatInfo();
    // The start day comes from the to-do itself, so its times have to be set first. Without a
    // start time the due date stands in, since CopyToDoToPhone sends no rule that starts before
    // FirstRepeatDate.
    rule.SetStartDate(ToDo.FStartTime.Value() != 0 ? ToDo.FStartTime : ToDo.GetDueDate());
    // The casts keep the number as it is, so the phone's and the local enums must give their
    // values the same numbers. The same holds for the casts in CopyToDoToPhone.
    rule.SetRepeatType(static_cast<TRepeatType>(phone->RepeatType));
    rule.SetRepeatEndType(static_cast<TRepeatEndType>(phone->RepeatEndType));
    // Only the value that belongs to the end type is taken; the other one stays in the rule as it
    // was.
    if (phone->RepeatEndType == TAnSRepeatEndType::retOccurrence)
      rule.SetOccurCount(phone->OccurCount);
    else if (phone->RepeatEndType == TAnSRepeatEndType::retDate)
      rule.SetEndDate(phone->EndTime);
    rule.SetNumber(phone->Number);
    rule.SetDay(phone->Day);
    rule.SetWeekMask(phone->WeekMask);
    rule.SetWeekNumber(phone->WeekNumber);
    rule.SetWeekDay(phone->WeekDay);
    rule.SetMonth(phone->Month);
    rule.FRegenerate = phone->RegenerateCount;
  }
  else if (ToDo.HasRepeatInfo() && ToDo.IsRepeating())
    ToDo.GetRepeatInfo().Reset();
  FieldValuesToLocal(Phone, ToDo.GetFieldDefs(), [&ToDo](int32_t id, const QString& value) { ToDo.SetFieldByID(id, value); });
  // Assignees are the paired contacts; others are left out.
  TNotifyStringList& assignees = ToDo.GetAssignees();
  // The phone's contacts replace the assignees rather than add to them. With phone contact 12
  // paired to local 5, the list gets "5".
  assignees.Clear();
  for (const QString& id : Phone.ContactIDs())
    if (const int64_t contact = LocalOf(*FContSyncInfo, id.toLongLong()))
      assignees.Add(QString::number(contact));
  ToDo.SetTags(Phone.Tags());
  CopyAttachmentsToLocal(Phone, ToDo.FidItem);
}

void TAndroidSync::CopyToDoToPhone(TToDo& ToDo, TAnSTask& Phone)
{
  // A list without a pair leaves the phone item's list id as it is, instead of writing 0 over it.
  if (const int64_t list = PhoneOf(*FListSyncInfo, ToDo.GetidList()))
    Phone.SetListID(list);
  // The local parent: the handler puts the parent's phone id in before sending.
  Phone.SetParentID(ToDo.GetidParent());
  Phone.SetStartTime(ToDo.FStartTime);
  Phone.SetDueTime(ToDo.FEndTime);
  Phone.SetTitle(ToDo.GetTitle());
  Phone.SetLocation(ToDo.FLocation);
  // Negative values are raised to 0 before the cast, since -1 would otherwise become 255 in a
  // uint8_t.
  Phone.SetCompletion(static_cast<uint8_t>(std::max<int>(ToDo.FCompletion, 0)));
  Phone.SetPriority(ToDo.FPriority);
  Phone.SetCategoryID(AndroidSyncPlanner::PhoneCategory(*FCategSyncInfo, ToDo, Phone.CategoryID()));
  Phone.SetReminders(AndroidSyncPlanner::PhoneReminders(ToDo));
  Phone.SetNotes(FAndroidServer->SyncVersion() < HTMLNotesVersion ? ToDo.FText : ToDo.GetTextHTML());
  Phone.SetExpanded(ToDo.GetExpanded());
  Phone.SetShowInCalendar(ToDo.GetShowInSchedule());
  // The rule as stored, unless this pass gave the to-do one.
  const TToDoRepeatInfo* rule = nullptr;
  if (ToDo.HasRepeatInfo())
    rule = &ToDo.GetRepeatInfo();
  else if (ToDo.IsRepeating())
  {
    ToDo.GetRepeatInfo().Load();
    rule = &ToDo.GetRepeatInfo();
  }
  // A rule starting on day 9999 is not sent, one on day 10000 is. An unset start date of 0 falls
  // below the limit too, and the phone item's own rule is then cleared.
  if (rule && rule->GetStartDate().Value() >= FirstRepeatDate)
  {
    auto phone = std::make_unique<TAnSRepeatInfo>();
    phone->RepeatType = static_cast<TAnSRepeatType>(rule->GetRepeatType());
    phone->RepeatEndType = static_cast<TAnSRepeatEndType>(rule->GetRepeatEndType());
    phone->OccurCount = rule->GetOccurCount();
    phone->EndTime = rule->GetEndDate();
    phone->Number = rule->GetNumber();
    phone->Day = rule->GetDay();
    phone->WeekMask = rule->GetWeekMask();
    phone->WeekNumber = rule->GetWeekNumber();
    phone->WeekDay = rule->GetWeekDay();
    phone->Month = rule->GetMonth();
    phone->RegenerateCount = static_cast<uint16_t>(rule->FRegenerate);
    Phone.SetRepeatInfo(std::move(phone));
  }
  else
    Phone.SetRepeatInfo(nullptr);
  // The vault's own definitions go too; they never come back.
  FieldValuesToPhone(ToDo.GetFieldDefs(), 0, [&ToDo](int32_t id) { return ToDo.GetFieldByID(id); }, Phone);
  QStringList contacts;
  for (const QString& id : ToDo.GetAssignees().Lines())
    if (const int64_t contact = PhoneOf(*FContSyncInfo, id.toLongLong()))
      contacts << QString::number(contact);
  Phone.SetContactIDs(contacts);
  Phone.SetTags(ToDo.GetTags());
  CopyAttachmentsToPhone(ToDo.FidItem, Phone);
  // Comes last, and without the comparison that lists get: every to-do copied here is stored, even
  // if no value changed.
  Phone.Store(true);
}

// Needs FToDos and the records only when the merge calls back, but the callbacks hold this object
// and the server by reference, so both must live as long as FToDoMerge.
void TAndroidSync::MakeToDoMerge()
{
  TAndroidServerExt& server = *FAndroidServer;
  FToDoMerge = std::make_unique<TToDoMerge>();
  TToDoMerge& merge = *FToDoMerge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.ConflictReplace = FConflictReplace;
  merge.NewLocalsFromTheEnd = true;
  merge.FindLocal = [this](int64_t id) { return static_cast<TToDo*>(FToDos->FindItem(id)); };
  merge.AddLocal = [this] { return FToDos->AddNew(); };
  merge.DeleteLocal = [this](TToDo& todo) { FToDos->MoveToTrash(&todo, true); };
  merge.NewPhone = [&server] { return server.NewTask(); };
  merge.CopyToLocal = [this](const TAnSTask& phone, TToDo& todo) { CopyToDoToLocal(phone, todo); };
  merge.CopyToPhone = [this](TToDo& todo, TAnSTask& phone) { CopyToDoToPhone(todo, phone); };
  merge.IsEqual = [this](const TAnSTask& phone, TToDo& todo) { return IsEqualToDo(phone, todo); };
  merge.DescribeConflict = [](TAnSTask& phone, TSyncItems& conflict) {
    conflict.Title2 = phone.Title();
    conflict.Text2 = QStringList{phone.Title(), phone.Location(), phone.Notes()}.join(QStringLiteral("\r\n"));
    // The conflict points at the phone item itself, not at a copy, so the item must stay alive
    // while the conflict is in use.
    conflict.Task = &phone;
  };
  // Parents before their sub-to-dos.
  merge.SortInfos = [](std::vector<std::unique_ptr<TToDoMerge::TInfo>>& infos) {
    // The level comes from following GetParent on the phone's items. CopyToDoToLocal depends on
    // this order: a sub-to-do copied before its new parent would find no pair and lose the parent.
    SortByChainLevel(
      infos, [](const auto& info) { return static_cast<const TAnSTask*>(info->AnSItem); },
      [](const TAnSTask* task) { return static_cast<const TAnSTask*>(task->GetParent()); });
  };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Log = [this](const QString& line) { Log(line); };
  merge.Cancelled = [this] { return Cancelled(); };
}

// On the first step it runs the whole preparation and phase 1, on a later one only phase 2 and the
// send. KindDone is reached only when everything went through; a cancel or an exception rolls back
// first.
void TAndroidSync::OnTasksReceived()
{
  if (Cancelled())
  {
    Rollback();
    return;
  }
  TAndroidServerExt& server = *FAndroidServer;
  try
  {
    if (FirstStep(itToDo))
    {
      FToDoLists = std::make_unique<TToDoListInfoList>(FDB);
      FListSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FToDoFields = std::make_unique<TTaskFieldList>(FDB, itToDo);
      FFieldSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      TFieldTypes types{QStringLiteral("Task"), ToDoFieldsKind, true, {}, [&server] { return server.NewTaskFieldType(); }};
      for (int i = 0; i < server.TaskFieldTypesCount(); ++i)
        types.Phones.push_back(server.GetTaskFieldType(i));
      // Lists and field types have a transaction of their own. Once it is committed, a later
      // rollback of the to-dos no longer undoes them.
      FDB.StartTransaction(1);
      if (!AutoSyncToDoList() || !AutoSyncFieldTypes(*FToDoFields, types))
      {
        Rollback();
        return;
      }
      FDB.CommitTransaction(1);
      Log(QStringLiteral("TasksStore"));
      server.BatchStoreTasks(true);
      if (Cancelled())
      {
        Rollback();
        return;
      }
      // The pairs are saved only after the batch and the cancel check. FListSyncInfo is still
      // needed afterwards, as the to-dos' list ids are translated through it.
      FListSyncInfo->Store(false, false);
      FFieldSyncInfo->Store(false, false);
      // Categories are paired by the calendar's run; their records translate the to-dos'.
      FCategSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FCategSyncInfo->Load(server.ClientID(), CategoriesKind);
      TPhoneSyncStatus::NextStep();

      FToDos = std::make_unique<TToDoList>(FDB);
      FToDoSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FContSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      // Used only to translate assignees; these records are not among those handed to
      // PushAndCommit.
      FContSyncInfo->Load(server.ClientID(), ContactsKind);
      // Stays open when the handler returns to wait for whole to-dos, so phase 2 continues in the
      // same transaction.
      FDB.StartTransaction(1);
      Log(QStringLiteral("ToDosSync1"));
      FToDos->LoadAccount(1);
      // Has to come before locals is filled, as the merge receives the to-dos in this order.
      FToDos->SortByLevel(false);
      // Completing a repeating to-do here makes no next one: the phone has its own.
      FToDos->FBlockRepeat = true;
      FToDoSyncInfo->Load(server.ClientID(), ToDosKind);
      Log(QStringLiteral("ToDosCount=%1").arg(FToDos->Count()));
      Log(QStringLiteral("SyncInfoCount=%1").arg(FToDoSyncInfo->Count()));
      Log(QStringLiteral("TasksCount=%1").arg(server.TasksCount()));
      std::vector<TToDo*> locals;
      for (int i = 0; i < FToDos->Count(); ++i)
        locals.push_back(FToDos->Items(i));
      std::vector<TAnSTask*> phones;
      // Items the phone marks as deleted are left out, so to the merge they look like items the
      // phone doesn't have.
      for (int i = 0; i < server.TasksCount(); ++i)
        if (!server.GetTask(i)->Deleted())
          phones.push_back(server.GetTask(i));
      // Must come before the merge runs, since both copy methods also copy attachments.
      StartAttachments(itToDo);
      MakeToDoMerge();
      const QString load = FToDoMerge->Phase1(locals, phones, *FToDoSyncInfo);
      if (Cancelled())
      {
        Rollback();
        return;
      }
      Log(QStringLiteral("ToDosSync1 OK"));
      TPhoneSyncStatus::NextStep();
      // With nothing to load, control falls through to phase 2 in this same call.
      if (!load.isEmpty())
      {
        AwaitWhole(itToDo);
        server.GetTasks(load);
        return;
      }
    }
    EndPhases(itToDo);
    if (!MergePhase2(FToDoMerge.get(), QStringLiteral("ToDos"), ToDosStatusText, [this] { FToDos->Store(true); }))
    {
      Rollback();
      return;
    }
    // The to-dos going to the phone carry their local parents: the phone knows the parents'
    // phone ids, which the records give now that every pair of the pass is made.
    for (int i = 0; i < server.TasksCount(); ++i)
    {
      TAnSTask& phone = *server.GetTask(i);
      // Only updated items can hold a local parent id. With local parent 12 paired to phone 340,
      // 12 becomes 340. The others already hold phone ids, and looking one up as a local id could
      // give a wrong parent.
      if (phone.Updated() && phone.ParentID() != 0)
        if (const int64_t parent = PhoneOf(*FToDoSyncInfo, phone.ParentID()))
          phone.SetParentID(parent);
    }
    if (!PushAndCommit(itToDo, QStringLiteral("TasksStore"), [&server] { server.BatchStoreTasks(true); },
                       *FToDoSyncInfo, {FToDoSyncInfo.get()}))
      return;
  }
  catch (...)
  {
    // The exception is passed on after the rollback, so the caller still learns of the failure but
    // finds no open changes.
    Rollback();
    throw;
  }
  KindDone(itToDo);
}
