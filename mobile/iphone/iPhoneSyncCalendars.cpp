// The iPhone engine's calendars (or categories) and events: the phone's calendars pair with the
// desktop's calendars ("SyncCalendars" 1) or with its categories, then the events of the date
// window merge, series as their rules.
#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/core/Clock.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "mobile/iphone/iPhoneKindMerge.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/ItemCounts.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "sync/threads/SynchrThread.h"

namespace
{
constexpr int NoneCategoryText = /*lang*/ 899;
constexpr int ConflictsText = /*lang*/ 1204;
constexpr int ConflictCaptionsText = /*lang*/ 1208;
constexpr uint32_t White = 16777215;
// TDateTime counts in days, so a second is 1/86400 of one; alarm offsets, which are in seconds,
// are multiplied by this.
constexpr double OneSecond = 1.0 / 86400;

// Sync records keep numbers, so the phone's text id takes part as its 64-bit hash. Each lookup and
// each new record has to go through this function, or the pairs no longer match.
int64_t Remote(const TWireItem& Item)
{
  return GetStrHashInt64(Item.ID());
}

// Found is needed beside the result because 0 is a real answer: the record with local id 0 pairs a
// phone calendar with the items that have no category.
int64_t LocalOf(TSyncInfoList& Records, int64_t RemoteID, bool& Found)
{
  const int index = Records.IndexOfSyncInfo(false, RemoteID);
  Found = index >= 0;
  return Found ? Records.Get(index)->FidLocalRecord : 0;
}

// The reverse lookup of LocalOf. Here a Local of 0 is a valid question too, and finds the pair of
// the items without a category.
int64_t RemoteOf(TSyncInfoList& Records, int64_t Local, bool& Found)
{
  const int index = Records.IndexOfSyncInfo(true, Local);
  Found = index >= 0;
  return Found ? Records.Get(index)->FidRecord : 0;
}

// Rounds down to midnight of the same day: 45000.75 gives 45000.
TDateTime WholeDay(TDateTime Value)
{
  return TDateTime(std::floor(Value.Value()));
}

// Phone week days run 1 Sunday .. 7 Saturday; the desktop's mask has bit 0 Monday .. bit 6
// Sunday, and its weekday of a month's rule runs 1 Monday .. 7 Sunday.
int MaskBitOfPhoneDay(int Day)
{
  // Monday is 2 on the phone: (2 + 5) % 7 = 0. Sunday is 1 and gives 6, Saturday is 7 and gives 5.
  return (Day + 5) % 7;
}

int PhoneDayOfMaskBit(int Bit)
{
  // The inverse of MaskBitOfPhoneDay: bit 0 gives 2 (Monday), bit 5 gives 7 (Saturday), bit 6
  // gives 1 (Sunday).
  return (Bit + 1) % 7 + 1;
}

// Writes the phone's rule over the task's repeat info. The task's start must already be set, since
// the series starts there. Parts of the phone's rule that are missing or out of range are skipped,
// so the rule keeps the value it had for them.
void RuleToLocal(const TiPSRecurrenceRule& Phone, TTask& Task)
{
  TTaskRepeatInfo& rule = Task.GetRepeatInfo();
  rule.SetStartDate(Task.FStartTime);
  // An empty list and a text that is no number both give 0, which the range checks below reject.
  const auto first = [](const QStringList& list) { return list.isEmpty() ? 0 : list.first().toInt(); };
  switch (Phone.Frequency)
  {
  case srfDaily:
    rule.SetRepeatType(rtDaily);
    // The number is a single byte: without the clamp an interval of 300 would wrap to 44. An
    // interval of 0 becomes 1.
    rule.SetNumber(static_cast<uint8_t>(std::clamp(Phone.Interval, 1, 255)));
    break;
  case srfWeekly:
  {
    rule.SetRepeatType(rtWeekly);
    rule.SetNumber(static_cast<uint8_t>(std::clamp(Phone.Interval, 1, 255)));
    uint8_t mask = 0;
    for (const QString& day : Phone.WeekDays)
    {
      // A day may come as "3" or with a week number as "3=2"; a weekly rule uses only the part
      // before the equals sign.
      const int n = day.section(u'=', 0, 0).toInt();
      if (n >= 1 && n <= 7)
        mask |= static_cast<uint8_t>(1u << MaskBitOfPhoneDay(n));
    }
    // A weekly rule that names no valid day leaves the week mask alone instead of setting one
    // without days.
    if (mask != 0)
      rule.SetWeekMask(mask);
    break;
  }
  case srfMonthly:
  case srfYearly:
  {
    // Week days decide between the two forms of a monthly or yearly rule: by week day and week
    // number (type 2) when there are any, by day of the month (type 1) otherwise.
    const bool byWeekDay = !Phone.WeekDays.isEmpty();
    if (Phone.Frequency == srfMonthly)
    {
      rule.SetRepeatType(byWeekDay ? rtMonthly2 : rtMonthly1);
      rule.SetNumber(static_cast<uint8_t>(std::clamp(Phone.Interval, 1, 255)));
    }
    else
    {
      rule.SetRepeatType(byWeekDay ? rtYearly2 : rtYearly1);
      if (const int month = first(Phone.YearMonths); month >= 1 && month <= 12)
        rule.SetMonth(static_cast<uint8_t>(month));
    }
    if (const int day = first(Phone.MonthDays); day >= 1 && day <= 31)
      rule.SetDay(static_cast<uint8_t>(day));
    const QString weekDay = byWeekDay ? Phone.WeekDays.first() : QString();
    // Only the form digit, equals sign, digit is read. "3=2" gives d = 3 and w = 2: bit 1, plus 1
    // is the desktop's week day 2, so the second Tuesday.
    if (weekDay.size() == 3 && weekDay[1] == u'=')
    {
      const int d = weekDay.left(1).toInt(), w = weekDay.mid(2).toInt();
      if (d > 0 && d <= 7)
        rule.SetWeekDay(static_cast<uint8_t>(MaskBitOfPhoneDay(d) + 1));
      if (w > 0)
        rule.SetWeekNumber(static_cast<uint8_t>(w));
    }
    break;
  }
  }
  // An end date takes precedence over a count, and a count below 2 is taken as a series without an
  // end.
  if (!Phone.EndDate.IsNone())
  {
    rule.SetRepeatEndType(retDate);
    rule.SetEndDate(Phone.EndDate);
  }
  else if (Phone.EndCount < 2)
    rule.SetRepeatEndType(retNoEnd);
  else
  {
    rule.SetRepeatEndType(retOccurrence);
    rule.SetOccurCount(Phone.EndCount);
  }
  rule.UpdateDates();
  // A task that is its own parent is marked as a series. CopyEventToPhone sends a rule only for
  // tasks with a parent.
  Task.SetidParent(Task.GetidItem());
  rule.Store(true);
}

// Builds the phone's form of a desktop rule, with the day numbering converted back. The work days
// type has no counterpart of its own: it goes out as a weekly rule, so RuleToLocal reads it back
// as rtWeekly.
TiPSRecurrenceRule RuleToPhone(TTaskRepeatInfo& Rule)
{
  TiPSRecurrenceRule phone;
  // A stored number of 0 is sent as an interval of 1.
  phone.Interval = std::max<int>(Rule.GetNumber(), 1);
  // Week days of a rule run from 1, mask bits from 0, hence the minus 1. Week day 2 (Tuesday) in
  // week 2 becomes "3=2", the form RuleToLocal parses.
  const QString weekDayOfMonth =
    QString::number(PhoneDayOfMaskBit(Rule.GetWeekDay() - 1)) + u'=' + QString::number(Rule.GetWeekNumber());
  switch (Rule.GetRepeatType())
  {
  case rtDaily: phone.Frequency = srfDaily; break;
  case rtWeekly:
    phone.Frequency = srfWeekly;
    for (int n = 1; n <= 7; ++n)
      if (Rule.GetWeekMask() & (1u << MaskBitOfPhoneDay(n)))
        phone.WeekDays << QString::number(n);
    break;
  case rtMonthly1:
    phone.Frequency = srfMonthly;
    phone.MonthDays << QString::number(Rule.GetDay());
    break;
  case rtMonthly2:
    phone.Frequency = srfMonthly;
    phone.WeekDays << weekDayOfMonth;
    break;
  case rtYearly1:
    phone.Frequency = srfYearly;
    phone.YearMonths << QString::number(Rule.GetMonth());
    phone.MonthDays << QString::number(Rule.GetDay());
    break;
  case rtYearly2:
    phone.Frequency = srfYearly;
    phone.YearMonths << QString::number(Rule.GetMonth());
    phone.WeekDays << weekDayOfMonth;
    break;
  case rtWorkDays:
    phone.Frequency = srfWeekly;
    // Monday to Friday in the phone's numbering; RuleToLocal would turn them into bits 0 to 4, a
    // mask of 31.
    phone.WeekDays = QStringList{"2", "3", "4", "5", "6"};
    break;
  }
  if (Rule.GetRepeatEndType() == retDate)
    phone.EndDate = Rule.GetEndDate();
  else if (Rule.GetRepeatEndType() == retOccurrence)
    phone.EndCount = Rule.GetOccurCount();
  return phone;
}

// The last phone calendar of a remote id among the infos; -1 when none is.
int InfoIndex(const std::vector<iPhoneMerge::TItemInfo<TiPSCalendar>>& Infos, int64_t RemoteID)
{
  for (int i = static_cast<int>(Infos.size()) - 1; i >= 0; --i)
    if (Infos[i].Remote == RemoteID)
      return i;
  return -1;
}

// Whether a phone calendar stands for the to-dos without a category.
bool HasNonePair(TSyncInfoList& Records)
{
  // This pair is the record whose local id is 0.
  return Records.IndexOfSyncInfo(true, 0) >= 0;
}

void CategoryToPhone(TCategory& Category, TiPSCalendar& Phone)
{
  Phone.Title = Category.GetName();
  Phone.Color = static_cast<uint32_t>(Category.FColor);
  Phone.Store(true);
}

void CategoryToLocal(const TiPSCalendar& Phone, TCategory& Category)
{
  Category.SetName(Phone.Title);
  Category.SetColor(static_cast<TColor>(Phone.Color));
}
}

