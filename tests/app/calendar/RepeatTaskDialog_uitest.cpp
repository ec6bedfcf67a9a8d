/*
 * Works the repeat rule dialog on rules held in memory and checks what its controls make of them.
 * Most tests build the dialog directly and read Rule() after each step, without closing it. Those
 * about OK and Cancel call InputRepeatInfo, which returns only once the dialog is closed, so
 * WhenShown must be set up beforehand to press the button. The C locale keeps the names
 * independent of the machine, and the prompt double collects the warnings.
 */
#include "app/calendar/RepeatTaskDialog.h"

#include "DialogDriver.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/LangTexts.h"
#include "model/types/RepeatInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The repeat rule dialog on a rule of its own: what each control makes of the rule, when OK
// may close it, and that the caller's rule changes on OK only.
namespace
{
constexpr int ShortMonthsText = 1821;

class RepeatTaskDialogTest : public ::testing::Test
{
protected:
  // A weekly rule from Wednesday 3 March 2021, ten times.
  static void Weekly(TRepeatInfo& rule)
  {
    // No weekday is set here, yet the dialog opens with Wednesday, the start's day, checked in box
    // 2. The tests below count on that.
    rule.SetStartDate(EncodeDate(2021, 3, 3));
    rule.SetRepeatType(rtWeekly);
  }
  static void Check(QCheckBox* box, bool on)
  {
    // A click toggles the box and reports it as a user's click would, so it is made only when the
    // state differs; otherwise it would undo what is wanted.
    if (box->isChecked() != on)
      box->click();
  }
  static void Type(QLineEdit* edit, const QString& text)
  {
    // With the old text selected, typing replaces it. Key clicks also pass through a validator,
    // which setText would bypass.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  TTestClock FClock;
  TTestPrompt FPrompt;
  TTestLanguage FLanguage{{}, {{1814, "first|second|third|fourth|last"}}};
};
}

TEST_F(RepeatTaskDialogTest, OKWaitsForASecondDateAndAWeeklyRulesWeekday)
{
  TRepeatInfo rule(nullptr);
  Weekly(rule);
  // Box 2 is the only day checked at first, so clearing it leaves a weekly rule without a weekday.
  // A count of 1 gives no second date, and 2 is the smallest that lets OK close the dialog.
  const struct
  {
    const char* Case;
    std::function<void(TRepeatTaskDialog&)> Act;
    bool OK;
  } cases[] = {
    {"as it came", [](TRepeatTaskDialog&) {}, true},
    {"no weekday", [](TRepeatTaskDialog& d) { Check(d.WeekDayBoxes[2], false); }, false},
    {"only Sunday", [](TRepeatTaskDialog& d) { Check(d.WeekDayBoxes[6], true), Check(d.WeekDayBoxes[2], false); }, true},
    {"one occurrence", [](TRepeatTaskDialog& d) { d.EndUD->setValue(1); }, false},
    {"two occurrences", [](TRepeatTaskDialog& d) { d.EndUD->setValue(2); }, true},
    {"no end", [](TRepeatTaskDialog& d) { d.End0RB->click(); }, true},
  };
  for (const auto& c : cases)
  {
    // Each case gets a new dialog, and the rule behind it stays as Weekly made it, so no case
    // builds on the one before.
    TRepeatTaskDialog dialog(nullptr, rule, QLocale::c());
    c.Act(dialog);
    EXPECT_EQ(dialog.OKBtn->isEnabled(), c.OK) << c.Case;
  }
}

TEST_F(RepeatTaskDialogTest, TheWeekdayBoxesMakeTheMaskMondayFirst)
{
  TRepeatInfo rule(nullptr);
  Weekly(rule);
  TRepeatTaskDialog dialog(nullptr, rule, QLocale::c());
  EXPECT_EQ(dialog.Rule().GetWeekMask(), 4) << "Wednesday, the start's day";
  Check(dialog.WeekDayBoxes[2], false);
  Check(dialog.WeekDayBoxes[6], true);
  EXPECT_EQ(dialog.Rule().GetWeekMask(), 64);
  Check(dialog.WeekDayBoxes[0], true);
  Check(dialog.WeekDayBoxes[4], true);
  EXPECT_EQ(dialog.Rule().GetWeekMask(), 1 | 16 | 64);
  // Names from the locale given: box 1 Monday … box 7 Sunday.
  TRepeatTaskDialog german(nullptr, rule, QLocale(QLocale::German));
  EXPECT_EQ(german.WeekDayBoxes[0]->text(), "Montag");
  EXPECT_EQ(german.WeekDayBoxes[6]->text(), "Sonntag");
  EXPECT_EQ(german.Year1MonthCB->itemText(2), "März");
}

TEST_F(RepeatTaskDialogTest, LettersTypedAsAnIntervalKeepTheOldOne)
{
  TRepeatInfo rule(nullptr);
  Weekly(rule);
  TRepeatTaskDialog dialog(nullptr, rule, QLocale::c());
  Type(dialog.WeekNumbEd, "3");
  EXPECT_EQ(dialog.Rule().GetNumber(), 3);
  Type(dialog.WeekNumbEd, "xy");
  EXPECT_EQ(dialog.Rule().GetNumber(), 3);
  dialog.DayRB->click();
  // The daily page has an interval of its own: the weekly 3 is not carried over, and the rejected
  // letter leaves the 1 it began with.
  Type(dialog.DayNumbEd, "q");
  EXPECT_EQ(dialog.Rule().GetRepeatType(), rtDaily);
  EXPECT_EQ(dialog.Rule().GetNumber(), 1);
}

TEST_F(RepeatTaskDialogTest, EachPageMakesItsKindOfRule)
{
  TRepeatInfo rule(nullptr);
  Weekly(rule);
  TRepeatTaskDialog dialog(nullptr, rule, QLocale::c());
  // One dialog goes through the pages in turn, so each check also shows that the page chosen
  // before no longer decides the type.
  dialog.MonthRB->click();
  EXPECT_EQ(dialog.Rule().GetRepeatType(), rtMonthly1);
  // The day of the month is taken from the start date, 3 March.
  EXPECT_EQ(dialog.Rule().GetDay(), 3);
  dialog.Month2RB->click();
  // Lists count from 0 and the rule from 1: index 4 becomes week number 5 and weekday 5, and index
  // 10 below becomes month 11.
  dialog.MonthWeekNumbCB->setCurrentIndex(4);
  dialog.MonthWeekDayCB->setCurrentIndex(4);
  EXPECT_EQ(dialog.Rule().GetRepeatType(), rtMonthly2);
  EXPECT_EQ(dialog.Rule().GetWeekNumber(), 5);
  EXPECT_EQ(dialog.Rule().GetWeekDay(), 5);
  dialog.YearRB->click();
  dialog.Year2RB->click();
  dialog.Year2MonthCB->setCurrentIndex(10);
  EXPECT_EQ(dialog.Rule().GetRepeatType(), rtYearly2);
  EXPECT_EQ(dialog.Rule().GetMonth(), 11);
  dialog.DayRB->click();
  dialog.DayWorkRB->click();
  EXPECT_EQ(dialog.Rule().GetRepeatType(), rtWorkDays);
  // The end: a date, then no end.
  dialog.End2RB->click();
  dialog.EndDateDTP->setDate(QDate(2021, 6, 30));
  EXPECT_EQ(dialog.Rule().GetRepeatEndType(), retDate);
  EXPECT_EQ(dialog.Rule().GetEndDate().ToQDate(), QDate(2021, 6, 30));
  dialog.End0RB->click();
  EXPECT_EQ(dialog.Rule().GetRepeatEndType(), retNoEnd);
}

TEST_F(RepeatTaskDialogTest, AMonthlyRuleOnThe31stWarnsAndStillClosesWithOK)
{
  TRepeatInfo rule(nullptr);
  rule.SetStartDate(EncodeDate(2021, 3, 31));
  rule.SetRepeatType(rtMonthly1);
  bool ok = false;
  // This has to come before InputRepeatInfo, which does not return until something closes the
  // dialog.
  WhenShown<TRepeatTaskDialog>([](TRepeatTaskDialog* dialog) { dialog->OKBtn->click(); });
  ok = InputRepeatInfo(nullptr, rule, QLocale::c());
  EXPECT_TRUE(ok);
  // The warning names the day and is only a message: OK still closes the dialog and the call
  // returns true.
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(FPrompt.Messages[0], FormatText(GetLangStr(ShortMonthsText), {"31"}));
  // A day the shorter months have: no warning.
  FPrompt.Messages.clear();
  TRepeatInfo shorter(nullptr);
  // The 28th exists in each month, even in a February of 28 days.
  shorter.SetStartDate(EncodeDate(2021, 4, 28));
  shorter.SetRepeatType(rtMonthly1);
  WhenShown<TRepeatTaskDialog>([](TRepeatTaskDialog* dialog) { dialog->OKBtn->click(); });
  EXPECT_TRUE(InputRepeatInfo(nullptr, shorter, QLocale::c()));
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
}

TEST_F(RepeatTaskDialogTest, TheCallersRuleChangesOnOKOnly)
{
  for (const bool confirm : {false, true})
  {
    TRepeatInfo rule(nullptr);
    Weekly(rule);
    WhenShown<TRepeatTaskDialog>([confirm](TRepeatTaskDialog* dialog) {
      // Both passes make the same edits before the closing click, so Cancel has a real change to
      // throw away.
      Check(dialog->WeekDayBoxes[0], true);
      Check(dialog->WeekDayBoxes[4], true);
      Check(dialog->WeekDayBoxes[2], false);
      (confirm ? dialog->OKBtn : dialog->CancelBtn)->click();
    });
    EXPECT_EQ(InputRepeatInfo(nullptr, rule, QLocale::c()), confirm);
    // Confirmed, the mask is Monday and Friday, 1 | 16 = 17; cancelled, it is still Wednesday's 4.
    EXPECT_EQ(rule.GetWeekMask(), confirm ? 1 | 16 : 4) << confirm;
    EXPECT_EQ(rule.GetRepeatType(), rtWeekly);
  }
}

TEST_F(RepeatTaskDialogTest, RegenerationIsOfferedForAToDoRuleOnly)
{
  TRepeatInfo event(nullptr);
  Weekly(event);
  TToDoRepeatInfo toDo(nullptr);
  Weekly(toDo);
  // A count other than zero makes this a rule that regenerates; the dialog must open with that
  // choice and the 2 in its field.
  toDo.FRegenerate = 2;
  for (TRepeatInfo* rule : {&event, static_cast<TRepeatInfo*>(&toDo)})
  {
    const bool isToDo = rule == &toDo;
    TRepeatTaskDialog dialog(nullptr, *rule, QLocale::c());
    dialog.show();
    // isHidden tells whether the control itself was hidden. isVisible would also be false for a
    // control whose parent is hidden, and so could not tell the two rules apart.
    for (QWidget* control : {static_cast<QWidget*>(dialog.DayRegRB), static_cast<QWidget*>(dialog.WeekRegEd),
                             static_cast<QWidget*>(dialog.WeekEveryRB), static_cast<QWidget*>(dialog.MonthRegRB),
                             static_cast<QWidget*>(dialog.YearRegEd)})
      EXPECT_EQ(!control->isHidden(), isToDo) << control->objectName().toStdString();
    // This label goes the other way: it shows for an event's rule and is hidden for a to-do's.
    EXPECT_EQ(!dialog.Label3->isHidden(), !isToDo);
    // A to-do's regeneration shows chosen with its count.
    EXPECT_EQ(dialog.WeekRegRB->isChecked(), isToDo);
    if (isToDo)
    {
      EXPECT_EQ(dialog.WeekRegEd->text(), "2");
      // While regeneration is chosen, the field for the fixed weekly interval is disabled, and
      // typing in the other field changes FRegenerate from 2 to 5.
      EXPECT_FALSE(dialog.WeekNumbEd->isEnabled());
      Type(dialog.WeekRegEd, "5");
      EXPECT_EQ(dialog.Rule().FRegenerate, 5);
    }
  }
}
