/*
 * Sets up a vault with an event editor for tests to drive, and gives them helpers that store
 * events, open editors and read them back. The store helpers write through their own lists and
 * hand out ids, so a test opens its editor by id and works on what the database holds. Opening an
 * editor or setting a time is followed by Settle, so that queued events have run before a test
 * looks at the result. TearDown deletes editors that are still open and then closes the vault.
 */
#pragma once

#include "app/calendar/TaskDialog.h"
#include "app/calendar/ToDoDialog.h"
#include "controls/CheckDateEdit.h"

#include "CalendarEditorFixture.h"
#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "UsageRecorder.h"
#include "VaultTestSupport.h"
#include "app/calendar/CalendarModule.h"
#include "app/calendar/RepeatTaskDialog.h"
#include "app/shell/MainForm.h"
#include "controls/ACEdit.h"
#include "controls/MyTimeCombo.h"
#include "controls/RemBeforeDialog.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateUtils.h"
#include "foundation/ui/RBDialog2.h"
#include "model/types/Calendar.h"
#include "model/types/ContactList.h"
#include "model/types/Participant.h"
#include "model/types/Reminder.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The event editor on the main window of a new vault: how it opens (new, an event, an
// occurrence for itself or its series, an open one again), the times it shows, its repeat panel
// and its reminder rows, and the question before unsaved changes are dropped.
namespace
{
constexpr int SaveChangesText = 16838;

class TaskDialogTest : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    SetUpSettings();
    OpenVault("events.zelk");
  }

  void TearDown() override
  {
    // The editors go first because their tasks work on the vault that the next line closes.
    DeleteWindowsOf<TTaskDialog>();
    FForm->DBClose(true);
  }

  // A stored event; reminderMinutes before its start unless negative.
  int64_t StoreEvent(TDateTime start, TDateTime end, bool allDay = false, int reminderMinutes = -1)
  {
    TTaskList events(DB());
    TTask* event = events.AddNew();
    event->SetTitle("Meeting");
    event->SetAllDay(allDay);
    event->SetStartTime(start);
    event->SetEndTime(end);
    // Zero is a real value here and gives a reminder at the start itself. ReminderTime takes
    // seconds, so 15 minutes are passed as 900.
    if (reminderMinutes >= 0)
      event->GetReminders().AddNew()->SetTime(TEventTimes::ReminderTime(start, reminderMinutes * 60));
    event->Store(false);
    return event->GetidItem();
  }
  // A weekly series of ten from Wednesday 4 March 2026, 10:00-11:00; its occurrences by date.
  std::vector<int64_t> StoreWeeklySeries(int reminderMinutes = -1)
  {
    TTaskList events(DB());
    TTask* master = events.AddNew();
    master->SetTitle("Weekly");
    master->SetStartTime(At(3, 4, 10, 0));
    master->SetEndTime(At(3, 4, 11, 0));
    if (reminderMinutes >= 0)
      master->GetReminders().AddNew()->SetTime(TEventTimes::ReminderTime(master->FStartTime, reminderMinutes * 60));
    // The event is stored once on its own before its rule is filled in, and again together with
    // the rule below.
    master->Store(false);
    TTaskRepeatInfo& rule = master->GetRepeatInfo();
    rule.SetStartDate(master->FStartTime);
    rule.SetRepeatType(rtWeekly);
    rule.SetOccurCount(10);
    // The rule and its event are written in one transaction, so that a series is not left half
    // stored.
    DB().StartTransaction(1);
    rule.Store(true);
    master->Store(true);
    DB().CommitTransaction(1);
    TTaskList series(DB());
    series.LoadSerie(master->GetidItem());
    std::vector<std::pair<TDateTime, int64_t>> byDate;
    for (int i = 0; i < series.Count(); ++i)
      byDate.emplace_back(series.Items(i)->FStartTime, series.Items(i)->GetidItem());
    // Pairs sort by start time first, so ids[0] is 4 March, ids[2] is 18 March and ids[6] is 15
    // April.
    std::sort(byDate.begin(), byDate.end());
    std::vector<int64_t> ids;
    for (const auto& [date, id] : byDate)
      ids.push_back(id);
    return ids;
  }
  // An id of 0 opens a new event. For a member of a series, the flag chooses between editing the
  // whole series and this occurrence alone.
  TTaskDialog* Open(int64_t id, bool series = true)
  {
    TTaskDialog* dialog = EditTask(*FForm, nullptr, series, false, 0, id);
    Settle();
    return dialog;
  }
  static int RowSeconds(const TTaskDialog& dialog, int row)
  {
    const QComboBox* combo = dialog.ReminderRows()[row].Combo;
    // The first entry of a row gives -1, which keeps it apart from a reminder of 0 seconds.
    return combo->currentIndex() == 0 ? -1 : static_cast<int>(combo->currentData().toLongLong());
  }
  static void SetTime(TMyTimeCombo* combo, TDateTime value)
  {
    combo->SetTime(value);
    Settle();
  }
  int TopLevelEditors() const
  {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
      count += qobject_cast<TTaskDialog*>(window) != nullptr;
    return count;
  }
};
}

