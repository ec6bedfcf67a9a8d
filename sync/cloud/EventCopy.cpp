/*
 * Maps events and their series between the vault's tasks and calendar resources in both
 * directions, and flattens either side into a map of text values for comparison. Both CopyTask
 * overloads leave the fields shared with to-dos to CopyBaseTask and handle times, reminders and
 * the series themselves; a changed occurrence passes through CopyTask again as an event of its
 * own. Order matters: the all-day flag and the start are set before the reminders and the rule,
 * which are computed from them. Values without a standard property go through GetXProp and
 * SetXProp, where an empty text means absent. TaskValues copies a task into a scratch event and
 * reads that with EventValues, so both sides undergo the same conversions.
 */
#include "sync/cloud/EventCopy.h"

#include <QDate>
#include <QTimeZone>
#include <cmath>

#include "foundation/core/Clock.h"
#include "foundation/core/ConvertError.h"
#include "foundation/text/HTMLText.h"
#include "model/items/ItemAccess.h"
#include "model/items/SyncInfo.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/exchange/iCalRepeatRule.h"
#include "services/caldav/CDEvent.h"
#include "services/ical/iCalCodecs.h"
#include "sync/cloud/CategoriesSync.h"
#include "sync/cloud/CloudMerge.h"

namespace CloudEvents
{
namespace
{
// The order is shared with the Details array in WriteReminderDetails and the indexes passed to
// Detail in ReadReminderDetails. Moving an entry here alone would store one detail under another's
// name.
constexpr const char* ReminderSuffixes[] = {"-SOUNDTYPE", "-SOUNDFILE", "-MESSAGETYPE", "-MESSAGETEXT", "-RUNPROGRAM"};

// The name of an X- line: up to its first ';' or ':'.
QString LineName(const QString& Line)
{
  // A line with neither separator is all name, since the loop then stops at its end.
  qsizetype End = 0;
  while (End < Line.size() && Line[End] != u';' && Line[End] != u':')
    ++End;
  return Line.left(End);
}

// The value of an X- line: after the first ':' outside a quoted parameter. The item keeps its
// X- lines unescaped already.
QString LineValue(const QString& Line)
{
  // A parameter may hold a colon inside quotes: in NAME;P="a:b":text the first colon is skipped
  // and "text" is returned. A line without an unquoted colon gives an empty value.
  bool Quoted = false;
  for (qsizetype I = 0; I < Line.size(); ++I)
  {
    if (Line[I] == u'"')
      Quoted = !Quoted;
    else if (Line[I] == u':' && !Quoted)
      return Line.mid(I + 1);
  }
  return {};
}

// The value that stands for "not set" becomes an empty text, which makes SetXProp drop the
// property. Priority passes 0 as None, completion passes -1, so a completion of 0 is still
// written.
QString Number(int64_t Value, int64_t None)
{
  return Value == None ? QString() : QString::number(Value);
}

// A text of a property as the values compare it: CR LF and CR read as LF, since the escapes of
// iCalendar give every line break back as CR LF.
QString Lines(QString Text)
{
  // The pair has to go first: replacing single CRs before it would turn each CR LF into two line
  // breaks.
  Text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Text.replace(u'\r', u'\n');
  return Text;
}

// Whole seconds of a time, so that the tenths a vault keeps do not count as a change.
QString Seconds(TDateTime Time)
{
  // A time counts in days, so 86400 turns it into seconds: a fraction of 0.25 adds 21600. Rounding
  // rather than truncating keeps a value a hair below a full second from reading as the second
  // before.
  return Time.IsNone() ? QString() : QString::number(static_cast<int64_t>(std::llround(Time.Value() * 86400.0)));
}

// The factor that brings a relative alarm's count to minutes. An alarm at a fixed date and time
// has no such factor and gives 0, so callers test for rpDateTime before they rely on an offset.
double MinutesPer(TReminderPeriod Period)
{
  switch (Period)
  {
  case rpMinutes: return 1;
  case rpHours: return 60;
  case rpDays: return 1440;
  case rpWeeks: return 10080;
  case rpDateTime: break;
  }
  return 0;
}

// The signed minutes of a relative alarm from the start (negative before it).
int64_t OffsetMinutes(const TCDReminder& Reminder)
{
  // The direction can come from a negative count or from FAfterStart, so the size is taken without
  // its sign and the sign is put back once. A count of 2 hours gives 120 with FAfterStart set and
  // -120 without it; a count of -15 minutes gives -15 either way.
  const int64_t Count = std::llabs(Reminder.FPeriodsCount);
  const bool After = Reminder.FPeriodsCount >= 0 && Reminder.FAfterStart;
  const int64_t Minutes = static_cast<int64_t>(Count * MinutesPer(Reminder.FPeriod));
  return After ? Minutes : -Minutes;
}

// The alarm a local reminder is sent as: minutes when the offset has a fraction of a day, else
// whole days.
TCDReminder AlarmOf(const TReminder& Reminder, TDateTime Start)
{
  TCDReminder Alarm;
  Alarm.FMethod = rmPopUp;
  // Negative before the start. A reminder 15 minutes ahead gives -15, which is no multiple of 1440
  // and is sent as -15 minutes; one two days ahead gives -2880 and is sent as -2 days. Rounding
  // absorbs the error of the floating-point subtraction, which could otherwise turn a whole day
  // into 1439 minutes.
  const double Days = Reminder.GetTime() - Start;
  const int64_t Minutes = std::llround(Days * 1440.0);
  if (Minutes % 1440 != 0)
  {
    Alarm.FPeriod = rpMinutes;
    Alarm.FPeriodsCount = static_cast<int32_t>(Minutes);
  }
  else
  {
    Alarm.FPeriod = rpDays;
    Alarm.FPeriodsCount = static_cast<int32_t>(Minutes / 1440);
  }
  // Kept in step with the sign of the count, so that OffsetMinutes gives back the same minutes. At
  // the start itself the count is 0 and the flag does not matter.
  Alarm.FAfterStart = Alarm.FPeriodsCount > 0;
  return Alarm;
}

// Relative alarms are compared by their offset, not by how they are written: 1 hour equals 60
// minutes. CopyTask then leaves the resource's own wording of the alarm in place. A fixed-time
// alarm never equals a relative one, even if both would ring at the same moment.
bool SameAlarm(const TCDReminder& A, const TCDReminder& B)
{
  if (A.FPeriod == rpDateTime || B.FPeriod == rpDateTime)
    return A.FPeriod == B.FPeriod && A.FDateTime == B.FDateTime && A.FMethod == B.FMethod;
  return OffsetMinutes(A) == OffsetMinutes(B) && A.FMethod == B.FMethod;
}

// Both CopyReminders and EventValues count through here, so alarms past the limit are neither
// stored nor seen as a difference.
int ReminderCount(const TCDItem& Item)
{
  return std::min(Item.GetReminderCount(), MaxReminders);
}

// The list's name for the id wins; the name the task's own category object carries is the fallback
// for a missing list or an id the list does not know.
QString CategoryName(TBaseTask& Task, const TEventCategories& Categories, int32_t ID)
{
  if (Categories.List)
    if (const TCategory* Category = Categories.List->FindCategory(ID))
      return Category->GetName();
  return Task.GetCategory().GetName();
}

// Finds the vault's category in three steps: a stock id below FirstOwnID is the same number on
// both sides, a higher id is translated through the sync records, and when neither applies the
// first category name decides. An id without a record falls through to the name as well. Without a
// usable name or a list the result is 0, no category.
int32_t LocalCategory(const TCDItem& Event, const TEventCategories& Categories)
{
  bool IsNumber = false;
  const int64_t Remote = GetXProp(Event, QString::fromLatin1(CategoryIDProp)).toLongLong(&IsNumber);
  if (IsNumber && Remote > 0 && Remote < CloudCategories::FirstOwnID)
    return static_cast<int32_t>(Remote);
  if (IsNumber && Remote >= CloudCategories::FirstOwnID && Categories.Records)
  {
    const int Index = Categories.Records->IndexOfSyncInfo(false, Remote);
    if (Index >= 0)
      return static_cast<int32_t>(Categories.Records->Get(Index)->FidLocalRecord);
  }
  const QString Name = GetFirstValue(Event.FCategories).trimmed();
  if (Name.isEmpty() || !Categories.List)
    return 0;
  return Categories.List->FindCategory(Name, true);
}

// Reads Task.FStartTime, so the start must have been copied before. Existing reminder objects are
// reused by position, surplus ones are deleted from the end, and missing ones are added.
void CopyReminders(TCDEvent& Event, TTask& Task)
{
  // An event that has begun rings no more: its alarms are not brought to this vault.
  if (Task.FStartTime.Value() <= TDateTime::FromQDate(Clock::Today()).Value())
    return;
  TReminderList& Reminders = Task.GetReminders();
  const int Count = ReminderCount(Event);
  while (Reminders.Count() > Count)
    Reminders.Delete(Reminders.Count() - 1);
  for (int I = 0; I < Count; ++I)
  {
    TReminder* Reminder = I < Reminders.Count() ? Reminders.Items(I) : Reminders.AddNew();
    const TCDReminder& Alarm = Event.GetReminder(I);
    // Minutes become a fraction of a day: an offset of -15 adds -15 / 1440, a quarter of an hour
    // before the start.
    Reminder->SetTime(Alarm.FPeriod == rpDateTime ? Alarm.GetDateTimeLoc()
                                                  : Task.FStartTime + OffsetMinutes(Alarm) / 1440.0);
    ReadReminderDetails(Event, I, *Reminder);
  }
}

// The detail lines of reminders past Count go: a reminder deleted here leaves none behind.
void RemoveReminderDetails(TCDItem& Event, int Count)
{
  const QString Prefix = QString::fromLatin1("X-ZELK-REMINDER");
  QStringList& Fields = Event.CustomFields();
  // Runs backwards because removeAt shifts the lines behind the removed one.
  for (qsizetype I = Fields.size() - 1; I >= 0; --I)
  {
    const QString Name = LineName(Fields[I]);
    if (!Name.startsWith(Prefix))
      continue;
    const QString Rest = Name.mid(Prefix.size());
    const qsizetype Dash = Rest.indexOf(u'-');
    bool IsNumber = true;
    // The first reminder has no number in its name: "X-ZELK-REMINDER-SOUNDTYPE" leaves a rest that
    // begins with the dash and means index 0, "X-ZELK-REMINDER12-MESSAGETEXT" gives 12. A rest
    // that is not a number belongs to something else, and its line stays.
    const int Index = Dash == 0 ? 0 : Rest.left(Dash).toInt(&IsNumber);
    if (IsNumber && Index >= Count)
      Fields.removeAt(I);
  }
}

// iCalendar property names are case-insensitive, so a line another client rewrote in lower case is
// still found.
bool SameName(const QString& Line, const QString& Name)
{
  return LineName(Line).compare(Name, Qt::CaseInsensitive) == 0;
}

bool Wanted(const QStringList& Keys, const char* Key)
{
  return Keys.isEmpty() || Keys.contains(QLatin1String(Key));
}

// A master is its own parent. An occurrence that repeats but points to another item is not one,
// and CopySeries writes no rule for it.
bool IsMaster(const TTask& Task)
{
  return Task.GetRepeating() != 0 && Task.FidParent == Task.FidItem;
}

TDateTime DayOf(TDateTime Value)
{
  return TDateTime(std::floor(Value.Value()));
}

// The day of this vault an exception of the resource stands for: its occurrence's original
// start, from the series' zone (or UTC) into local time.
TDateTime ExceptionLocalDay(const TCDEvent& Event, int Index)
{
  // The day can differ between zones: an occurrence at 23:30 in New York is 05:30 of the next day
  // in Berlin. The vault keys its exceptions by local day, so comparing unconverted days would
  // miss the match. Keys without a time part are plain dates and are not moved.
  TDateTime Original = Event.GetExceptionOrigDateTime(Index);
  const QString Key = Event.ExceptionKey(Index);
  // A key in UTC reads as local time already.
  if (!Event.AllDay() && Key.contains(u'T') && !Key.endsWith(u'Z') && !Event.FStartTimeTZ.isEmpty())
    Original = ConvertWallClock(Original, Event.FStartTimeTZ, QString());
  return DayOf(Original);
}

// The start of the series' occurrence on a local day, as the resource's zone writes it.
TDateTime OccurrenceInEventZone(const TCDEvent& Event, const TTask& Master, TDateTime Day)
{
  // The occurrence's day plus the master's local time of day, which is the fractional part of its
  // start.
  const TDateTime Start = Day + (Master.FStartTime.Value() - std::floor(Master.FStartTime.Value()));
  if (Event.AllDay() || Event.FStartTimeTZ.isEmpty())
    return Start;
  return ConvertWallClock(Start, QString(), Event.FStartTimeTZ);
}

// Looks an exception up by its local day, in the same DateKey form the rule's exception map uses;
// -1 when the resource has none for that day.
int ExceptionAt(const TCDEvent& Event, const QString& Key)
{
  for (int I = 0; I < Event.ExceptionsCount(); ++I)
    if (DateKey(ExceptionLocalDay(Event, I)) == Key)
      return I;
  return -1;
}

// Brings the resource's rule and exceptions in line with the vault's. It needs the event's all-day
// flag and zone already set, since they decide the form of the rule's end and the start written
// for each exception.
void CopySeries(TTask& Task, TCDEvent& Event, const TEventCategories& Categories, bool ExceptionsKnown)
{
  // A changed occurrence keeps its RECURRENCE-ID and has no series of its own.
  if (!Event.RecurrenceID().IsNone())
    return;
  if (!IsMaster(Task))
  {
    // The event does not repeat as a series here, so whatever rule and exceptions the resource
    // still has must go.
    while (Event.ExceptionsCount() > 0)
      Event.DeleteException(Event.ExceptionsCount() - 1);
    Event.SetRepeatRule(QString());
    return;
  }
  TTaskRepeatInfo& Rule = Task.GetRepeatInfo();
  if (!ExceptionsKnown)
    Rule.LoadToExceptions();
  // Text kept from a rule the engine could only approximate goes back as it came; encoding the
  // approximation would replace the other client's rule with a poorer one. Only without kept text
  // is the rule encoded, with its end in the form iCalendar asks for: a date for whole days, a
  // floating time without a zone, UTC with one.
  QString Text = Task.GetRepeatRuleText();
  if (Text.isEmpty())
    Text = EncodeiCalRepeatRule(Rule, Event.AllDay()                 ? TUntilForm::Date
                                      : Event.FStartTimeTZ.isEmpty() ? TUntilForm::Floating
                                                                     : TUntilForm::UTC);
  // A rule the resource holds that the repeat engine cannot: this vault never changed it.
  if (Text != Event.FRepeatRule && Event.RepeatRuleHeld())
    Event.SetRepeatRule(Text);
  // The master stands on its own day: changed, it is the series' own values, no exception.
  std::map<QString, TTask*> Local = Rule.GetExceptions();
  std::erase_if(Local, [&](const auto& Pair) { return Pair.second && Pair.second->GetidItem() == Task.GetidItem(); });
  // Drops exceptions the vault no longer has, and those whose kind changed between removed and
  // changed; the loop below adds the latter again in their new kind. What is left matches by day
  // and kind and can be edited in place.
  for (int I = Event.ExceptionsCount() - 1; I >= 0; --I)
  {
    const auto Found = Local.find(DateKey(ExceptionLocalDay(Event, I)));
    if (Found == Local.end() || (Found->second == nullptr) != (Event.GetExceptionInstance(I) == nullptr))
      Event.DeleteException(I);
  }
  for (const auto& [Key, Occurrence] : Local)
  {
    const TDateTime Day = TDateTime::FromQDate(QDate::fromString(Key, QStringLiteral("yyyyMMdd")));
    int At = ExceptionAt(Event, Key);
    // A null entry in the map stands for a removed occurrence, so there is nothing to copy for it
    // beyond the exception itself.
    if (!Occurrence)
    {
      if (At < 0)
        Event.AddRemovalException(OccurrenceInEventZone(Event, Task, Day));
      continue;
    }
    if (At < 0)
      At = Event.AddChangingException(OccurrenceInEventZone(Event, Task, Day));
    // This recursion ends one level down: the instance carries a RECURRENCE-ID, for which
    // CopySeries returns at once.
    CopyTask(*Occurrence, *Event.GetExceptionInstance(At), Categories);
  }
}

// A rule repeats at the wall-clock time of the series' zone (RFC 5545), the vault's occurrences at
// the master's local time of day: where a daylight-saving change of either zone lies between the
// master and an occurrence, the occurrence takes the start the series' zone gives it. Unset for a
// series whose zone is the computer's, floating or unknown, and for whole days.
std::function<TDateTime(TDateTime)> SeriesZoneClock(const TCDEvent& Event, const TTask& Master)
{
  const QString Zone = Event.FStartTimeTZ;
  if (Event.AllDay() || Zone.isEmpty() || !QTimeZone(Zone.toUtf8()).isValid() ||
      QTimeZone(Zone.toUtf8()) == QTimeZone::systemTimeZone())
    return {};
  // The master's start is split into a day shift and a time of day in the series' zone. For a New
  // York series starting at 05:30 in Berlin that is 23:30 with a shift of -1. An occurrence on
  // local day D is then taken as 23:30 on D - 1 in New York and converted back: 05:30 as a rule,
  // but 04:30 in the weeks when only New York is on summer time.
  const TDateTime There = ConvertWallClock(Master.FStartTime, QString(), Zone);
  const double DayShift = DayOf(There).Value() - DayOf(Master.FStartTime).Value();
  const double TimeOfDay = There.Value() - DayOf(There).Value();
  // Captures copies, not references, because the function is kept in the rule and called after
  // Event and Master may be gone.
  return [Zone, DayShift, TimeOfDay](TDateTime LocalStart) {
    return ConvertWallClock(TDateTime(DayOf(LocalStart).Value() + DayShift + TimeOfDay), Zone, QString());
  };
}

// Rebuilds the task's series from the resource. The result tells the caller what remains to be
// done in the store; nothing is stored here. Task.FStartTime must already hold the new start, as
// the rule and the zone clock both begin from it.
TSeriesChange CopySeries(TCDEvent& Event, TTask& Task, const TEventCategories& Categories)
{
  if (!Event.RecurrenceID().IsNone())
    return TSeriesChange::None;
  if (Event.FRepeatRule.isEmpty())
  {
    // A task that never repeated needs nothing; one that did has lost its rule in the cloud, and
    // the caller has to delete the series.
    if (Task.GetRepeating() == 0)
      return TSeriesChange::None;
    Task.SetRepeating(0);
    return TSeriesChange::Remove;
  }
  TTaskRepeatInfo& Rule = Task.GetRepeatInfo();
  Rule.SetStartDate(Task.FStartTime);
  bool Held = false;
  try
  {
    Held = DecodeiCalRepeatRule(Event.FRepeatRule, Rule);
  }
  catch (const EConvertError& E)
  {
    // A rule that cannot be read is reported as this one item being unavailable, with the
    // converter's message passed on.
    throw ECloudItemUnavailable(E.Message());
  }
  // The engine's approximation gives the occurrences shown; the rule is kept to be written back.
  Task.SetRepeatRuleText(Held ? QString() : Event.FRepeatRule);
  // Being its own parent is what IsMaster tests, so the task is treated as the head of the series
  // from here on.
  if (Task.FidParent != Task.GetidItem())
    Task.SetidParent(Task.GetidItem());
  // The occurrences the zone moves are no exceptions of the resource: they are plain
  // occurrences at their own times, so that nothing is written back for them.
  Rule.OnOccurrenceStart = SeriesZoneClock(Event, Task);
  std::map<QString, TTask*>& Exceptions = Rule.GetExceptions();
  // The resource's exceptions replace the vault's altogether, so a day that is no longer an
  // exception there does not linger here.
  Exceptions.clear();
  for (int I = 0; I < Event.ExceptionsCount(); ++I)
  {
    const TDateTime Day = ExceptionLocalDay(Event, I);
    TCDEvent* Instance = Event.GetExceptionInstance(I);
    if (!Instance)
    {
      Exceptions[DateKey(Day)] = nullptr;
      continue;
    }
    // AddChangingException returns the key under which it put the occurrence's task, and the
    // instance is copied into that task.
    TTask& Occurrence = *Exceptions[Rule.AddChangingException(Day)];
    CopyTask(*Instance, Occurrence, Categories);
    Occurrence.FRepeating = 2;
  }
  return TSeriesChange::Store;
}

// The series as one value: the rule and each exception's day, a changed one with a hash of its
// values.
QString SeriesValue(const TCDEvent& Event)
{
  // An event without rule or exceptions gives an empty value, the same as one that never had a
  // series.
  if (Event.FRepeatRule.isEmpty() && Event.ExceptionsCount() == 0)
    return {};
  QStringList Parts;
  for (int I = 0; I < Event.ExceptionsCount(); ++I)
  {
    QString Part = DateKey(ExceptionLocalDay(Event, I));
    if (const TCDEvent* Instance = Event.GetExceptionInstance(I))
    {
      // EventValues and SeriesValue call each other here, so an edit to any mapped value of an
      // occurrence changes the hash and with it the value of the whole series. A removed day gets
      // ":-" instead of a hash.
      const TSyncFingerprint::TValues Values = EventValues(*Instance);
      QStringList Flat;
      for (auto It = Values.cbegin(); It != Values.cend(); ++It)
        Flat << It.key() + u'=' + It.value();
      Part += u':' + QString::number(TSyncFingerprint::Hash(Flat.join(u'\n')));
    }
    else
      Part += QStringLiteral(":-");
    Parts << Part;
  }
  // Sorted so that the order in which a resource lists its exceptions makes no difference; the
  // rule is put in front only afterwards, to keep its place.
  Parts.sort();
  Parts.prepend(Event.FRepeatRule);
  return Parts.join(u'\n');
}
}

QString GetReminderFieldName(int Index)
{
  return Index == 0 ? QStringLiteral("X-ZELK-REMINDER") : QStringLiteral("X-ZELK-REMINDER") + QString::number(Index);
}

// The first line of the name counts. An absent property and one with an empty value look the same
// to the caller.
QString GetXProp(const TCDItem& Item, const QString& Name)
{
  for (const QString& Line : Item.CustomFields())
    if (SameName(Line, Name))
      return LineValue(Line);
  return {};
}

void SetXProp(TCDItem& Item, const QString& Name, const QString& Value)
{
  QStringList& Fields = Item.CustomFields();
  qsizetype First = -1;
  // Every further line of the name goes: it would read as the value once the first went.
  for (qsizetype I = Fields.size() - 1; I >= 0; --I)
    if (SameName(Fields[I], Name))
    {
      if (First >= 0)
        Fields.removeAt(First);
      First = I;
    }
  if (First >= 0 && Value.isEmpty())
    Fields.removeAt(First);
  else if (First >= 0)
    Fields[First] = Name + u':' + Value;
  else if (!Value.isEmpty())
    Fields.append(Name + u':' + Value);
}

void CopyTask(TTask& Task, TCDEvent& Event, const TEventCategories& Categories, bool ExceptionsKnown)
{
  // Read before SetAllDay overwrites it; the zone is given below only when the event turns from
  // whole days to times or had no zone. An event that already has a zone keeps it.
  const bool WasAllDay = Event.AllDay();
  Event.SetAllDay(Task.GetAllDay());
  if (Task.GetAllDay())
  {
    Event.SetStartTime(Task.FStartTime);
    Event.SetEndTime(Task.FEndTime);
  }
  else
  {
    // A date becomes a time of the collection's zone, not a floating time another vault in
    // another zone would read differently.
    if (WasAllDay || Event.FStartTimeTZ.isEmpty())
    {
      Event.SetStartTimeTZ(Event.DefaultZone());
      Event.SetEndTimeTZ(Event.DefaultZone());
    }
    Event.SetStartTimeLoc(Task.FStartTime);
    Event.SetEndTimeLoc(Task.FEndTime);
  }
  CopyBaseTask(Task, Event, Categories, QString::fromLatin1(TagsProp));
  SetXProp(Event, ExclusiveProp, Task.FExclusive ? QStringLiteral("1") : QString());

  TReminderList& Reminders = Task.GetReminders();
  const int Count = std::min(Reminders.Count(), MaxReminders);
  while (Event.GetReminderCount() > Count)
    Event.DeleteReminder(Event.GetReminderCount() - 1);
  for (int I = 0; I < Count; ++I)
  {
    // An alarm that already rings at the same offset is not rewritten, which leaves the resource's
    // version of it untouched.
    const TCDReminder Alarm = AlarmOf(*Reminders.Items(I), Task.FStartTime);
    if (I >= Event.GetReminderCount())
      Event.AddReminder(Alarm);
    else if (!SameAlarm(Event.GetReminder(I), Alarm))
      Event.SetReminder(I, Alarm);
  }
  WriteReminderDetails(Reminders, Count, Event);
  CopySeries(Task, Event, Categories, ExceptionsKnown);
}

void CopyBaseTask(TBaseTask& Task, TCDItem& Item, const TEventCategories& Categories, const QString& TagsName)
{
  Item.SetTitle(Task.GetTitle());
  Item.SetDescription(Task.FText);
  Item.SetLocation(Task.FLocation);
  // Only the private state is mapped. A resource with some other privacy setting keeps it when the
  // task is not private.
  if (Task.GetStatus() == isPrivate)
    Item.SetPrivacy(epPrivate);
  else if (Item.FPrivacy == epPrivate)
    Item.SetPrivacy(epDefault);
  const int32_t idCategory = Task.GetCategory().FidCategory;
  Item.SetCategories(idCategory == 0 ? QString() : CategoryName(Task, Categories, idCategory));
  const QString TitleHTML = Task.GetSubjectHTML();
  // Formatted text is sent only when it says more than the plain text converted to HTML, so an
  // unformatted title adds no property and any old one is removed. The description below follows
  // the same rule.
  SetXProp(Item, TitleHTMLProp, TitleHTML == TextToHTML(Task.FSubject) ? QString() : TitleHTML);
  const QString TextHTML = Task.GetTextHTML();
  SetXProp(Item, TextHTMLProp, TextHTML == TextToHTML(Task.FText) ? QString() : TextHTML);
  SetXProp(Item, PriorityProp, Number(Task.FPriority, 0));
  SetXProp(Item, CompletionProp, Number(Task.FCompletion, -1));
  SetXProp(Item, CompletedProp, Task.FCompleted.IsNone() ? QString() : iCalObj::DateTimeToiCalUTC(Task.FCompleted));
  // The reverse of LocalCategory: stock ids are sent unchanged, the vault's own ones as the cloud
  // id found in the records. An own category without a record leaves this empty, which removes the
  // property, and the other side has to go by the category name.
  QString RemoteCategory;
  if (idCategory > 0 && idCategory < CloudCategories::FirstOwnID)
    RemoteCategory = QString::number(idCategory);
  else if (int64_t Remote = 0; idCategory != 0 && Categories.Records &&
                               Categories.Records->FindID(idCategory, Remote, true))
    RemoteCategory = QString::number(Remote);
  SetXProp(Item, CategoryIDProp, RemoteCategory);
  SetXProp(Item, ReadOnlyProp, Task.GetStatusReadOnly() ? QStringLiteral("1") : QString());
  SetXProp(Item, TagsName, Task.GetTags());
}

void WriteReminderDetails(TReminderList& Reminders, int Count, TCDItem& Item)
{
  // Lines of reminders past Count go first; the loop then rewrites the remaining ones, where an
  // empty detail removes its line.
  RemoveReminderDetails(Item, Count);
  for (int I = 0; I < Count; ++I)
  {
    const TReminder& Reminder = *Reminders.Items(I);
    const QString Prefix = GetReminderFieldName(I);
    const QString Details[] = {Number(Reminder.FSoundType, 0), Reminder.FSoundFile,
                               Number(Reminder.FMessageType, 0), Reminder.FMessageText, Reminder.FRunProgram};
    for (int Suffix = 0; Suffix < 5; ++Suffix)
      SetXProp(Item, Prefix + QLatin1String(ReminderSuffixes[Suffix]), Details[Suffix]);
  }
}

void ReadReminderDetails(const TCDItem& Item, int Index, TReminder& Reminder)
{
  const QString Prefix = GetReminderFieldName(Index);
  const auto Detail = [&](int Suffix) { return GetXProp(Item, Prefix + QLatin1String(ReminderSuffixes[Suffix])); };
  // A missing line reads as empty and so as 0, which mirrors WriteReminderDetails leaving out a
  // type of 0.
  Reminder.SetSoundType(static_cast<int8_t>(Detail(0).toInt()));
  Reminder.SetSoundFile(Detail(1));
  Reminder.SetMessageType(static_cast<int8_t>(Detail(2).toInt()));
  Reminder.SetMessageText(Detail(3));
  Reminder.SetRunProgram(Detail(4));
}

QString ReminderDetailsValue(const TCDItem& Item, int Index)
{
  QString Text;
  for (const char* Suffix : ReminderSuffixes)
    Text += u'|' + Lines(GetXProp(Item, GetReminderFieldName(Index) + QLatin1String(Suffix)));
  return Text;
}

// The callback runs inside CopyBaseTask, while a read-only task is temporarily unlocked, and sets
// Series through its reference. Within it the all-day flag and times come before the reminders and
// the rule. The names tested must stay the same as the keys EventValues fills in, or a limited
// copy would skip the value.
TSeriesChange CopyTask(TCDEvent& Event, TTask& Task, const TEventCategories& Categories, const QStringList& Keys)
{
  TSeriesChange Series = TSeriesChange::None;
  CopyBaseTask(Event, Task, Categories, Keys, [&] {
    if (Wanted(Keys, "AllDay"))
      Task.SetAllDay(Event.AllDay());
    if (Wanted(Keys, "Start") || Wanted(Keys, "End"))
    {
      const TDateTime Start = Event.AllDay() ? Event.FStartTime : Event.GetStartTimeLoc();
      const TDateTime End = Event.AllDay() ? Event.GetEndTime() : Event.GetEndTimeLoc();
      if (Wanted(Keys, "Start"))
        Task.SetStartTime(Start);
      if (Wanted(Keys, "End"))
        Task.SetEndTime(End);
    }
    if (Wanted(Keys, "Reminders"))
      CopyReminders(Event, Task);
    const auto X = [&](const char* Name) { return GetXProp(Event, QString::fromLatin1(Name)); };
    if (Wanted(Keys, "Priority"))
      Task.SetPriority(X(PriorityProp).toInt());
    if (Wanted(Keys, "Completion"))
    {
      bool IsNumber = false;
      const int Completion = X(CompletionProp).toInt(&IsNumber);
      // A completion that is missing, not a number or outside 0 to 100 becomes -1, the value
      // CopyBaseTask writes as no property; "150" ends up as -1, "0" stays 0.
      Task.SetCompletion(IsNumber && Completion >= 0 && Completion <= 100 ? Completion : -1);
    }
    if (Wanted(Keys, "Completed"))
      Task.SetCompleted(X(CompletedProp).isEmpty() ? TDateTime() : iCalObj::iCalDateToDateTime(X(CompletedProp), true));
    if (Wanted(Keys, "Exclusive"))
      Task.SetExclusive(X(ExclusiveProp) == u"1");
    if (Wanted(Keys, "Repeat"))
      Series = CopySeries(Event, Task, Categories);
  });
  return Series;
}

void CopyBaseTask(const TCDItem& Item, TBaseTask& Task, const TEventCategories& Categories, const QStringList& Keys,
                  const std::function<void()>& Own)
{
  // A read-only item takes the cloud's values too; whether it stays read-only is one of them.
  const bool WasReadOnly = Task.GetStatusReadOnly();
  if (WasReadOnly)
    Task.SetStatusReadOnly(false);
  if (Wanted(Keys, "Title"))
    Task.SetTitle(Item.FTitle);
  if (Wanted(Keys, "Text"))
    Task.SetText(Item.FDescription);
  // Only the private status is set or taken back; a task with any status other than private keeps
  // it when the resource is not private.
  if (Wanted(Keys, "Private"))
  {
    if (Item.FPrivacy == epPrivate)
      Task.SetStatus(isPrivate);
    else if (Task.GetStatus() == isPrivate)
      Task.SetStatus(isPublic);
  }
  if (Wanted(Keys, "Location"))
    Task.SetLocation(Item.FLocation);
  const auto X = [&](const char* Name) { return GetXProp(Item, QString::fromLatin1(Name)); };
  if (Wanted(Keys, "TitleHTML") && !X(TitleHTMLProp).isEmpty())
    Task.SetTitleHTML(X(TitleHTMLProp));
  if (Wanted(Keys, "TextHTML") && !X(TextHTMLProp).isEmpty())
    Task.SetTextHTML(X(TextHTMLProp));
  if (Wanted(Keys, "Category"))
    Task.GetCategory().SetidCategory(LocalCategory(Item, Categories));
  if (Wanted(Keys, "Tags"))
    Task.SetTags(X(TagsProp));
  Own();
  // Locking comes last, after every other value is set. When a limited copy does not include
  // "ReadOnly", the task gets back the state it had on entry.
  const bool ReadOnly = Wanted(Keys, "ReadOnly") ? X(ReadOnlyProp) == u"1" : WasReadOnly;
  if (ReadOnly)
    Task.SetStatusReadOnly(true);
}

void BaseTaskValues(const TCDItem& Item, TSyncFingerprint::TValues& Values)
{
  Values[QStringLiteral("Title")] = Lines(Item.FTitle);
  Values[QStringLiteral("Text")] = Lines(Item.FDescription);
  Values[QStringLiteral("Location")] = Lines(Item.FLocation);
  Values[QStringLiteral("Private")] = Item.FPrivacy == epPrivate ? QStringLiteral("1") : QStringLiteral("0");
  // Id and name together, so that a change of either one counts as a change of the category.
  Values[QStringLiteral("Category")] = GetXProp(Item, CategoryIDProp) + u'|' + GetFirstValue(Item.FCategories).trimmed();
  const auto X = [&](const char* Key, const char* Name) { Values[QLatin1String(Key)] = Lines(GetXProp(Item, Name)); };
  X("TitleHTML", TitleHTMLProp);
  X("TextHTML", TextHTMLProp);
  X("ReadOnly", ReadOnlyProp);
  X("Tags", TagsProp);
}

QString SecondsText(TDateTime Time)
{
  return Seconds(Time);
}

QString LinesText(const QString& Text)
{
  return Lines(Text);
}

TSyncFingerprint::TValues EventValues(const TCDEvent& Event)
{
  TSyncFingerprint::TValues Values;
  BaseTaskValues(Event, Values);
  Values[QStringLiteral("AllDay")] = Event.AllDay() ? QStringLiteral("1") : QStringLiteral("0");
  Values[QStringLiteral("Start")] = Seconds(Event.AllDay() ? Event.FStartTime : Event.GetStartTimeLoc());
  Values[QStringLiteral("End")] = Seconds(Event.AllDay() ? Event.GetEndTime() : Event.GetEndTimeLoc());
  const auto X = [&](const char* Key, const char* Name) { Values[QLatin1String(Key)] = Lines(GetXProp(Event, Name)); };
  X("Priority", PriorityProp);
  X("Completion", CompletionProp);
  X("Completed", CompletedProp);
  X("Exclusive", ExclusiveProp);
  QStringList Reminders;
  for (int I = 0; I < ReminderCount(Event); ++I)
  {
    const TCDReminder& Alarm = Event.GetReminder(I);
    // The "@" keeps a fixed time apart from an offset in minutes. A relative alarm 15 minutes
    // ahead without details reads "-15|||||", with one bar for each of the five details.
    const QString Text = Alarm.FPeriod == rpDateTime ? u'@' + Seconds(Alarm.GetDateTimeLoc())
                                                     : QString::number(OffsetMinutes(Alarm));
    Reminders << Text + ReminderDetailsValue(Event, I);
  }
  Values[QStringLiteral("Reminders")] = Reminders.join(u'\n');
  Values[QStringLiteral("Repeat")] = SeriesValue(Event);
  return Values;
}

// The scratch event starts out blank, so the result holds only what the mapping itself writes and
// can be compared directly with the values of a real resource.
TSyncFingerprint::TValues TaskValues(TTask& Task, const TEventCategories& Categories, bool ExceptionsKnown)
{
  TCDEvent Scratch(nullptr);
  CopyTask(Task, Scratch, Categories, ExceptionsKnown);
  return EventValues(Scratch);
}

bool IsEqual(const TCDEvent& Event, const TTask& Task)
{
  const TDateTime Start = Event.AllDay() ? Event.FStartTime : Event.GetStartTimeLoc();
  const TDateTime End = Event.AllDay() ? Event.GetEndTime() : Event.GetEndTimeLoc();
  return Seconds(Start) == Seconds(Task.FStartTime) && Seconds(End) == Seconds(Task.FEndTime) &&
         Event.FTitle == Task.GetTitle();
}

TDateTime EventLastModifiedInLocalTZ(const TCDEvent& Event)
{
  // Editing one occurrence may stamp only its own instance, so the master's time alone could miss
  // the edit. Without any time the empty value is returned as it is, since there is nothing to
  // convert from UTC.
  TDateTime Latest = Event.GetLastModified();
  for (int I = 0; I < Event.ExceptionsCount(); ++I)
    if (const TCDEvent* Instance = Event.GetExceptionInstance(I))
      Latest = std::max(Latest, Instance->GetLastModified());
  return Latest.IsNone() ? Latest : ConvertWallClock(Latest, QStringLiteral("UTC"), QString());
}
}
