#include "services/ical/iCalExport.h"

#include <QBuffer>
#include <QFile>
#include <cmath>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "model/exchange/iCalRepeatRule.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/MailText.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "services/ical/Calendar.h"
#include "services/ical/iCalCodecs.h"
#include "services/ical/TimeZones.h"

using iCalObj::TCalendarAlarm;
using iCalObj::TCalendarAttachment;
using iCalObj::TCalendarEvent;
using iCalObj::TCalendarItem;
using iCalObj::TCalendarToDo;
using iCalObj::TPartStat;
using TDocument = iCalObj::TCalendar;

namespace
{
// A start with a time of day is written in UTC, an all-day start as a date; UNTIL follows it.
TUntilForm UntilFormOf(TDateTime Start)
{
  return Start.Value() != std::floor(Start.Value()) ? TUntilForm::UTC : TUntilForm::Date;
}

// A repeating item's rule names the weekdays and days of the month of this computer's zone, so
// its start goes out in that zone's time: in UTC, an evening west of Greenwich is the next day,
// and a reader would move every occurrence to the wrong day. UNTIL stays in UTC, as a zoned
// start requires.
void SetRepeatRule(TCalendarItem& Target, const TRepeatInfo& Rule, TDateTime Start)
{
  const TUntilForm Form = UntilFormOf(Start);
  Target.FRepeatRule = EncodeiCalRepeatRule(Rule, Form);
  if (Form == TUntilForm::UTC)
    Target.FTimeZone = LocalTimeZone();
}

// What became of the dates of a stored series: the day each changed occurrence stands for (its
// own day while no unchanged occurrence covers it, else the nearest uncovered one) and the days
// left empty, which the user deleted.
struct TSeriesDays
{
  std::map<int64_t, TDateTime> Original;  // changed occurrence id → its day in the series
  std::vector<TDateTime> Deleted;
};

TSeriesDays SeriesDays(TTask& Master)
{
  TTaskRepeatInfo& Rule = Master.GetRepeatInfo();
  if (Rule.GetStartDate().IsNone())
    Rule.Load();
  TTaskList Rows(Master.GetDB());
  Rows.LoadSerie(Master.GetidItem());
  std::set<QString> Covered;
  std::vector<std::pair<int64_t, TDateTime>> Changed;
  for (int I = 0; I < Rows.Count(); ++I)
  {
    const TTask& Row = *Rows.Items(I);
    if (Row.FRepeating == 2 && Row.GetidItem() != Master.GetidItem())
      Changed.emplace_back(Row.GetidItem(), TDateTime(std::floor(Row.FStartTime.Value())));
    else
      Covered.insert(DateKey(Row.FStartTime));
  }
  std::vector<TDateTime> Uncovered;
  for (const TDateTime Date : Rule.GetDates())
    if (!Covered.contains(DateKey(Date)))
      Uncovered.emplace_back(std::floor(Date.Value()));
  TSeriesDays Days;
  std::vector<std::pair<int64_t, TDateTime>> Moved;
  for (const auto& [ID, Day] : Changed)
  {
    const auto Own = std::find(Uncovered.begin(), Uncovered.end(), Day);
    if (Own == Uncovered.end())
    {
      Moved.emplace_back(ID, Day);
      continue;
    }
    Days.Original[ID] = Day;
    Uncovered.erase(Own);
  }
  for (const auto& [ID, MovedTo] : Moved)
  {
    const TDateTime Day = MovedTo;
    const auto Nearest = std::min_element(Uncovered.begin(), Uncovered.end(), [Day](TDateTime A, TDateTime B) {
      return std::abs(A - Day) < std::abs(B - Day);
    });
    if (Nearest == Uncovered.end())
    {
      Days.Original[ID] = Day;
      continue;
    }
    Days.Original[ID] = *Nearest;
    Uncovered.erase(Nearest);
  }
  Days.Deleted = Uncovered;
  return Days;
}

// The dates deleted from a series, as the EXDATE of its master in the form of its DTSTART, so
// that other programs do not bring them back.
void WriteDeletedDates(TCalendarItem& Target, TTask& Master)
{
  const double TimeOfDay = Master.FStartTime.Value() - std::floor(Master.FStartTime.Value());
  QStringList Dates;
  for (const TDateTime Day : SeriesDays(Master).Deleted)
  {
    if (Target.FAllDay)
      Dates << DateKey(Day);
    else if (!Target.FTimeZone.isEmpty())
      Dates << iCalObj::WallClockToiCalDate(Day + TimeOfDay);
    else
      Dates << iCalObj::DateTimeToiCalUTC(Day + TimeOfDay);
  }
  if (Dates.isEmpty())
    return;
  const QString Name = Target.FAllDay                ? QStringLiteral("EXDATE;VALUE=DATE:")
                       : !Target.FTimeZone.isEmpty() ? QStringLiteral("EXDATE;TZID=") + Target.FTimeZone + u':'
                                                     : QStringLiteral("EXDATE:");
  Target.FExDateLines << Name + Dates.join(u',');
}

TPartStat PartStatOf(TParticipantStatus Status)
{
  switch (Status)
  {
  case tpsAccepted: return iCalObj::cpsAccepted;
  case tpsDeclined: return iCalObj::cpsDeclined;
  case tpsTentative: return iCalObj::cpsTentative;
  default: return iCalObj::cpsNeedsAction;
  }
}

void CopyParticipants(TCalendarItem& Target, TParticipantList& Source)
{
  for (int I = 0; I < Source.Count(); ++I)
  {
    const ::TParticipant& From = *Source.Items(I);
    // The organizer is kept among the participants; it is written as ORGANIZER.
    if (From.FStatus == tpsOrganizer || From.FStatus == tpsOrganizerCancelled)
      continue;
    auto Participant = std::make_unique<iCalObj::TParticipant>();
    Participant->FMailTo = From.FEmail;
    Participant->FCommonName = From.FName;
    Participant->FPartRole = From.FOptional ? iCalObj::cprOptional : iCalObj::cprRequired;
    Participant->FPartStat = PartStatOf(From.FStatus);
    Target.FParticipants.push_back(std::move(Participant));
  }
}

// The organizer is the item's own, or the default identity of the default mail account.
void CopyOrganizer(TCalendarItem& Target, TBaseTask& Item)
{
  Target.FOrganizer = Item.GetOrganizerName();
  Target.FOrganizerEMail = Item.GetOrganizerEMail();
  if (!Target.FOrganizer.isEmpty() || !Target.FOrganizerEMail.isEmpty())
    return;
  TMailAccountList Accounts(Item.GetDB());
  Accounts.Load(GetDefMailAccount(Item.GetDB()), true);
  TMailAccount* Account = Accounts.Count() > 0 ? Accounts[0] : nullptr;
  if (TMailIdentity* Identity = Account ? Account->GetDefIdentity() : nullptr)
  {
    Target.FOrganizer = Identity->GetUserName();
    Target.FOrganizerEMail = Identity->GetEmail();
  }
}

// What both kinds share: texts, people, class, location, category and one alarm per reminder.
void CopyCommon(TCalendarItem& Target, TBaseTask& Item, const TDocument& Document, TParticipantList* Participants)
{
  Target.FUID = QString::number(Item.GetidItem());
  Target.FLastModified = Item.GetLastChanged();
  Target.FStartTime = Item.FStartTime;
  Target.FAllDay = Item.GetAllDay();
  Target.FSummary = Item.GetTitle();
  Target.FDescription = Item.FText;
  if (Document.FAsRequest || Document.FAsCancel)
  {
    CopyOrganizer(Target, Item);
    CopyParticipants(Target, Participants ? *Participants : Item.GetParticipants());
  }
  Target.FPrivate = Item.GetStatus() == 1 ? 1 : 0;
  Target.FLocation = Item.FLocation;
  if (Item.GetCategory().FidCategory != 0)
    Target.FCategories << Item.GetCategory().GetName();
  TReminderList& Reminders = Item.GetReminders();
  for (int I = 0; I < Reminders.Count(); ++I)
  {
    const TReminder& Reminder = *Reminders.Items(I);
    if (Reminder.GetTime().IsNone())
      continue;
    auto Alarm = std::make_unique<TCalendarAlarm>();
    Alarm->FAction = QStringLiteral("DISPLAY");
    Alarm->FTrigger = Reminder.GetTime();
    Alarm->FDescription =
      Reminder.FMessageType == 2 && !Reminder.FMessageText.isEmpty() ? Reminder.FMessageText : Item.FText;
    Target.FAlarms.push_back(std::move(Alarm));
  }
}

// The item's attachments go beside the document, or inline; a linked file that is gone is left
// out.
void CopyAttachments(TCalendarItem& Target, TBaseTask& Item, TAttachmentList* Attachments)
{
  TAttachmentList Own(Item.GetDB(), Item.GetidItem());
  Own.Load(true);
  for (int I = 0; I < Own.Count(); ++I)
  {
    TAttachment& Attachment = *Own[I];
    if (Attachments)
    {
      Attachments->AddNew()->Assign(Attachment, true);
      continue;
    }
    auto Inline = std::make_unique<TCalendarAttachment>();
    if (Attachment.IsLinked())
    {
      QFile File(Attachment.GetFileName());
      if (!File.open(QIODevice::ReadOnly))
        continue;
      Inline->LoadFromStream(File, QFileInfo(Attachment.GetFileName()).fileName());
    }
    else
    {
      QBuffer Data;
      Data.open(QIODevice::ReadWrite);
      Attachment.LoadDataToStream(Data);
      Data.seek(0);
      Inline->LoadFromStream(Data, Attachment.GetFileName());
    }
    Target.FAttachments.push_back(std::move(Inline));
  }
}

// An occurrence goes out under its series' UID, for the day the series scheduled it (which a
// changed occurrence may have left) at the series' time of day. False when the series is gone.
bool MakeOccurrence(TCalendarEvent& Target, TTask& Event, TTaskList& Events, std::unique_ptr<TTaskList>& Loaded)
{
  TTask* Series = static_cast<TTask*>(Events.FindItem(Event.FidParent));
  if (!Series)
  {
    if (!Loaded)
      Loaded = std::make_unique<TTaskList>(Events.GetDB());
    Series = static_cast<TTask*>(Loaded->FindItem(Event.FidParent));
    if (!Series)
    {
      Loaded->Load(QString::number(Event.FidParent));
      Series = static_cast<TTask*>(Loaded->FindItem(Event.FidParent));
    }
  }
  if (!Series)
    return false;
  TDateTime Day = TDateTime(std::floor(Event.FStartTime.Value()));
  const TSeriesDays Days = SeriesDays(*Series);
  if (const auto Found = Days.Original.find(Event.GetidItem()); Found != Days.Original.end())
    Day = Found->second;
  Target.FUID = QString::number(Series->FidParent);
  Target.SetRecurrenceIDAsDateTime(Day + (Series->FStartTime.Value() - std::floor(Series->FStartTime.Value())));
  Target.FRepeatRule.clear();
  return true;
}
}

