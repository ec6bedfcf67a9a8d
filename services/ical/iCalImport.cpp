#include "services/ical/iCalImport.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "foundation/core/Clock.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/HTMLText.h"
#include "model/exchange/iCalRepeatRule.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"
#include "services/ical/Calendar.h"
#include "services/ical/ExclusiveCheck.h"
#include "services/ical/iCalCodecs.h"

using iCalObj::TCalendarEvent;
using iCalObj::TCalendarToDo;

namespace
{
constexpr int ImportingEventsText = /*lang*/ 1012;
constexpr int ImportingToDosText = /*lang*/ 1013;

QString Unquoted(QString Text)
{
  return Text.remove(QLatin1Char('"'));
}

bool ProfileFlag(const TThreadParam& Profile, const QString& Name, bool Default)
{
  const QString Value = Profile.FParams.Value(Name).trimmed();
  if (Value.isEmpty())
    return Default;
  return Value == QLatin1String("1") || Value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A reminder's moment: an absolute trigger as it stands, an offset from the start (or, related
// to the end, from the end) otherwise.
TDateTime AlarmTime(const iCalObj::TCalendarAlarm& Alarm, TDateTime Start, TDateTime End)
{
  if (std::fabs(Alarm.FTrigger.Value()) >= 365)
    return Alarm.FTrigger;
  return (Alarm.FRelatedToEnd && !End.IsNone() ? End : Start) + Alarm.FTrigger.Value();
}

// A file name from outside: its last path component, never a path.
QString SafeFileName(const QString& Name)
{
  QString Result = Name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
  if (Result == QLatin1String(".") || Result == QLatin1String(".."))
    Result.clear();
  return Result;
}

// What events and to-dos take alike: texts, privacy, place, organizer, participants, category,
// reminders and attachments.
template <typename TSource>
void CopyCommon(TSource& Source, TBaseTask& Item, TDB& DB, TCategoryList& Categories, bool RemoveAlerts,
                QStringList* URLs, bool RemindersFromToday)
{
  const bool AsHTML = Source.FCalendar && Source.FCalendar->FAsAccept;
  if (AsHTML)
  {
    Item.SetTitleHTML(TextIsHTML(Source.FSummary) ? Source.FSummary : TextToHTML(Source.FSummary));
    Item.SetTextHTML(TextIsHTML(Source.FDescription) ? Source.FDescription : TextToHTML(Source.FDescription));
  }
  else
  {
    Item.SetTitle(Source.FSummary);
    Item.SetText(Source.FDescription);
  }
  if (Source.FPrivate > 0)
    Item.SetStatus(1);
  else if (Item.GetStatus() == 1)
    Item.SetStatus(0);
  Item.SetLocation(Source.FLocation);
  Item.SetOrganizerName(Unquoted(Source.GetOrganizer()));
  Item.SetOrganizerEMail(Source.FOrganizerEMail);

  TParticipantList& Participants = Item.GetParticipants();
  Participants.Clear();
  for (const auto& From : Source.FParticipants)
  {
    TParticipant* P = Participants.AddNew();
    P->SetName(Unquoted(From->FCommonName));
    P->SetEmail(From->FMailTo);
    P->SetOptional(From->FPartRole == iCalObj::cprOptional || From->FPartRole == iCalObj::cprNone);
    switch (From->FPartStat)
    {
    case iCalObj::cpsAccepted: P->SetStatus(tpsAccepted); break;
    case iCalObj::cpsDeclined: P->SetStatus(tpsDeclined); break;
    case iCalObj::cpsTentative: P->SetStatus(tpsTentative); break;
    default: P->SetStatus(tpsNeedsAction); break;
    }
  }

  if (!Source.FCategories.isEmpty())
    Item.GetCategory().SetidCategory(Categories.FindCategory(Source.FCategories.first(), true));

  TReminderList& Reminders = Item.GetReminders();
  Reminders.Clear();
  if (!RemoveAlerts)
    for (const auto& Alarm : Source.FAlarms)
    {
      if (Alarm->FAction.compare(QLatin1String("DISPLAY"), Qt::CaseInsensitive) != 0)
        continue;
      const TDateTime Time = AlarmTime(*Alarm, Source.FStartTime, Source.GetEndTime());
      // A to-do's reminder already past would never show: it is left out.
      if (RemindersFromToday && Time < TDateTime(std::floor(Clock::Now().Value())))
        continue;
      TReminder* Reminder = Reminders.AddNew();
      Reminder->SetTime(Time);
      if (!Alarm->FDescription.isEmpty())
      {
        Reminder->SetMessageType(2);
        Reminder->SetMessageText(Alarm->FDescription);
      }
    }

  DB.ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idParent=:P0"), Item.GetidItem(), true);
  TAttachmentList& Attachments = Item.GetAttachments();
  Attachments.Clear();
  int Position = 0;
  for (const auto& From : Source.FAttachments)
  {
    ++Position;
    const QString URL = From->GetURL();
    if (!URL.isEmpty())
    {
      if (URLs)
        URLs->append(QString::number(Item.GetidItem()) + QLatin1Char('=') + URL);
      continue;
    }
    QString Name = SafeFileName(From->GetFileName());
    if (Name.isEmpty())
    {
      const QString Suffix = QMimeDatabase().mimeTypeForName(From->GetFmtType()).preferredSuffix();
      Name = QStringLiteral("Attachment%1").arg(Position, 4, 10, QLatin1Char('0')) +
             (Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix);
    }
    QBuffer Data;
    Data.open(QIODevice::ReadWrite);
    From->SaveToStream(Data);
    TAttachment* Attachment = Attachments.AddNew();
    Attachment->SetFileName(Name);
    Data.seek(0);
    Attachment->LoadDataFromStream(Data);
  }
}

// The stale records of a scope go first, in a transaction of their own.
void DeleteStaleRecords(TDB& DB, const QString& SQLText)
{
  DB.ExecWriteSQL(1, SQLText, false);
}

// Holds transaction 1 of an import: rolled back on every path that does not commit.
class TImportRun
{
public:
  TImportRun(TDB& DB, int TextId) : FStatus(QString(), GetLangStr(TextId), true), FTransaction(DB, false) {}
  void Commit() { FTransaction.Commit(); }

private:
  TStatusText FStatus;
  TWriteTransaction FTransaction;
};

// The working list: the local items not yet matched, by pointer into their owning list.
template <typename TItem>
void Forget(std::vector<TItem*>& Working, TItem* Item)
{
  std::erase(Working, Item);
}

template <typename TItem>
bool Holds(const std::vector<TItem*>& Working, int64_t ID)
{
  for (TItem* Item : Working)
    if (Item->GetidItem() == ID)
      return true;
  return false;
}
}

namespace
{
// A series keeps the wall clock of its own zone (RFC 5545 expands a rule there), the engine that
// of the computer: an occurrence on which the two zones' offsets differ from the start's (a
// daylight-saving change of either lies between) becomes a changed occurrence at the time the
// series' zone gives it.
void KeepSeriesZone(const TCalendarEvent& Source, TTaskRepeatInfo& Rule, TTask& Task)
{
  if (Source.FStartZone.isEmpty() || Source.FAllDay)
    return;
  const QTimeZone Zone(Source.FStartZone.toUtf8());
  if (!Zone.isValid())
    return;
  const TDateTime MasterUTC = LocalDateTimeToUTC(Task.FStartTime);
  const QDateTime There = QDateTime(MasterUTC.ToQDate(), MasterUTC.ToQTime(), Qt::UTC).toTimeZone(Zone);
  const double LocalTimeOfDay = Task.FStartTime.Value() - std::floor(Task.FStartTime.Value());
  const int64_t DayShift = Task.FStartTime.ToQDate().daysTo(There.date());
  const double Length = Task.FEndTime - Task.FStartTime;
  std::map<QString, TTask*>& Exceptions = Rule.GetExceptions();
  const std::vector<TDateTime> Dates = Rule.GetDates();
  for (size_t I = 1; I < Dates.size(); ++I)
  {
    const TDateTime Day(std::floor(Dates[I].Value()));
    const QDateTime Occurrence(Day.ToQDate().addDays(DayShift), There.time(), Zone);
    const QDateTime UTC = Occurrence.toUTC();
    const TDateTime Start = UTCToLocalDateTime(TDateTime::FromQDate(UTC.date(), UTC.time()));
    if (std::abs(Start.Value() - (Day.Value() + LocalTimeOfDay)) < 0.5 / 86400)
      continue;
    TTask& Moved = *Exceptions[Rule.AddChangingException(Day)];
    Moved.FStartTime = Start;
    Moved.FEndTime = Start + Length;
    Moved.FRepeating = 2;
  }
}
}

bool IsEqual(TCalendarEvent& Source, TTask& Task)
{
  return Source.FStartTime == Task.FStartTime && Source.GetEndTime() == Task.FEndTime &&
         Source.FSummary == Task.GetTitle();
}

bool IsEqual(TCalendarToDo& Source, TToDo& ToDo)
{
  return Source.FStartTime == ToDo.FStartTime && Source.GetEndTime() == ToDo.GetDueDate() &&
         Source.FSummary == ToDo.GetTitle();
}

bool CopyTask(TCalendarEvent& Source, TTask& Task, TDB& DB, TCategoryList& Categories, TTaskList& Busy, int& Conflict,
              TDateTime DateFrom, TDateTime DateTo, bool RemoveAlerts, QStringList* URLs,
              const std::vector<TCalendarEvent*>& Overrides)
{
  // A date is a whole day; a time at midnight is a time.
  Task.SetAllDay(Source.FAllDay);
  Task.SetStartTime(Source.FStartTime);
  Task.SetEndTime(Source.GetEndTime());
  CopyCommon(Source, Task, DB, Categories, RemoveAlerts, URLs, false);

  if (Source.FRepeatRule.isEmpty())
  {
    Conflict = ExclusiveCheck(DB, Task, Busy, Conflict);
    return Conflict != erCancel && Conflict != erSkip && Conflict != erSkipAll;
  }
  TTaskRepeatInfo& Rule = Task.GetRepeatInfo();
  Rule.SetStartDate(Task.FStartTime);
  // The engine's approximation gives the occurrences the vault shows; the rule itself is kept
  // to be written back as it came. A vCalendar 1.0 rule is no RRULE value to write back.
  const bool Held = DecodeiCalRepeatRule(Source.FRepeatRule, Rule);
  Task.SetRepeatRuleText(Held || !Source.FRepeatRule.contains(QLatin1String("FREQ=")) ? QString() : Source.FRepeatRule);
  if (Rule.DateCount() > 0)
  {
    if (!DateFrom.IsNone() && Rule.GetDates().back() < DateFrom)
      return false;
    if (!DateTo.IsNone() && Rule.GetDates().front() >= DateTo + 1)
      return false;
  }
  Task.SetidParent(Task.GetidItem());
  Conflict = ExclusiveCheck(DB, Task, Busy, Conflict);
  if (Conflict == erCancel || Conflict == erSkip || Conflict == erSkipAll)
    return false;
  std::map<QString, TTask*>& Exceptions = Rule.GetExceptions();
  KeepSeriesZone(Source, Rule, Task);
  if (Exceptions.empty() && Source.FExDates.empty() && Overrides.empty())
  {
    Rule.Store(true);
    return true;
  }
  // The dates the series leaves out, and the occurrences the document changes.
  for (const TDateTime Date : Source.FExDates)
    Exceptions[DateKey(Date)] = nullptr;
  for (TCalendarEvent* Override : Overrides)
  {
    const TDateTime Original = Override->GetRecurrenceIDAsDateTime();
    if (Original.IsNone())
      continue;
    TTask& Occurrence = *Exceptions[Rule.AddChangingException(Original)];
    Occurrence.FStartTime = Override->FStartTime;
    Occurrence.FEndTime = Override->GetEndTime().IsNone() ? Override->FStartTime : Override->GetEndTime();
    if (!Override->FSummary.isEmpty())
      Occurrence.SetTitle(Override->FSummary);
    if (!Override->FLocation.isEmpty())
      Occurrence.SetLocation(Override->FLocation);
    if (!Override->FDescription.isEmpty())
      Occurrence.SetText(Override->FDescription);
    Occurrence.FRepeating = 2;
  }
  Rule.StoreFromExceptions(true);
  return true;
}

void CopyToDo(TCalendarToDo& Source, TToDo& ToDo, TDB& DB, TSyncInfoList* SyncInfos, QStringList* URLs,
              bool RemoveAlerts, TCategoryList& Categories)
{
  if (SyncInfos)
  {
    int64_t Parent = 0;
    if (!Source.FParentUID.isEmpty())
    {
      const int Index = SyncInfos->IndexOfSyncInfo(false, GetStrHashInt64(Source.FParentUID));
      if (Index >= 0)
        Parent = SyncInfos->Get(Index)->FidLocalRecord;
    }
    ToDo.SetidParent(Parent);
  }
  ToDo.SetStartTime(Source.FStartTime);
  ToDo.SetDueDate(Source.GetEndTime());
  CopyCommon(Source, ToDo, DB, Categories, RemoveAlerts, URLs, true);
  ToDo.SetCompletion(Source.FPercentComplete);
  const int P = Source.FPriority;
  ToDo.SetPriority(P >= 1 && P <= 2 ? 3 : P >= 3 && P <= 4 ? 2 : P == 5 ? 1 : P >= 6 && P <= 7 ? -1 : P >= 8 && P <= 9 ? -2 : 0);
  if (!Source.FRepeatRule.isEmpty())
  {
    TToDoRepeatInfo& Rule = ToDo.GetRepeatInfo();
    Rule.SetStartDate(Source.FStartTime.IsNone() ? Source.GetEndTime() : Source.FStartTime);
    DecodeiCalRepeatRule(Source.FRepeatRule, Rule);
    Rule.Store(true);
  }
}

namespace
{
// The local item of a document item: the one its sync record names, else the last of the
// working list that IsEqual matches, else a new one of the list. Skip is set for an item of a
// record that changed locally since, or did not change in the document.
template <typename TItem>
struct TMatch
{
  TItem* Item = nullptr;
  TSyncInfo* Record = nullptr;
  bool Existing = false;
  bool Skip = false;
};

// An import's sync records by remote key. Each document item is looked up by its key and each
// one stored adds a record: searched in the list, a large document would take time quadratic in
// its size. The last record of a key is the one found, as the list's own search from the end.
class TImportRecordIndex
{
public:
  explicit TImportRecordIndex(TSyncInfoList& Records) : FRecords(Records)
  {
    for (int I = 0; I < Records.Count(); ++I)
      FByKey[Records.Get(I)->FidRecord] = Records.Get(I);
  }
  TSyncInfoList& Records() { return FRecords; }
  TSyncInfo* Find(int64_t Key) const
  {
    const auto Found = FByKey.find(Key);
    return Found == FByKey.end() ? nullptr : Found->second;
  }
  // Deletes the record from the vault and the list; an earlier record of its key is found next.
  void Delete(TSyncInfo* Record)
  {
    const int64_t Key = Record->FidRecord;
    for (int I = FRecords.Count() - 1; I >= 0; --I)
      if (FRecords.Get(I) == Record)
      {
        FRecords.Delete(I, true);
        break;
      }
    Reindex(Key);
  }
  // The record of an item stored: new, or the matched one brought up to date.
  void Keep(TSyncInfo* Record, int64_t Key, int64_t idLocal, const QString& Text)
  {
    if (Key == 0)
      return;
    if (!Record)
    {
      FByKey[Key] = FRecords.Get(FRecords.Add(Key, idLocal, Text));
      return;
    }
    const int64_t Before = Record->FidRecord;
    Record->SetidRecord(Key);
    Record->SetIDStr(Text);
    Record->FChanged = true;
    if (Before != Key)
    {
      Reindex(Before);
      Reindex(Key);
    }
  }

private:
  void Reindex(int64_t Key)
  {
    FByKey.erase(Key);
    for (int I = FRecords.Count() - 1; I >= 0; --I)
      if (FRecords.Get(I)->FidRecord == Key)
      {
        FByKey[Key] = FRecords.Get(I);
        return;
      }
  }

