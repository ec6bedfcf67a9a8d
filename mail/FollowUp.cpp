/*
 * Turns the follow-up commands of a message into a to-do linked to it, or into the message's own
 * flag while to-dos are not offered. FollowUpMessage finds or creates the to-do, notes its old due
 * day, has SetFollowUpDates apply the command and stores the result. For the commands with a
 * dialog, FollowUpDialogStart supplies the starting values, and the edited ones come back as
 * Values. Days are whole day counts, and Today is passed down so that one command works with a
 * single day throughout.
 */
#include "mail/FollowUp.h"

#include <QStringList>
#include <cmath>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/text/HTMLText.h"
#include "mail/MessageOperations.h"
#include "model/items/ItemURL.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

namespace
{
constexpr int FlagNamesText = /*lang*/ 4701;
// FollowUpTitleHTML writes this and FollowUpTitleText searches for it, so a change here would keep
// titles already stored from being read back.
const QString LinkStart = QStringLiteral(": <a href=");
// The to-do settings' reminder time of day; not kept in the settings, so midnight.
constexpr double DefaultReminderTimeOfDay = 0;

// The follow-up as the message's own flag: set by the date commands, taken off by Complete and
// Clear; through the same routine as the star, so the server's flag follows.
bool FlagMessageForFollowUp(TMessage& Message, TFollowUpAction Action)
{
  const bool Flag = Action != faClear && Action != faComplete;
  // A message already in the wanted state is left alone, which spares loading the accounts.
  if (Message.GetFlagged() == Flag)
    return false;
  TMailAccountList Accounts(Message.GetDB());
  Accounts.LoadAll();
  Accounts.LoadFolders();
  SetMessagesFlagged(Accounts, {&Message}, Flag);
  return true;
}

// Monday of the week that holds Day.
TDateTime WeekMonday(TDateTime Day)
{
  // Qt counts Monday as 1 and Sunday as 7, so a Thursday goes back 3 days and a Sunday 6.
  return Day - (Day.ToQDate().dayOfWeek() - 1);
}
}

TDateTime FollowUpDay(TDateTime Moment)
{
  return TDateTime(std::floor(Moment.Value()));
}

QStringList FollowUpFlagNames()
{
  QStringList Names;
  // The first empty name ends the list, so the names must be numbered without gaps.
  for (int I = 0;; ++I)
  {
    const QString Name = GetLangSubStr(FlagNamesText, I);
    if (Name.isEmpty())
      return Names;
    Names << Name;
  }
}

QString DefaultFollowUpTitle()
{
  return GetLangSubStr(FlagNamesText, 2);
}

QString FollowUpTitleHTML(const QString& Title, const QString& Link, const QString& Subject)
{
  return EscapeTagText(Title) + LinkStart + u'"' + Link + QStringLiteral("\">") + EscapeTagText(Subject) +
         QStringLiteral("</a>");
}

QString FollowUpTitleText(const QString& TitleHTML)
{
  const qsizetype At = TitleHTML.indexOf(LinkStart);
  // The empty result makes FollowUpDialogStart keep the default title.
  return At < 0 ? QString() : TagTextToText(TitleHTML.left(At));
}

TFollowUpValues FollowUpDialogStart(TToDo* Existing, TFollowUpAction Action, TDateTime Today)
{
  TFollowUpValues Values{DefaultFollowUpTitle(), Today, Today, TDateTime(), std::make_shared<TReminder>(nullptr)};
  if (Existing)
  {
    // The details are a separate TReminder, so edits in the dialog leave the to-do alone until
    // SetFollowUpDates copies them back.
    Values.Details->Assign(Existing->GetReminder(), false);
    const QString Title = FollowUpTitleText(Existing->GetTitleHTML());
    if (!Title.isEmpty())
      Values.Title = Title;
    Values.Start = FollowUpDay(Existing->FStartTime);
    Values.Due = Existing->FEndTime.IsNone() ? TDateTime() : FollowUpDay(Existing->GetDueDate());
    Values.Reminder = Existing->GetReminder().GetTime();
  }
  // This comes after the existing values are read, so the reminder falls on the follow-up's own
  // due day. Without a due date the sum stays 0, which means no reminder.
  if (Action == faSetReminder && Values.Reminder.IsNone())
    Values.Reminder = Values.Due + DefaultReminderTimeOfDay;
  return Values;
}

