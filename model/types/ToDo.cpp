/*
 * Implements a to-do's dates, completion, assignees, recurrence and its row and stream forms.
 * Setters that change row data stamp the to-do and mark it modified, per-user state has its own
 * flag, and Store writes according to those flags. Store first moves an overdue floating to-do,
 * then picks a default list, then lets a completed repeating to-do create its successor, and after
 * that writes the row and its dependent parts in one transaction. Assignees and the recurrence
 * rule are read on demand, and the cached answer to whether a rule exists is tied to the
 * last-changed stamp. The loading code writes fields directly or sets change handlers aside, so
 * that reading does not count as editing.
 */
#include "model/types/ToDo.h"

#include <QIODevice>
#include <cmath>

#include "foundation/core/Clock.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/Template.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/ToDoList.h"

namespace
{
constexpr int PrioritiesText = /*lang*/ 865;
constexpr int DueText = /*lang*/ 1901;
constexpr int CompletionText = /*lang*/ 1903;
constexpr int PriorityText = /*lang*/ 1915;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int AssignedText = /*lang*/ 1917;
constexpr int StartText = /*lang*/ 1918;
constexpr int LocationText = /*lang*/ 1938;
constexpr int PathText = /*lang*/ 1966;
constexpr int ParticipantsText = /*lang*/ 6132;
constexpr int OrganizerText = /*lang*/ 6133;
constexpr int RemindersText = /*lang*/ 8532;
// "The %s of the to-do is longer than %d bytes …"
constexpr int ColumnTooLongText = /*lang*/ 3454;
constexpr int TitleWordText = /*lang*/ 3452;
constexpr int LocationWordText = /*lang*/ 3453;
constexpr int TagsWordText = /*lang*/ 3455;

// The byte counts at which the text and the custom field values go on in their blob columns.
constexpr qsizetype TextBytes = 2000;
constexpr qsizetype FieldsBytes = 1000;
// Unlike the two sizes above, this and the next two are limits, not split points: StoreToSQL
// passes them to FittingColumn. They count bytes, so text with multi-byte characters reaches them
// with fewer characters.
constexpr qsizetype TitleBytes = 500;
constexpr qsizetype LocationBytes = 120;
constexpr qsizetype TagsBytes = 300;
// A rule start below this (18 May 1927) is no start a user gave.
constexpr double FirstRuleDay = 10000;

TDateTime WholeDay(TDateTime Value)
{
  return TDateTime(std::trunc(Value.Value()));
}

// The comparison is exact, so a sum of day fractions that lands just beside a whole day counts as
// having a time. Code that adds minutes therefore rounds to milliseconds before it asks.
bool HasTimeOfDay(TDateTime Value)
{
  return Value.Value() != std::trunc(Value.Value());
}

double TimeOfDay(TDateTime Value)
{
  return Value - WholeDay(Value);
}

TDateTime Today()
{
  return TDateTime::FromQDate(Clock::Today());
}
}

// ---------------------------------------------------------------------------------------------
// Construction and plain reads

TToDo::TToDo(TBaseTaskList* List) : TBaseTask(List, itToDo)
{
  Init();
  // On a new to-do this also sets FUserDataModified, because FExpanded starts as false. The
  // constructor for rows leaves the flag alone.
  SetExpanded(true);
}

TToDo::TToDo(TBaseTaskList* List, TFromRow Row) : TBaseTask(List, Row)
{
  Init();
}

void TToDo::Init()
{
  FAssignees.OnChange = [this] { AssigneesChange(); };
  // Goes through SetLastChanged rather than Stamp, so a category change also drops the cached
  // repeat state.
  FCategory->FOnChanged = [this](TCategory&) { SetLastChanged(Clock::Now()); };
}

// Defined here because the header only forward-declares TToDoRepeatInfo, and the unique_ptr needs
// the complete type to delete it.
TToDo::~TToDo() = default;

TToDoList* TToDo::GetToDoList() const
{
  return dynamic_cast<TToDoList*>(FList);
}

// Writes the field directly, so FIsRepeatingKnown stays set; IsRepeating notices the change by
// comparing stamps.
void TToDo::Stamp()
{
  FLastChanged = Clock::Now();
  FModified = true;
}

TDateTime TToDo::GetDueDate() const
{
  // An empty end is returned as it is, since subtracting a day would turn it into a date. A stored
  // end of 45001 gives the due date 45000, while 45000.5 has a time and stays unchanged.
  if (FEndTime.IsNone() || HasTimeOfDay(FEndTime))
    return FEndTime;
  return FEndTime - 1;
}

// The inverse of GetDueDate: a due date of 45000 is stored as 45001, a due time of 45000.5 as it
// stands. The rules of SetEndTime then apply to the converted value.
void TToDo::SetDueDate(TDateTime Value)
{
  if (!Value.IsNone() && !HasTimeOfDay(Value))
    SetEndTime(Value + 1);
  else
    SetEndTime(Value);
}

bool TToDo::GetAllDay() const
{
  return !HasTimeOfDay(FStartTime) && !HasTimeOfDay(FEndTime);
}

