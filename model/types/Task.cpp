/*
 * Holds a calendar event: its changes, its text form, its database row and its stream form.
 * Setters leave a network read-only event and an equal value alone, and many of them end in
 * RepeatChanged, which marks an occurrence as differing from its series and stamps the master.
 * Loading fills the fields directly, so that reading a row does not count as a change. Store makes
 * sure of a calendar first and then hands the writing of the row, the user data and the parts to
 * StoreItem. The row and the stream go by position, so reading and writing must keep the same
 * order.
 */
#include "model/types/Task.h"

#include <QIODevice>
#include <cmath>

#include "foundation/core/Clock.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/Attachment.h"
#include "model/items/ItemAccess.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/Template.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"

namespace
{
constexpr int EndText = /*lang*/ 833;
constexpr int PrioritiesText = /*lang*/ 865;
constexpr int CompletionText = /*lang*/ 1903;
constexpr int PriorityText = /*lang*/ 1915;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int StartText = /*lang*/ 1918;
constexpr int LocationText = /*lang*/ 1938;
constexpr int ParticipantsText = /*lang*/ 6132;
constexpr int OrganizerText = /*lang*/ 6133;
constexpr int RemindersText = /*lang*/ 8532;
// "The %s of the event is longer than %d bytes …"
constexpr int ColumnTooLongText = /*lang*/ 3451;
constexpr int TitleWordText = /*lang*/ 3452;
constexpr int LocationWordText = /*lang*/ 3453;
constexpr int TagsWordText = /*lang*/ 3455;

// The byte sizes of the columns.
constexpr qsizetype TitleBytes = 500;
constexpr qsizetype LocationBytes = 120;
// A longer text is split rather than refused: the first 2000 bytes go to one column and the rest
// to a second. FieldsBytes splits the fields in the same way.
constexpr qsizetype TextBytes = 2000;
constexpr qsizetype MeetingBytes = 1000;
constexpr qsizetype TagsBytes = 300;
constexpr qsizetype FieldsBytes = 1000;

// Times are counted in days, and a day has 24 * 60 * 60 * 1000 = 86400000 milliseconds.
constexpr double OneMSec = 1.0 / 86400000.0;

TDateTime WholeDay(TDateTime Value)
{
  return TDateTime(std::trunc(Value.Value()));
}

// The comparison is exact, so a sum of day fractions has to be rounded to milliseconds before it
// is tested here.
bool HasTimeOfDay(TDateTime Value)
{
  return Value.Value() != std::trunc(Value.Value());
}

QByteArray Fitting(const QString& Text, qsizetype Bytes, int WordText)
{
  return FittingColumn(Text, Bytes, ColumnTooLongText, WordText);
}

// What the events' insert trigger refuses: a calendar the connected user may not write to,
// refused with the engine's own error. Checked once per calendar in a large store.
void CheckEventCalendar(TDB& DB, TBulkWrite& Bulk, int32_t idCalendar)
{
  if (Bulk.CalendarChecked(idCalendar))
    return;
  TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("select count(*) from CalendarEditView where idCalendar=:P0"));
  SQL.Params(0).SetAsInteger(idCalendar);
  SQL.ExecQuery();
  // The count comes from a view of calendars open to editing, so 0 means that this user may not
  // write there.
  const bool Writable = !SQL.Eof() && SQL.Fields(0).AsInteger() > 0;
  SQL.Close();
  if (!Writable)
    DB.ExecWriteSQL(1, QStringLiteral("execute block as begin exception NOCALENDAR; end"), true);
  // Noted once the check is through, so that the next event of the same calendar skips the query.
  Bulk.NoteCalendarChecked(idCalendar);
}
}

TTask::TTask(TTaskList* List) : TBaseTask(List, itTask), FRepeatInfo(std::make_unique<TTaskRepeatInfo>(this))
{
  // The category can be changed through its own object, past the setters of the event; this
  // handler stamps the event and marks the occurrence in that case.
  FCategory->FOnChanged = [this](TCategory&) { OnCategoryChanged(); };
}

