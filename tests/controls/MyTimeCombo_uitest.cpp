/*
 * Exercises the time box and its drop-down selector by sending keys and clicks and reading back
 * the text. TimeBox puts a focused box in a window and starts it on the hour part; the edit mode
 * is 1 for the hour, 2 for the minutes and 3 for morning or afternoon, and it decides what a key
 * changes. The same key can act differently while the selector is open, so tests call MyDropDown
 * first where that matters. Clicks go to the selector at rectangles it reports itself, which keeps
 * the tests free of fixed coordinates.
 */
#include "controls/MyTimeCombo.h"

#include "TestSupport.h"
#include "controls/TimeSelector.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// The fixed locale supplies the AM and PM texts, and the patterns are overwritten, so the expected
// strings do not depend on the machine's settings.
TFormatSettings Format(bool twelveHour)
{
  TFormatSettings settings = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  settings.ShortTimeFormat = twelveHour ? "h:mm AP" : "HH:mm";
  settings.LongTimeFormat = twelveHour ? "h:mm:ss AP" : "HH:mm:ss";
  settings.TimeSeparator = u':';
  return settings;
}

// A time box with the focus in a window of its own, set to hour:minute.
class TimeBox
{
public:
  // The format is set before the time so that the text is written in it from the start. The window
  // is shown and activated before the focus is given, and the edit mode comes last, after the
  // focus events have been handled, so that they cannot change the part afterwards.
  TimeBox(bool twelveHour, int hour, int minute)
  {
    Combo = new TMyTimeCombo(&Window);
    Combo->SetFormatSettings(Format(twelveHour));
    Combo->OKString = "OK";
    Combo->SetTime(TDateTime::FromQDate(QDate(2026, 5, 1), QTime(hour, minute)));
    Window.resize(200, 60);
    Window.show();
    QApplication::setActiveWindow(&Window);
    Combo->setFocus();
    QApplication::processEvents();
    Combo->SetEditMode(1);  // as after a click on the hour
  }
  // Closes a selector that a test left open while the box still exists; Window owns Combo and
  // deletes it afterwards.
  ~TimeBox() { Combo->MyCloseUp(); }
  // Keys go to the line edit inside the box, the widget in which a user would type.
  void Type(const QString& keys) { QTest::keyClicks(Combo->lineEdit(), keys); }
  void Key(Qt::Key key) { QTest::keyClick(Combo->lineEdit(), key); }
  QString Text() const { return Combo->currentText(); }

  QWidget Window;
  TMyTimeCombo* Combo;
};
}

// In the 12-hour cases the start hour matters: typing replaces the hour but keeps its half of the
// day, so "11" typed over 15:00 gives 11 PM and over 9:00 gives 11 AM. For "257" the 2 is dropped
// once 25 proves to be no hour, 5 becomes the hour and 7 goes to the minutes.
TEST(MyTimeComboTest, TypedDigitsFillTheHourThenTheMinutes)
{
  struct Case
  {
    bool twelve;
    int hour;
    const char* keys;
    const char* text;
  };
  const Case cases[] = {
    {false, 14, "0930", "09:30"}, {false, 14, "9 30", "09:30"},  // 9 cannot begin a two-digit hour: on to the minutes
    {false, 14, "25", "05:00"},                                  // 25 is no hour: 5, and on to the minutes
    {false, 14, "257", "05:07"},  {false, 14, "1:45", "01:45"}, {true, 15, "11", "11:00 PM"},
    {true, 15, "12", "12:00 PM"}, {true, 9, "11", "11:00 AM"},  {true, 15, "3", "3:00 PM"},
  };
  for (const Case& c : cases)
  {
    TimeBox box(c.twelve, c.hour, 0);
    box.Type(c.keys);
    EXPECT_EQ(box.Text(), c.text) << c.keys;
  }
  TimeBox box(false, 14, 0);
  box.Type("25");
  EXPECT_EQ(box.Combo->GetEditMode(), 2) << "the part moved on to the minutes";
}

