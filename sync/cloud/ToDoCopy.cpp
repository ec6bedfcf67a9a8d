#include "sync/cloud/ToDoCopy.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "foundation/core/ConvertError.h"
#include "model/exchange/iCalRepeatRule.h"
#include "model/items/SyncInfo.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/ToDo.h"
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDTask.h"
#include "services/ical/iCalCodecs.h"
#include "sync/cloud/CloudMerge.h"

namespace CloudToDos
{
namespace
{
using CloudEvents::GetXProp;
using CloudEvents::LinesText;
using CloudEvents::SecondsText;
using CloudEvents::SetXProp;

// With a remote field id behind it, this names a plain field value: "X-ZELK-12" belongs to remote
// field 12. Text fields go under HTMLFieldPrefix instead.
const QString FieldPrefix = QStringLiteral("X-ZELK-");
const QString HTMLFieldPrefix = QString::fromLatin1(FieldHTMLProp);

// A TDateTime counts days, so the time is the fraction. A moment at exactly midnight counts as a
// day without a time.
bool HasTime(TDateTime Value)
{
  return Value.Value() != std::trunc(Value.Value());
}

// An empty list of keys asks for everything.
bool Wanted(const QStringList& Keys, const QString& Key)
{
  return Keys.isEmpty() || Keys.contains(Key);
}

// False is empty text rather than "0"; the readers accept just "1" as true, so an absent property
// means false as well.
QString Flag(bool Value)
{
  return Value ? QStringLiteral("1") : QString();
}

QString X(const TCDItem& Item, const char* Name)
{
  return GetXProp(Item, QString::fromLatin1(Name));
}

// A value of an "X-ZELK-…" line's name: the remote field id after the prefix, 0 when the rest is
// no positive number (as "X-ZELK-PRIORITY").
int64_t FieldIDOf(const QString& Name, const QString& Prefix)
{
  // Property names are case-insensitive in iCal.
  if (!Name.startsWith(Prefix, Qt::CaseInsensitive))
    return 0;
  bool IsNumber = false;
  const int64_t ID = Name.mid(Prefix.size()).toLongLong(&IsNumber);
  return IsNumber && ID > 0 ? ID : 0;
}

// Cuts before the parameters or the value: "X-ZELK-12;VALUE=TEXT:abc" gives "X-ZELK-12". A line
// with neither sign is returned whole.
QString LineName(const QString& Line)
{
  qsizetype End = 0;
  while (End < Line.size() && Line[End] != u';' && Line[End] != u':')
    ++End;
  return Line.left(End);
}

// FromLocal tells which side ID belongs to. For a record pairing local 4 with remote 71, 4 with
// true gives 71, and 71 with false gives 4. Callers read 0 as "no pair", which is also the answer
// for null Records and for ID 0.
int64_t Partner(const TSyncInfoList* Records, int64_t ID, bool FromLocal)
{
  if (!Records || ID == 0)
    return 0;
  const int Index = Records->IndexOfSyncInfo(FromLocal, ID);
  if (Index < 0)
    return 0;
  return FromLocal ? Records->Get(Index)->FidRecord : Records->Get(Index)->FidLocalRecord;
}

// The local start and due of a resource.
TDateTime StartOf(const TCDTask& Task)
{
  return Task.GetStartTimeLoc();
}

TDateTime DueOf(const TCDTask& Task)
{
  return Task.GetDueTimeLoc();
}

// The remote list id a resource names (the default list when it names none).
int64_t RemoteListOf(const TCDTask& Task, const TToDoPairs& Pairs)
{
  bool IsNumber = false;
  const int64_t ID = X(Task, ListProp).toLongLong(&IsNumber);
  return IsNumber ? ID : Pairs.DefaultRemoteList;
}

// The local field definitions whose values travel: enabled, with a record. Remote id → local
// field and whether it is a text field.
struct TTravellingField
{
  int32_t idLocal;
  bool Text;
};
// Keyed by remote id. Without field records the result is empty, so the copies in both directions
// then pass over the custom fields of this vault.
QHash<int64_t, TTravellingField> TravellingFields(TToDo& ToDo, const TToDoPairs& Pairs)
{
  QHash<int64_t, TTravellingField> Result;
  if (!Pairs.Fields)
    return Result;
  TTaskFieldList& Defs = ToDo.GetFieldDefs();
  for (int I = 0; I < Defs.EnabledCount(); ++I)
  {
    const TBaseField* Field = Defs.Items(I);
    if (const int64_t Remote = Partner(Pairs.Fields, Field->GetidField(), true))
      Result.insert(Remote, {Field->GetidField(), Field->GetType() == ftText});
  }
  return Result;
}

// The assignees as the cloud names them: the contacts' remote ids, sorted.
QStringList RemoteAssignees(const QString& Text, const TToDoPairs& Pairs)
{
  // Contacts without a pair here are dropped, so that an assignee only another vault knows makes
  // no difference. With 7 and 12 paired, "12, 7,x,12" gives "12", "7": the order is that of text,
  // not of numbers.
  QStringList Result;
  for (const QString& Entry : Text.split(u',', Qt::SkipEmptyParts))
  {
    bool IsNumber = false;
    const int64_t ID = Entry.trimmed().toLongLong(&IsNumber);
    if (IsNumber && Partner(Pairs.Contacts, ID, false) != 0)
      Result << QString::number(ID);
  }
  Result.sort();
  Result.removeDuplicates();
  return Result;
}

void WriteReminders(TToDo& ToDo, TCDTask& Task, const TToDoPairs& Pairs)
{
  TReminderList& Reminders = ToDo.GetReminders();
  const int Count = std::min(Reminders.Count(), MaxReminders);
  // A resource without a calendar, such as the scratch one of LocalToDoValues, gets pop-up alarms.
  const bool Email = !Pairs.EmailReminderHost.isEmpty() && Task.Calendar() &&
                     Task.Calendar()->GetBaseURL().contains(Pairs.EmailReminderHost, Qt::CaseInsensitive);
  // Surplus alarms go from the end, so those that stay keep their index and can be compared one by
  // one below.
  while (Task.GetReminderCount() > Count)
    Task.DeleteReminder(Task.GetReminderCount() - 1);
  for (int I = 0; I < Count; ++I)
  {
    TCDReminder Alarm;
    Alarm.FMethod = Email ? rmEmail : rmPopUp;
    Alarm.FPeriod = rpDateTime;
    Alarm.SetDateTimeLoc(Reminders.Items(I)->GetTime());
    // An alarm that already has this moment and method is left untouched.
    if (I >= Task.GetReminderCount())
      Task.AddReminder(Alarm);
    else if (const TCDReminder& Was = Task.GetReminder(I);
             Was.FPeriod != rpDateTime || Was.FDateTime != Alarm.FDateTime || Was.FMethod != Alarm.FMethod)
      Task.SetReminder(I, Alarm);
  }
  CloudEvents::WriteReminderDetails(Reminders, Count, Task);
}

// The local moment of a resource's alarm: its own, or counted from the start (from the due
// when there is no start).
TDateTime AlarmTime(const TCDTask& Task, const TCDReminder& Alarm)
{
  if (Alarm.FPeriod == rpDateTime)
    return Alarm.GetDateTimeLoc();
  const TDateTime From = StartOf(Task).IsNone() ? DueOf(Task) : StartOf(Task);
  // Indexed by the ordinal of FPeriod, so the order must follow that enum.
  static constexpr double MinutesPer[] = {1, 60, 1440, 10080, 0};
  const double Minutes = std::abs(Alarm.FPeriodsCount) * MinutesPer[Alarm.FPeriod];
  // A negative count means before, whatever FAfterStart says. For a start at 10:00, a count of 2
  // hours with FAfterStart false gives 120 minutes before, which is 8:00; dividing by 1440 turns
  // minutes into the days TDateTime counts in.
  const bool After = Alarm.FPeriodsCount >= 0 && Alarm.FAfterStart;
  return From + (After ? Minutes : -Minutes) / 1440.0;
}

// The same limit as in WriteReminders, so that alarms beyond it are neither read nor compared.
int ReminderCount(const TCDTask& Task)
{
  return std::min(Task.GetReminderCount(), MaxReminders);
}

// Existing reminders are reused by position, surplus ones deleted and lacking ones added. Each
// gets a fixed moment, even where the alarm was relative to the start or due.
void ReadReminders(const TCDTask& Task, TToDo& ToDo)
{
  TReminderList& Reminders = ToDo.GetReminders();
  const int Count = ReminderCount(Task);
  while (Reminders.Count() > Count)
    Reminders.Delete(Reminders.Count() - 1);
  for (int I = 0; I < Count; ++I)
  {
    TReminder* Reminder = I < Reminders.Count() ? Reminders.Items(I) : Reminders.AddNew();
    Reminder->SetTime(AlarmTime(Task, Task.GetReminder(I)));
    CloudEvents::ReadReminderDetails(Task, I, *Reminder);
  }
}

QString RuleText(TToDo& ToDo)
{
  if (!ToDo.HasRepeatInfo() && !ToDo.IsRepeating())
    return {};
  TToDoRepeatInfo& Rule = ToDo.GetRepeatInfo();
  // A repeating to-do may not have its rule loaded yet; a start date that is none is the sign of
  // that. If it is still none afterwards, there is no rule to write.
  if (Rule.GetStartDate().IsNone() && ToDo.IsRepeating())
    Rule.Load();
  if (Rule.GetStartDate().IsNone())
    return {};
  // iCal wants UNTIL in the value type of the start: a plain date for a start without a time,
  // otherwise a moment in UTC.
  const TUntilForm Until = HasTime(ToDo.FStartTime) ? TUntilForm::UTC : TUntilForm::Date;
  return EncodeiCalRepeatRule(Rule, Until);
}

// Needs the to-do's start and due set beforehand, since the rule is anchored to them. A rule that
// was read is left in the repeat info; taking one away from a repeating to-do is told to the
// caller through Remove.
TRuleChange ReadRule(const TCDTask& Task, TToDo& ToDo)
{
  if (Task.FRepeatRule.isEmpty())
  {
    if (!ToDo.IsRepeating() && !ToDo.HasRepeatInfo())
      return TRuleChange::None;
    ToDo.GetRepeatInfo().Reset();
    return ToDo.IsRepeating() ? TRuleChange::Remove : TRuleChange::None;
  }
  TToDoRepeatInfo& Rule = ToDo.GetRepeatInfo();
  Rule.SetStartDate(ToDo.FStartTime.IsNone() ? ToDo.GetDueDate() : ToDo.FStartTime);
  try
  {
    DecodeiCalRepeatRule(Task.FRepeatRule, Rule);
  }
  catch (const EConvertError& E)
  {
    // Turns a rule that cannot be decoded into the error for a single unavailable cloud item.
    throw ECloudItemUnavailable(E.Message());
  }
  return TRuleChange::None;
}
}  // namespace

// iCal counts from 1, the highest, to 9, the lowest, with 0 for undefined; here 3 is the highest
// and -2 the lowest. Each local value from -2 to 3 comes back unchanged through PriorityFromICal.
int PriorityToICal(int Local)
{
  switch (Local)
  {
  case 1: return 5;
  case 2: return 3;
  case 3: return 1;
  case -1: return 7;
  case -2: return 9;
  default: return 0;
  }
}

// Nine levels fold into five, so the way back is not exact: 2 becomes local 3, which would be
// written as 1.
int PriorityFromICal(int Remote)
{
  switch (Remote)
  {
  case 1:
  case 2: return 3;
  case 3:
  case 4: return 2;
  case 5: return 1;
  case 6:
  case 7: return -1;
  case 8:
  case 9: return -2;
  default: return 0;
  }
}

// A completed resource is at 100 whatever its percentages say. Otherwise the vault's own property
// wins over PERCENT-COMPLETE, so "40" beside a standard 50 gives 40. The answer is -1 when there
// is no percentage or the chosen one is no number from 0 to 100.
int RemoteCompletion(const TCDTask& Task)
{
  if (Task.FCompleted)
    return 100;
  const auto Percent = [](const QString& Text) {
    bool IsNumber = false;
    const int Value = Text.trimmed().toInt(&IsNumber);
    return IsNumber && Value >= 0 && Value <= 100 ? Value : -1;
  };
  const QString Own = X(Task, CloudEvents::CompletionProp);
  if (!Own.isEmpty())
    return Percent(Own);
  const int At = Task.FindProp(QStringLiteral("PERCENT-COMPLETE"), {});
  return At < 0 ? -1 : Percent(CalDAVGetValue(Task.iCalLines()[At]));
}

QString RemoteParentUID(const TCDTask& Task)
{
  return Task.FParentID.isEmpty() ? X(Task, ParentProp) : Task.FParentID;
}

void CopyToDo(TToDo& ToDo, TCDTask& Task, const TToDoPairs& Pairs)
{
  // Both of one value type; a day without a time among date-times floats, so that it is that day
  // wherever the resource is read.
  const TDateTime Start = ToDo.FStartTime;
  const TDateTime Due = ToDo.GetDueDate();
  const bool Dates = !HasTime(Start) && !HasTime(Due);
  // For a start on 3 May without a time and a due on 4 May at 15:00, Dates is false: the start is
  // passed on unchanged with an empty zone, the due is converted to UTC and marked so.
  const auto Zoned = [Dates](TDateTime Value) {
    return Dates || Value.IsNone() || !HasTime(Value) ? Value : ConvertWallClock(Value, QString(), QStringLiteral("UTC"));
  };
  const auto Zone = [](TDateTime Value) { return HasTime(Value) ? QStringLiteral("UTC") : QString(); };
  Task.SetStartAndDue(Zoned(Start), Zone(Start), Zoned(Due), Zone(Due), Dates);

  CloudEvents::CopyBaseTask(ToDo, Task, Pairs.Categories, QString::fromLatin1(TagsProp));
  const int Completion = ToDo.FCompletion;
  if (Completion == 100)
  {
    if (!Task.FCompleted)
      Task.SetCompleted(true);
  }
  else
  {
    // Also called when there is no STATUS line yet, as in a new resource.
    if (Task.FCompleted || Task.FindProp(QStringLiteral("STATUS"), {}) < 0)
      Task.SetCompleted(false);
    if (Completion > 0)
      Task.SetPropValue(QStringLiteral("PERCENT-COMPLETE"), {}, QString::number(Completion));
    else
      Task.DeleteProp(QStringLiteral("PERCENT-COMPLETE"));
  }
  Task.SetPriority(PriorityToICal(ToDo.FPriority));
  WriteReminders(ToDo, Task, Pairs);
  // A rule the resource holds that the repeat engine cannot: the to-do has the engine's nearest
  // rule, which is no change of this vault's, and the resource keeps its own.
  if (const QString Rule = RuleText(ToDo); Rule != Task.FRepeatRule && (Rule.isEmpty() || Task.RepeatRuleHeld()))
    Task.SetRepeatRule(Rule);

  // A list without a pair leaves the property as it was.
  if (const int64_t List = Partner(Pairs.Lists, ToDo.GetidList(), true))
    SetXProp(Task, ListProp, QString::number(List));
  // The parent is written both as the standard relation and as an own property, and both are
  // emptied for a to-do at the top; RemoteParentUID falls back to the second.
  const QString Parent = ToDo.FidParent == 0 || !Pairs.UIDOf ? QString() : Pairs.UIDOf(ToDo.FidParent);
  Task.SetParentId(Parent);
  SetXProp(Task, ParentProp, Parent);
  // Written as "0" or "1" rather than through Flag, because the reader takes an absent property as
  // expanded.
  SetXProp(Task, ExpandedProp, ToDo.GetExpanded() ? QStringLiteral("1") : QStringLiteral("0"));
  SetXProp(Task, IndexProp, ToDo.FIndex == 0 ? QString() : QString::number(ToDo.FIndex));
  SetXProp(Task, ShowInCalendarProp, Flag(ToDo.GetShowInSchedule()));
  SetXProp(Task, FloatProp, Flag(ToDo.GetFloating()));

  // Custom field values: those of this vault's fields in use; properties of fields this vault's
  // records pair with a definition no longer in use go. A field only another vault knows keeps
  // its value for everybody.
  const QHash<int64_t, TTravellingField> Fields = TravellingFields(ToDo, Pairs);
  for (auto It = Fields.cbegin(); It != Fields.cend(); ++It)
  {
    const QString Number = QString::number(It.key());
    // A value stands under one of the two names and the other is emptied. The reader prefers HTML,
    // so an old HTML value left behind would hide the plain one after a field changed its type.
    if (It->Text)
    {
      SetXProp(Task, HTMLFieldPrefix + Number, ToDo.GetFieldByIDHTML(It->idLocal));
      SetXProp(Task, FieldPrefix + Number, QString());
    }
    else
    {
      SetXProp(Task, FieldPrefix + Number, ToDo.GetFieldByID(It->idLocal));
      SetXProp(Task, HTMLFieldPrefix + Number, QString());
    }
  }
  QStringList& Lines = Task.CustomFields();
  // Runs backwards because removing a line shifts those after it. With 12 in use, 15 paired but
  // disabled and 20 without a pair, just the line of 15 goes.
  for (qsizetype I = Lines.size() - 1; I >= 0; --I)
  {
    const QString Name = LineName(Lines[I]);
    int64_t ID = FieldIDOf(Name, HTMLFieldPrefix);
    if (ID == 0)
      ID = FieldIDOf(Name, FieldPrefix);
    if (ID != 0 && !Fields.contains(ID) && Partner(Pairs.Fields, ID, false) != 0)
      Lines.removeAt(I);
  }

  if (Pairs.Contacts)
    SetXProp(Task, AssigneesProp, AssigneesValue(ToDo.GetAssignees().Lines(), Pairs));
}

// The body below runs as a callback of CopyBaseTask. Start and Due come before Repeat because
// ReadRule takes the rule's start date from the to-do, not from the resource.
TRuleChange CopyToDo(const TCDTask& Task, TToDo& ToDo, const TToDoPairs& Pairs, const QStringList& Keys)
{
  TRuleChange Rule = TRuleChange::None;
  CloudEvents::CopyBaseTask(Task, ToDo, Pairs.Categories, Keys, [&] {
    if (Wanted(Keys, QStringLiteral("Start")))
      ToDo.SetStartTime(StartOf(Task));
    if (Wanted(Keys, QStringLiteral("Due")))
      ToDo.SetDueDate(DueOf(Task));
    if (Wanted(Keys, QStringLiteral("Completion")))
    {
      const int Completion = RemoteCompletion(Task);
      ToDo.SetCompletion(Completion);
      // The completed time the vault wrote counts only while the resource is not completed.
      const QString Completed = X(Task, CloudEvents::CompletedProp);
      if (!Task.FCompleted && !Completed.isEmpty())
        ToDo.SetCompleted(iCalObj::iCalDateToDateTime(Completed, true));
    }
    if (Wanted(Keys, QStringLiteral("Priority")))
    {
      // The vault's own property holds the local value and wins over the coarser standard one: an
      // own 2 beside PRIORITY 5 sets 2. An own "0" is a number too and counts.
      bool IsNumber = false;
      const int Own = X(Task, CloudEvents::PriorityProp).toInt(&IsNumber);
      ToDo.SetPriority(IsNumber ? Own : PriorityFromICal(Task.FPriority));
    }
    if (Wanted(Keys, QStringLiteral("Reminders")))
      ReadReminders(Task, ToDo);
    if (Wanted(Keys, QStringLiteral("Repeat")))
      Rule = ReadRule(Task, ToDo);
    if (Wanted(Keys, QStringLiteral("List")))
    {
      // A collection that stands for one list decides by itself. Otherwise a list without a pair
      // here leaves the to-do in its present list.
      if (Pairs.CollectionList != 0)
        ToDo.SetidList(Pairs.CollectionList);
      else if (const int64_t List = Partner(Pairs.Lists, RemoteListOf(Task, Pairs), false))
        ToDo.SetidList(static_cast<int32_t>(List));
    }
    if (Wanted(Keys, QStringLiteral("Parent")))
    {
      int64_t Parent = 0;
      if (Pairs.LocalOf)
      {
        Parent = Pairs.LocalOf(Task.FParentID);
        if (Parent == 0)
          Parent = Pairs.LocalOf(X(Task, ParentProp));
      }
      // A to-do is never made its own parent. A parent not known here is 0, which moves the to-do
      // to the top.
      if (Parent != ToDo.GetidItem() && Parent != ToDo.FidParent)
        ToDo.SetidParent(Parent);
    }
    if (Wanted(Keys, QStringLiteral("Expanded")))
      ToDo.SetExpanded(X(Task, ExpandedProp) != u"0");
    if (Wanted(Keys, QStringLiteral("Index")))
      ToDo.SetIndex(X(Task, IndexProp).toInt());
    if (Wanted(Keys, QStringLiteral("ShowInCalendar")))
      ToDo.SetShowInSchedule(X(Task, ShowInCalendarProp) == u"1");
    if (Wanted(Keys, QStringLiteral("Float")))
      ToDo.SetFloating(X(Task, FloatProp) == u"1");
    const QHash<int64_t, TTravellingField> Fields = TravellingFields(ToDo, Pairs);
    for (auto It = Fields.cbegin(); It != Fields.cend(); ++It)
    {
      const QString Number = QString::number(It.key());
      if (!Wanted(Keys, QStringLiteral("Field") + Number))
        continue;
      const QString HTML = GetXProp(Task, HTMLFieldPrefix + Number);
      if (!HTML.isEmpty())
        ToDo.SetFieldByIDHTML(It->idLocal, HTML);
      else
        ToDo.SetFieldByID(It->idLocal, GetXProp(Task, FieldPrefix + Number));
    }
    if (Pairs.Contacts && Wanted(Keys, QStringLiteral("Assignees")))
    {
      QStringList Local;
      for (const QString& Remote : RemoteAssignees(X(Task, AssigneesProp), Pairs))
        Local << QString::number(Partner(Pairs.Contacts, Remote.toLongLong(), false));
      // Sorted again, as the order of remote ids says nothing about that of local ones. Both sides
      // are compared sorted, so a different order alone does not rewrite the assignees.
      Local.sort();
      QStringList Had = ToDo.GetAssignees().Lines();
      Had.sort();
      if (Had != Local)
        ToDo.GetAssignees().SetText(Local.join(QStringLiteral("\r\n")));
    }
  });
  return Rule;
}

// Absent properties get the value the reader would give them, such as "1" for Expanded and 0 for
// Index, so that a resource without them equals one that spells them out.
TSyncFingerprint::TValues ToDoValues(const TCDTask& Task, const TToDoPairs& Pairs)
{
  TSyncFingerprint::TValues Values;
  CloudEvents::BaseTaskValues(Task, Values);
  Values[QStringLiteral("Start")] = SecondsText(StartOf(Task));
  Values[QStringLiteral("Due")] = SecondsText(DueOf(Task));
  Values[QStringLiteral("Completion")] = QString::number(RemoteCompletion(Task));
  bool IsNumber = false;
  const int Own = X(Task, CloudEvents::PriorityProp).toInt(&IsNumber);
  Values[QStringLiteral("Priority")] = QString::number(IsNumber ? Own : PriorityFromICal(Task.FPriority));
  QStringList Reminders;
  for (int I = 0; I < ReminderCount(Task); ++I)
    Reminders << SecondsText(AlarmTime(Task, Task.GetReminder(I))) + CloudEvents::ReminderDetailsValue(Task, I);
  Values[QStringLiteral("Reminders")] = Reminders.join(u'\n');
  Values[QStringLiteral("Repeat")] = Task.FRepeatRule;
  Values[QStringLiteral("List")] = QString::number(RemoteListOf(Task, Pairs));
  Values[QStringLiteral("Parent")] = RemoteParentUID(Task);
  Values[QStringLiteral("Expanded")] = X(Task, ExpandedProp) == u"0" ? QStringLiteral("0") : QStringLiteral("1");
  Values[QStringLiteral("Index")] = QString::number(X(Task, IndexProp).toInt());
  Values[QStringLiteral("ShowInCalendar")] = Flag(X(Task, ShowInCalendarProp) == u"1");
  Values[QStringLiteral("Float")] = Flag(X(Task, FloatProp) == u"1");
  for (const QString& Line : Task.CustomFields())
  {
    const QString Name = LineName(Line);
    const bool HTML = FieldIDOf(Name, HTMLFieldPrefix) != 0;
    const int64_t ID = HTML ? FieldIDOf(Name, HTMLFieldPrefix) : FieldIDOf(Name, FieldPrefix);
    // Fields without a pair here are left out, since no local to-do could hold their values.
    if (ID != 0 && Partner(Pairs.Fields, ID, false) != 0)
      Values[QStringLiteral("Field") + QString::number(ID)] = LinesText(GetXProp(Task, Name));
  }
  // Without contact records the key itself is absent, in line with the copies, which then leave
  // assignees alone.
  if (Pairs.Contacts)
    Values[QStringLiteral("Assignees")] = RemoteAssignees(X(Task, AssigneesProp), Pairs).join(u',');
  return Values;
}

// Going through the writer gives the local side the same conversions as a stored resource, so
// equal to-dos yield equal values. The scratch resource starts empty and belongs to no calendar.
TSyncFingerprint::TValues LocalToDoValues(TToDo& ToDo, const TToDoPairs& Pairs)
{
  TCDTask Scratch(nullptr);
  CopyToDo(ToDo, Scratch, Pairs);
  return ToDoValues(Scratch, Pairs);
}

// Sorted and without duplicates, so one set of contacts gives one text: local 4 and 9 paired with
// 71 and 8, and 5 without a pair, give "71,8".
QString AssigneesValue(const QStringList& Assignees, const TToDoPairs& Pairs)
{
  QStringList Remote;
  for (const QString& Assignee : Assignees)
    if (const int64_t ID = Partner(Pairs.Contacts, Assignee.toLongLong(), true))
      Remote << QString::number(ID);
  Remote.sort();
  Remote.removeDuplicates();
  return Remote.join(u',');
}

// False just for a field number without a pair: "X-ZELK-20" when 20 has no record. A name that
// carries no field number, such as "X-ZELK-PRIORITY", counts as known.
bool KnownProperty(const QString& Name, const TToDoPairs& Pairs)
{
  int64_t ID = FieldIDOf(Name, HTMLFieldPrefix);
  if (ID == 0)
    ID = FieldIDOf(Name, FieldPrefix);
  return ID == 0 || Partner(Pairs.Fields, ID, false) != 0;
}

// Compares start, due, title, list and parent, and no other values. Times are compared as seconds
// text, which keeps tiny fractions of a day from making a difference.
bool IsEqual(const TCDTask& Task, TToDo& ToDo, const TToDoPairs& Pairs)
{
  if (SecondsText(StartOf(Task)) != SecondsText(ToDo.FStartTime) ||
      SecondsText(DueOf(Task)) != SecondsText(ToDo.GetDueDate()) || Task.FTitle != ToDo.GetTitle())
    return false;
  // A collection of one list holds no to-do of another.
  const int64_t List =
    Pairs.CollectionList != 0 ? Pairs.CollectionList : Partner(Pairs.Lists, RemoteListOf(Task, Pairs), false);
  // The list counts only when there is something to translate it with.
  if ((Pairs.Lists || Pairs.CollectionList != 0) && List != ToDo.GetidList())
    return false;
  const int64_t Parent = Pairs.LocalOf ? Pairs.LocalOf(RemoteParentUID(Task)) : 0;
  return Parent == ToDo.FidParent;
}
}
