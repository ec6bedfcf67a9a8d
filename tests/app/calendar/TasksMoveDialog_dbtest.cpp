/*
 * Each test stores events or to-dos in a fresh vault, builds the dialog on a comma-joined list of
 * their ids and works its controls from code without showing it. Choices are confirmed with
 * Apply() or the OK button, and the tests then read the same item objects, because the dialog
 * writes to the list's entries in memory. What the dialog remembers between uses lies outside any
 * one dialog, so it is reset around each test and, where cases confirm choices in a loop, before
 * each case.
 */
#include "app/calendar/TasksMoveDialog.h"

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "controls/MyTimeCombo.h"
#include "model/types/Reminder.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"

#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The adjust-dates dialog over events and to-dos of a vault: which boxes it offers for what is
// selected, the rules between them, what OK does to the items and what the next use remembers.
namespace
{
class TasksMoveDialogTest : public ::testing::Test
{
protected:
  // Remembered choices outlive a dialog, so each test clears them first to start from first-use
  // settings whatever ran before it.
  TasksMoveDialogTest() { ResetTasksMoveChoices(); }
  ~TasksMoveDialogTest() override { ResetTasksMoveChoices(); }

  static TDateTime Day(int Y, int M, int D, int H = 0, int Min = 0) { return EncodeDateTime(Y, M, D, H, Min, 0, 0); }
  // The pointer is FList's own entry, so a change the dialog makes through the list can be read
  // from it directly.
  TTask* Event(TDateTime Start, TDateTime End)
  {
    TTask* Task = FList.AddNew();
    Task->SetTitle("Event");
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    Task->Store(false);
    return Task;
  }
  // A stored to-do, read into the list the dialog works on.
  TToDo* ToDo(TDateTime Start, TDateTime Due)
  {
    TToDo* Item = FToDos.AddNew();
    Item->SetTitle("To-do");
    Item->SetStartTime(Start);
    Item->SetEndTime(Due);
    Item->Store(false);
    return Item;
  }
  // Items 5 and 7 give "5,7", without spaces; this is the form in which the dialog takes its
  // selection.
  static QString IDs(std::initializer_list<TBaseTask*> Items)
  {
    QStringList Result;
    for (TBaseTask* Item : Items)
      Result << QString::number(Item->GetidItem());
    return Result.join(',');
  }
  // A date edit holds no time of day, so tests set the time separately through the time boxes.
  static void Pick(QDateEdit* Edit, TDateTime Day) { Edit->setDate(Day.ToQDate()); }