TDateTime TToDo::GetCalendarStartTime() const
{
  if (!FShowInSchedule)
    return TDateTime();
  if (!FStartTime.IsNone())
    return FStartTime;
  // Without a start the span is built backwards from the end: 45001 starts at 45000, while 45000.5
  // starts and ends at that moment. This needs at least one date, which SetShowInSchedule,
  // SetStartTime and SetEndTime ensure by refusing or clearing the flag when there is none.
  return HasTimeOfDay(FEndTime) ? FEndTime : FEndTime - 1;
}

TDateTime TToDo::GetCalendarEndTime() const
{
  if (!FShowInSchedule)
    return TDateTime();
  if (!FEndTime.IsNone())
    return FEndTime;
  // Without an end a start of 45000 covers the whole day up to 45001, and a start of 45000.5 gives
  // a span of no length.
  return HasTimeOfDay(FStartTime) ? FStartTime : FStartTime + 1;
}

int TToDo::ItemCount() const
{
  int Result = 0;
  for (int I = 0; I < FList->Count(); ++I)
    if (FList->Get(I)->FidParent == FidItem && FList->Get(I) != this)
      ++Result;
  return Result;
}

// Index is counted down only on entries that pass the parent test, so it numbers the sub-to-dos
// and not the list entries. A negative or too large index runs through the list and yields null.
// Looping over ItemCount and Items scans the list anew for each index.
TToDo* TToDo::Items(int Index) const
{
  for (int I = 0; I < FList->Count(); ++I)
  {
    TZELKItem* Item = FList->Get(I);
    if (Item->FidParent == FidItem && Item != this && Index-- == 0)
      return dynamic_cast<TToDo*>(Item);
  }
  return nullptr;
}

// Creates an empty rule without reading the stored one. Callers that need the stored rule test for
// an empty start date and then call Load, as GetFullText and CreateNextRepeat do.
TToDoRepeatInfo& TToDo::GetRepeatInfo()
{
  if (!FRepeatInfo)
    FRepeatInfo = std::make_unique<TToDoRepeatInfo>(this);
  return *FRepeatInfo;
}

bool TToDo::IsRepeating()
{
  // Not a comparison with the time of reading: a rule stored or removed within that millisecond
  // leaves the stamp as it was.
  if (!FIsRepeatingKnown || FIsRepeatingStamp != FLastChanged)
  {
    FIsRepeating = IsItemRepeating(GetDB(), FidItem);
    FIsRepeatingKnown = true;
    FIsRepeatingStamp = FLastChanged;
  }
  return FIsRepeating;
}

void TToDo::SetLastChanged(TDateTime Value)
{
  // Dropped even when Value equals the old stamp, because the comparison in IsRepeating would then
  // see no difference.
  FIsRepeatingKnown = false;
  TBaseTask::SetLastChanged(Value);
}

TNotifyStringList& TToDo::GetAssignees()
{
  if (!FAssigneesLoaded)
    LoadAssignees();
  return FAssignees;
}

QString TToDo::GetAssignedNames()
{
  if (!FAssigneesLoaded)
    LoadAssignees();
  return FAssignedNames;
}

// ---------------------------------------------------------------------------------------------
// Setters

int64_t TToDo::ListAccess(int32_t idList)
{
  if (TToDoList* List = GetToDoList())
    return List->GetListAccess(idList);
  return GetToDoListAccess(GetDB(), idList);
}

// The read mask follows the list, so it is looked up again for the new list and the read-only
// status is reset. DoBeforeChange has to run while the old list id is still in place.
void TToDo::SetidList(int32_t Value)
{
  if (GetNetworkReadOnly() || Value == FidList)
    return;
  DoBeforeChange();
  FidList = Value;
  Stamp();
  SetAccess(ListAccess(Value));
  SetStatusReadOnly(false);
}

void TToDo::SetShowInSchedule(bool Value)
{
  if (GetNetworkReadOnly() || (Value && FStartTime.IsNone() && FEndTime.IsNone()) || Value == FShowInSchedule)
    return;
  DoBeforeChange();
  FShowInSchedule = Value;
  Stamp();
}

void TToDo::SetExpanded(bool Value)
{
  if (Value == FExpanded)
    return;
  FExpanded = Value;
  FUserDataModified = true;
}

void TToDo::SetFloating(bool Value)
{
  if (GetNetworkReadOnly() || (Value && FEndTime.IsNone()) || Value == FFloating)
    return;
  DoBeforeChange();
  FFloating = Value;
  Stamp();
  // Runs after the flag is set, because UpdateFloating returns at once without it. Switching the
  // flag on for an overdue to-do thus moves its dates immediately.
  UpdateFloating();
}

void TToDo::SetFollowUpID(int64_t Value)
{
  if (Value == FFollowUpID)
    return;
  FFollowUpID = Value;
  Stamp();
}

void TToDo::SetidCalendar(int32_t Value)
{
  FidCalendar = Value;
}

void TToDo::SetAllDay(bool)
{
  // A to-do is all-day by its times alone (GetAllDay).
}

void TToDo::SetStartTime(TDateTime Value)
{
  if (GetNetworkReadOnly())
    return;
  // The end is already empty here, so removing the start as well leaves no date to show in the
  // schedule.
  if (Value.IsNone() && FEndTime.IsNone())
    SetShowInSchedule(false);
  TBaseTask::SetStartTime(Value);
  // Example: with a stored end of 45002, moving the start to 45003.4 raises the end to 45004,
  // which is due date 45003. This step handles whole-day ends only.
  if (!FStartTime.IsNone() && !FEndTime.IsNone() && !HasTimeOfDay(FEndTime))
    SetEndTime(LaterOf(FEndTime, IncDays(WholeDay(FStartTime), 1)));
}