int32_t TiPhoneSync::GetCalendarHash(const TiPSCalendar& Calendar)
{
  // The hashed text is title, bar and decimal colour, as in "Work|255", cut to the low 32 bits to
  // fit the record's hash. Changing this text makes the hashes already stored differ, so paired
  // calendars would look changed on the phone at the next sync.
  return static_cast<int32_t>(
    static_cast<uint32_t>(GetStrHashInt64(Calendar.Title + u'|' + QString::number(Calendar.Color)) & 0xFFFFFFFF));
}

// Overwrites the task with the phone's values. The start has to be set before the reminder and the
// rule, because both are worked out from Task.FStartTime.
void TiPhoneSync::CopyEventToLocal(const TiPSEvent& Phone, TTask& Task)
{
  Task.SetAllDay(Phone.AllDay);
  Task.SetStartTime(Phone.StartTime);
  // The phone ends an all-day event on its last day; the desktop's end is the next midnight.
  Task.SetEndTime(Phone.AllDay ? WholeDay(Phone.EndTime) + 1 : Phone.EndTime);
  Task.SetTitle(Phone.Title);
  Task.SetText(Phone.Notes);
  Task.SetLocation(Phone.Location);
  // A reminder of an event that began before today stays as it is.
  if (Task.FStartTime > WholeDay(Clock::Now()))
  {
    // Without an alarm on the phone this default value is what gets set. A relative offset is in
    // seconds from the start: -900 gives a reminder 15 minutes before it. An absolute date, when
    // there is one, wins.
    TDateTime reminder;
    if (!Phone.Alarms.empty())
      reminder = Phone.Alarms.front().AbsoluteDate.IsNone()
                   ? Task.FStartTime + Phone.Alarms.front().RelativeOffset * OneSecond
                   : Phone.Alarms.front().AbsoluteDate;
    Task.GetReminder().SetTime(reminder);
  }
  // Only the first rule is taken. An event without a rule leaves the task's repeat info and parent
  // as they are.
  if (!Phone.RecRules.empty())
    RuleToLocal(Phone.RecRules.front(), Task);
}