TTask::TTask(TTaskList* List, TFromRow Row) : TBaseTask(List, Row), FRepeatInfo(std::make_unique<TTaskRepeatInfo>(this))
{
  FCategory->FOnChanged = [this](TCategory&) { OnCategoryChanged(); };
}

// Defined here, where the rule's type is complete, as deleting it through its unique_ptr requires.
TTask::~TTask() = default;

// Null when the event's list is of another kind or there is none; callers test for it.
TTaskList* TTask::GetEventList() const
{
  return dynamic_cast<TTaskList*>(FList);
}

QString TTask::GetPath()
{
  TCalendar* Calendar = GetCalendar();
  return Calendar ? Calendar->GetName() : QString();
}

// Reading the calendar can change the event: without one it takes the list's default through the
// setter. The result is still 0 if there is no event list or the setter refuses.
int32_t TTask::GetidCalendar()
{
  if (FidCalendar == 0)
    if (TTaskList* List = GetEventList())
      SetidCalendar(List->GetDefaultidCalendar());
  return FidCalendar;
}

// True for a timed event that reaches into another day and lasts at least a day. One millisecond
// is taken off the end so that midnight belongs to the day before: Monday 10:00 to Tuesday 00:00
// stays within Monday and gives false.
bool TTask::AsAllDay() const
{
  return !FAllDay && FEndTime != FStartTime && WholeDay(IncDays(FEndTime, -OneMSec)) != WholeDay(FStartTime) &&
         DaysBetween(FStartTime, FEndTime) >= 1;
}

void TTask::OnCategoryChanged()
{
  SetLastChanged(Clock::Now());
  RepeatChanged();
}

// Called after a change that sets an event apart from its series. Repeating 1 becomes 2, the value
// that a regeneration of the series keeps.
void TTask::RepeatChanged()
{
  if (FRepeating == 1)
    FRepeating = 2;
  // Outside a series, or on the master itself, there is no other event to stamp.
  if (FidParent == 0 || FidParent == FidItem)
    return;
  // A master in memory is stamped there; otherwise its row is stamped by id, inside write
  // transaction 1 if that is open.
  if (TZELKItem* Master = GetParent())
    Master->SetLastChanged(Clock::Now());
  else
    SetItemLastChanged(GetDB(), GetDB().InTransaction(1), FidParent);
}

// Wraps an assignment of fields: DoBeforeChange runs while the old values still stand, Changed
// once the new ones do.
template <typename F>
void TTask::Change(F&& Set)
{
  DoBeforeChange();
  Set();
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Setters

void TTask::SetStartTime(TDateTime Value)
{
  if (GetNetworkReadOnly())
    return;
  // The time is dropped before the comparison, so another hour on the same day is no change for an
  // all-day event.
  if (FAllDay)
    Value = WholeDay(Value);
  if (Value == FStartTime)
    return;
  Change([&] { FStartTime = Value; });
  // Passes the end through its own limits again, now against the new start. The end does not move
  // along: 9:00 to 10:00 with the start set to 11:00 becomes 11:00 to 11:00.
  SetEndTime(FEndTime);
  RepeatChanged();
}

void TTask::SetEndTime(TDateTime Value)
{
  if (GetNetworkReadOnly())
    return;
  // The end of an all-day event is the midnight after its last day, so an event starting on the
  // 5th ends on the 6th at the earliest. A timed event may end at its start but not before it.
  const TDateTime End = FAllDay ? LaterOf(WholeDay(Value), IncDays(FStartTime, 1)) : LaterOf(Value, FStartTime);
  if (End == FEndTime)
    return;
  TBaseTask::SetEndTime(End);
  RepeatChanged();
}

void TTask::SetTitle(const QString& Value)
{
  // The equal value is sorted out before the base setter and RepeatChanged; otherwise writing back
  // the same title would turn a plain occurrence into a changed one. The text and location setters
  // below keep to this too.
  if (GetNetworkReadOnly() || Value == FSubject)
    return;
  TBaseTask::SetTitle(Value);
  RepeatChanged();
}

void TTask::SetTitleHTML(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == GetSubjectHTML())
    return;
  TBaseTask::SetTitleHTML(Value);
  RepeatChanged();
}