void TasksExportToiCalCalendar(TTaskList& Events, TDocument& Document, TAttachmentList* Attachments,
                               TParticipantList* Participants)
{
  if (!Document.FAsRequest)
  {
    // Unchanged occurrences go out as their series, once.
    Events.LoadRepeating(false);
    for (int I = Events.Count() - 1; I >= 0; --I)
    {
      TTask& Event = *static_cast<TTask*>(Events.Items(I));
      if (Event.FidParent != 0 && Event.FidParent != Event.GetidItem() && Event.GetRepeating() != 2)
        Events.Delete(I);
    }
  }
  Document.FProdID = iCalObj::ZELKProdID;
  std::unique_ptr<TTaskList> Loaded;
  for (int I = 0; I < Events.Count(); ++I)
  {
    TTask& Event = *static_cast<TTask*>(Events.Items(I));
    auto Target = std::make_unique<TCalendarEvent>(&Document);
    CopyCommon(*Target, Event, Document, Participants);
    Target->FEndTime = Event.FEndTime;
    if (Event.FidParent != 0 && Event.GetRepeating() != 2)
    {
      TTaskRepeatInfo& Rule = Event.GetRepeatInfo();
      if (Rule.GetStartDate().IsNone())
        Rule.Load();
      SetRepeatRule(*Target, Rule, Event.FStartTime);
      // A rule the repeat engine holds only approximately goes out as it came in, its end in
      // the form the start is written in.
      if (const QString Kept = Event.GetSeriesRepeatRuleText(); !Kept.isEmpty())
        Target->FRepeatRule = WithUntilForm(Kept, UntilFormOf(Event.FStartTime));
      if (Event.FidParent == Event.GetidItem())
        WriteDeletedDates(*Target, Event);
    }
    const bool Occurrence = Event.FidParent != 0 && Event.FidParent != Event.GetidItem();
    const bool SeriesGoesToo = Events.FindItem(Event.FidParent) != nullptr;
    if (Occurrence && (Document.FAsOccurrence || Document.FAsRequest || (Event.GetRepeating() == 2 && SeriesGoesToo)) &&
        !MakeOccurrence(*Target, Event, Events, Loaded))
      return;
    TCalendarEvent& Added = *Target;
    Document.FEvents.push_back(std::move(Target));
    CopyAttachments(Added, Event, Attachments);
    if (Participants)
      return;
  }
}