// The counterpart of CopyEventToLocal; the two must convert ends, reminders and rules in opposite
// ways, or an event would shift with each exchange.
void TiPhoneSync::CopyEventToPhone(TTask& Task, TiPSEvent& Phone)
{
  Phone.AllDay = Task.GetAllDay();
  Phone.StartTime = Task.FStartTime;
  // An all-day task ends at the next midnight, so one second less falls on its last day: 45001
  // becomes the last second of day 45000, and CopyEventToLocal rounds that down and adds 1 to get
  // 45001 again.
  Phone.EndTime = Task.GetAllDay() ? Task.FEndTime - OneSecond : Task.FEndTime;
  Phone.Title = Task.GetTitle();
  Phone.Notes = Task.FText;
  Phone.Location = Task.FLocation;
  const TDateTime reminder = Task.GetReminder().GetTime();
  if (reminder.IsNone())
    Phone.Alarms.clear();
  else
  {
    // The first alarm is reused when there is one, and further alarms of the phone stay. The
    // offset is rounded because a difference of fractional days is rarely a whole number of
    // seconds: 15 minutes before gives -900.
    if (Phone.Alarms.empty())
      Phone.Alarms.emplace_back();
    // One convention both ways: the offset is the reminder minus the start.
    Phone.Alarms.front().RelativeOffset = static_cast<int32_t>(std::llround((reminder - Task.FStartTime) * 86400));
  }
  // The rules are built anew, so a task that is not part of a series clears those of the phone.
  Phone.RecRules.clear();
  if (Task.FidParent != 0)
  {
    TTaskRepeatInfo& rule = Task.GetRepeatInfo();
    // A missing start date is taken as a rule not loaded yet. If there is still none after
    // loading, the event goes out without a rule.
    if (rule.GetStartDate().IsNone())
      rule.Load();
    if (!rule.GetStartDate().IsNone())
      Phone.RecRules.push_back(RuleToPhone(rule));
  }
  Phone.Store(true);
}