void TTask::SetText(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == FText)
    return;
  TBaseTask::SetText(Value);
  RepeatChanged();
}

void TTask::SetTextHTML(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == GetTextHTML())
    return;
  TBaseTask::SetTextHTML(Value);
  RepeatChanged();
}

void TTask::SetLocation(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == FLocation)
    return;
  TBaseTask::SetLocation(Value);
  RepeatChanged();
}

void TTask::SetPriority(int Value)
{
  // Limited before the comparison, so that 5 on an event of priority 3 counts as no change.
  Value = std::clamp(Value, -3, 3);
  if (GetNetworkReadOnly() || Value == FPriority)
    return;
  TBaseTask::SetPriority(Value);
  RepeatChanged();
}

void TTask::SetExclusive(bool Value)
{
  if (GetNetworkReadOnly() || Value == FExclusive)
    return;
  Change([&] { FExclusive = Value; });
  RepeatChanged();
}

void TTask::SetGoogleMeeting(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == FGoogleMeeting)
    return;
  // Does not call RepeatChanged: an occurrence stays a plain one and the master is not stamped.
  Change([&] { FGoogleMeeting = Value; });
}

void TTask::SetRepeating(int8_t Value)
{
  if (GetNetworkReadOnly() || Value == FRepeating)
    return;
  // RepeatChanged must not follow here, as it would turn a 1 just set into 2. With 0 the event
  // leaves its series, so the parent and both copies of the rule text go in the same change.
  Change([&] {
    FRepeating = Value;
    if (Value == 0)
    {
      FidParent = 0;
      FRepeatRuleText.clear();
      FRepeatInfo->SetRuleText({});
    }
  });
}

// The master holds the text of the whole series. One in memory is asked first, since it may carry
// a text not yet stored; the database is read only without it.
QString TTask::GetSeriesRepeatRuleText()
{
  if (FidParent == 0)
    return {};
  if (FidParent == FidItem)
    return FRepeatRuleText;
  if (const auto* Master = dynamic_cast<const TTask*>(GetParent()))
    return Master->FRepeatRuleText;
  return GetDB().ReadFieldAsUTF8String(QStringLiteral("select RepeatRule from TaskEditView where idTask=:P0"),
                                       FidParent);
}

void TTask::SetRepeatRuleText(const QString& Value)
{
  if (GetNetworkReadOnly() || Value == FRepeatRuleText)
    return;
  // The two copies must agree: the field is what the row stores, the one in the rule decides the
  // dates.
  Change([&] {
    FRepeatRuleText = Value;
    FRepeatInfo->SetRuleText(Value);
  });
}

void TTask::SetAllDay(bool Value)
{
  if (GetNetworkReadOnly() || Value == FAllDay)
    return;
  // From 14:00 to 15:00 on the 5th becomes midnight of the 5th to midnight of the 6th. Switching
  // all-day off leaves the times as they are.
  Change([&] {
    FAllDay = Value;
    if (Value)
    {
      FStartTime = WholeDay(FStartTime);
      FEndTime = LaterOf(WholeDay(FEndTime), IncDays(FStartTime, 1));
    }
  });
}

void TTask::SetidCalendar(int32_t Value)
{
  if (GetNetworkReadOnly() || Value == FidCalendar)
    return;
  // Remembers whether this is the first calendar. Filling in the default for an event without one
  // must not mark an occurrence as changed.
  const bool HadCalendar = FidCalendar != 0;
  Change([&] { FidCalendar = Value; });
  const int64_t Access = GetEventList() ? GetEventList()->GetCalendarAccess(Value) : GetCalendarAccess(GetDB(), Value);
  SetAccess(Access);
  SetStatusReadOnly(false);
  // The calendar object belongs to the former id, so it is let go.
  FCalendar = nullptr;
  if (HadCalendar)
    RepeatChanged();
}