void TToDo::SetEndTime(TDateTime Value)
{
  if (GetNetworkReadOnly())
    return;
  // Clearing the end also ends floating, which needs a due date, and takes the to-do out of the
  // schedule if there is no start either.
  if (Value.IsNone())
  {
    if (FStartTime.IsNone())
      SetShowInSchedule(false);
    SetFloating(false);
  }
  else if (!FStartTime.IsNone())
  {
    // Example for a start of 45000.5: an end of 45000.25 becomes 45000.5, and a whole-day end of
    // 45000 becomes 45001, so the start's day is still covered.
    if (HasTimeOfDay(Value))
      Value = LaterOf(Value, FStartTime);
    else
      Value = LaterOf(Value, IncDays(WholeDay(FStartTime), 1));
  }
  TBaseTask::SetEndTime(Value);
}

void TToDo::SetCompletion(int Value)
{
  // Clamping comes before the comparison, so 150 on a to-do already at 100 counts as no change.
  // The same early return stops the cascade at sub-to-dos that already have the value.
  Value = std::clamp(Value, -1, 100);
  if (GetNetworkReadOnly() || Value == FCompletion)
    return;
  TBaseTask::SetCompletion(Value);
  // Remembers for the next Store that the to-do was completed; there it triggers the successor of
  // a repeating to-do, and it is cleared once the row is written.
  if (Value == 100)
    FSetCompleted = true;
  // A partial value such as 40 stays with this to-do. For 100, 0 or -1 each sub-to-do runs the
  // same method, so the value travels down through deeper levels too.
  if (Value == 100 || Value <= 0)
    for (int I = 0; I < FList->Count(); ++I)
    {
      auto* Child = dynamic_cast<TToDo*>(FList->Get(I));
      if (Child && Child != this && Child->FidParent == FidItem)
        Child->SetCompletion(Value);
    }
  if (TToDoOptions::CompletionRollUp)
    if (auto* Parent = dynamic_cast<TToDo*>(GetParent()))
      UpdateCompletion(Parent);
}

void TToDo::SetidParent(int64_t Value)
{
  // Fetched before the base call replaces the parent id; afterwards the former parent could no
  // longer be found for its recalculation.
  auto* OldParent = dynamic_cast<TToDo*>(GetParent());
  TBaseTask::SetidParent(Value);
  auto* NewParent = dynamic_cast<TToDo*>(GetParent());
  if (NewParent)
    SetidList(NewParent->FidList);
  // With roll-up both the parent that lost this to-do and the one that gained it are recalculated.
  // Without it, a completed parent that receives an unfinished sub-to-do is reopened at 0.
  if (TToDoOptions::CompletionRollUp)
  {
    if (OldParent != NewParent)
    {
      if (OldParent)
        UpdateCompletion(OldParent);
      if (NewParent)
        UpdateCompletion(NewParent);
    }
  }
  else if (NewParent && NewParent->FCompletion == 100 && FCompletion != 100)
    NewParent->SetCompletion(0);
}

void UpdateCompletion(TToDo* ToDo)
{
  TZELKItemList* List = ToDo->GetList();
  int N = 0;
  int Sum = 0;
  int Total = 0;
  for (int I = 0; I < List->Count(); ++I)
  {
    auto* Child = dynamic_cast<TToDo*>(List->Get(I));
    if (!Child || Child == ToDo || Child->FidParent != ToDo->GetidItem())
      continue;
    // Each sub-to-do adds its value plus 1 to Sum + N, which is therefore 0 exactly when all are
    // at -1. For -1, 50 and 100, Sum is 149, Total is 150 and the parent gets 150 / 3 = 50. The
    // division drops fractions, so 100, 100 and 99 give 99 and the parent is not completed early.
    ++N;
    Sum += Child->FCompletion;
    Total += std::max<int>(Child->FCompletion, 0);
  }
  // Sub-to-dos that all track no completion leave their parent alone.
  if (N > 0 && Sum + N != 0)
    ToDo->SetCompletion(Total / N);
}

void TToDo::UpdateFloating()
{
  if (!FFloating || FCompletion >= 100)
    return;
  const TDateTime Now = Today();
  const TDateTime Due = GetDueDate();
  // Today is a midnight, so a to-do due at some hour today is not overdue yet: 45000 is not
  // greater than 45000.6. It moves once the day has passed.
  if (!(Now > Due))
    return;
  if (!FStartTime.IsNone() && !FEndTime.IsNone())
  {
    // A whole number of days, so times of day and the length of the span survive. With start
    // 44990, stored end 44996 and today 45000, the due date is 44995 and Days is 5, giving start
    // 44995 and end 45001.
    const double Days = Now.Value() - WholeDay(Due).Value();
    // The end moves first. If the start went first, SetStartTime could raise a whole-day end, and
    // Days would then be added to the raised value.
    SetEndTime(FEndTime + Days);
    SetStartTime(FStartTime + Days);
  }
  else
    SetDueDate(Now + TimeOfDay(Due));
}

