/*
 * Runs the date strip against a test vault with the clock held at 1 June 2021, 9:00. A test
 * usually stores a contact or group, loads a frame for its id, works the frame's child widgets as
 * a user would and calls Store. The outcome is then read back from the database by a separate
 * query or a second frame, not taken from the frame that wrote it. Row ids serve as evidence: the
 * same ids after a Store mean the rows were left alone.
 */
#include "controls/DateFieldFrame.h"

#include "DialogDriver.h"
#include "TestClock.h"
#include "controls/RemAdvDialog.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/db/StatementCloser.h"
#include "model/ModelTestVault.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"
#include "model/types/Reminder.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

// The strip beside a contact's date field: the yearly reminder rows it writes (how many, when,
// only when something changed), what it shows for a stored reminder, and the calendar part
// alone for items that are no contacts.
namespace
{
// Contact, frame and row query must agree on this field number, or Rows finds nothing.
constexpr int32_t Birthday = 15;

class DateFieldFrameTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  int64_t NewContact(TDateTime Date)
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, "Ada");
    Contact->SetFieldByID(Birthday, FormatContactDate(Date));
    Contact->Store(false);
    return Contact->GetidItem();
  }
  struct TRow
  {
    int64_t id;
    TDateTime Time;
  };
  // Sorted by time because ExpectYearly compares row by row with rising years.
  std::vector<TRow> Rows(int64_t idContact)
  {
    std::vector<TRow> Result;
    TSQL& SQL = DB().PrepareReadSQL(
      "select idReminder,ShowTime from ReminderEditView where idTask=:P0 and idField=:P1 order by ShowTime");
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(idContact);
    SQL.Params(1).SetAsInteger(Birthday);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      Result.push_back({SQL.Fields(0).AsInt64(), AsDateTime(SQL.Fields(1))});
    return Result;
  }
  // As a set, the ids compare regardless of row order.
  static std::set<int64_t> Ids(const std::vector<TRow>& Rows)
  {
    std::set<int64_t> Result;
    for (const TRow& Row : Rows)
      Result.insert(Row.id);
    return Result;
  }
  // Every row Days before an anniversary, from the first one not past on.
  static void ExpectYearly(const std::vector<TRow>& Rows, QDate Date, int Days)
  {
    // A wrong count ends this helper only; the calling test goes on.
    ASSERT_EQ(Rows.size(), 20u);
    QDate First = Date;
    // The date here must match Clock. From 1990-05-10 the loop passes 2021-05-10, which is before
    // 1 June, and stops at 2022-05-10; 2021-12-24 stays as it is.
    while (First < QDate(2021, 6, 1))
      First = First.addYears(1);
    // The days come off after the years are added: for 2022-05-10 and 3 days, row 0 is 2022-05-07
    // and row 19 is 2041-05-07.
    for (size_t I = 0; I < Rows.size(); ++I)
      EXPECT_EQ(Rows[I].Time.ToQDate(), First.addYears(int(I)).addDays(-Days)) << I;
  }
  std::unique_ptr<TDateFieldFrame> Frame(int64_t idItem, TDateTime Date)
  {
    auto Result = std::make_unique<TDateFieldFrame>();
    Result->Load(DB(), Birthday, Date, idItem);
    return Result;
  }

  // Declared ahead of the vault, so the fixed time is in force before the vault is built and until
  // after it is destroyed.
  ZelkTest::TTestClock Clock{QDateTime(QDate(2021, 6, 1), QTime(9, 0))};
  TScopedAccessState AccessState;
  ZelkTest::TModelTestVault Vault;
};

const TDateTime May10 = TDateTime::FromQDate(QDate(1990, 5, 10));
}

TEST_F(DateFieldFrameTest, ATickedReminderWritesTwentyYearlyRowsThatALaterLoadShows)
{
  const int64_t ID = NewContact(May10);
  {
    // This frame is gone before the second one loads, so what the second shows has to come from
    // the database.
    auto F = Frame(ID, May10);
    EXPECT_FALSE(F->ReminderCB->isChecked());
    F->ReminderCB->setChecked(true);
    F->DaysUD->setValue(3);
    F->Store(May10, false);
  }
  // The anniversary of this year is past: the rows start next year.
  ExpectYearly(Rows(ID), QDate(1990, 5, 10), 3);
  auto Again = Frame(ID, May10);
  EXPECT_TRUE(Again->ReminderCB->isChecked());
  EXPECT_EQ(Again->DaysUD->value(), 3);
}

TEST_F(DateFieldFrameTest, OnlyAChangeRewritesTheRows)
{
  const TDateTime May20 = TDateTime::FromQDate(QDate(1990, 5, 20));
  const struct
  {
    const char* Name;
    // Applied between Load and Store. The "date" case leaves the frame alone, since its change
    // arrives through the date given to Store.
    std::function<void(TDateFieldFrame&)> Change;
    TDateTime Date;
    bool Rewritten;
    int Days;  // of the rows afterwards; -1: none
  } cases[] = {
    {"untouched", [](TDateFieldFrame&) {}, May10, false, 3},
    {"days", [](TDateFieldFrame& F) { F.DaysUD->setValue(7); }, May10, true, 7},
    {"date", [](TDateFieldFrame&) {}, May20, true, 3},
    {"what it does", [](TDateFieldFrame& F) { F.Reminder()->SetMessageText("Call her"); }, May10, true, 3},
    {"unticked", [](TDateFieldFrame& F) { F.ReminderCB->setChecked(false); }, May10, true, -1},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // A contact for each case keeps the rows of one case out of the next.
    const int64_t ID = NewContact(May10);
    {
      auto F = Frame(ID, May10);
      F->ReminderCB->setChecked(true);
      F->DaysUD->setValue(3);
      F->Store(May10, false);
    }
    const std::set<int64_t> Before = Ids(Rows(ID));
    auto F = Frame(ID, May10);
    c.Change(*F);
    F->Store(c.Date, false);
    const std::vector<TRow> After = Rows(ID);
    if (c.Days < 0)
    {
      EXPECT_TRUE(After.empty());
      // ExpectYearly demands 20 rows, so the case without rows must stop here.
      continue;
    }
    EXPECT_EQ(Ids(After) != Before, c.Rewritten);
    ExpectYearly(After, c.Date.ToQDate(), c.Days);
    // Stored twice, the second store changes nothing.
    F->Store(c.Date, false);
    EXPECT_EQ(Ids(Rows(ID)), Ids(After));
  }
}