// ---------------------------------------------------------------------------------------------
// Copies and texts

void TTask::Assign(const TZELKItem& Item, bool FullCopy)
{
  // A full copy goes ahead even on a network read-only event.
  if (GetNetworkReadOnly() && !FullCopy)
    return;
  const auto* Source = dynamic_cast<const TTask*>(&Item);
  if (Source && Source != this)
  {
    FExclusive = Source->FExclusive;
    FAllDay = Source->GetAllDay();
    FidContact = Source->FidContact;
    FidField = Source->FidField;
    FGoogleMeeting = Source->FGoogleMeeting;
    // In a partial copy, an occurrence whose parent is the source leaves the rule with that
    // master.
    if (FullCopy || FidParent != Source->FidItem)
      FRepeatInfo->Assign(*Source->FRepeatInfo);
    // The rule belongs to the series' master: an occurrence made from it does not carry it.
    if (FullCopy)
    {
      FRepeatRuleText = Source->FRepeatRuleText;
      FRepeatInfo->SetRuleText(FRepeatRuleText);
    }
  }
  TBaseTask::Assign(Item, FullCopy);
  // Set after the base copy, so that the source's value is the one that stands at the end.
  if (Source && Source != this && FullCopy)
    FRepeating = Source->GetRepeating();
}

void TTask::Assign(const TTemplate& Template)
{
  const TNotifyStringList& Lines = Template.FText;
  const auto Has = [&](const char* Name) { return Lines.IndexOfName(QLatin1String(Name)) >= 0; };
  const auto Text = [&](const QString& Name) { return Lines.Value(Name); };
  // A missing or unreadable number gives the default, so a template without Completion sets -1
  // below, which GetFullText does not show.
  const auto Int = [&](const QString& Name, int Default = 0) {
    bool Ok = false;
    const int Value = Text(Name).toInt(&Ok);
    return Ok ? Value : Default;
  };
  const auto Bool = [&](const QString& Name) { return Int(Name) != 0; };
  const TDateTime Today = TDateTime::FromQDate(Clock::Today());
  if (Has("StartTime"))
  {
    // The template counts minutes from today's midnight: 540 is 540 / 1440 = 0.375 of a day, or
    // 9:00.
    SetStartTime(Today + Int(QStringLiteral("StartTime")) / 1440.0);
    if (Has("Duration"))
    {
      const TDateTime E = FStartTime + Int(QStringLiteral("Duration")) / 1440.0;
      // Minutes add up to whole days only approximately in the day count.
      const TDateTime Rounded = TDateTime::FromMSecs(E.ToMSecs());
      if (HasTimeOfDay(Rounded))
        SetEndTime(Rounded);
      else
        SetEndTime(WholeDay(Rounded) - 1);
    }
    // "1" makes the event all-day and another value does not. Without a value it is all-day when
    // both start and end fall on midnight.
    const QString AllDay = Text(QStringLiteral("AllDay"));
    if (AllDay == QLatin1String("1") ||
        (AllDay.isEmpty() && !HasTimeOfDay(FStartTime) && !HasTimeOfDay(FEndTime) && !FEndTime.IsNone()))
    {
      SetEndTime(FEndTime - 1);
      SetAllDay(true);
    }
  }
  AssignTemplateTexts(Template);
  SetCompletion(Int(QStringLiteral("Completion"), -1));
  SetExclusive(Bool(QStringLiteral("Exclusive")));
  // A template that names no calendar leaves the present one; an event still without one gets the
  // default when it is stored.
  if (Has("Calendar"))
    SetidCalendar(Int(QStringLiteral("Calendar")));
  AssignTemplateReminders(Template);
  AssignTemplateRule(*FRepeatInfo, Template);
  SetTags(Text(QStringLiteral("Tags")));
}