// With the selector open the result lands on a multiple of five: 7 goes up to 10 or down to 5, and
// 57 goes up past the hour to 0. Down from 3 gives 55, not 0. Closed, the step is one minute and
// wraps as well, 59 to 0 and 0 to 59.
TEST(MyTimeComboTest, UpAndDownStepMinutesByFiveWhileTheSelectorIsOpen)
{
  struct Case
  {
    bool open;
    Qt::Key key;
    int minute;
    int expected;
  };
  const Case cases[] = {
    {true, Qt::Key_Up, 7, 10},   {true, Qt::Key_Down, 7, 5}, {true, Qt::Key_Down, 3, 55}, {true, Qt::Key_Up, 57, 0},
    {true, Qt::Key_Down, 10, 5}, {false, Qt::Key_Up, 7, 8},  {false, Qt::Key_Up, 59, 0},  {false, Qt::Key_Down, 0, 59},
  };
  for (const Case& c : cases)
  {
    TimeBox box(false, 10, c.minute);
    if (c.open)
      box.Combo->MyDropDown();
    // The constructor left the box on the hour, so the minutes are selected before the key is
    // sent.
    box.Combo->SetEditMode(2);
    box.Key(c.key);
    EXPECT_EQ(box.Combo->PickList()->MinutesValue(), c.expected) << c.minute << (c.open ? " open" : " closed");
  }
}

// While the selector is open the empty state sits between 23 and 00, so Up passes through it;
// closed, Up wraps straight from 23 to 00. Backspace empties the box without the selector being
// open.
TEST(MyTimeComboTest, WithANoneCaptionUpFrom23EmptiesTheBoxOnlyWhileOpen)
{
  {
    TimeBox box(false, 23, 0);
    box.Combo->NoneString = "None";
    box.Combo->MyDropDown();
    box.Combo->SetEditMode(1);
    box.Key(Qt::Key_Up);
    EXPECT_TRUE(box.Text().isEmpty());
    EXPECT_TRUE(box.Combo->IsNone());
    // Up on an empty box starts again at 00:00.
    box.Key(Qt::Key_Up);
    EXPECT_EQ(box.Text(), "00:00");
  }
  {
    TimeBox box(false, 23, 0);
    box.Combo->NoneString = "None";
    box.Combo->SetEditMode(1);
    box.Key(Qt::Key_Up);
    EXPECT_EQ(box.Text(), "00:00");
  }
  {
    TimeBox box(false, 8, 15);
    box.Combo->NoneString = "None";
    box.Key(Qt::Key_Backspace);
    EXPECT_TRUE(box.Text().isEmpty());
  }
}

TEST(MyTimeComboTest, ChangesAreReportedOnceAndNotForTheSameTime)
{
  TMyTimeCombo combo;
  combo.SetFormatSettings(Format(false));
  int changes = 0;
  // Connected before the first SetTime, so the count covers the change from the initial state; the
  // second call with an equal time must leave it at 1.
  combo.OnChange = [&] { ++changes; };
  const TDateTime time = TDateTime::FromQDate(QDate(2026, 5, 1), QTime(9, 30));
  combo.SetTime(time);
  EXPECT_EQ(changes, 1);
  combo.SetTime(time);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo.currentText(), "09:30");
  EXPECT_EQ(combo.Time(), time);
}

TEST(MyTimeComboTest, AKeysAndPKeysSwitchBetweenMorningAndAfternoon)
{
  TimeBox box(true, 15, 20);
  // On the minutes, to show that A and P work outside the morning or afternoon part and leave the
  // chosen part alone.
  box.Combo->SetEditMode(2);
  box.Key(Qt::Key_A);
  EXPECT_EQ(box.Text(), "3:20 AM");
  EXPECT_EQ(box.Combo->GetEditMode(), 2) << "the part is kept";
  box.Key(Qt::Key_P);
  EXPECT_EQ(box.Text(), "3:20 PM");
  box.Combo->SetEditMode(3);
  // With only two values in this part, Up simply switches PM to AM.
  box.Key(Qt::Key_Up);
  EXPECT_EQ(box.Text(), "3:20 AM");
  EXPECT_EQ(box.Combo->GetEditMode(), 3);
}