  TSyncInfoList& FRecords;
  std::unordered_map<int64_t, TSyncInfo*> FByKey;
};

template <typename TItem, typename TSource, typename TList>
TMatch<TItem> MatchLocal(TSource& Source, int64_t Key, TImportRecordIndex& Records, std::vector<TItem*>& Working,
                         TList& Local)
{
  TMatch<TItem> Match;
  TSyncInfoList& SyncInfos = Records.Records();
  if (Key != 0)
  {
    TSyncInfo* Record = Records.Find(Key);
    if (Record && !Holds(Working, Record->FidLocalRecord))
      Records.Delete(Record);  // its item is gone
    else
      Match.Record = Record;
  }
  if (!Match.Record)
  {
    for (auto It = Working.rbegin(); It != Working.rend() && !Match.Item; ++It)
      if (IsEqual(Source, **It))
        Match.Item = *It;
    Match.Existing = Match.Item != nullptr;
    if (Match.Item)
    {
      const int Index = SyncInfos.IndexOfSyncInfo(true, Match.Item->GetidItem());
      Match.Record = Index >= 0 ? SyncInfos.Get(Index) : nullptr;
    }
    else
      Match.Item = Local.AddNew();
    return Match;
  }
  Match.Item = static_cast<TItem*>(Local.FindItem(Match.Record->FidLocalRecord));
  Match.Existing = true;
  Match.Skip = !Source.FLastModified.IsNone() ? Match.Record->FLastChanged >= Source.FLastModified ||
                                                  Match.Item->GetLastChanged() > Source.FLastModified
                                              : Match.Item->GetLastChanged() > Match.Record->FLastChanged;
  return Match;
}

// A feed's items that the feed no longer holds go, with their records: InFeed tells whether a
// remote key is still in the document, Drop deletes an item for good. False on Cancel.
template <typename TItem, typename FInFeed, typename FDrop>
bool DropVanished(std::vector<TItem*>& Working, TSyncInfoList& SyncInfos, FInFeed InFeed, FDrop Drop)
{
  for (int I = static_cast<int>(Working.size()) - 1; I >= 0; --I)
  {
    if (StatusCancelled())
      return false;
    TItem* Item = Working[I];
    const int Record = SyncInfos.IndexOfSyncInfo(true, Item->GetidItem());
    if (Record >= 0 && InFeed(SyncInfos.Get(Record)->FidRecord))
      continue;
    if (Record >= 0)
      SyncInfos.Delete(Record, true);
    if (Drop(Item))
      Working.erase(Working.begin() + I);
  }
  return true;
}

// The end of an import: a one-off one keeps the categories it added, and the records are written.
int FinishImport(TImportRun& Run, TThreadParam* Profile, TCategoryList& Categories, TSyncInfoList& SyncInfos, int Count)
{
  if (!Profile)
    Categories.Store(true);
  if (Count > 0)
    SyncInfos.Store(false, true);
  Run.Commit();
  return Count;
}
}

int ImportTasks(TDB& DB, iCalObj::TCalendar& Calendar, TThreadParam* Profile, TDateTime DateFrom, TDateTime DateTo,
                QStringList* URLs, int32_t idCalendar, TImportCounts* Counts)
{
  TImportCounts Ignored;
  TImportCounts& Done = Counts ? *Counts : Ignored;
  const TSyncType Type = Profile ? stiCalFeed : stImpiCal;
  const int32_t Device = Profile ? Profile->FidThreadParam : 1;
  if (Profile)
    DeleteStaleRecords(DB, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=1 "
                                          "and idLocalRecord not in(select idTask from TaskEditView)")
                             .arg(int(Type))
                             .arg(Device));
  else
    DeleteStaleRecords(DB, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=1 and idDatabase=1 "
                                          "and idLocalRecord not in(select idTask from TaskEditView) and idLocalRecord "
                                          "not in(select idToDo from ToDoEditView)")
                             .arg(int(Type)));

  TTaskList Local(DB);
  if (Profile)
    if (const int32_t Own = Profile->FParams.Value(QStringLiteral("idCalendar")).toInt(); Own != 0)
      idCalendar = Own;
  if (idCalendar != 0)
    Local.LoadCalendar(idCalendar);
  else if (!Profile)
    Local.LoadAccount(1, TDateTime(), TDateTime());
  TTaskList Busy(DB);
  if (idCalendar != 0)
    Busy.LoadExclusive(idCalendar);
  TSyncInfoList SyncInfos(DB, Type);
  SyncInfos.Load(Device, 1);
  TCategoryList Categories(DB);
  Categories.Load(CategoryTypeBit(ctCategory));
  std::vector<TTask*> Working;
  for (int I = 0; I < Local.Count(); ++I)
    Working.push_back(Local.Items(I));

  TImportRun Run(DB, ImportingEventsText);
  const auto KeyOf = [](const TCalendarEvent& Event) { return iCalObj::EventRemoteKey(Event.FRecurrenceID, Event.FUID); };
  // A series goes in with the occurrences the document changes of it (events of its UID with a
  // RECURRENCE-ID), which are no events of their own; a date it adds (RDATE) is an event of its
  // own, keyed like an occurrence, unless the document changes that one too.
  std::set<QString> SeriesUIDs;
  for (const auto& Event : Calendar.FEvents)
    if (!Event->FRepeatRule.isEmpty() && Event->FRecurrenceID.isEmpty() && !Event->FUID.isEmpty())
      SeriesUIDs.insert(Event->FUID);
  std::map<QString, std::vector<TCalendarEvent*>> OverridesOf;
  // The events of a UID that are no changed occurrence: where the dates a series adds are.
  std::map<QString, std::vector<TCalendarEvent*>> UnchangedOf;
  for (const auto& Event : Calendar.FEvents)
    if (!Event->FRecurrenceID.isEmpty() && SeriesUIDs.count(Event->FUID))
      OverridesOf[Event->FUID].push_back(Event.get());
    else if (Event->FRecurrenceID.isEmpty())
      UnchangedOf[Event->FUID].push_back(Event.get());
  std::vector<TCalendarEvent*> Events;
  std::vector<std::unique_ptr<TCalendarEvent>> Added;
  for (const auto& Event : Calendar.FEvents)
  {
    if (!Event->FRecurrenceID.isEmpty() && SeriesUIDs.count(Event->FUID))
    {
      // The change of an added date stands alone, as that date does.
      const TDateTime Original = Event->GetRecurrenceIDAsDateTime();
      const auto IsAdded = [&](const TCalendarEvent* Series) {
        return std::find(Series->FRDates.begin(), Series->FRDates.end(), Original) != Series->FRDates.end();
      };
      const std::vector<TCalendarEvent*>& Unchanged = UnchangedOf[Event->FUID];
      if (std::any_of(Unchanged.begin(), Unchanged.end(), IsAdded))
      {
        std::erase(OverridesOf[Event->FUID], Event.get());
        Events.push_back(Event.get());
      }
      continue;
    }
    Events.push_back(Event.get());
    if (Event->FRepeatRule.isEmpty())
      continue;
    for (const TDateTime Date : Event->FRDates)
    {
      const auto& Changes = OverridesOf[Event->FUID];
      if (std::any_of(Changes.begin(), Changes.end(),
                      [Date](TCalendarEvent* Change) { return Change->GetRecurrenceIDAsDateTime() == Date; }))
        continue;
      auto Extra = std::make_unique<TCalendarEvent>(&Calendar);
      Extra->FUID = Event->FUID;
      Extra->FAllDay = Event->FAllDay;
      Extra->SetRecurrenceIDAsDateTime(Date);
      Extra->FSummary = Event->FSummary;
      Extra->FLocation = Event->FLocation;
      Extra->FDescription = Event->FDescription;
      Extra->FCategories = Event->FCategories;
      Extra->FPrivate = Event->FPrivate;
      Extra->FStartTime = Date;
      Extra->FEndTime = Date + (Event->GetEndTime() - Event->FStartTime);
      Events.push_back(Extra.get());
      Added.push_back(std::move(Extra));
    }
  }

  // Occurrences go with their series, never on their own.
  std::set<int64_t> Dropped;
  if (Profile && !DropVanished(
                   Working, SyncInfos,
                   [&](int64_t Key) {
                     for (const auto& Event : Calendar.FEvents)
                       if (KeyOf(*Event) == Key)
                         return true;
                     for (const auto& Event : Added)
                       if (KeyOf(*Event) == Key)
                         return true;
                     return false;
                   },
                   [&Dropped](TTask* Task) {
                     if (Task->FidParent != 0 && Task->FidParent != Task->GetidItem())
                       return false;
                     DeleteTask(Task, true, false, true);
                     Dropped.insert(Task->GetidItem());
                     return true;
                   }))
    return -1;
  // The occurrences of a series gone are gone with it.
  std::erase_if(Working, [&Dropped](TTask* Task) { return Dropped.count(Task->FidParent) > 0; });

  const bool RemoveAlerts = Profile ? ProfileFlag(*Profile, QStringLiteral("RemoveAlerts"), true) : false;
  int Conflict = erNoConflict;
  int Count = 0;
  TImportRecordIndex Records(SyncInfos);
  for (size_t Position = 0; Position < Events.size(); ++Position)
  {
    StatusProgress(static_cast<int>(Position), static_cast<int>(Events.size()));
    if (StatusCancelled())
      return -1;
    TCalendarEvent& Event = *Events[Position];
    // Each bound applies only when it is set.
    if (Event.FRepeatRule.isEmpty() && ((!DateFrom.IsNone() && Event.GetEndTime() < DateFrom) ||
                                        (!DateTo.IsNone() && Event.FStartTime >= DateTo + 1)))
    {
      ++Done.Skipped;
      continue;
    }

    const int64_t Key = KeyOf(Event);
    const TMatch<TTask> Match = MatchLocal(Event, Key, Records, Working, Local);
    TTask* Task = Match.Item;
    if (Match.Skip)
    {
      Forget(Working, Task);
      ++Done.Skipped;
      continue;
    }

    if (Profile && idCalendar == 0)
    {
      TCalendarList Calendars(DB);
      TCalendar* Feed = Calendars.AddNew();
      Feed->SetName(Profile->FName);
      Feed->SetColor(Profile->FParams.Value(QStringLiteral("Color")).toInt());
      Feed->SetCalendarType(ctSubscription);
      Feed->Store(true);
      idCalendar = static_cast<int32_t>(Feed->GetidItem());
      Profile->FParams.SetValue(QStringLiteral("idCalendar"), QString::number(idCalendar));
      Profile->Store(true);
    }
    if (idCalendar != 0)
      Task->SetidCalendar(idCalendar);

    if (!CopyTask(Event, *Task, DB, Categories, Busy, Conflict, DateFrom, DateTo, RemoveAlerts, URLs,
                  Event.FRecurrenceID.isEmpty() ? OverridesOf[Event.FUID] : std::vector<TCalendarEvent*>()))
    {
      if (Conflict == erCancel)
        return -1; // the run rolls transaction 1 back: nothing of this import is kept
      ++Done.Skipped;
      if (Match.Existing)
        Forget(Working, Task);
      else
        Local.Delete(Local.IndexOfItem(Task->GetidItem()));
      continue;
    }
    Records.Keep(Match.Record, Key, Task->GetidItem(), iCalObj::EventRemoteText(Event.FRecurrenceID, Event.FUID));
    Task->Store(true);
    Forget(Working, Task);
    ++(Match.Existing ? Done.Updated : Done.Added);
    ++Count;
  }
  return FinishImport(Run, Profile, Categories, SyncInfos, Count);
}

