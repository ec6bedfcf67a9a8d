#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "foundation/core/DateTime.h"

class QObject;
class QTimer;
class TDB;

// One reminder that came due, with what its window row shows and what its actions need.
struct TDueReminder
{
  int64_t idReminder = 0;
  int64_t idItem = 0;    // the event, to-do, contact or contact group
  int ItemType = 0;      // 3 event, 4 to-do, 0 contact, 1 contact group
  int32_t idField = 0;   // a contact's date field, else 0
  TDateTime ShowTime;    // when it came due: the snoozed time, else its own
  TDateTime Start;       // the event's start, the to-do's due moment, the contact's date
  TDateTime End;         // the event's end (0 for the others)
  QString Title;         // the item's title; for a date the contact's name and the field's
  QString Location;
  int8_t SoundType = 0;
  QString SoundFile;
  int8_t MessageType = 1;
  QString MessageText;
  QString RunProgram;
  QString Email;
  // Whether it has a row in the window: a reminder without a message has none.
  bool HasMessage() const { return MessageType != 0; }
};

// The intervals a reminder can be snoozed by, in their order (the index is what the vault
// stores as the user's choice): 5, 10, 15 and 30 minutes, 1, 2 and 4 hours, 1 day, 1 week.
namespace SnoozeIntervals
{
constexpr int Count = 9;
// The interval's length in minutes; 5 minutes for an index out of range.
int Minutes(int Index);
}

// The reminders of the open vault that are due now, for the user of the connection. It looks
// whenever the next reminder is due, when the clock jumps, on the vault's "REMINDER" event and
// at least every 30 seconds (a machine that slept is caught then); everything due at or before
// now comes due at once. A reminder stays due until it is snoozed or dismissed, here or by
// another program, or its item goes. Runs on the thread of its connection (the main thread);
// no widgets.
//
// Skipped (never due, nothing written): reminders of calendars whose reminders are switched off
// and of completed to-dos. An event or a contact's date that ended more than a day ago is
// dismissed without coming due; an overdue to-do always comes due.
class TReminderQueue
{
public:
  explicit TReminderQueue(TDB& DB);
  ~TReminderQueue();
  TReminderQueue(const TReminderQueue&) = delete;
  TReminderQueue& operator=(const TReminderQueue&) = delete;

  // Starts looking by itself (timer, clock jumps, the vault's event), with a first look at
  // once. Without Start the owner calls Check.
  void Start();
  void Stop();

  // Looks now: what came due is added (and told through OnDue), what is no longer due is
  // dropped. Then sets the timer for the next moment. Database errors propagate.
  void Check();

  // The reminders due now, in the order they came due.
  const std::vector<TDueReminder>& Due() const { return FDue; }
  const TDueReminder* FindDue(int64_t idReminder) const;
  // The next moment something comes due, 0 when nothing is waiting.
  TDateTime NextTime() const { return FNextTime; }

  // The user's row: status 0 and the show time now + the interval (index of SnoozeIntervals).
  void Snooze(const std::vector<int64_t>& IDs, int IntervalIndex);
  // The user's row: status 2; the reminder never comes due again.
  void Dismiss(const std::vector<int64_t>& IDs);

  // Reminders that came due at this look (never again while they stay due).
  std::function<void(const std::vector<TDueReminder>& Added)> OnDue;
  // The list of due reminders changed (added, dropped, snoozed, dismissed).
  std::function<void()> OnChanged;

private:
  struct TRow;
  std::vector<TRow> ReadDueRows(TDateTime Now);
  TDateTime ReadNextTime(TDateTime Now);
  // Fills the items' details; those that are skipped or dismissed unseen do not come back.
  std::vector<TDueReminder> Describe(std::vector<TRow>& Rows, TDateTime Now, std::vector<int64_t>& Unseen);
  void WriteUserRows(const std::vector<int64_t>& IDs, int Status, TDateTime ShowTime, int RemindIn);
  void Drop(const std::vector<int64_t>& IDs);
  void Arm();
  void CheckLater();

  TDB& FDB;
  std::vector<TDueReminder> FDue;
  // Due reminders that are skipped, so that each look does not read their items again.
  std::set<int64_t> FSkipped;
  TDateTime FNextTime;
  bool FRunning = false;
  bool FChecking = false;
  std::unique_ptr<QObject> FContext;
  QTimer* FTimer = nullptr;
  int FClockListener = 0;
};