TEST_F(DateFieldFrameTest, ADateWithoutYearRemindsEveryYear)
{
  const TDateTime NoYear = StrToContactDate(FormatContactDate(TDateTime::FromQDate(QDate(1900, 12, 24))));
  // Year 1900 has to survive the trip through text, as the rest of the test builds on it.
  ASSERT_EQ(NoYear.ToQDate(), QDate(1900, 12, 24));
  const int64_t ID = NewContact(NoYear);
  auto F = Frame(ID, NoYear);
  F->DaysUD->setValue(1);
  EXPECT_TRUE(F->ReminderCB->isChecked()) << "choosing the days asks for a reminder";
  F->Store(NoYear, false);
  // 24 December is still ahead of the clock's date, so the first row falls in the same year, on
  // 2021-12-23.
  ExpectYearly(Rows(ID), QDate(2021, 12, 24), 1);
}

TEST_F(DateFieldFrameTest, WithoutADateOnlyTheCalendarIsUsableAndPickingADateEnablesTheRest)
{
  const int64_t ID = NewContact(TDateTime());
  auto F = Frame(ID, TDateTime());
  EXPECT_TRUE(F->CalendarDTP->isEnabled());
  // With no date to show, the calendar falls back to the clock's today.
  EXPECT_EQ(F->Calendar->selectedDate(), QDate(2021, 6, 1));
  for (QWidget* W : {static_cast<QWidget*>(F->ReminderCB), static_cast<QWidget*>(F->DaysUD),
                     static_cast<QWidget*>(F->RemAdvBtn)})
    EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
  QDate Picked;
  QObject::connect(F.get(), &TDateFieldFrame::DateChanged, [&Picked](const QDate& D) { Picked = D; });
  // Emitting the signal stands in for a mouse click, so the calendar need not be on screen.
  emit F->Calendar->clicked(QDate(1985, 3, 2));
  EXPECT_EQ(Picked, QDate(1985, 3, 2));
  EXPECT_TRUE(F->ReminderCB->isEnabled());
  EXPECT_TRUE(F->RemAdvBtn->isEnabled());
  // A text that is no date shows none.
  F->SetTextDate("31.02.");
  EXPECT_FALSE(F->DaysUD->isEnabled());
}

TEST_F(DateFieldFrameTest, TheReminderSettingsAskedForAreStoredWithTheRows)
{
  const int64_t ID = NewContact(May10);
  auto F = Frame(ID, May10);
  int Changes = 0;
  QObject::connect(F.get(), &TDateFieldFrame::ReminderChanged, [&Changes] { ++Changes; });
  // Has to be set up before the click below, which brings up the dialog.
  ZelkTest::WhenShown<TRemAdvDialog>([](TRemAdvDialog* Dialog) {
    Dialog->MessageTextEd->setText("Flowers");
    Dialog->OKBtn->click();
  });
  F->RemAdvBtn->click();
  EXPECT_TRUE(F->ReminderCB->isChecked());
  // The number of signals is left open; at least one must arrive.
  EXPECT_GE(Changes, 1);
  F->Store(May10, false);
  // The days were not touched, so the rows fall on the anniversary itself, from 2022-05-10.
  ExpectYearly(Rows(ID), QDate(1990, 5, 10), 0);
  TContFieldReminder Stored(DB(), Birthday, ID);
  Stored.Load();
  EXPECT_EQ(Stored.FMessageText, "Flowers");
}

TEST_F(DateFieldFrameTest, ItemsThatAreNoContactsAndTheDateOnlyFormShowTheCalendarAlone)
{
  TContactList Groups(DB(), 0, false, true);
  TContact* Group = Groups.AddNew();
  Group->SetFieldByID(80, "G");
  Group->Store(false);
  auto OfGroup = Frame(Group->GetidItem(), May10);
  TDateFieldFrame DateOnly;
  DateOnly.Load(Birthday, May10);
  for (TDateFieldFrame* F : {OfGroup.get(), &DateOnly})
  {
    // The frames are never shown, so isVisible would be false for every child; isHidden tells
    // which ones were hidden on purpose.
    EXPECT_FALSE(F->CalendarDTP->isHidden());
    EXPECT_TRUE(F->ReminderCB->isHidden());
    EXPECT_TRUE(F->DaysUD->isHidden());
    EXPECT_TRUE(F->RemAdvBtn->isHidden());
    EXPECT_EQ(F->Reminder(), nullptr);
    // Store must also cope with a frame that has no reminder, and the check below expects no rows
    // from it.
    F->Store(May10, false);
  }
  EXPECT_TRUE(Rows(Group->GetidItem()).empty());
}