// Merges the places (calendars or categories) first and the events second, because each event
// finds its place through the place records. Local changes are stored before the batch goes to the
// phone, and new events get their records after it. Both stages share one transaction, so a cancel
// in the events also rolls back the places.
void TiPhoneSync::OnCalendarsReceived()
{
  TiPhoneServerExt& server = *FiPhoneServer;
  iPhoneMerge::TContext context{FDirection, FDeleteItems, FConflictReplace, [this] { return Cancelled(); },
                                [this](const QString& line) { Log(line); }};
  const bool calendarsMode = FThreadParam.FParams.Value(QStringLiteral("SyncCalendars")) == u"1";
  // The phone calendars whose events may be changed take part.
  std::vector<TiPSCalendar*> taking;
  for (int i = 0; i < server.CalendarsCount(); ++i)
    if (!server.GetCalendar(i)->ReadOnlyContent)
      taking.push_back(server.GetCalendar(i));
  // Finds a calendar that takes part by the hash of its id. With nullptr the caller leaves the
  // event's calendar as it is.
  auto phoneCalendar = [&taking](int64_t remote) -> TiPSCalendar* {
    for (TiPSCalendar* calendar : taking)
      if (!calendar->ID().isEmpty() && Remote(*calendar) == remote)
        return calendar;
    return nullptr;
  };
  const bool done = RunInTransaction([&] {
    // Filled by the calendar or category merge and then read by the event callbacks, so it is
    // declared out here and outlives the first stage.
    TSyncInfoList placeRecords(FDB, stiPhone);
    if (calendarsMode)
    {
      if (!AutoSyncCalendars(placeRecords, taking, context))
        return false;
    }
    else if (!AutoSyncCategories(placeRecords, taking))
      return false;
    TPhoneSyncStatus::NextStep();

    // The events.
    Log(QStringLiteral("TasksSync"));
    TTaskList tasks(FDB);
    tasks.LoadAccount(1, FDateRangeFrom, FDateRangeTo);
    tasks.LoadRepeating(true);
    TSyncInfoList records(FDB, stiPhone);
    records.Load(FidDevice, EventsKind);
    std::vector<iPhoneMerge::TItemInfo<TiPSEvent>> infos;
    for (int i = 0; i < server.EventsCount(); ++i)
    {
      TiPSEvent* event = server.GetEvent(i);
      // Events without a calendar or in one that does not take part are left out. The hash is 0
      // because this kind, unlike the calendars, does not select the content hash test.
      if (event->Calendar() && std::find(taking.begin(), taking.end(), event->Calendar()) != taking.end())
        infos.push_back({Remote(*event), 0, event});
    }
    Log(QStringLiteral("TasksCount=%1 records=%2 phone=%3").arg(tasks.Count()).arg(records.Count()).arg(infos.size()));
    // New events are held here by their wire object, with the task's id, until the batch store has
    // given them a phone id to record.
    std::map<TiPSEvent*, int64_t> pending;

    iPhoneMerge::TKind<TTask, TiPSEvent> kind;
    kind.LocalCount = [&] { return tasks.Count(); };
    kind.LocalAt = [&](int i) { return tasks.Items(i); };
    kind.FindLocal = [&](int64_t id) { return static_cast<TTask*>(tasks.FindItem(id)); };
    kind.DeleteLocal = [&](TTask* task) {
      DeleteTask(task, true, true, true);
      tasks.Delete(tasks.IndexOf(task));
    };
    // Events that mirror a contact's date stay home.
    kind.MayBeNew = [](TTask& task) { return task.CanExport() && task.FidContact == 0; };
    // Decides whether an event and a task are the same item. The end is converted as in
    // CopyEventToLocal, or all-day events would not match. With calendars, the two places must be
    // paired as well. Calendar() is not null here, as the infos hold only events with one.
    kind.IsEqual = [&](const TiPSEvent& phone, TTask& task) {
      const TDateTime end = phone.AllDay ? WholeDay(phone.EndTime) + 1 : phone.EndTime;
      if (phone.StartTime != task.FStartTime || end != task.FEndTime || phone.Title != task.GetTitle())
        return false;
      return !calendarsMode || placeRecords.FindIDs(Remote(*phone.Calendar()), task.GetidCalendar());
    };
    kind.AddLocal = [&] { return tasks.AddNew(); };
    kind.ToLocal = [&](TiPSEvent& phone, TTask& task) {
      // A calendar without a pair leaves the task's place alone. In category mode a pair with
      // local id 0 is found too and sets category 0, so the task ends up without a category.
      bool found = false;
      const int64_t place = phone.Calendar() ? LocalOf(placeRecords, Remote(*phone.Calendar()), found) : 0;
      if (found && calendarsMode)
        task.SetidCalendar(static_cast<int32_t>(place));
      else if (found)
        task.GetCategory().SetidCategory(static_cast<int32_t>(place));
      CopyEventToLocal(phone, task);
    };
    kind.ToPhone = [&](TTask& task, TiPSEvent& phone) {
      bool found = false;
      int64_t remote = 0;
      // The records hold categories or calendars, never both.
      remote = calendarsMode ? RemoteOf(placeRecords, task.GetidCalendar(), found)
                             : RemoteOf(placeRecords, task.GetCategory().FidCategory, found);
      if (found)
        if (TiPSCalendar* calendar = phoneCalendar(remote); calendar && phone.Calendar() != calendar)
          phone.SetCalendar(calendar);
      CopyEventToPhone(task, phone);
    };
    kind.NewWire = [&] { return server.NewEvent(); };
    kind.Sent = [&](TiPSEvent& phone, TTask& task) { pending[&phone] = task.FidItem; };
    // Fills in the phone's side of a conflict. The event pointer is what ApplyChoices casts back
    // below to apply the reviewer's choice.
    kind.Conflict = [](TiPSEvent& phone, TSyncItems& conflict) {
      conflict.Title2 = phone.Title;
      conflict.Text2 = phone.Notes;
      conflict.Event = &phone;
    };
    std::vector<TSyncItems> notSynced;
    if (!iPhoneMerge::Merge(context, kind, records, infos, &notSynced))
      return false;
    Log(QStringLiteral("TasksStore"));
    tasks.Store(true, false);
    // The reviewer is asked only when items changed on both sides. The choices are applied only if
    // SynchrItems returns true, and then a second store writes the tasks they touched.
    if (!notSynced.empty() &&
        TSynchrThread::SynchrItems(notSynced, FormatText(GetLangStr(ConflictCaptionsText), {FThreadParam.FName}),
                                   GetLangStr(ConflictsText)))
    {
      iPhoneMerge::ApplyChoices<TTask, TiPSEvent>(
        kind, records, notSynced, [](TSyncItems& c) { return static_cast<TiPSEvent*>(c.Event); },
        [](const TiPSEvent& e) { return Remote(e); });
      tasks.Store(true, false);
    }
    TPhoneSyncStatus::NextStep();
    if (Cancelled())
      return false;
    // This sends the events as well, despite the name. The cancel is tested before it so that
    // nothing is sent after one, and again after it because the phone may have left during the
    // wait.
    server.BatchStoreCalendars(true);
    if (Cancelled())
      return false;
    // Has to follow the batch store: Remote hashes the phone's id, which a new event gets only
    // there.
    iPhoneMerge::CompletePairs(
      pending, [&] { return server.EventsCount(); }, [&](int i) { return server.GetEvent(i); },
      [&](auto& phone, int64_t localID) { records.Add(Remote(phone), localID, 0, QString()); },
      [this](const QString& line) { Log(line); });
    records.Store(false, true);
    Log(QStringLiteral("TasksSync OK"));
    return true;
  });
  // The chain goes on from position 3 only after a commit; after a cancel or a rollback no further
  // kind is requested.
  if (done)
    RequestNextKind(3);
}