QString TTask::GetFullText()
{
  const QString CRLF = QStringLiteral("\r\n");
  const auto Line = [](int TextId, const QString& Value) { return GetLangStr(TextId) + QLatin1String(": ") + Value; };
  QString Result = FSubject + CRLF + CRLF;
  Result += Line(StartText, DateTimeText(FStartTime)) + CRLF;
  // The end of an all-day event is the midnight after it, so a day is taken off to show the last
  // day it covers.
  Result += Line(EndText, DateTimeText(FAllDay ? FEndTime - 1 : FEndTime)) + CRLF + CRLF;
  if (!FLocation.isEmpty())
    Result += Line(LocationText, FLocation) + CRLF;
  // The names run from the highest priority down: 3 takes entry 0 and -3 entry 6. Priority 0 gets
  // no line.
  if (FPriority != 0)
    Result += Line(PriorityText, GetLangSubStr(PrioritiesText, 3 - FPriority)) + CRLF;
  if (FCompletion >= 0)
    Result += Line(CompletionText, QString::number(FCompletion) + u'%') + CRLF;
  if (FCategory->FidCategory != 0)
    Result += Line(CategoryText, FCategory->GetName()) + CRLF;
  if (!FReminder->GetTime().IsNone())
  {
    QStringList Leads;
    TReminderList& Reminders = GetReminders();
    for (int I = 0; I < Reminders.Count(); ++I)
      Leads << FormatDuration(Reminders.Items(I)->GetTime(), FStartTime, false);
    Result += Line(RemindersText, Leads.join(QLatin1String(", "))) + CRLF;
  }
  // A changed occurrence has the value 2 and so shows no rule.
  if (GetRepeating() == 1)
  {
    // Declared out here because the temporary list has to live until the rule's sentence has been
    // made from the event in it.
    std::unique_ptr<TTaskList> Temp;
    TTaskRepeatInfo* Rule = nullptr;
    if (FidParent == FidItem)
      Rule = FRepeatInfo.get();
    else if (auto* Master = dynamic_cast<TTask*>(GetParent()))
      Rule = &Master->GetRepeatInfo();
    else
    {
      Temp = std::make_unique<TTaskList>(GetDB());
      TTask* Stored = Temp->AddNew();
      // The temporary event takes the master's id, so that the rule can be loaded without the
      // master in memory.
      Stored->FidItem = FidParent;
      Rule = &Stored->GetRepeatInfo();
      Rule->Load();
    }
    // A start of 0 means that the rule is not set yet.
    if (Rule->GetStartDate().IsNone())
      Rule->Load();
    Result += Rule->ToString() + CRLF;
  }
  TParticipantList& Participants = GetParticipants();
  if (Participants.Count() > 0)
  {
    if (!GetOrganizerName().isEmpty())
      Result += GetLangStr(OrganizerText) + u' ' + GetOrganizerName() + CRLF;
    Result += GetLangStr(ParticipantsText) + u' ' + Participants.AsTextList(true) + CRLF;
  }
  // The sections above end in line breaks; trimming them first leaves exactly one blank line
  // before the text. The last trim removes what an empty text or missing tags leave behind.
  Result = Result.trimmed() + CRLF + CRLF + FText + CRLF + GetTags();
  return Result.trimmed();
}

// ---------------------------------------------------------------------------------------------
// Rows