  // The order of the parts agrees with the indexes the tests set: 1 for hours, 2 for days, 3 for
  // months, and 1 for back.
  TTestLanguage Language{{}, {{904, "T904m|T904h|T904d|T904M|T904y"}, {985, "T985f|T985b"}}};
  TTestClock Clock;
  // Must stay above the two lists: they take Vault.DB() when constructed, and reverse destruction
  // lets them go before the vault does.
  TModelTestVault Vault;
  TTaskList FList{Vault.DB()};
  TToDoList FToDos{Vault.DB()};
};

TEST_F(TasksMoveDialogTest, TheBoxesOfferedFollowTheKindsSelected)
{
  TTask* E = Event(Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  // Same times as the event, so any difference between the cases comes from the kind alone. The
  // to-do is added to FToDos, yet the dialog below is given FList.
  TToDo* T = ToDo(Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  const struct
  {
    const char* Name;
    QString Selected;
    // With both kinds selected the all-day box is shown but disabled, which is why showing and
    // enabling are separate columns.
    bool NoneBoxes, AllDayShown, AllDayEnabled, TimesAtNone;
  } Cases[] = {
    {"to-dos only", IDs({T}), true, false, false, true},
    {"events only", IDs({E}), false, true, true, false},
    {"both kinds", IDs({E, T}), false, true, false, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TTasksMoveDialog Dialog(nullptr, FList, Case.Selected);
    // The dialog is never shown, so isVisible() would be false for every box; isHidden() tells
    // whether a box itself was hidden.
    EXPECT_EQ(!Dialog.StartNoneCB->isHidden(), Case.NoneBoxes);
    EXPECT_EQ(!Dialog.EndNoneCB->isHidden(), Case.NoneBoxes);
    EXPECT_EQ(!Dialog.AllDayCB->isHidden(), Case.AllDayShown);
    EXPECT_EQ(Dialog.AllDayCB->isEnabled(), Case.AllDayEnabled);
    EXPECT_FALSE(Dialog.AllDayCB->isChecked());
    EXPECT_EQ(Dialog.StartTimeDTP->IsNone(), Case.TimesAtNone);
    EXPECT_EQ(Dialog.EndTimeDTP->IsNone(), Case.TimesAtNone);
    EXPECT_TRUE(Dialog.SetDateRB->isChecked()) << "the first use sets dates";
    // The shift cases further down lean on these defaults: "an hour back" sets neither amount nor
    // unit.
    EXPECT_EQ(Dialog.MoveEd->value(), 1);
    EXPECT_EQ(Dialog.MoveCB->currentIndex(), 1) << "hours";
  }
}

// One dialog goes through all the steps, so each group of checks starts from the state the
// previous clicks left behind.
TEST_F(TasksMoveDialogTest, TheRulesBetweenTheBoxes)
{
  TTask* E = Event(Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  TTasksMoveDialog Dialog(nullptr, FList, IDs({E}));
  // All-day takes the times away.
  Dialog.AllDayCB->click();
  EXPECT_FALSE(Dialog.StartTimeCB->isEnabled());
  EXPECT_FALSE(Dialog.EndTimeCB->isEnabled());
  EXPECT_TRUE(Dialog.StartDateCB->isEnabled());
  Dialog.AllDayCB->click();
  EXPECT_TRUE(Dialog.StartTimeCB->isEnabled());
  // With the length kept, setting the start leaves the end to follow.
  EXPECT_TRUE(Dialog.KeepDurationCB->isChecked());
  EXPECT_FALSE(Dialog.EndCB->isEnabled());
  // Both ends set: the length cannot be kept.
  Dialog.KeepDurationCB->click();
  // The end box is disabled while the length is kept, and click() does nothing on a disabled
  // button, so the length has to be released first.
  Dialog.EndCB->click();
  EXPECT_FALSE(Dialog.KeepDurationCB->isEnabled());
  EXPECT_TRUE(Dialog.EndDateDTP->isEnabled());
  // Shift mode: the amount, unit and direction instead of the dates.
  Dialog.MoveRB->click();
  EXPECT_FALSE(Dialog.SetDateRB->isChecked());
  EXPECT_TRUE(Dialog.MoveEd->isEnabled());
  EXPECT_FALSE(Dialog.StartCB->isEnabled());
  EXPECT_FALSE(Dialog.StartDateDTP->isEnabled());
  EXPECT_FALSE(Dialog.AllDayCB->isEnabled());
}

TEST_F(TasksMoveDialogTest, OKSetsOrShiftsTheDatesAsChosen)
{
  const struct
  {
    const char* Name;
    bool IsToDo;
    TDateTime Start, End;
    // Runs between building the dialog and Apply(), and changes only what differs from the
    // first-use settings.
    std::function<void(TTasksMoveDialog&)> Choose;
    TDateTime NewStart, NewEnd;
  } Cases[] = {
    {"to-do start set to none", true, Day(2021, 6, 20, 10), Day(2021, 6, 21, 11),
     [](TTasksMoveDialog& D) { D.StartNoneCB->click(); }, TDateTime(), Day(2021, 6, 21, 11)},
    {"a month on from 31 January", true, Day(2021, 1, 31, 10), TDateTime(),
     [](TTasksMoveDialog& D) {
       D.MoveRB->click();
       // The amount stays 1. February 2021 has 28 days, so 31 January becomes the 28th instead of
       // running into March, and the missing due date stays missing.
       D.MoveCB->setCurrentIndex(3);
     },
     Day(2021, 2, 28, 10), TDateTime()},
    {"an hour back", false, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11),
     [](TTasksMoveDialog& D) {
       D.MoveRB->click();
       // Amount 1 and unit hours are the defaults, so 10:00 to 11:00 becomes 9:00 to 10:00.
       D.DirectionCB->setCurrentIndex(1);
     },
     Day(2021, 6, 20, 9), Day(2021, 6, 20, 10)},
    {"only the end, the length kept", false, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11),
     [](TTasksMoveDialog& D) {
       D.StartCB->click();
       // The end can be ticked only after the start is unticked, because the length is still kept
       // here.
       D.EndCB->click();
       Pick(D.EndDateDTP, Day(2021, 6, 25));
       // Times are fractions of a day, so this is 15:00. The one-hour length then puts the start
       // at 14:00 on the same day.
       D.EndTimeDTP->SetTime(TDateTime(15.0 / 24));
     },
     Day(2021, 6, 25, 14), Day(2021, 6, 25, 15)},
    {"a to-do due on a day without time", true, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11),
     [](TTasksMoveDialog& D) {
       D.StartCB->click();
       D.KeepDurationCB->click();
       D.EndCB->click();
       Pick(D.EndDateDTP, Day(2021, 6, 25));
       // Without a time the whole of 25 June counts, so the due moment is stored as the midnight
       // that ends it, 26 June 0:00. The start is neither set nor tied to the end and stays.
       D.EndTimeDTP->SetNone();
     },
     Day(2021, 6, 20, 10), Day(2021, 6, 26)},
    {"the start's day and time, the length kept", false, Day(2021, 6, 20, 10), Day(2021, 6, 20, 11, 30),
     [](TTasksMoveDialog& D) {
       Pick(D.StartDateDTP, Day(2021, 7, 2));
       // This is 8:00; the kept length of an hour and a half brings the end to 9:30.
       D.StartTimeDTP->SetTime(TDateTime(8.0 / 24));
     },
     Day(2021, 7, 2, 8), Day(2021, 7, 2, 9, 30)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Apply() remembers the mode, so without this a shift case would leave the next one opening in
    // shift mode.
    ResetTasksMoveChoices();
    TBaseTask* Item = Case.IsToDo ? static_cast<TBaseTask*>(ToDo(Case.Start, Case.End))
                                  : static_cast<TBaseTask*>(Event(Case.Start, Case.End));
    // The reminder is set a quarter of an hour before the start, 9:45 for 10:00, so that its move
    // can be checked too.
    if (!Case.Start.IsNone())
      Item->GetReminder().SetTime(IncDays(Case.Start, -0.25 / 24));
    TTasksMoveDialog Dialog(nullptr, Case.IsToDo ? static_cast<TBaseTaskList&>(FToDos) : FList, IDs({Item}));
    Case.Choose(Dialog);
    ASSERT_TRUE(Dialog.Apply());
    // Compared in whole milliseconds because fractions such as 15.0 / 24 can differ in their last
    // bits from an encoded time.
    EXPECT_EQ(Item->FStartTime.ToMSecs(), Case.NewStart.ToMSecs());
    EXPECT_EQ(Item->FEndTime.ToMSecs(), Case.NewEnd.ToMSecs());
    if (!Case.NewStart.IsNone() && !Case.Start.IsNone())
    {
      // The reminder keeps its distance: a start moved to 14:00 has it at 13:45. The case that
      // removes the start is left out.
      EXPECT_EQ(Item->GetReminder().GetTime().ToMSecs(), IncDays(Case.NewStart, -0.25 / 24).ToMSecs());
    }
  }
}

TEST_F(TasksMoveDialogTest, CancelAtTheInvitationQuestionKeepsTheDialogOpenAndTheItemsAsTheyWere)
{
  // The hook is global and its lambda refers to locals of this test, so the destructor takes it
  // away on every way out, a failed ASSERT included.
  struct TAskedHook
  {
    TAskedHook() = default;
    TAskedHook(const TAskedHook&) = delete;
    TAskedHook& operator=(const TAskedHook&) = delete;
    ~TAskedHook() { SetAskForUpdate(nullptr); }
  } Restore;
  const struct
  {
    const char* Name;
    // Only IDCANCEL stops the move; IDNO and -1 both let it go ahead.
    int Answer;
    bool Applied;
  } Cases[] = {
    {"Cancel", IDCANCEL, false},
    {"No: moved, nobody told", IDNO, true},
    {"nothing to send", -1, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    ResetTasksMoveChoices();
    TTask* E = Event(Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
    E->GetReminder().SetTime(Day(2021, 6, 20, 9, 45));
    E->Store(false);
    TToDo* T = ToDo(Day(2021, 6, 21, 10), Day(2021, 6, 21, 12));
    T->SetShowInSchedule(true);
    T->Store(false);
    // Reads the stored to-do into FList as an object separate from T, next to the event. E is used
    // afterwards, so loading has to add to the list and not replace it.
    FList.Load(QString::number(T->GetidItem()), tkToDos);
    QStringList Asked;
    SetAskForUpdate([&](TBaseTask& Item, bool Cancel) {
      EXPECT_FALSE(Cancel) << "a move offers an update, not a cancellation";
      Asked << Item.GetTitle();
      return Case.Answer;
    });
    TTasksMoveDialog Dialog(nullptr, FList, IDs({E}) + ',' + QString::number(T->GetidItem()));
    Dialog.MoveRB->click();
    Dialog.MoveCB->setCurrentIndex(2);  // a day on
    // Goes through the button and not Apply(), since whether the dialog closes is part of what is
    // checked.
    Dialog.OKBtn->click();
    EXPECT_FALSE(Asked.isEmpty());
    // A dialog that has not been closed still has its initial result of 0.
    EXPECT_EQ(Dialog.result(), Case.Applied ? IDOK : 0) << "closed only when applied";

    // The dialog changes the items in the list; its caller stores them after OK.
    const double Shift = Case.Applied ? 1 : 0;
    EXPECT_EQ(E->FStartTime.ToMSecs(), IncDays(Day(2021, 6, 20, 10), Shift).ToMSecs());
    EXPECT_EQ(E->GetReminder().GetTime().ToMSecs(), IncDays(Day(2021, 6, 20, 9, 45), Shift).ToMSecs());
    // The dialog changed the copy in FList, so T would still show the old times.
    const auto* Listed = static_cast<TBaseTask*>(FList.FindItem(T->GetidItem()));
    ASSERT_NE(Listed, nullptr);
    EXPECT_EQ(Listed->FEndTime.ToMSecs(), IncDays(Day(2021, 6, 21, 12), Shift).ToMSecs());
    // E was stored just before, so a cancelled move must not leave it marked as changed.
    EXPECT_EQ(E->GetModified(), Case.Applied);
  }
}

TEST_F(TasksMoveDialogTest, AfterOKInShiftModeTheNextUseOpensTheSameWay)
{
  TTask* E = Event(Day(2021, 6, 20, 10), Day(2021, 6, 20, 11));
  {
    // The inner block destroys this dialog before the next is built, so the settings can only come
    // from what was remembered.
    TTasksMoveDialog Dialog(nullptr, FList, IDs({E}));
    Dialog.MoveRB->click();
    Dialog.MoveEd->setValue(3);
    Dialog.MoveCB->setCurrentIndex(2);
    Dialog.DirectionCB->setCurrentIndex(1);
    ASSERT_TRUE(Dialog.Apply());
  }
  // Three days back from 20 June.
  EXPECT_EQ(E->FStartTime, Day(2021, 6, 17, 10));
  TTasksMoveDialog Next(nullptr, FList, IDs({E}));
  EXPECT_TRUE(Next.MoveRB->isChecked());
  EXPECT_FALSE(Next.SetDateRB->isChecked());
  EXPECT_EQ(Next.MoveEd->value(), 3);
  EXPECT_EQ(Next.MoveCB->currentIndex(), 2);
  EXPECT_EQ(Next.DirectionCB->currentIndex(), 1);
  // The remembered mode must also bring its enabling rules along, not just the ticked button.
  EXPECT_TRUE(Next.MoveEd->isEnabled());
}
}