// The last step of both place merges. The hash is taken from the calendar as sent, so the next
// sync sees it as unchanged until its title or colour differs. A pending local id of 0 is valid
// and becomes the none pair.
bool TiPhoneSync::StoreCalendarPairs(const std::map<TiPSCalendar*, int64_t>& Pending, TSyncInfoList& Records)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  server.BatchStoreCalendars(true);
  if (Cancelled())
    return false;
  iPhoneMerge::CompletePairs(
    Pending, [&] { return server.CalendarsCount(); }, [&](int i) { return server.GetCalendar(i); },
    [&](auto& phone, int64_t localID) { Records.Add(Remote(phone), localID, GetCalendarHash(phone), QString()); },
    [this](const QString& line) { Log(line); });
  Records.Store(false, true);
  return true;
}

// Pairs calendars one to one through the general merge. A change on the phone is told by the hash
// of title and colour, and no list for conflicts is passed, so the reviewer is not asked.
bool TiPhoneSync::AutoSyncCalendars(TSyncInfoList& Records, const std::vector<TiPSCalendar*>& Taking,
                                    const iPhoneMerge::TContext& Context)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  Log(QStringLiteral("CalendarsSync"));
  TCalendarList calendars(FDB);
  calendars.LoadAccount(1);
  Records.Load(FidDevice, CalendarsKind);
  std::vector<iPhoneMerge::TItemInfo<TiPSCalendar>> infos;
  for (TiPSCalendar* calendar : Taking)
    infos.push_back({Remote(*calendar), GetCalendarHash(*calendar), calendar});
  std::map<TiPSCalendar*, int64_t> pending;
  iPhoneMerge::TKind<TCalendar, TiPSCalendar> kind;
  kind.Test = iPhoneMerge::TChangeTest::ContentHash;
  kind.LocalCount = [&] { return calendars.Count(); };
  kind.LocalAt = [&](int i) { return calendars.Items(i); };
  kind.FindLocal = [&](int64_t id) { return static_cast<TCalendar*>(calendars.FindItem(id)); };
  kind.DeleteLocal = [&](TCalendar* calendar) {
    Log(QStringLiteral("CalendarDelete1 %1").arg(calendar->FidItem));
    calendars.MoveToTrash(calendar, true);
  };
  // The title alone decides, so calendars that differ in colour still pair instead of being
  // doubled.
  kind.IsEqual = [](const TiPSCalendar& phone, TCalendar& calendar) { return phone.Title == calendar.GetName(); };
  kind.AddLocal = [&] { return calendars.AddNew(); };
  kind.ToLocal = [](TiPSCalendar& phone, TCalendar& calendar) {
    calendar.SetName(phone.Title);
    calendar.SetColor(static_cast<int32_t>(phone.Color));
    calendar.SetReadOnly(phone.ReadOnlyContent);
  };
  kind.ToPhone = [](TCalendar& calendar, TiPSCalendar& phone) {
    // Differs from ReadOnlyContent, which keeps a calendar out of the sync altogether: here the
    // events take part, but the calendar's own title and colour are not written.
    if (phone.ReadOnlyCalendar)
      return;
    phone.Title = calendar.GetName();
    phone.Color = static_cast<uint32_t>(calendar.GetColor());
    phone.Store(true);
  };
  kind.NewWire = [&] { return server.NewCalendar(); };
  kind.Sent = [&](TiPSCalendar& phone, TCalendar& calendar) { pending[&phone] = calendar.FidItem; };
  kind.Hash = [](const TiPSCalendar& phone) { return GetCalendarHash(phone); };
  if (!iPhoneMerge::Merge(Context, kind, Records, infos, nullptr))
    return false;
  Log(QStringLiteral("NewItems.Count %1").arg(pending.size()));
  calendars.Store(true);
  if (!StoreCalendarPairs(pending, Records))
    return false;
  Log(QStringLiteral("CalendarsSync OK"));
  return true;
}

