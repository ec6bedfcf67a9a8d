#include "foundation/ui/ComboLoaders.h"

#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace
{
QList<TColor> Values(const QComboBox& combo)
{
  QList<TColor> values;
  for (int i = 0; i < combo.count(); ++i)
    values << combo.itemData(i).value<uint32_t>();
  return values;
}

TEST(ComboLoaders, ColoursSelectTheirOwnOrTheCustomItem)
{
  QComboBox combo;
  LoadColorsComboBox(&combo, {clRed, clGreen, clBlue}, false, clGreen);
  EXPECT_EQ(Values(combo), (QList<TColor>{clRed, clGreen, clBlue, 0}));
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_TRUE(combo.itemText(1).isEmpty());

  // A colour that is not in the table becomes the custom item's.
  LoadColorsComboBox(&combo, {clRed, clGreen, clBlue}, false, 0x123456);
  EXPECT_EQ(Values(combo), (QList<TColor>{clRed, clGreen, clBlue, 0x123456}));
  EXPECT_EQ(combo.currentIndex(), 3);

  // Keeping adds behind what is there.
  combo.clear();
  combo.addItem("none", QVariant::fromValue<uint32_t>(clNone));
  LoadColorsComboBox(&combo, {clRed}, true, clRed);
  EXPECT_EQ(Values(combo), (QList<TColor>{clNone, clRed, 0}));
  EXPECT_EQ(combo.currentIndex(), 1);
}

class ReminderTimes : public ::testing::Test
{
protected:
  ZelkTest::TTestLanguage FLanguage{899, 1437, 900, 901, 959};
  QComboBox FCombo;

  QList<qint64> Seconds() const
  {
    QList<qint64> seconds;
    for (int i = 1; i < FCombo.count() - 1; ++i)
      seconds << FCombo.itemData(i).toLongLong();
    return seconds;
  }
};

TEST_F(ReminderTimes, TimedEventsOfferTheUsualOffsetsBetweenNoneAndOther)
{
  UpdateReminderTimes(&FCombo, false, 0, TDateTime());
  ASSERT_EQ(FCombo.count(), 26);
  EXPECT_EQ(FCombo.itemText(0), "T899");
  EXPECT_EQ(FCombo.itemText(25), "T1437");
  EXPECT_EQ(FCombo.currentIndex(), 0);
  EXPECT_EQ(Seconds().first(), 0);
  EXPECT_EQ(Seconds().at(6), 3600);
  EXPECT_EQ(Seconds().last(), 14 * 86400);
  EXPECT_EQ(FCombo.itemText(8), FormatDuration(2.0 / 24, false));

  // A reminder at the start itself is the "0" entry, not "no reminder".
  UpdateReminderTimes(&FCombo, false, 0, TDateTime(45000.5));
  EXPECT_EQ(FCombo.count(), 26);
  EXPECT_EQ(FCombo.currentIndex(), 1);

  UpdateReminderTimes(&FCombo, false, 3600, TDateTime(45000.5));
  EXPECT_EQ(FCombo.count(), 26);
  EXPECT_EQ(FCombo.currentIndex(), 7);
}

TEST_F(ReminderTimes, AnOffsetOutsideTheListIsAddedAndSelected)
{
  UpdateReminderTimes(&FCombo, false, 90 * 60, TDateTime(45000.5));
  ASSERT_EQ(FCombo.count(), 27);
  EXPECT_EQ(FCombo.currentIndex(), 25);
  EXPECT_EQ(FCombo.itemText(25), FormatDuration(90.0 / 1440, false));
  EXPECT_EQ(FCombo.itemData(25).toLongLong(), 5400);
  EXPECT_EQ(FCombo.itemText(26), "T1437");
}

TEST_F(ReminderTimes, AFixedMomentShowsItsDateAndTime)
{
  // 12:34:51 on the day: seconds ending in 1 mark a reminder set to an exact moment.
  const TDateTime moment = TDateTime::FromQDate(QDate(2024, 3, 5), QTime(12, 34, 51));
  UpdateReminderTimes(&FCombo, false, 3600 + 9, moment);
  ASSERT_EQ(FCombo.count(), 27);
  EXPECT_EQ(FCombo.currentIndex(), 25);
  const QString text = FCombo.itemText(25);
  EXPECT_TRUE(text.contains("12:34:50")) << text.toStdString();
  EXPECT_TRUE(text.contains("2024") || text.contains("24")) << text.toStdString();
}

TEST_F(ReminderTimes, AllDayEventsCountFromMidnight)
{
  UpdateReminderTimes(&FCombo, true, -600 * 60, TDateTime(45000.4));
  ASSERT_EQ(FCombo.count(), 9);
  EXPECT_EQ(Seconds(), (QList<qint64>{0, -36000, 50400, 21600, 136800, 223200, 568800}));
  EXPECT_EQ(FCombo.currentIndex(), 2);
  EXPECT_EQ(FCombo.itemText(2), FormatAllDayReminderTime(-600.0 / 1440));
}
}