int ImportToDos(TDB& DB, iCalObj::TCalendar& Calendar, TThreadParam* Profile, TDateTime DateFrom, TDateTime DateTo,
                QStringList* URLs, int32_t idList, TImportCounts* Counts)
{
  TImportCounts Ignored;
  TImportCounts& Done = Counts ? *Counts : Ignored;
  const bool Invitation = Calendar.FAsRequest || Calendar.FAsAccept || Calendar.FAsCancel;
  const TSyncType Type = Profile ? stiCalFeed : stImpiCal;
  const int32_t Device = Profile ? Profile->FidThreadParam : 1;
  const int32_t Partition = Profile || !Invitation ? 2 : 1;
  if (Profile)
    DeleteStaleRecords(DB, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=2 "
                                          "and idLocalRecord not in(select idToDo from ToDoEditView)")
                             .arg(int(Type))
                             .arg(Device));
  else if (Invitation)
    DeleteStaleRecords(DB, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=1 and idDatabase=1 "
                                          "and idLocalRecord not in(select idTask from TaskEditView) and idLocalRecord "
                                          "not in(select idToDo from ToDoEditView)")
                             .arg(int(Type)));
  else
    DeleteStaleRecords(DB, QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=1 and idDatabase=2 "
                                          "and idLocalRecord not in(select idToDo from ToDoEditView)")
                             .arg(int(Type)));

  TToDoList Local(DB);
  if (Profile)
    if (const int32_t Own = Profile->FParams.Value(QStringLiteral("TreeID")).toInt(); Own != 0)
      idList = Own;
  if (idList != 0)
    Local.LoadList(idList);
  else if (!Profile)
    Local.LoadAccount(1);
  TSyncInfoList SyncInfos(DB, Type);
  SyncInfos.Load(Device, Partition);
  TCategoryList Categories(DB);
  Categories.Load(CategoryTypeBit(ctCategory));
  std::vector<TToDo*> Working;
  for (int I = 0; I < Local.Count(); ++I)
    Working.push_back(Local.Items(I));

  TImportRun Run(DB, ImportingToDosText);
  const auto& ToDos = Calendar.FToDos;
  if (Profile && !DropVanished(
                   Working, SyncInfos,
                   [&](int64_t Key) {
                     for (auto It = ToDos.rbegin(); It != ToDos.rend(); ++It)
                       if (GetStrHashInt64((*It)->FUID) == Key)
                         return true;
                     return false;
                   },
                   [&Local](TToDo* ToDo) {
                     Local.DeleteItem(ToDo, false, nullptr, true);
                     return true;
                   }))
    return -1;

  const bool RemoveAlerts = Profile ? ProfileFlag(*Profile, QStringLiteral("RemoveAlerts"), true) : false;
  int Count = 0;
  TImportRecordIndex Records(SyncInfos);
  for (size_t Position = 0; Position < ToDos.size(); ++Position)
  {
    StatusProgress(static_cast<int>(Position), static_cast<int>(ToDos.size()));
    if (StatusCancelled())
      return -1;
    TCalendarToDo& Source = *ToDos[Position];
    // Each bound applies only when it is set.
    if ((!DateFrom.IsNone() && !Source.GetEndTime().IsNone() && Source.GetEndTime() < DateFrom) ||
        (!DateTo.IsNone() && !Source.FStartTime.IsNone() && Source.FStartTime >= DateTo + 1))
    {
      ++Done.Skipped;
      continue;
    }
    const int64_t Key = GetStrHashInt64(Source.FUID);
    const TMatch<TToDo> Match = MatchLocal(Source, Key, Records, Working, Local);
    TToDo* ToDo = Match.Item;
    if (Match.Skip)
    {
      Forget(Working, ToDo);
      ++Done.Skipped;
      continue;
    }
    CopyToDo(Source, *ToDo, DB, &SyncInfos, URLs, RemoveAlerts, Categories);
    if (Profile && idList == 0)
    {
      TToDoListInfoList Lists(DB);
      TTreeInfo* Feed = Lists.AddNew();
      Feed->SetName(Profile->FName);
      Feed->SetColor(Profile->FParams.Value(QStringLiteral("Color")).toInt());
      Feed->FSubs = true;
      Feed->Store(true);
      idList = static_cast<int32_t>(Feed->GetidItem());
      Profile->FParams.SetValue(QStringLiteral("TreeID"), QString::number(idList));
      Profile->Store(true);
    }
    Records.Keep(Match.Record, Key, ToDo->GetidItem(), Source.FUID);
    if (idList != 0)
      ToDo->SetidList(idList);
    ToDo->Store(true);
    Forget(Working, ToDo);
    ++(Match.Existing ? Done.Updated : Done.Added);
    ++Count;
  }
  return FinishImport(Run, Profile, Categories, SyncInfos, Count);
}
