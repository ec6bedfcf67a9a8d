#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "foundation/core/DateTime.h"

class TMessage;
class TReminder;
class TToDo;

// Follow-up flags of messages: a to-do that follows up the message (its follow-up id is the
// message's item id), titled with a link back to it. The message window's follow-up menu acts
// through here; the dates are worked out against the program's clock.

// The menu's commands, by the numbers of their language texts.
enum TFollowUpAction : int
{
  faNone = 0,
  faToday = 4702,
  faTomorrow = 4703,
  faThisWeek = 4704,
  faNextWeek = 4705,
  faNoDate = 4706,
  faCustom = 4707,
  faSetReminder = 4708,
  faComplete = 4715,
  faClear = 4716,
};

// What the follow-up dialog edits; dates are whole days, 0 for none. A reminder time of 0 is no
// reminder.
struct TFollowUpValues
{
  QString Title;
  TDateTime Start;
  TDateTime Due;
  TDateTime Reminder;
  // What the reminder does (message, sound, e-mail, program); its own time is not used. None:
  // the follow-up's reminder keeps what it does.
  std::shared_ptr<TReminder> Details;
};

// The flag names offered (language text 4701) and the one a new follow-up gets (its third).
QStringList FollowUpFlagNames();
QString DefaultFollowUpTitle();
// "<title>: <a href="<link>"><subject></a>" in the formatted-text form of titles, the title
// and subject as text, never as markup.
QString FollowUpTitleHTML(const QString& Title, const QString& Link, const QString& Subject);
// The title of a follow-up's title HTML: what comes before its link; empty when it has none.
QString FollowUpTitleText(const QString& TitleHTML);

// The values the follow-up dialog starts from for Action (custom dates or a reminder): those of
// the message's one follow-up, else today and the default title. Asking for a reminder without
// one gives the due day at the default reminder time. Details start as those of the follow-up's
// reminder.
TFollowUpValues FollowUpDialogStart(TToDo* Existing, TFollowUpAction Action, TDateTime Today);

// Sets the follow-up's dates for Action as the menu does: Today is the day (no time),
// PreviousDue the due day before (0 for a new follow-up). "This week" changes nothing from
// Friday to Sunday. A reminder moves with a changed due date by as many days; completing clears
// it. Values are the dialog's, for faCustom and faSetReminder.
void SetFollowUpDates(TToDo& FollowUp, TFollowUpAction Action, TDateTime Today, TDateTime PreviousDue,
                      const TFollowUpValues* Values, const QString& Link, const QString& Subject);

// Turns an HTML body into the formatted text of items, for the text of a new follow-up; the
// mail windows, which have the converter, install it. Without it the text is the body's plain
// text.
inline std::function<QString(const QString& HTML)> FollowUpTextFromHTML;

// A follow-up is a to-do while the to-do module is offered. Without it the follow-up is the
// message's own flag (its star, "\Flagged" on the server), since a to-do nobody can see or
// finish would only hide the flag: every date command flags the message, Complete and Clear
// take the flag off, and custom dates and reminders have nowhere to live.
bool FollowUpsAreToDos();

// Applies Action to the message's follow-up and stores it: made when there is none (but for
// faClear, which then does nothing), deleted for faClear. Values as above. Without to-dos it
// sets or clears the message's flag instead. True when anything was written.
bool FollowUpMessage(TMessage& Message, TFollowUpAction Action, const TFollowUpValues* Values);

// The menu item shown checked for a follow-up (faNone for none): today, tomorrow, this week
// (from the day after tomorrow to Sunday), next week, no date, custom (later, or overdue),
// complete.
TFollowUpAction CheckedFollowUp(const TToDo* FollowUp, TDateTime Today);

// The day of a moment (its time dropped), as a whole day count.
TDateTime FollowUpDay(TDateTime Moment);