void TTask::LoadFromSQL(TFbSQL& Row)
{
  // The numbers are column positions, so the order of the select has to match them.
  SetidItem(Row.Fields(0).AsInt64());
  FidParent = Row.Fields(1).AsInt64();
  FCreated = AsDateTime(Row.Fields(2));
  FLastChanged = AsDateTime(Row.Fields(3));
  FStartTime = AsDateTime(Row.Fields(4));
  FEndTime = AsDateTime(Row.Fields(5));
  // The row keeps the tagged form, and the plain title is worked out from it; the text below goes
  // the same way.
  FSubjectHTML = CheckChar(Row.Fields(6).AsUTF8String());
  FSubject = TagTextToText(FSubjectHTML);
  FLocation = Row.Fields(7).AsUTF8String();
  // A character may be split between the two columns: the bytes are joined first.
  FTextHTML = QString::fromUtf8(Row.Fields(8).AsBytes() + Row.Fields(21).AsBytes());
  FText = TagTextToText(FTextHTML);
  FPriority = static_cast<int8_t>(Row.Fields(9).AsInteger());
  FCompletion = static_cast<int8_t>(Row.Fields(10).AsInteger());
  FExclusive = Row.Fields(11).AsInteger() > 0;
  FRepeating = static_cast<int8_t>(Row.Fields(12).AsInteger());
  FAllDay = Row.Fields(13).AsInteger() > 0;
  FCompleted = AsDateTime(Row.Fields(14));
  // The handler is set aside while the category is filled. It would stamp the event as changed
  // just now and turn the Repeating value loaded above from 1 into 2.
  auto Handler = std::move(FCategory->FOnChanged);
  FCategory->FOnChanged = nullptr;
  FCategory->SetidCategory(Row.Fields(15).AsInteger());
  FCategory->FModified = false;
  FCategory->FOnChanged = std::move(Handler);
  FidContact = Row.Fields(16).AsInt64();
  FidField = Row.Fields(17).AsInteger();
  FidEditor = Row.Fields(18).AsInteger();
  FReadAccess = Row.Fields(19).AsInt64();
  FWriteAccess = Row.Fields(20).AsInt64();
  FTags = Row.Fields(22).AsUTF8String();
  FIndex = Row.Fields(23).AsInteger();
  FidCalendar = Row.Fields(24).AsInteger();
  FGoogleMeeting = Row.Fields(25).AsUTF8String();
  SetFields(Row.Fields(26).AsBytes() + Row.Fields(27).AsBytes());
  FRepeatRuleText = Row.Fields(28).AsUTF8String();
  FRepeatInfo->SetRuleText(FRepeatRuleText);
  FReminder->LoadFromSQL(Row);
  // Cleared after the fields, the category and the reminder have been filled, so that loading does
  // not leave the event marked as modified.
  FModified = false;
  FUserDataModified = false;
  // An event object can be loaded again, so links and attachment names fetched earlier no longer
  // count as loaded.
  FSubjectHTMLLinksLoaded = false;
  FTextHTMLLinksLoaded = false;
  FAttNamesLoaded = false;
  FCalendar = nullptr;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

void TTask::StoreToSQL(TFbSQL& Statement)
{
  // The one statement is used whatever the size of the values; its own parameter count then
  // decides the layout.
  StoreToSQL([&Statement](bool) -> TFbSQL& { return Statement; });
}

void TTask::StoreToSQL(const std::function<TFbSQL&(bool Short)>& StatementFor)
{
  if (HasLinks())
    GetLinks().Clear();
  // The values are made before the statement is asked for, since their sizes decide whether the
  // short insert will do.
  const QByteArray Title = Fitting(StoreURLToLinks(GetSubjectHTML()), TitleBytes, TitleWordText);
  const QByteArray Location = Fitting(FLocation, LocationBytes, LocationWordText);
  const QByteArray Tags = Fitting(FTags, TagsBytes, TagsWordText);
  const QByteArray Meeting = Fitting(FGoogleMeeting, MeetingBytes, TitleWordText);
  const QByteArray Text = StoreURLToLinks(GetTextHTML()).toUtf8();
  const QByteArray Fields = GetFields();
  const QByteArray RepeatRule = FRepeatRuleText.toUtf8();
  // The short form is only offered when the second part of the text, the second part of the fields
  // and the rule text would all be empty.
  TFbSQL& Statement = StatementFor(Text.size() <= TextBytes && Fields.size() <= FieldsBytes && RepeatRule.isEmpty());
  // The short insert leaves out the three long columns (parameters 19, 24 and 25).
  const bool Short = Statement.ParamCount() == 24;
  // Maps a position of the full statement, 0 to 26, to the short one, 0 to 23. Positions below 19
  // stay, 20 becomes 19, 23 becomes 22 and 26 becomes 23.
  const auto Param = [&Statement, Short](int Index) -> TFbVar& {
    return Statement.Params(!Short || Index < 19 ? Index : Index < 24 ? Index - 1 : Index - 3);
  };
  Statement.Params(0).SetAsInt64(FidParent);
  SetAsDateTime(Statement.Params(1), FCreated);
  SetAsDateTime(Statement.Params(2), FLastChanged);
  SetAsDateTime(Statement.Params(3), FStartTime);
  SetAsDateTime(Statement.Params(4), FEndTime);
  Statement.Params(5).SetAsBytes(Title);
  Statement.Params(6).SetAsBytes(Location);
  // The cut goes by bytes and may fall inside a character; LoadFromSQL joins both parts before
  // decoding them.
  Statement.Params(7).SetAsBytes(Text.left(TextBytes));
  Statement.Params(8).SetAsInteger(FPriority);
  Statement.Params(9).SetAsInteger(FCategory->FidCategory);
  Statement.Params(10).SetAsInteger(FCompletion);
  Statement.Params(11).SetAsInteger(FExclusive ? 1 : 0);
  Statement.Params(12).SetAsInteger(FRepeating);
  Statement.Params(13).SetAsInteger(FAllDay ? 1 : 0);
  SetAsDateTime(Statement.Params(14), FCompleted);
  Statement.Params(15).SetAsInt64(FidContact);
  Statement.Params(16).SetAsInteger(FidField);
  Statement.Params(17).SetAsInt64(FReadAccess);
  Statement.Params(18).SetAsInt64(FWriteAccess);
  if (!Short)
  {
    Statement.Params(19).SetAsBytes(Text.mid(TextBytes));
    Statement.Params(24).SetAsBytes(Fields.mid(FieldsBytes));
    if (RepeatRule.isEmpty())
      Statement.Params(25).Clear();
    else
      Statement.Params(25).SetAsBytes(RepeatRule);
  }
  Param(20).SetAsBytes(Tags);
  Param(21).SetAsInteger(FidCalendar);
  Param(22).SetAsBytes(Meeting);
  Param(23).SetAsBytes(Fields.left(FieldsBytes));
  Param(26).SetAsInt64(FidItem);
  Statement.ExecQuery();
  // Reached only when the statement ran; after an exception the event still counts as modified.
  FModified = false;
}

void TTask::StoreUserDataToSQL(TFbSQL& Statement)
{
  // The index is written by a statement of its own, so a change of it alone does not need the
  // event's row.
  Statement.Params(0).SetAsInteger(FIndex);
  Statement.Params(1).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FUserDataModified = false;
}

void TTask::Store(bool InTransaction)
{
  const bool PartsModified = TaskPartsModified();
  if (!FModified && !PartsModified && !FUserDataModified)
    return;
  // Called for its effect, the default calendar. It comes after the test above, so that an
  // unmodified event is not given one and thereby changed.
  GetidCalendar();
  TZELKItemList* List = GetList();
  auto* Tasks = dynamic_cast<TTaskList*>(List);
  const auto WriteRow = [this, List, Tasks](bool New) {
    // A large store may have set the insert trigger aside: its work is done here.
    TBulkWrite* Bulk = New ? GetDB().BulkWrite() : nullptr;
    const int32_t Creator = Bulk ? Bulk->InsertCreator(QStringLiteral("TASKS")) : 0;
    // The check has to precede the insert, because with the trigger set aside nothing else here
    // tests the calendar.
    if (Creator != 0)
      CheckEventCalendar(GetDB(), *Bulk, FidCalendar);
    StoreToSQL([this, List, Tasks, New, Bulk, Creator](bool Short) -> TFbSQL& {
      // An update uses the full statement, whatever the sizes, so long columns filled earlier are
      // overwritten too.
      if (!New)
        return GetDB().PrepareWriteSQL(1, List->FStoreUpdSQL);
      // The short insert exists only for an event list; an event in another kind of list takes the
      // ordinary one.
      const QString& Insert = Short && Tasks ? Tasks->FStoreNewShortSQL : List->FStoreNewSQL;
      return GetDB().PrepareWriteSQL(1, Creator != 0 ? Bulk->InsertNamingCreator(QStringLiteral("TASKS"), Insert) : Insert);
    });
  };
  StoreItem(InTransaction, TStoreSteps{WriteRow,
                                       [this, List] {
                                         // The user data may have no row yet, so the update falls
                                         // back to an insert.
                                         UpdateElseInsert(GetDB(), List->FUserDataUpdSQL, List->FUserDataNewSQL,
                                                          [this](TSQL& SQL) { StoreUserDataToSQL(SQL); });
                                       },
                                       [this] { StoreTaskParts(); }, PartsModified, FForceInsert});
}

void TTask::StoreAgain(bool InTransaction)
{
  // Store leaves out what is not marked as modified, so the event, its reminders and an existing
  // participant list are marked before it is written as new.
  FModified = true;
  GetReminders().FModified = true;
  if (HasParticipantList())
    GetParticipants().FModified = true;
  FForceInsert = true;
  try
  {
    Store(InTransaction);
  }
  catch (...)
  {
    // The flag must not outlast this call, or a later plain Store would insert again; so it is
    // cleared on failure as well.
    FForceInsert = false;
    throw;
  }
  FForceInsert = false;
}

// ---------------------------------------------------------------------------------------------
// Stream form

void TTask::StoreToStream(QIODevice& Stream)
{
  // The order and width of these values are the format, and LoadFromStream reads them back one for
  // one. A change here has to be made there too.
  TBaseTask::StoreToStream(Stream);
  StoreValueToStream<uint8_t>(Stream, FExclusive ? 1 : 0);
  StoreValueToStream<int8_t>(Stream, FRepeating);
  StoreValueToStream<uint8_t>(Stream, FAllDay ? 1 : 0);
  StoreValueToStream<int64_t>(Stream, FidContact);
  StoreValueToStream<int32_t>(Stream, FidField);
  FRepeatInfo->StoreToStream(Stream);
  StoreValueToStream<int32_t>(Stream, FidCalendar);
  StoreStrToStream(Stream, FGoogleMeeting);
}

void TTask::LoadFromStream(QIODevice& Stream)
{
  // Kept so that the event remains itself and does not take over the identity of the one that was
  // streamed.
  const int64_t OwnID = FidItem;
  TStreamRows Base = ReadStreamRows(Stream);
  std::unique_ptr<TTaskStreamRows> Rows = ReadTaskStreamRows(Stream);
  const bool Exclusive = LoadValueFromStream<uint8_t>(Stream) != 0;
  const auto Repeating = LoadValueFromStream<int8_t>(Stream);
  const bool AllDay = LoadValueFromStream<uint8_t>(Stream) != 0;
  const auto Contact = LoadValueFromStream<int64_t>(Stream);
  const auto Field = LoadValueFromStream<int32_t>(Stream);
  // Read into a rule of its own: all values are read before the first is taken over, so a read
  // that throws leaves the event as it was.
  TTaskRepeatInfo Rule(this);
  Rule.LoadFromStream(Stream);
  const auto Calendar = LoadValueFromStream<int32_t>(Stream);
  QString Meeting = LoadStrFromStream(Stream);
  TakeStreamRows(Base);
  TakeTaskStreamRows(*Rows);
  FExclusive = Exclusive;
  // Set directly, as the setter would clear the parent for 0 and refuse a network read-only event.
  FRepeating = Repeating;
  FAllDay = AllDay;
  FidContact = Contact;
  FidField = Field;
  FRepeatInfo->Assign(Rule);
  FidCalendar = Calendar;
  FCalendar = nullptr;
  FGoogleMeeting = std::move(Meeting);
  SetidItem(OwnID);
  // The values came from a stream and not from the row, so the next Store has to write them.
  FModified = true;
}