void SetFollowUpDates(TToDo& FollowUp, TFollowUpAction Action, TDateTime Today, TDateTime PreviousDue,
                      const TFollowUpValues* Values, const QString& Link, const QString& Subject)
{
  const TDateTime Monday = WeekMonday(Today);
  const auto SetDays = [&FollowUp](TDateTime Start, TDateTime Due) {
    // The due date first: a start after the old due date would push it.
    FollowUp.SetStartTime(TDateTime());
    FollowUp.SetDueDate(Due);
    FollowUp.SetStartTime(Start);
  };
  switch (Action)
  {
    case faToday:
      SetDays(Today, Today);
      break;
    case faTomorrow:
      SetDays(Today + 1, Today + 1);
      break;
    // On a Tuesday the start is Thursday and the due day Friday. On a Thursday two days ahead
    // would be Saturday, so min brings the start back to Friday.
    case faThisWeek:
      // From Friday on the week has no working day left to move to.
      if (Today.ToQDate().dayOfWeek() < 5)
        SetDays(std::min(Today + 2, Monday + 4), Monday + 4);
      break;
    case faNextWeek:
      // From the Monday to the Friday of the following week.
      SetDays(Monday + 7, Monday + 11);
      break;
    case faNoDate:
      SetDays(TDateTime(), TDateTime());
      break;
    case faCustom:
    case faSetReminder:
      // Without the dialog's values these two commands change nothing.
      if (Values)
      {
        FollowUp.SetTitleHTML(FollowUpTitleHTML(Values->Title, Link, Subject));
        SetDays(Values->Start, Values->Due);
        if (Values->Details)
          FollowUp.GetReminder().Assign(*Values->Details, false);
        // Set after Assign, so that the time chosen in the dialog wins over the one in Details.
        FollowUp.GetReminder().SetTime(Values->Reminder);
      }
      break;
    case faComplete:
      // With its time cleared, the reminder is also passed over by the shift at the end.
      FollowUp.GetReminder().SetTime(TDateTime());
      FollowUp.SetCompletion(100);
      break;
    default:
      break;
  }
  // The dialog's reminder time is an explicit choice and must not be shifted along with the due
  // date.
  if (Action == faCustom || Action == faSetReminder)
    return;
  // A reminder keeps its distance to a due date that moved.
  TReminder& Reminder = FollowUp.GetReminder();
  const TDateTime Due = FollowUp.FEndTime.IsNone() ? TDateTime() : FollowUpDay(FollowUp.GetDueDate());
  // A reminder at 100.375 for a due day of 100 becomes 103.375 when the due day moves to 103. If
  // either due day is missing there is no distance to keep, and the time stays.
  if (!Reminder.GetTime().IsNone() && !PreviousDue.IsNone() && !Due.IsNone() && Due != PreviousDue)
    Reminder.SetTime(Due + (Reminder.GetTime() - PreviousDue));
}

bool FollowUpsAreToDos()
{
  return Params::IsItemEnabled(itToDo);
}

bool FollowUpMessage(TMessage& Message, TFollowUpAction Action, const TFollowUpValues* Values)
{
  if (!FollowUpsAreToDos())
    return FlagMessageForFollowUp(Message, Action);
  const TDateTime Today = FollowUpDay(Clock::Now());
  TToDoList FollowUps(Message.GetDB());
  FollowUps.LoadFollowUpFor(Message.GetidItem());
  if (FollowUps.Count() == 0 && Action == faClear)
    return false;
  if (Action == faClear)
  {
    FollowUps.DeleteItem(FollowUps.Items(0), false, nullptr, false);
    return true;
  }
  const QString Link = GetItemLink(Message.GetDB(), itMessage, Message.GetidItem(), 0);
  TToDo* FollowUp = nullptr;
  // Stays empty for a new follow-up, so no reminder is shifted for it.
  TDateTime PreviousDue;
  if (FollowUps.Count() == 0)
  {
    FollowUp = FollowUps.AddNew();
    FollowUp->SetFollowUpID(Message.GetidItem());
    FollowUp->SetTitleHTML(FollowUpTitleHTML(DefaultFollowUpTitle(), Link, Message.GetSubject()));
    const QString HTML = Message.GetBodyHTML();
    if (!HTML.isEmpty() && FollowUpTextFromHTML)
      FollowUp->SetTextHTML(FollowUpTextFromHTML(HTML));
    else
      FollowUp->SetText(HTML.isEmpty() ? Message.GetBodyText() : HTMLToText(HTML, false));
    FollowUp->GetCategory().Assign(&Message.GetCategory(), false);
    // Today remains in force for commands that set no dates themselves, such as faComplete, or
    // faThisWeek from Friday on.
    FollowUp->SetDueDate(Today);
    FollowUp->SetStartTime(Today);
  }
  else
  {
    FollowUp = FollowUps.Items(0);
    // Read before SetFollowUpDates overwrites the due date, since the reminder's shift is measured
    // from it.
    if (!FollowUp->FEndTime.IsNone())
      PreviousDue = FollowUpDay(FollowUp->GetDueDate());
  }
  SetFollowUpDates(*FollowUp, Action, Today, PreviousDue, Values, Link, Message.GetSubject());
  FollowUp->Store(false);
  return true;
}

// The order of the tests decides where ranges touch: on a Sunday, a due date on the next day is
// reported as tomorrow although it lies in next week. On a Saturday the range for this week is
// empty, because Today + 2 is already the next Monday.
TFollowUpAction CheckedFollowUp(const TToDo* FollowUp, TDateTime Today)
{
  if (!FollowUp)
    return faNone;
  const TDateTime Monday = WeekMonday(Today);
  const bool HasDue = !FollowUp->FEndTime.IsNone();
  const TDateTime Due = HasDue ? FollowUpDay(FollowUp->GetDueDate()) : TDateTime();
  if (HasDue && Due == Today)
    return faToday;
  if (HasDue && Due == Today + 1)
    return faTomorrow;
  // Each week's item for a due date in that week: a later one is custom, as is one overdue.
  if (HasDue && Due >= Today + 2 && Due < Monday + 7)
    return faThisWeek;
  if (HasDue && Due >= Monday + 7 && Due < Monday + 14)
    return faNextWeek;
  if (!HasDue)
    return faNoDate;
  if (Due >= Monday + 14 || Due < Today)
    return faCustom;
  if (FollowUp->FCompletion == 100)
    return faComplete;
  return faNone;
}
