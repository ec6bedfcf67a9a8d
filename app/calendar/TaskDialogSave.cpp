/*
 * Carries the edited fields into the task, stores it and closes the dialog, or deletes the event.
 * OKBtnClick settles the invitations first, then moves times and calendar into FTask, lets
 * CheckOccupied judge them and copies the other fields. It then chooses between StoreEvent, which
 * writes one event or a rule, and StoreSeriesFields, which spreads the edited fields over the
 * occurrences of an unchanged rule. Mails follow the store, and the modified flags are cleared
 * last. An exception on the way is logged and shown, and the dialog stays open.
 */
#include "app/calendar/TaskDialog.h"

#include "app/calendar/MeetingSave.h"

#include "app/shell/ModuleHost.h"
#include "controls/ACEdit.h"
#include "controls/GPComboBox.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/db/Logs.h"
#include "foundation/net/UsageReport.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/ParamStore.h"
#include "model/mail/MailContacts.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/sendmail/SendMail.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>

// Saving the event: the series cases, the busy check, the invitations and replies, and deleting.
namespace
{
constexpr int ErrorCaption = /*lang*/ 80;
constexpr int InformationCaption = /*lang*/ 83;
constexpr int BusyInTheWayText = /*lang*/ 890;
constexpr int BusyOverlapsText = /*lang*/ 891;
constexpr int ShortMonthText = /*lang*/ 1821;
constexpr int DeleteEventText = /*lang*/ 16850;
constexpr int DeleteSeriesText = /*lang*/ 16851;
constexpr int QuestionCaption = /*lang*/ 82;

// The same link texts in the same order: an occurrence already like its series is not rewritten.
bool SameLinks(const TLinkList& a, const TLinkList& b)
{
  if (a.Count() != b.Count())
    return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a[i]->GetLink() != b[i]->GetLink())
      return false;
  return true;
}
}

// The two rich text editors keep their modified state in their own documents, so FModified alone
// would miss typing in the title or the text. Code that declares the event saved has to clear all
// three.
bool TTaskDialog::ThisModified() const
{
  return FModified || TitleEd->RichViewEdit->document()->isModified() ||
         TextMem->RichViewEdit->document()->isModified();
}