// ---------------------------------------------------------------------------------------------
// Assignees

void TToDo::LoadAssignees()
{
  // FAssigneesLoaded stays false here, so the getters try again on their next call and return what
  // the list holds meanwhile.
  if (!Params::IsItemEnabled(itContact))
    return;
  // The handler is set aside while the list is filled. Otherwise reading the assignees would go
  // through AssigneesChange, stamping the to-do and marking it for storing.
  auto Handler = std::move(FAssignees.OnChange);
  FAssignees.OnChange = nullptr;
  FAssignees.Clear();
  QStringList Names;
  {
    TSQL& SQL =
      GetDB().PrepareReadSQL(QStringLiteral("select A.idContact,Subject from Assignees A left join ContactEditView C "
                                            "on A.idContact=C.idContact where A.idTask=:P0 and Status=0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(FidItem);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
    {
      FAssignees.Add(QString::number(SQL.Fields(0).AsInt64()));
      Names << SQL.Fields(1).AsUTF8String();
    }
  }
  FAssignedNames = Names.join(QLatin1String(", "));
  FAssignees.OnChange = std::move(Handler);
  FAssignessChanged = false;
  FAssigneesLoaded = true;
}

void TToDo::AssigneesChange()
{
  Stamp();
  FAssignessChanged = true;
}

void TToDo::StoreAssignees()
{
  if (!FAssignessChanged)
    return;
  ::StoreAssignees(GetDB(), FAssignees.Lines(), true, FidItem);
  FAssignessChanged = false;
}

std::vector<TItemReference> TToDo::GetReferencesItemsID(bool BackTextOnly)
{
  std::vector<TItemReference> IDs = TBaseTask::GetReferencesItemsID(BackTextOnly);
  if (BackTextOnly)
    return IDs;
  // A contact that is already among the base references is not added again, so one both linked and
  // assigned appears once.
  for (const QString& Assignee : GetAssignees().Lines())
  {
    const int64_t ID = Assignee.toLongLong();
    if (std::none_of(IDs.begin(), IDs.end(), [ID](const TItemReference& R) { return R.idItem == ID; }))
      IDs.push_back({ID, rkLinkedFromHere});
  }
  return IDs;
}

// ---------------------------------------------------------------------------------------------
// Copies and texts

void TToDo::Assign(const TZELKItem& Item, bool FullCopy)
{
  if (GetNetworkReadOnly() && !FullCopy)
    return;
  // The cast gives null for a source that is not a to-do; then the base class alone does the
  // copying.
  auto* Source = const_cast<TToDo*>(dynamic_cast<const TToDo*>(&Item));
  if (Source && Source != this)
  {
    FidList = Source->FidList;
    FShowInSchedule = Source->FShowInSchedule;
    SetExpanded(Source->FExpanded);
    FFloating = Source->FFloating;
    FFollowUpID = Source->FFollowUpID;
    // The list's handler stays active here, so a copy can be marked as having changed assignees
    // and StoreAssignees writes them under its own id.
    FAssignees.SetText(Source->FAssignees.Text());
    FAssignedNames = Source->FAssignedNames;
    // Without a rule in the source an existing one is dropped, so that no old rule survives the
    // copy.
    if (Source->FRepeatInfo)
      GetRepeatInfo().Assign(*Source->FRepeatInfo);
    else
      FRepeatInfo.reset();
  }
  TBaseTask::Assign(Item, FullCopy);
  if (Source && Source != this && FullCopy)
  {
    // A full copy takes over the source's load and change state, replacing any mark that setting
    // the assignees above has left.
    FAssignessChanged = Source->FAssignessChanged;
    FAssigneesLoaded = Source->FAssigneesLoaded;
  }
}

void TToDo::Assign(const TTemplate& Template)
{
  const TNotifyStringList& Lines = Template.FText;
  const auto Has = [&](const char* Name) { return Lines.IndexOfName(QLatin1String(Name)) >= 0; };
  // A missing or non-numeric value gives Default. Where absence has its own meaning, Has is asked
  // first.
  const auto Int = [&](const char* Name, int Default = 0) {
    bool Ok = false;
    const int Value = Lines.Value(QLatin1String(Name)).toInt(&Ok);
    return Ok ? Value : Default;
  };
  AssignTemplateTexts(Template);
  // A to-do made on a shared vault offers the sharing its template chose for the next one.
  if (Has("Status") && Int("Status") < 2 && !Data::ExtractServerName(GetDB().DatabaseName()).isEmpty())
  {
    Access::DefReadAccess = FReadAccess;
    Access::DefStatusReadOnly = Int("StatusReadOnly") != 0;
  }
  SetCompletion(Int("Completion", -1));
  // The old dates go first, so the new ones are not raised against them. With both gone, the
  // schedule and floating flags are off too.
  SetStartTime(TDateTime());
  SetEndTime(TDateTime());
  const TDateTime Midnight = Today();
  if (Has("StartTime"))
  {
    // Template times are minutes after midnight, applied to today: 540 / 1440 = 0.375, which is
    // 09:00. Rounding to milliseconds removes the error of the division.
    SetStartTime(TDateTime::FromMSecs((Midnight + Int("StartTime") / 1440.0).ToMSecs()));
    if (Has("Duration"))
    {
      // Minutes add up to whole days only approximately in the day count.
      const TDateTime End = TDateTime::FromMSecs((FStartTime + Int("Duration") / 1440.0).ToMSecs());
      SetEndTime(HasTimeOfDay(End) ? End : WholeDay(End) - 1);
    }
  }
  else if (Has("EndTime"))
    SetEndTime(TDateTime::FromMSecs((Midnight + Int("EndTime") / 1440.0).ToMSecs()));
  // This and the floating flag have to follow the dates, because their setters refuse to switch on
  // without a date or a due date.
  SetShowInSchedule(Int("ShowInCalendar") != 0);
  SetFloating(Int("Floating") != 0);
  AssignTemplateReminders(Template);
  AssignTemplateRule(GetRepeatInfo(), Template);
  if (Has("idList"))
  {
    // The parent comes first because it brings its own list; a positive list id from the template
    // then replaces that.
    SetidParent(Lines.Value(QStringLiteral("idParent")).toLongLong());
    if (Int("idList") > 0)
      SetidList(Int("idList"));
  }
  // Fields are numbered without gaps from Field000.ID on; the first missing number ends the loop.
  for (int N = 0;; ++N)
  {
    const QString ID = QString::asprintf("Field%.3d.ID", N);
    if (!Has(ID.toLatin1().constData()))
      break;
    SetFieldByIDHTML(Lines.Value(ID).toInt(), Lines.Value(QString::asprintf("Field%.3d.Value", N)));
  }
  SetTags(Lines.Value(QStringLiteral("Tags")));
}

QString TToDo::GetFullText()
{
  const QString CRLF = QStringLiteral("\r\n");
  const auto Line = [&](int TextId, const QString& Value) {
    return GetLangStr(TextId) + QLatin1String(": ") + Value + CRLF;
  };
  QString Result = FSubject + CRLF + CRLF;
  if (!FStartTime.IsNone())
    Result += Line(StartText, DateTimeText(FStartTime));
  if (!FEndTime.IsNone())
    Result += Line(DueText, DateTimeText(GetDueDate()));
  // Trimming before the blank line is added avoids a double gap when there are no dates. The same
  // is done around the text further down.
  Result = Result.trimmed() + CRLF + CRLF;
  if (!FLocation.isEmpty())
    Result += Line(LocationText, FLocation);
  const QString Path = GetPath();
  if (!Path.isEmpty())
    Result += Line(PathText, Path);
  if (!FReminder->GetTime().IsNone())
  {
    QStringList Times;
    TDateTime Before;
    TReminderList& Reminders = GetReminders();
    for (int I = 0; I < Reminders.Count(); ++I)
    {
      const TDateTime Time = Reminders.Items(I)->GetTime();
      // Reminders on the same day as the one before show only their time, so 09:00 and 17:00 on
      // one day print the date once.
      if (I > 0 && WholeDay(Time) == WholeDay(Before))
      {
        const TFormatSettings Settings = DefaultFormatSettings();
        Times << Settings.Locale.toString(Time.ToQDateTime().time(), Settings.LongTimeFormat);
      }
      else
        Times << DateTimeText(Time);
      Before = Time;
    }
    Result += Line(RemindersText, Times.join(QLatin1String(", ")));
  }
  // The names are indexed downwards from 3: priority 1 takes entry 2 and priority -1 takes entry
  // 4. Priority 0 gets no line.
  if (FPriority != 0)
    Result += Line(PriorityText, GetLangSubStr(PrioritiesText, 3 - FPriority));
  // At -1 no completion is tracked and the line is left out, while 0 is printed as 0%.
  if (FCompletion >= 0)
    Result += Line(CompletionText, QString::number(FCompletion) + u'%');
  if (FCategory->FidCategory != 0)
    Result += Line(CategoryText, FCategory->GetName());
  const QString Names = GetAssignedNames();
  if (!Names.isEmpty())
    Result += Line(AssignedText, Names);
  if (IsRepeating())
  {
    TToDoRepeatInfo& Rule = GetRepeatInfo();
    if (Rule.GetStartDate().IsNone())
      Rule.Load();
    Result += Rule.ToString() + CRLF;
  }
  TParticipantList& Participants = GetParticipants();
  if (Participants.Count() > 0)
  {
    if (!GetOrganizerName().isEmpty())
      Result += GetLangStr(OrganizerText) + u' ' + GetOrganizerName() + CRLF;
    Result += GetLangStr(ParticipantsText) + u' ' + Participants.AsTextList(true) + CRLF;
  }
  Result = Result.trimmed() + CRLF + CRLF + FText;
  Result = Result.trimmed() + CRLF;
  TTaskFieldList& Fields = GetFieldDefs();
  for (int I = 0; I < Fields.EnabledCount(); ++I)
  {
    const QString Value = GetField(I);
    if (!Value.isEmpty())
      Result += CRLF + Value;
  }
  Result += CRLF + GetTags();
  return Result.trimmed();
}

// ---------------------------------------------------------------------------------------------
// Rows

void TToDo::LoadFromSQL(TFbSQL& Row)
{
  SetidItem(Row.Fields(0).AsInt64());
  FidParent = Row.Fields(1).AsInt64();
  FidList = Row.Fields(2).AsInteger();
  FCreated = AsDateTime(Row.Fields(3));
  FLastChanged = AsDateTime(Row.Fields(4));
  FSubjectHTML = CheckChar(Row.Fields(5).AsUTF8String());
  FSubject = TagTextToText(FSubjectHTML);
  // A character may be split between the two columns: the bytes are joined first.
  FTextHTML = QString::fromUtf8(Row.Fields(6).AsBytes() + Row.Fields(20).AsBytes());
  FText = TagTextToText(FTextHTML);
  FStartTime = AsDateTime(Row.Fields(7));
  FEndTime = AsDateTime(Row.Fields(8));
  FLocation = Row.Fields(9).AsUTF8String();
  FPriority = static_cast<int8_t>(Row.Fields(10).AsInteger());
  FCompletion = static_cast<int8_t>(Row.Fields(11).AsInteger());
  FCompleted = AsDateTime(Row.Fields(12));
  // The handler is set aside because setting the category would otherwise replace the last-changed
  // stamp just read.
  auto Handler = std::move(FCategory->FOnChanged);
  FCategory->FOnChanged = nullptr;
  FCategory->SetidCategory(Row.Fields(13).AsInteger());
  FCategory->FModified = false;
  FCategory->FOnChanged = std::move(Handler);
  FExpanded = Row.Fields(14).AsInteger() == 1;
  FIndex = Row.Fields(15).AsInteger();
  FShowInSchedule = Row.Fields(16).AsInteger() == 1;
  FidEditor = Row.Fields(17).AsInteger();
  FReadAccess = Row.Fields(18).AsInt64();
  FWriteAccess = Row.Fields(19).AsInt64();
  FTags = Row.Fields(21).AsUTF8String();
  SetFields(Row.Fields(22).AsBytes() + Row.Fields(23).AsBytes());
  FFloating = Row.Fields(24).AsInteger() == 1;
  FFollowUpID = Row.Fields(25).AsInt64();
  FReminder->LoadFromSQL(Row);
  FModified = false;
  FUserDataModified = false;
  FSetCompleted = false;
  // Parts that are read on demand are marked as not loaded, so a reused object does not keep
  // showing those of its former row.
  FSubjectHTMLLinksLoaded = false;
  FTextHTMLLinksLoaded = false;
  FAttNamesLoaded = false;
  FAssigneesLoaded = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

void TToDo::StoreToSQL(TFbSQL& Statement)
{
  if (HasLinks())
    GetLinks().Clear();
  // The three limited columns are converted before the first parameter is bound, so a refused
  // value leaves the statement untouched. The title is measured after StoreURLToLinks, not as the
  // user typed it.
  const QByteArray Title =
    FittingColumn(StoreURLToLinks(GetSubjectHTML()), TitleBytes, ColumnTooLongText, TitleWordText);
  const QByteArray Location = FittingColumn(FLocation, LocationBytes, ColumnTooLongText, LocationWordText);
  const QByteArray Tags = FittingColumn(FTags, TagsBytes, ColumnTooLongText, TagsWordText);
  const QByteArray Text = StoreURLToLinks(GetTextHTML()).toUtf8();
  const QByteArray Fields = GetFields();
  Statement.Params(0).SetAsInt64(FidParent);
  Statement.Params(1).SetAsInteger(FidList);
  SetAsDateTime(Statement.Params(2), FCreated);
  SetAsDateTime(Statement.Params(3), FLastChanged);
  Statement.Params(4).SetAsBytes(Title);
  // The cut is made in bytes: a text of 2500 bytes puts 2000 here and 500 in parameter 16. It may
  // fall inside a character, which is harmless only because loading joins the bytes before
  // decoding.
  Statement.Params(5).SetAsBytes(Text.left(TextBytes));
  SetAsDateTime(Statement.Params(6), FStartTime);
  SetAsDateTime(Statement.Params(7), FEndTime);
  Statement.Params(8).SetAsBytes(Location);
  Statement.Params(9).SetAsInteger(FPriority);
  Statement.Params(10).SetAsInteger(FCompletion);
  SetAsDateTime(Statement.Params(11), FCompleted);
  Statement.Params(12).SetAsInteger(FCategory->FidCategory);
  Statement.Params(13).SetAsInteger(FShowInSchedule ? 1 : 0);
  Statement.Params(14).SetAsInt64(FReadAccess);
  Statement.Params(15).SetAsInt64(FWriteAccess);
  Statement.Params(16).SetAsBytes(Text.mid(TextBytes));
  Statement.Params(17).SetAsBytes(Tags);
  Statement.Params(18).SetAsBytes(Fields.left(FieldsBytes));
  Statement.Params(19).SetAsBytes(Fields.mid(FieldsBytes));
  Statement.Params(20).SetAsInteger(FFloating ? 1 : 0);
  Statement.Params(21).SetAsInt64(FFollowUpID);
  // The id comes last, and the parameter order serves both the insert and the update statement, so
  // the two must stay in step. The expanded state and the index are absent because they belong to
  // the per-user row.
  Statement.Params(22).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FModified = false;
}

void TToDo::StoreUserDataToSQL(TFbSQL& Statement)
{
  Statement.Params(0).SetAsInteger(FExpanded ? 1 : 0);
  Statement.Params(1).SetAsInteger(FIndex);
  Statement.Params(2).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FUserDataModified = false;
}

void TToDo::Store(bool InTransaction)
{
  // Has to precede the check of the flags, since moving an overdue to-do can itself be the change
  // to be stored.
  UpdateFloating();
  const bool PartsModified = TaskPartsModified();
  if (!FModified && !FUserDataModified && !PartsModified)
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  if (FidList == 0)
  {
    TToDoList* List = GetToDoList();
    SetidList(List ? List->GetDefaultidList() : GetDefaultToDoList(GetDB(), 0, true));
  }
  const TToDoList* List = GetToDoList();
  // The rule counts whether it exists only in memory or is already stored. This step precedes
  // StoreItem because it removes the rule from the completed to-do; afterwards FRepeatInfo is
  // empty and the closing step does not write it again.
  if ((!List || !List->FBlockRepeat) && FSetCompleted &&
      ((FRepeatInfo && FRepeatInfo->GetStartDate().Value() > 1) || IsRepeating()))
    CreateNextRepeat();
  // The to-do statements whatever the list: a calendar's list of events holds scheduled to-dos
  // too, and its statements would write this to-do's values into an event's row.
  StoreItem(true, TStoreSteps{[this](bool New) {
                                StoreToSQL(GetDB().PrepareWriteSQL(1, New ? TToDoList::StoreNewSQL()
                                                                          : TToDoList::StoreUpdSQL()));
                                FCategory->FModified = false;
                              },
                              [this] {
                                UpdateElseInsert(GetDB(), TToDoList::UserDataUpdSQL(), TToDoList::UserDataNewSQL(),
                                                 [this](TSQL& SQL) { StoreUserDataToSQL(SQL); });
                              },
                              [this] {
                                FSetCompleted = false;
                                StoreTaskParts();
                                StoreAssignees();
                                if (FRepeatInfo && FRepeatInfo->GetStartDate().Value() > FirstRuleDay)
                                  FRepeatInfo->Store(true);
                              },
                              PartsModified});
  Transaction.Commit();
  // The steps above may have stored or removed a rule without changing the stamp, so the next
  // question goes to the database.
  FIsRepeatingKnown = false;
  if (!InTransaction)
    CheckLinks();
}

void TToDo::CreateNextRepeat()
{
  TToDoRepeatInfo& Rule = GetRepeatInfo();
  if (Rule.GetStartDate().IsNone())
    Rule.Load();
  TDateTime S = Rule.GetStartDate();
  // With no date in the rule or the to-do there is nothing to count from; the rule is then left in
  // place.
  if (S.IsNone() && FStartTime.IsNone() && FEndTime.IsNone())
    return;
  if (S.IsNone())
    S = !FStartTime.IsNone() ? FStartTime : GetDueDate();
  // With no occurrences left no successor is made, but the rule is still removed below.
  if (Rule.GetOccurCount() > 0)
  {
    auto* Next = static_cast<TToDo*>(GetTaskList()->AddNew(itToDo));
    Next->Assign(*this, false);
    TToDoRepeatInfo& NextRule = Next->GetRepeatInfo();
    NextRule.Assign(Rule);
    Next->SetidParent(FidParent);

    TDateTime Day;
    const int32_t R = Rule.FRegenerate;
    // Without regeneration the rule's own dates decide. For S = 45000 a first date of 45000 is not
    // later, so the second one is taken.
    if (R < 1)
      Day = Rule.GetDate(0) > S ? Rule.GetDate(0) : Rule.GetDate(1);
    else
    {
      // A regenerating rule counts from the day the to-do was done.
      Day = WholeDay(FCompleted);
      // Example: a to-do done at 45010.6 gives Day 45010; a daily rule with R = 3 leads to 45013,
      // a weekly one with R = 2 to 45024.
      switch (Rule.GetRepeatType())
      {
      case rtDaily: Day = Day + R; break;
      case rtMonthly1:
      case rtMonthly2: Day = IncMonth(Day, R); break;
      case rtYearly1:
      case rtYearly2: Day = IncMonth(Day, 12 * R); break;
      case rtWeekly:
      case rtWorkDays: Day = Day + 7 * R; break;
      }
    }
    if (!FStartTime.IsNone())
    {
      Next->SetStartTime(Day + TimeOfDay(FStartTime));
      // Based on this to-do's own end, because SetStartTime may already have raised the copy's. A
      // start of 45000.375 with end 45002 and a new start of 45007.375 gives a shift of 7 and an
      // end of 45009.
      if (!FEndTime.IsNone())
        Next->SetEndTime(IncDays(FEndTime, DaysBetween(FStartTime, Next->FStartTime)));
      NextRule.SetStartDate(WholeDay(Next->FStartTime));
    }
    else if (HasTimeOfDay(FEndTime))
    {
      Next->SetEndTime(Day + TimeOfDay(FEndTime));
      NextRule.SetStartDate(WholeDay(Next->FEndTime));
    }
    else
    {
      // A due date without a time is stored as the following midnight, while the rule starts on
      // the due day itself.
      Next->SetEndTime(Day + 1);
      NextRule.SetStartDate(Day);
    }
    NextRule.UpdateDates();
    Next->SetCompletion(-1);
    // If this stayed set, Next->Store below could take the successor for a just completed to-do
    // and create yet another one.
    Next->FSetCompleted = false;

    // The reminders move with the dates; a completed to-do dropped its own, so they are read
    // again, those already shown included.
    TReminderList Reminders(this);
    Reminders.Assign(Next->GetReminders(), false);
    if (Reminders.Count() == 0)
      Reminders.Load(true);
    if (Reminders.Count() > 0)
    {
      TReminderList& NextReminders = Next->GetReminders();
      NextReminders.Assign(Reminders, false);
      // Shifted by the days between the old and new start, or between the ends without a start, so
      // each reminder keeps its distance to the date.
      NextReminders.ChangeTime(!FStartTime.IsNone() ? DaysBetween(FStartTime, Next->FStartTime)
                                                    : DaysBetween(FEndTime, Next->FEndTime));
    }

    if (Rule.GetRepeatEndType() == retOccurrence)
    {
      // Three occurrences leave two for the successor. From two, one is left, which is the
      // successor itself, so it gets no rule.
      NextRule.SetOccurCount(Rule.GetOccurCount() - 1);
      if (NextRule.GetOccurCount() <= 1)
        Next->FRepeatInfo.reset();
    }
    // Stored before attachments and sub-to-dos are pointed at its id. Passing true keeps it inside
    // the transaction that Store has opened.
    Next->Store(true);

    TDB& DB = GetDB();
    DB.ExecWriteSQL(
      1, QStringLiteral("update AttachmentEditView set idParent=%1 where idParent=%2").arg(Next->FidItem).arg(FidItem),
      true);
    // The names in memory follow the rows just moved, together with the mark that says whether
    // they were read.
    Next->FAttachmentNames = FAttachmentNames;
    Next->FAttNamesLoaded = FAttNamesLoaded;
    FAttachmentNames.clear();

    // At most two entries leave room for just this to-do and its successor, so sub-to-dos are not
    // loaded and are moved directly in the table. In a larger list they are changed as objects,
    // which keeps memory and database in agreement.
    if (FList->Count() > 2)
    {
      for (int I = 0; I < FList->Count(); ++I)
      {
        auto* Child = dynamic_cast<TToDo*>(FList->Get(I));
        if (Child && Child != this && Child->FidParent == FidItem)
        {
          Child->SetidParent(Next->FidItem);
          Child->Store(true);
        }
      }
    }
    else
      DB.ExecWriteSQL(1,
                      QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,idParent=%1 where "
                                     "idParent=%2")
                        .arg(Next->FidItem)
                        .arg(FidItem),
                      true);
  }
  // The completed to-do loses its rule for good, so completing it again later does not create a
  // second successor.
  Rule.Delete(true);
  FRepeatInfo.reset();
  // The answer is known here, so the cache is filled directly instead of asking the database.
  FIsRepeating = false;
  FIsRepeatingKnown = true;
  FIsRepeatingStamp = FLastChanged;
}

// ---------------------------------------------------------------------------------------------
// Stream form

void TToDo::StoreToStream(QIODevice& Stream)
{
  TBaseTask::StoreToStream(Stream);
  StoreValueToStream<int32_t>(Stream, FidList);
  StoreStrToStream(Stream, GetAssignees().Lines().join(u','));
  StoreValueToStream<uint8_t>(Stream, FShowInSchedule ? 1 : 0);
  StoreValueToStream<uint8_t>(Stream, FExpanded ? 1 : 0);
  StoreValueToStream<int64_t>(Stream, FFollowUpID);
  GetRepeatInfo().StoreToStream(Stream);
}

void TToDo::LoadFromStream(QIODevice& Stream)
{
  // Everything is read into locals before anything is applied, so a read that throws does not
  // leave a mix of old and new values.
  TStreamRows Base = ReadStreamRows(Stream);
  std::unique_ptr<TTaskStreamRows> Rows = ReadTaskStreamRows(Stream);
  const auto idList = LoadValueFromStream<int32_t>(Stream);
  const QString Assignees = LoadStrFromStream(Stream);
  const bool ShowInSchedule = LoadValueFromStream<uint8_t>(Stream) != 0;
  const bool Expanded = LoadValueFromStream<uint8_t>(Stream) != 0;
  const auto FollowUpID = LoadValueFromStream<int64_t>(Stream);
  TToDoRepeatInfo Rule(this);
  Rule.LoadFromStream(Stream);
  TakeStreamRows(Base);
  TakeTaskStreamRows(*Rows);
  FidList = idList;
  // Compared first, so an unchanged list is not marked for storing. The stream separates ids by
  // commas and the list by lines: "12,34" becomes two lines.
  if (FAssignees.Lines().join(u',') != Assignees)
    FAssignees.SetText(Assignees.isEmpty() ? QString() : QString(Assignees).replace(u',', QLatin1String("\r\n")));
  FShowInSchedule = ShowInSchedule;
  FExpanded = Expanded;
  FFollowUpID = FollowUpID;
  GetRepeatInfo().Assign(Rule);
  // The values came from outside the database, so both flags are set and the next Store writes the
  // shared and the per-user row.
  FModified = true;
  FUserDataModified = true;
}