// Newly found categories pass through three steps: the records pass collects them, the calendars
// pass takes out those that match a phone calendar by title, and SendNewCategories deals with the
// rest. The order matters, since sending before matching would double calendars that exist on both
// sides.
bool TiPhoneSync::AutoSyncCategories(TSyncInfoList& Records, const std::vector<TiPSCalendar*>& Taking)
{
  Log(QStringLiteral("CategoriesSync"));
  TCategoryList categories(FDB);
  categories.Load(CategoryTypeBit(ctCategory));
  Records.Load(FidDevice, CategoriesKind);
  std::vector<iPhoneMerge::TItemInfo<TiPSCalendar>> infos;
  for (TiPSCalendar* calendar : Taking)
    infos.push_back({Remote(*calendar), GetCalendarHash(*calendar), calendar});
  std::vector<TCategory*> newCategories;
  if (!CategoryRecordsPass(Records, categories, infos, newCategories) ||
      !CategoryCalendarsPass(Records, categories, infos, newCategories))
    return false;
  std::map<TiPSCalendar*, int64_t> pending;
  SendNewCategories(Records, categories, newCategories, pending);
  categories.Store(true);
  if (!StoreCalendarPairs(pending, Records))
    return false;
  Log(QStringLiteral("CategoriesSync OK"));
  return true;
}