void ToDosExportToiCalCalendar(TToDoList& ToDos, TDocument& Document, TAttachmentList* Attachments,
                               TParticipantList* Participants)
{
  static const std::pair<int, int> Priorities[] = {{3, 1}, {2, 3}, {1, 5}, {-1, 7}, {-2, 9}};
  Document.FProdID = iCalObj::ZELKProdID;
  for (int I = 0; I < ToDos.Count(); ++I)
  {
    TToDo& ToDo = *ToDos.Items(I);
    auto Target = std::make_unique<TCalendarToDo>(&Document);
    CopyCommon(*Target, ToDo, Document, Participants);
    if (ToDo.FidParent != 0)
      Target->FParentUID = QString::number(ToDo.FidParent);
    Target->FEndTime = ToDo.GetDueDate();
    if (ToDo.FCompletion >= 0)
      Target->FPercentComplete = ToDo.FCompletion;
    for (const auto& [Local, Written] : Priorities)
      if (ToDo.FPriority == Local)
        Target->FPriority = Written;
    if (ToDo.IsRepeating())
      SetRepeatRule(*Target, ToDo.GetRepeatInfo(), ToDo.FStartTime);
    TCalendarToDo& Added = *Target;
    Document.FToDos.push_back(std::move(Target));
    CopyAttachments(Added, ToDo, Attachments);
    if (Participants)
      return;
  }
}

void TasksExportiCalToStream(TTaskList& Events, QIODevice& Stream, TAttachmentList* Attachments, bool AsOccurrence,
                             TParticipantList* CancelParticipants, bool AsRequest)
{
  TDocument Document;
  Document.FAsCancel = CancelParticipants != nullptr;
  Document.FAsRequest = AsRequest;
  Document.FAsOccurrence = AsOccurrence;
  TasksExportToiCalCalendar(Events, Document, Attachments, CancelParticipants);
  Document.StoreToStream(Stream);
}

void ToDosExportiCalToStream(TToDoList& ToDos, QIODevice& Stream, TAttachmentList* Attachments,
                             TParticipantList* CancelParticipants, bool AsRequest)
{
  TDocument Document;
  Document.FAsCancel = CancelParticipants != nullptr;
  Document.FAsRequest = AsRequest;
  ToDosExportToiCalCalendar(ToDos, Document, Attachments, CancelParticipants);
  Document.StoreToStream(Stream);
}