// The clicks build on one another: 15:00 is PM, so cell 5 gives 5 PM, and after AM and PM again
// the cell labelled 12 gives noon rather than midnight. Minute cells stand for steps of five, so
// cell 9 means 45.
TEST(TimeSelectorTest, ClicksSetTheHourKeepingMorningOrAfternoon)
{
  TimeBox box(true, 15, 0);
  box.Combo->MyDropDown();
  TTimeSelector* selector = box.Combo->PickList();
  ASSERT_TRUE(selector->isVisible());
  auto click = [&](const QRect& r) { QTest::mouseClick(selector, Qt::LeftButton, {}, r.center()); };
  click(selector->HourCellRect(5));
  EXPECT_EQ(box.Text(), "5:00 PM");
  click(selector->AMRect());
  EXPECT_EQ(box.Text(), "5:00 AM");
  click(selector->PMRect());
  click(selector->HourCellRect(0));  // the cell labelled 12
  EXPECT_EQ(box.Text(), "12:00 PM");
  click(selector->MinuteCellRect(9));
  EXPECT_EQ(box.Text(), "12:45 PM");
  EXPECT_TRUE(selector->isVisible()) << "a single click keeps it open";
  // The scale factor becomes part of the picture's name, so runs at different scales do not
  // overwrite each other's pictures.
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  EXPECT_TRUE(selector->grab().save(
    ZelkTest::ArtifactPath("time-selector-12h" + (scale.isEmpty() ? "" : "-x" + scale) + ".png")));
}

// An empty box has no hour to move between the halves of the day, so either click must supply one:
// 12, which is noon with PM and midnight with AM.
TEST(TimeSelectorTest, OnAnEmptyBoxPMGivesNoonAndAMMidnight)
{
  for (bool pm : {true, false})
  {
    TimeBox box(true, 0, 0);
    box.Combo->NoneString = "None";
    box.Combo->SetNone();
    ASSERT_TRUE(box.Text().isEmpty());
    box.Combo->MyDropDown();
    TTimeSelector* selector = box.Combo->PickList();
    QTest::mouseClick(selector, Qt::LeftButton, {}, (pm ? selector->PMRect() : selector->AMRect()).center());
    EXPECT_EQ(box.Text(), pm ? "12:00 PM" : "12:00 AM");
  }
}

TEST(TimeSelectorTest, ADoubleClickClosesOnACellButNotOnEmptySpace)
{
  TimeBox box(false, 10, 0);
  box.Combo->NoneString = "None";
  box.Combo->MyDropDown();
  TTimeSelector* selector = box.Combo->PickList();
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  EXPECT_TRUE(selector->grab().save(
    ZelkTest::ArtifactPath("time-selector-24h" + (scale.isEmpty() ? "" : "-x" + scale) + ".png")));
  // None sits left of OK.
  EXPECT_LT(selector->NoneRect().right(), selector->OKRect().left());
  // A point halfway across and 5 pixels above the bottom edge, where a double click must hit
  // nothing.
  const QPoint empty(selector->width() / 2, selector->height() - 5);
  QTest::mouseClick(selector, Qt::LeftButton, {}, empty);
  QTest::mouseDClick(selector, Qt::LeftButton, {}, empty);
  EXPECT_TRUE(selector->isVisible());
  const QPoint cell = selector->HourCellRect(14).center();
  QTest::mouseClick(selector, Qt::LeftButton, {}, cell);
  QTest::mouseDClick(selector, Qt::LeftButton, {}, cell);
  EXPECT_FALSE(selector->isVisible());
  // Closing keeps the clicked hour; in the 24-hour layout cell 14 is hour 14 itself.
  EXPECT_EQ(box.Text(), "14:00");
  // The double-click's last release went to a closed list: the application still counts the
  // button as held, which later tests of keys read.
  QTest::mouseRelease(box.Combo, Qt::LeftButton);
}