bool TiPhoneSync::CategoryRecordsPass(TSyncInfoList& Records, TCategoryList& Categories,
                                      std::vector<iPhoneMerge::TItemInfo<TiPSCalendar>>& Infos,
                                      std::vector<TCategory*>& NewCategories)
{
  auto category = [&Categories](int64_t id) { return Categories.FindCategory(static_cast<int32_t>(id)); };
  std::vector<int32_t> dropped;
  // Runs backwards because records are removed by index on the way.
  for (int i = Records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *Records.Get(i);
    const int64_t local = record.FidLocalRecord;
    const int phone = InfoIndex(Infos, record.FidRecord);
    // Local id 0 has no category to look up, so the none pair counts as present.
    const bool none = local == 0;
    const bool present = none || category(local) != nullptr;
    // The none pair is kept even when its calendar is gone from the phone; HasNonePair still finds
    // it, so no second one is made.
    if (phone < 0 && none)
      continue;
    if (phone < 0 && !present)
      Records.Delete(i, true);
    else if (phone < 0)
    {
      // The calendar is gone from the phone but the category exists. When only the desktop's side
      // counts, deleting the record makes the category new again in the loop at the end, so it can
      // be sent once more. Otherwise the category is deleted too, if the profile deletes items.
      if (FDirection == sdFromZELK)
        Records.Delete(i, true);
      else if (FDeleteItems)
      {
        Categories.DeleteCategory(static_cast<int32_t>(local), true);
        Records.Delete(i, true);
      }
      else
      {
        // Remembered because the category now has no record in the list, and the loop at the end
        // would take it for a new one.
        dropped.push_back(static_cast<int32_t>(local));
        Records.DropFromList(i);
      }
    }
    else if (!present)
    {
      // The category is gone but the calendar exists. When only the phone's side counts, the
      // record goes and the info stays, so the calendars pass takes the calendar in again.
      if (FDirection == sdToZELK)
        Records.Delete(i, true);
      else
      {
        if (FDeleteItems)
        {
          Infos[phone].Item->Delete(true);
          Records.Delete(i, true);
        }
        else
          Records.DropFromList(i);
        // Taken out whether or not the calendar was deleted, or the calendars pass would bring the
        // category back. The shifted positions do no harm, as each record looks up its index anew.
        Infos.erase(Infos.begin() + phone);
      }
    }
    if (Cancelled())
      return false;
  }
  for (int i = 0; i < Categories.Count(); ++i)
  {
    TCategory* c = Categories.Items(i);
    if (Records.IndexOfSyncInfo(true, c->FidCategory) < 0 &&
        std::find(dropped.begin(), dropped.end(), c->FidCategory) == dropped.end())
      NewCategories.push_back(c);
  }
  return true;
}