// Returns true once the dialog is finished with, including when there was nothing to save, and
// false when it must stay open. SaveAndNewBtnClick relies on this to open a new event only after a
// successful save.
bool TTaskDialog::OKBtnClick(QObject* sender)
{
  // The key belonged to an open list.
  if (static_cast<TGPComboBox*>(LocationCB)->DroppedDown() || ParticEd->DropDown())
    return false;
  if (FReadOnly || FHistory)
  {
    CloseSaved();
    return true;
  }
  try
  {
    // Both values describe the event before the save and are read first, because storing changes
    // them.
    const bool isNew = !FTask->GetIsStored();
    const int8_t repeatingBefore = FTask->GetRepeating();
    // The participants' contacts show among the event's related items.
    TMeetingSave::LinkContacts(FDB, *FTask);
    if (!isNew && ThisModified())
      TMeetingSave::ResetInvitations(*FTask);
    TMeetingSave meeting(FDB, *FTask, *FExclParticipants);
    // False ends the save before any field has been copied, and the dialog stays open with the
    // edits.
    if (!meeting.Ask(FMyPartStatuses, FInviteProcessing, !isNew && ThisModified(), SendEventInvites))
      return false;
    meeting.SendReplies(!FRepeatEnabled);
    if (meeting.DeclinedEverywhere)
    {
      // Declined on every address of the user: the meeting leaves the calendar.
      FTask->GetParticipants().Clear();
      // The edited fields are not copied or stored on this path, since the event is removed as a
      // whole.
      DeleteTask(FTask, FRepeatEnabled && FTask->GetRepeating() == 1, false, false);
      FModified = false;
      CloseSaved();
      return true;
    }

    if (RepeatCB->isChecked() && FRepeatModified)
    {
      if (isNew)
        LastRepeatEndType = FRepeatInfo->GetRepeatEndType();
      // Days 29 to 31 are missing from some months: day 30 never occurs in February. The message
      // only informs, and the save goes on.
      if (FRepeatInfo->GetRepeatType() == rtMonthly1 && FRepeatInfo->GetDay() > 28)
        PromptMessageBox(FormatText(GetLangStr(ShortMonthText), {QString::number(FRepeatInfo->GetDay())}),
                         GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
    }

    const TDateTime start = FTimes.GetStartTime();
    const TDateTime end = FTimes.GetEndTime();
    // Has to be worked out before the setters below overwrite the old times in FTask, or the
    // comparison would find no difference. With repeating disabled it is false whatever the times
    // are.
    const bool timesChanged = FRepeatEnabled && (FRepeatModified || FTimes.AllDay != FTask->FAllDay ||
                                                 start != FTask->FStartTime || end != FTask->FEndTime);
    FTask->SetAllDay(FTimes.AllDay);
    if (FRepeatEnabled && repeatingBefore == 1 && FTask->GetidParent() != FTask->GetidItem() && !timesChanged &&
        !FStartTime.IsNone())
    {
      // An occurrence whose series keeps its rule and times takes the times held in FStartTime and
      // FEndTime, not those of the fields.
      FTask->SetStartTime(FStartTime);
      FTask->SetEndTime(FEndTime);
    }
    else
    {
      // The end first when the event moves later, so that the start never passes it.
      FTask->SetEndTime(std::max(end, FTask->FEndTime));
      FTask->SetStartTime(start);
      // Moving 14:00-15:00 to 9:00-10:00 goes through three steps: the end stays at 15:00, the
      // start becomes 9:00, and only here does the end become 10:00. Moving it back sets the end
      // to 15:00 first.
      FTask->SetEndTime(end);
    }
    FTask->SetExclusive(ExclusiveCB->isChecked());
    // Without a calendar to choose the event keeps its own (a new one gets the default).
    if (const int32_t idCalendar = CalendarsCB->currentData().toInt(); idCalendar != 0)
      FTask->SetidCalendar(idCalendar);
    // The check reads times, exclusiveness and calendar from FTask, so it must follow their
    // setters. It comes before the store, so a collision writes nothing to the database.
    if (const int occupied = CheckOccupied(); occupied < 0)
    {
      PromptMessageBox(GetLangStr(occupied == -1 ? BusyInTheWayText : BusyOverlapsText), GetLangStr(ErrorCaption),
                       MB_OK | MB_ICONERROR);
      FModalResult = mrNone;
      return false;
    }

    FTask->SetTitleHTML(TitleEd->GetText());
    FTask->SetTextHTML(TextMem->GetText());
    // The list runs from high to low: index 0 gives priority 3 and index 2 gives 1. An empty
    // selection, index -1, would give 4.
    FTask->SetPriority(3 - PriorityCB->currentIndex());
    if (StatusCB->currentIndex() >= 0 && StatusCB->currentIndex() < 2)
    {
      FTask->SetStatus(static_cast<uint8_t>(StatusCB->currentIndex()));
      if (Access::IsNetworked)
      {
        Access::DefReadAccess = FTask->FReadAccess;
        Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
      }
    }
    FTask->SetStatusReadOnly(ReadOnlyCB->isChecked());
    FTask->SetLocation(LocationCB->currentText().trimmed());
    if (FidCategory != FTask->GetCategory().FidCategory)
    {
      // An id that is not positive or is no longer among the categories clears the category
      // instead of keeping the old one.
      if (TCategory* category = FCategories->FindCategory(FidCategory); category && FidCategory > 0)
        FTask->GetCategory().Assign(category, false);
      else
        FTask->GetCategory().SetidCategory(0);
    }

    // The reminder rows, from the last: "none" removes its reminder.
    TReminderList& reminders = FTask->GetReminders();
    for (int i = static_cast<int>(FReminderRows.size()) - 1; i >= 0; --i)
    {
      const TReminderRow& row = FReminderRows[i];
      const int index = row.Combo->currentIndex();
      // Covers the first entry as well as -1, a box without a selection.
      if (index <= 0)
        reminders.Remove(row.Reminder);
      else
        row.Reminder->SetTime(TEventTimes::ReminderTime(FTask->FStartTime, row.Combo->itemData(index).toLongLong()));
    }
    // The rows point at reminders, some of which were just removed, so none of them may be used
    // after this.
    FReminderRows.clear();

    // Slider position 1 means 0 percent and each step adds 25, so position 3 gives 3 * 25 - 25 =
    // 50.
    const int completion = CompletionTB->value() * 25 - 25;
    if (completion != FTask->FCompletion)
    {
      FTask->SetCompletion(completion);
      ReportUsage(QStringLiteral("EventsCompletion"), QString::number(completion));
    }

    // StoreSeriesFields is left for one case: a stored member of a series, with repeating enabled
    // and still ticked, whose rule and times are unchanged. Everything else goes through
    // StoreEvent.
    const bool caseA = isNew || repeatingBefore != 1 || timesChanged || !RepeatCB->isChecked() || !FRepeatEnabled;
    if (caseA)
      StoreEvent(timesChanged);
    else
      StoreSeriesFields();
    // The mails wait until the event is stored, so an exception from the store skips them and
    // nobody is invited to an event that was not saved.
    meeting.SendMails(FHost, this, MailSender, !FRepeatEnabled, QStringLiteral("Event editor"));
    meeting.StorePendingCancellations(FCancellationsOwed);
    if (SetTaskDate)
      SetTaskDate(FTask->FStartTime);
    LocationBox->RememberLocation();
    FModified = false;
    FReminderModified = false;
    TitleEd->RichViewEdit->document()->setModified(false);
    TextMem->RichViewEdit->document()->setModified(false);
  }
  catch (const std::exception& error)
  {
    LogAdd(QStringLiteral("Event editor: %1").arg(QString::fromUtf8(error.what())));
    PromptMessageBox(QString::fromUtf8(error.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    // The dialog stays open so that the user can try again or copy the text out.
    FModalResult = mrNone;
    return false;
  }
  // The link is remembered for the OK button alone; saving with "save and new" passes another
  // sender and leaves the last link as it was.
  if (sender == OKBtn)
  {
    LastSavedItemLink = FTask->GetItemLink();
    ItemLinkStored(LastSavedItemLink);
  }
  CloseSaved();
  return true;
}

// Handles three cases in one transaction: a rule that is new or changed, a series whose repeat box
// was cleared, and a plain event. The task itself is stored last in each of them, and Commit is
// reached only when no step has thrown.
void TTaskDialog::StoreEvent(bool timesChanged)
{
  TWriteTransaction transaction(FDB, false);
  if (FRepeatEnabled && RepeatCB->isChecked() &&
      (FTask->GetRepeating() != 1 || timesChanged || FRepeatModified || !FTask->GetIsStored()))
  {
    // The series is written anew from its master: an occurrence edited against the master's
    // rule takes the master's place.
    if (FTask->GetidParent() != 0 && FTask->GetidParent() != FTask->GetidItem())
    {
      for (int i = FTasks->Count() - 1; i >= 0; --i)
        if (FTasks->Items(i) != FTask && FTasks->Items(i)->GetidItem() == FTask->GetidParent())
          FTasks->Delete(i);
      // Taking the master's id makes the edited occurrence write the master's row: occurrence 57
      // of series 40 is stored as 40. The loaded master was dropped from FTasks above so that two
      // items do not share the id; that loop runs downwards because deleting shifts the later
      // indexes.
      FTask->SetidItem(FTask->GetidParent());
    }
    FTask->SetLastChanged(Clock::Now());
    if (FRuleReplaced)
      FTask->SetRepeatRuleText(QString());
    // The dialog may have worked on a rule object of its own. Its contents move into the rule of
    // the task and the pointer follows, so that the store below writes the rule belonging to the
    // task.
    if (FRepeatInfo != &FTask->GetRepeatInfo())
    {
      FTask->GetRepeatInfo().Assign(*FRepeatInfo);
      FRepeatInfo = &FTask->GetRepeatInfo();
    }
    // The master's row comes first: the rule and the occurrences refer to it.
    if (!FTask->GetIsStored())
      FTask->Store(true);
    FRepeatInfo->Store(true);
  }
  else if (FRepeatEnabled && !RepeatCB->isChecked() && FTask->GetidParent() != 0)
  {
    // The rule being edited and the one in the task can be separate objects, so the deletion is
    // asked of both.
    FRepeatInfo->Delete(true);
    FTask->GetRepeatInfo().Delete(true);
    // With parent and repeating at 0 the event counts as single again; IsSingleOrMaster tests for
    // that parent.
    FTask->SetidParent(0);
    FTask->SetRepeating(0);
  }
  FTask->Store(true);
  transaction.Commit();
}

// Spreads the edited fields to the other occurrences without touching their times. An occurrence
// whose FRepeating is no longer 1 has left the series and is passed over, so its own changes
// survive.
void TTaskDialog::StoreSeriesFields()
{
  const int64_t idMaster = FTask->GetidParent();
  const QStringList ids = GetTasksRepeat(FDB, QString::number(idMaster), false).split(u',', Qt::SkipEmptyParts);
  QStringList others;
  for (const QString& id : ids)
    if (id.toLongLong() != idMaster && id.toLongLong() != FTask->GetidItem())
      others << id;
  TTaskList occurrences(FDB, *FTasks);
  // An empty list means that the series has no other occurrence to follow; only the edited event
  // is then stored.
  if (!others.isEmpty())
    occurrences.Load(others.join(u','));
  const TDateTime now = Clock::Now();
  TParticipantList& participants = FTask->GetParticipants();
  // The links the user attached to the series belong to every occurrence that follows it; a
  // list never read would copy as empty and strip the occurrences' links.
  TLinkList& links = FTask->GetNonTextLinks();
  if (!links.FLoaded && !links.FModified)
    links.Load();
  for (int i = 0; i < occurrences.Count(); ++i)
  {
    TTask* occurrence = occurrences.Items(i);
    if (occurrence->FRepeating != 1)
      continue;
    occurrence->SetTitleHTML(FTask->GetTitleHTML());
    occurrence->SetTextHTML(FTask->GetTextHTML());
    occurrence->SetLocation(FTask->FLocation);
    occurrence->SetPriority(FTask->FPriority);
    // Assigned only when it differs, so an occurrence already in that category is left alone.
    if (occurrence->GetCategory().FidCategory != FTask->GetCategory().FidCategory)
      occurrence->GetCategory().Assign(&FTask->GetCategory(), false);
    occurrence->SetExclusive(FTask->FExclusive);
    occurrence->SetidCalendar(FTask->GetidCalendar());
    occurrence->SetTags(FTask->GetTags());
    occurrence->SetAccess(FTask->FReadAccess);
    occurrence->SetStatusReadOnly(FTask->GetStatusReadOnly());
    // The reminders as the master's, at the same distance from the occurrence's start; those
    // already past are dropped.
    TReminderList& reminders = occurrence->GetReminders();
    reminders.Assign(FTask->GetReminders(), false);
    // The copied reminders still lie around the start of the edited event. For an occurrence seven
    // days later the difference is 7, and a reminder for Monday 8:45 becomes one for the next
    // Monday 8:45.
    reminders.ChangeTime(occurrence->FStartTime - FTask->FStartTime);
    for (int r = reminders.Count() - 1; r >= 0; --r)
      if (!reminders.Items(r)->GetTime().IsNone() && reminders.Items(r)->GetTime() < now)
        reminders.Delete(r);
    TLinkList& theirLinks = occurrence->GetNonTextLinks();
    // Has to be loaded before the comparison, for a list not yet read would look empty and seem to
    // differ.
    theirLinks.Load();
    if (!SameLinks(theirLinks, links))
      theirLinks.Assign(links, false);
    // Participants are merged, not replaced: missing addresses are added and those present stay as
    // they are, so people invited to a single occurrence are kept. Only the addresses in
    // FExclParticipants are taken out.
    TParticipantList& theirs = occurrence->GetParticipants();
    for (int p = 0; p < participants.Count(); ++p)
      if (!theirs.FindByAddress(participants.Items(p)->FEmail))
        theirs.AddNew()->Assign(*participants.Items(p), false);
    for (int p = 0; p < FExclParticipants->Count(); ++p)
      for (int q = theirs.Count() - 1; q >= 0; --q)
        if (theirs.Items(q)->FEmail.compare(FExclParticipants->Items(p)->FEmail, Qt::CaseInsensitive) == 0)
        {
          theirs.Delete(q);
          occurrence->SetLastChanged(now);
        }
    // Following the series is no change of its own.
    occurrence->FRepeating = 1;
  }
  // Opened after the loop, so the loading and comparing are done before the write transaction
  // begins and only the stores run inside it.
  TWriteTransaction transaction(FDB, false);
  FTask->FRepeating = 1;
  FTask->Store(true);
  occurrences.Store(true, false);
  transaction.Commit();
}

// Returns 0 when the time is free, -1 when a busy event is in the way and -2 when this event is
// busy and overlaps one that is not. For a series the first overlap met, going by its dates,
// decides which of the two is reported.
int TTaskDialog::CheckOccupied()
{
  const bool busy = FTask->FExclusive;
  const int32_t idCalendar = FTask->GetidCalendar();
  if (FRepeatEnabled && RepeatCB->isChecked())
  {
    // A scratch copy, so that moving the start and computing the dates does not disturb the rule
    // being edited.
    TRepeatInfo rule(FTask);
    rule.Assign(*FRepeatInfo);
    rule.SetStartDate(FTask->FStartTime);
    rule.UpdateDates();
    const std::vector<TDateTime>& dates = rule.GetDates();
    // A rule that yields no dates cannot collide, and front and back below need at least one.
    if (dates.empty())
      return 0;
    // Times are fractions of a day: 9:00 is 0.375 and an hour is 1/24. Each date of the rule gets
    // this time and length, so a date and its start can be added directly.
    const double timeOfDay = FTask->FStartTime.Value() - std::floor(FTask->FStartTime.Value());
    const double length = FTask->FEndTime - FTask->FStartTime;
    // The event itself and the members of its own series are no collision; a new series has
    // no members yet, and the single events (parent 0) are others. Only the spans are read: the
    // events of the calendar over the whole series can be thousands.
    const int64_t idSeries = FTask->GetidParent();
    struct TSpan
    {
      TDateTime Start, End;
      bool Busy;
    };
    std::vector<TSpan> others;
    {
      // One read covers the whole series, from midnight of the first date to the end of the last
      // occurrence, which requires the dates in ascending order. All-day events are compared only
      // with all-day ones, timed events only with timed ones.
      TSQL& sql = FDB.PrepareReadSQL(
        QStringLiteral("select StartTime,EndTime,Exclusive from TaskEditView where Status=0 and Calendar=:P0 and "
                       "EndTime>:P1 and StartTime<:P2 and idTask<>:P3 and coalesce(idParent,0)<>:P4 and ") +
        (FTask->FAllDay ? QStringLiteral("AllDay=1") : QStringLiteral("AllDay<>1")));
      // Closes the statement at the end of this block, before the comparison starts on the copied
      // spans.
      TStatementCloser closer(sql);
      sql.Params(0).SetAsInteger(idCalendar);
      SetAsDateTime(sql.Params(1), TDateTime(std::floor(dates.front().Value())));
      SetAsDateTime(sql.Params(2), TDateTime(std::floor(dates.back().Value()) + timeOfDay + length));
      sql.Params(3).SetAsInt64(FTask->GetidItem());
      // No series: no event's parent is -1.
      sql.Params(4).SetAsInt64(idSeries != 0 ? idSeries : -1);
      sql.ExecQuery();
      for (; !sql.Eof(); sql.Next())
        others.push_back({AsDateTime(sql.Fields(0)), AsDateTime(sql.Fields(1)), sql.Fields(2).AsInteger() == 1});
    }
    for (TDateTime date : dates)
    {
      const TDateTime start(std::floor(date.Value()) + timeOfDay);
      const TDateTime end = start + length;
      for (const TSpan& other : others)
      {
        // Spans that merely touch do not overlap: 10:00-11:00 and 11:00-12:00 can stand side by
        // side.
        if (start >= other.End || end <= other.Start)
          continue;
        // Tested before the event's own state, because a busy event blocks the time whether or not
        // this one is busy.
        if (other.Busy)
          return -1;
        if (busy)
          return -2;
      }
    }
    return 0;
  }
  // A single event needs no dates, so the database counts the overlaps. Its own id is passed
  // along, and the order of the tests gives a busy neighbour precedence here too.
  if (ExclusiveTaskCount(FDB, FTask->FAllDay, idCalendar, FTask->FStartTime, FTask->FEndTime, FTask->GetidItem()) > 0)
    return -1;
  if (busy && TaskCount(FDB, FTask->FAllDay, idCalendar, FTask->FStartTime, FTask->FEndTime, FTask->GetidItem()) > 0)
    return -2;
  return 0;
}

// Works as a switch: a deleted event is restored, another is deleted after the question. Answering
// no, or an exception, leaves the dialog open with its edits.
void TTaskDialog::DeleteBtnClick()
{
  try
  {
    if (FDeleted)
    {
      UndeleteTasks(FDB, QString::number(FTask->GetidItem()), 0);
    }
    else
    {
      // With repeating at 1 the whole series goes, so the question has to name the series and not
      // the one event.
      const bool series = FRepeatEnabled && FTask->GetRepeating() == 1;
      // This edition keeps no trash: a deleted event is gone for good, so the user confirms.
      if (PromptMessageBox(FormatText(GetLangStr(series ? DeleteSeriesText : DeleteEventText), {FTask->GetTitle()}),
                           GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
      // Comes before the deletion, while the task and its participants are still there to be
      // notified.
      CheckAndCancelTask(*FTask, false, !FRepeatEnabled);
      FTask->SetStatusReadOnly(ReadOnlyCB->isChecked());
      DeleteTask(FTask, series, !(QApplication::keyboardModifiers() & Qt::ShiftModifier), false);
    }
  }
  catch (const std::exception& error)
  {
    LogAdd(QStringLiteral("Event editor: %1").arg(QString::fromUtf8(error.what())));
    PromptMessageBox(QString::fromUtf8(error.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  // Edits to an event that was just deleted or restored no longer matter, so the flags are cleared
  // before the dialog closes.
  FModified = false;
  FReminderModified = false;
  TitleEd->RichViewEdit->document()->setModified(false);
  TextMem->RichViewEdit->document()->setModified(false);
  CloseSaved();
}

void TTaskDialog::CloseSaved()
{
  // Set before close, so that the result is already in place while the window handles its closing.
  FModalResult = mrOk;
  // Saved from the close question, the window is closing already.
  if (!FClosingSaved)
    close();
}

void TTaskDialog::SaveAndNewBtnClick()
{
  // Host and calendar are read before saving, because OKBtnClick closes the dialog and its members
  // should not be needed afterwards.
  IModuleHost& host = FHost;
  const int32_t idCalendar = CalendarsCB->currentData().toInt();
  if (OKBtnClick(SaveAndNewBtn))
    NewTask(host, false, idCalendar, nullptr, TDateTime(), TDateTime());
}
