/*
 * Drives the reminders window by key presses and clicks and checks its rows, the stored state of
 * the reminders and whether the window shows. Due stores an event with a reminder for 10:00, Show
 * lets the queue find it and the form list it, and the test then acts on the list and reads back
 * the tree or ReminderUserDataView. The clock stands at 10:00 on 21 June 2021 until a test
 * advances it, which makes the texts and times exact. A test that stores reminders later must
 * repeat Queue.Check and then Form.Refresh(true).
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "app/calendar/RemindersForm.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/ui/ItemEditors.h"
#include "model/types/Reminder.h"
#include "model/types/ReminderQueue.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

// The reminders window: its rows, its commands on the selected rows by key and by button, and
// Esc hiding it for a while.
namespace
{
constexpr int SnoozeText = 9464;

class RemindersFormTest : public ::testing::Test
{
protected:
  RemindersFormTest()
  {
    SetOpenItem([this](int64_t ID) { Opened.push_back(ID); });
    // The index is static and outlives the form, so a snooze in one test would otherwise preselect
    // an interval in the next.
    TRemindersForm::LastSnoozeIndex = 0;
  }
  ~RemindersFormTest() override { SetOpenItem(nullptr); }

  static TDateTime At(int H, int M) { return EncodeDateTime(2021, 6, 21, H, M, 0, 0); }
  // An event starting at Start whose reminder came due at 10:00; the reminder's id.
  int64_t Due(const QString& Title, TDateTime Start, int8_t MessageType = 1, const QString& Text = QString())
  {
    TTask* Task = Events.AddNew();
    Task->SetStartTime(Start);
    // A TDateTime counts in days, so 1.0 / 24 makes the event one hour long.
    Task->SetEndTime(Start + 1.0 / 24);
    Task->SetTitle(Title);
    TReminder* Reminder = Task->GetReminders().AddNew();
    Reminder->SetTime(At(10, 0));
    Reminder->SetMessageType(MessageType);
    Reminder->SetMessageText(Text);
    Task->Store(false);
    // Items follows the order of the calls to Due: Items[0] is the item of the first event a test
    // stores.
    Items.push_back(Task->GetidItem());
    return Reminder->GetidReminder();
  }
  void Show()
  {
    Queue.Check();
    Form.Refresh(true);
    // Moving the focus with Tab and reading QApplication::focusWidget need an active window, so
    // the tests wait for that before sending keys.
    QApplication::setActiveWindow(&Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  }
  QStringList Titles() const
  {
    QStringList Texts;
    for (int I = 0; I < Form.List->topLevelItemCount(); ++I)
      Texts << Form.List->topLevelItem(I)->text(0);
    return Texts;
  }
  // The tests meet three values: -1 for a reminder that is due and untouched, 0 after a snooze and
  // 2 after a dismissal.
  int Status(int64_t idReminder)
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select Status from ReminderUserDataView where idReminder=:P0"), idReminder);
  }
  void Select(std::initializer_list<int> Rows)
  {
    Form.List->clearSelection();
    for (int Row : Rows)
      Form.List->topLevelItem(Row)->setSelected(true);
  }

  TScopedAccessState AccessState;
  TTestClock Clock{QDateTime(QDate(2021, 6, 21), QTime(10, 0))};
  // The start's texts and units in a wording of the test's own.
  TTestLanguage Language{{},
                         {{SnoozeText, "&Snooze"},
                          {9465, "in %s"},
                          {9466, "now"},
                          {9467, "overdue %s"},
                          {900, "minutes|hours|days"},
                          {901, "minute|hour|day"}}};
  // Events and Queue are built on this vault's database and Form on Queue. Members are built in
  // the order declared and destroyed in reverse, so this order must stay.
  TModelTestVault Vault;
  TTaskList Events{Vault.DB()};
  TReminderQueue Queue{Vault.DB()};
  TRemindersForm Form{Queue};
  std::vector<int64_t> Items;
  std::vector<int64_t> Opened;
};
}

TEST_F(RemindersFormTest, ARowShowsTitleStartLocationAndOwnMessageAndNoRowWithoutAMessage)
{
  Due(QStringLiteral("Standup"), At(10, 15));
  Due(QStringLiteral("Silent"), At(10, 15), 0);
  Due(QStringLiteral("Dentist"), At(8, 0), 2, QStringLiteral("Bring the card"));
  Show();
  // Dentist starts at 8:00, before Standup at 10:15, yet comes second: the rows do not follow the
  // start times.
  ASSERT_EQ(Titles(), (QStringList{"Standup", "Dentist"}));
  EXPECT_EQ(Form.List->topLevelItem(0)->text(1), QStringLiteral("in 15 minutes"));
  EXPECT_EQ(Form.List->topLevelItem(0)->text(3), QString());
  EXPECT_EQ(Form.List->topLevelItem(1)->text(1), QStringLiteral("overdue 2 hours"));
  EXPECT_EQ(Form.List->topLevelItem(1)->text(3), QStringLiteral("Bring the card"));
  EXPECT_FALSE(Form.List->topLevelItem(0)->icon(0).isNull());
  EXPECT_TRUE(Form.isVisible());
  EXPECT_TRUE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(Form.isModal());
}

TEST_F(RemindersFormTest, TheStartReadsAheadNowOrOverdue)
{
  struct TCase
  {
    TDateTime Start;
    const char* Text;
  };
  // Half a minute ahead still reads as now. 23 June 12:40 is 2 days, 2 hours and 40 minutes ahead;
  // only two units are shown and the 40 minutes round the hours up to 3.
  const TCase Cases[] = {
    {At(10, 15), "in 15 minutes"},
    {At(10, 0), "now"},
    {EncodeDateTime(2021, 6, 21, 10, 0, 30, 0), "now"},
    {At(8, 0), "overdue 2 hours"},
    {EncodeDateTime(2021, 6, 23, 12, 40, 0, 0), "in 2 days 3 hours"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(TRemindersForm::StartText(Case.Start, At(10, 0)), QString::fromLatin1(Case.Text));
  }
}

TEST_F(RemindersFormTest, EnterOpensDelDismissesAndAltSSnoozesByTheChosenInterval)
{
  const int64_t First = Due(QStringLiteral("First"), At(10, 15));
  const int64_t Second = Due(QStringLiteral("Second"), At(10, 20));
  const int64_t Third = Due(QStringLiteral("Third"), At(10, 30));
  Show();
  Form.List->setFocus();
  Select({0});
  // Selecting a row does not make it the current one in Qt. NoUpdate moves the current row and
  // leaves the selection as Select made it.
  Form.List->setCurrentItem(Form.List->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  QTest::keyClick(Form.List, Qt::Key_Return);
  EXPECT_EQ(Opened, (std::vector<int64_t>{Items[0]}));

  QTest::keyClick(Form.List, Qt::Key_Delete);
  EXPECT_EQ(Status(First), 2);
  EXPECT_EQ(Titles(), (QStringList{"Second", "Third"}));

  // Tab reaches the interval, which takes the third choice, then Alt+S.
  Select({1});
  // With First dismissed, the selected row 1 is Third.
  QTest::keyClick(Form.List, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Form.SnoozeCB);
  Form.SnoozeCB->setCurrentIndex(2);
  // Alt+S comes from the ampersand in the test's own wording, "&Snooze".
  QTest::keyClick(Form.SnoozeCB, Qt::Key_S, Qt::AltModifier);
  // A button's key clicks it a moment later, as a press shows.
  ASSERT_TRUE(WaitUntil([&] { return Status(Third) == 0; }, 5000));
  // 10:15 is 15 minutes after the clock's 10:00. RemindIn, read next, keeps the index of the
  // choice, 2, and not the minutes.
  EXPECT_EQ(Vault.DB().ReadFieldAsDateTime(
              QStringLiteral("select ShowTime from ReminderUserDataView where idReminder=:P0"), Third),
            At(10, 15));
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(
              QStringLiteral("select RemindIn from ReminderUserDataView where idReminder=:P0"), Third),
            2);
  EXPECT_EQ(TRemindersForm::LastSnoozeIndex, 2);
  EXPECT_EQ(Titles(), (QStringList{"Second"}));
  EXPECT_EQ(Status(Second), -1);
}

TEST_F(RemindersFormTest, TheButtonsActOnEverySelectedRow)
{
  std::vector<int64_t> IDs;
  for (const char* Title : {"A", "B", "C", "D"})
    IDs.push_back(Due(QString::fromLatin1(Title), At(11, 0)));
  Show();
  Select({0, 1, 3});
  // Opening is not offered for several rows at once, while dismissing takes all three and leaves
  // C, the row not selected.
  EXPECT_FALSE(Form.OpenBtn->isEnabled());
  QTest::mouseClick(Form.DismissBtn, Qt::LeftButton);
  EXPECT_EQ(Titles(), (QStringList{"C"}));
  for (int64_t ID : {IDs[0], IDs[1], IDs[3]})
    EXPECT_EQ(Status(ID), 2);
  EXPECT_EQ(Status(IDs[2]), -1);

  Due(QStringLiteral("E"), At(11, 0));
  Queue.Check();
  Form.Refresh(true);
  // C and E are due by now and the test selects neither. With no reminder left, the window hides
  // itself.
  QTest::mouseClick(Form.DismissAllBtn, Qt::LeftButton);
  EXPECT_TRUE(Queue.Due().empty());
  EXPECT_FALSE(Form.isVisible());
}

TEST_F(RemindersFormTest, EscHidesTheWindowUntilTheNextReminderOrFiveMinutes)
{
  Due(QStringLiteral("Standup"), At(10, 15));
  Show();
  QTest::keyClick(Form.List, Qt::Key_Escape);
  EXPECT_FALSE(Form.isVisible());
  // Esc hides the window only; the reminder stays due, so the window has something to come back
  // with.
  EXPECT_EQ(Queue.Due().size(), 1u);

  // This is 299,000 ms, one second short of five minutes. The next 1,000 ms reach the limit
  // exactly, and that already counts as over.
  Clock.Advance(4 * 60000 + 59000);
  Form.Refresh(false);
  EXPECT_FALSE(Form.isVisible());
  Clock.Advance(1000);
  Form.Refresh(false);
  EXPECT_TRUE(Form.isVisible());

  QTest::keyClick(Form.List, Qt::Key_Escape);
  Due(QStringLiteral("Lunch"), At(12, 0));
  Queue.Check();
  // The clock has not moved since the second Esc, so it is the new reminder that brings the window
  // back.
  Form.Refresh(true);
  EXPECT_TRUE(Form.isVisible());
  EXPECT_EQ(Titles(), (QStringList{"Standup", "Lunch"}));
}