// Goes over the calendars the records pass left. One without a record is matched by title, then
// tried as the none calendar, then added as a category if the direction allows. One with a record
// is compared on both sides and copied one way.
bool TiPhoneSync::CategoryCalendarsPass(TSyncInfoList& Records, TCategoryList& Categories,
                                        const std::vector<iPhoneMerge::TItemInfo<TiPSCalendar>>& Infos,
                                        std::vector<TCategory*>& NewCategories)
{
  auto category = [&Categories](int64_t id) { return Categories.FindCategory(static_cast<int32_t>(id)); };
  // The phone's side is told by hashes: a record keeps the last-change time of the category
  // version it matched, so that a local change made in the same millisecond or while the run
  // goes on is later than the record.
  auto pair = [&Records](int64_t remote, TCategory& c, int32_t hash) {
    Records.Get(Records.Add(remote, c.FidCategory, hash, QString()))->SetLastChanged(c.FLastChanged);
  };
  for (const auto& info : Infos)
  {
    TiPSCalendar& phone = *info.Item;
    const int index = Records.IndexOfSyncInfo(false, info.Remote);
    if (index < 0)
    {
      auto equal = std::find_if(NewCategories.rbegin(), NewCategories.rend(),
                                [&phone](TCategory* c) { return c->GetName() == phone.Title; });
      if (equal != NewCategories.rend())
      {
        pair(info.Remote, **equal, info.Hash);
        // The base of a reverse iterator is one place further on, hence the step: for the last of
        // three categories base() is index 3, and after next it is index 2. Erasing it keeps a
        // second calendar of the same title from pairing with the same category.
        NewCategories.erase(std::next(equal).base());
      }
      else if (phone.Title == GetLangStr(NoneCategoryText) && phone.Color == White && !HasNonePair(Records))
      {
        // The none calendar is known by its title in the current language together with the colour
        // white, the same two values SendNewCategories gives it.
        Log(QStringLiteral("Add none cal sync info"));
        Records.Add(info.Remote, 0, info.Hash, QString());
      }
      else if (FDirection != sdFromZELK)
      {
        TCategory* c = Categories.AddNew();
        CategoryToLocal(phone, *c);
        pair(info.Remote, *c, info.Hash);
      }
    }
    else
    {
      TSyncInfo& record = *Records.Get(index);
      const bool phoneChanged = info.Hash != record.FHash;
      if (record.FidLocalRecord == 0)
      {
        // The none pair: a changed phone calendar becomes a category of its own.
        if (phoneChanged && FDirection != sdFromZELK)
        {
          TCategory* c = Categories.AddNew();
          CategoryToLocal(phone, *c);
          pair(info.Remote, *c, info.Hash);
        }
      }
      else if (TCategory* c = category(record.FidLocalRecord))
      {
        const bool localChanged = c->FLastChanged > record.FLastChanged;
        if (phoneChanged || localChanged)
        {
          // In two-way sync a local change wins, even if the phone changed as well; no conflict is
          // raised. In the one-way directions the source wins even when only the other side
          // changed, which undoes that change.
          if (FDirection == sdFromZELK || (FDirection == sd2Way && localChanged))
          {
            CategoryToPhone(*c, phone);
            // Hashed again after the copy: info.Hash describes the old title and colour, and
            // storing it would make the calendar look changed on the phone next time.
            record.SetHash(GetCalendarHash(phone));
          }
          else
          {
            CategoryToLocal(phone, *c);
            record.SetHash(info.Hash);
          }
          record.FChanged = true;
          // Read after the copy, so that the time CategoryToLocal leaves on the category does not
          // count as a local change in the next sync.
          record.SetLastChanged(c->FLastChanged);
        }
      }
    }
    if (Cancelled())
      return false;
  }
  return true;
}

void TiPhoneSync::SendNewCategories(TSyncInfoList& Records, TCategoryList& Categories,
                                    const std::vector<TCategory*>& NewCategories,
                                    std::map<TiPSCalendar*, int64_t>& Pending)
{
  TiPhoneServerExt& server = *FiPhoneServer;
  const bool createCalendars = FThreadParam.FParams.Value(QStringLiteral("CreateCal")) == u"1";
  // The desktop's categories left over; new phone calendars only with "CreateCal".
  for (TCategory* c : NewCategories)
  {
    // When the phone is the only source, categories it does not have are deleted here if the
    // profile deletes items, and otherwise left alone. In the other directions a category gets a
    // calendar only if it has tasks; one that is not sent gets no record and is looked at again
    // next time.
    if (FDirection != sdToZELK)
    {
      if (createCalendars && GetTaskCategoryItemCount(FDB, c->FidCategory) > 0)
      {
        TiPSCalendar* phone = server.NewCalendar();
        CategoryToPhone(*c, *phone);
        Pending[phone] = c->FidCategory;
      }
    }
    else if (FDeleteItems)
      Categories.DeleteCategory(c->FidCategory, true);
  }
  // Tasks without a category need a calendar as well. One is made only if none is paired yet and
  // at least one task with Status 0 has no category; coalesce counts a null category as 0.
  if (createCalendars && !HasNonePair(Records) &&
      FDB.ReadFieldAsInteger(
        QStringLiteral("select count(idTask) from TaskEditView where Status=0 and coalesce(Category,0)=0")) > 0)
  {
    Log(QStringLiteral("Add None category"));
    TiPSCalendar* phone = server.NewCalendar();
    phone->Title = GetLangStr(NoneCategoryText);
    phone->Color = White;
    phone->Store(true);
    // The 0 stands for no category, and StoreCalendarPairs turns it into the record HasNonePair
    // looks for.
    Pending[phone] = 0;
  }
}
