#include "controls/DateTimeDialog.h"

#include "DialogDriver.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/core/Prompt.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{
TFormatSettings English()
{
  return TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}
const QDateTime Moment(QDate(2026, 3, 5), QTime(14, 7, 9));
}

// Each default format gives the moment in its picture: the shorthands the locale's formats,
// m as minutes after an hour and as the month elsewhere, "/" and ":" the locale's separators.
TEST(DateTimeDialog, PicturesFormatTheMoment)
{
  const TFormatSettings Settings = English();
  const struct
  {
    const char* Picture;
    QString Expected;
  } Cases[] = {
    {"t", Settings.Locale.toString(Moment, Settings.ShortTimeFormat)},
    {"ddddd", Settings.Locale.toString(Moment, Settings.ShortDateFormat)},
    {"dd.mm.yy", "05.03.26"},
    {"yyyy-mm-dd", "2026-03-05"},
    {"d-mmm-yy", "5-Mar-26"},
    {"mmmm yy", "March 26"},
    {"yyyy/mm/dd hh:mm", "2026/03/05 14:07"},
    {"hh:nn:ss", "14:07:09"},
    {"h:mm am/pm", "2:07 PM"},
    {"'Day' d", "Day 5"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FormatDateTimePicture(Case.Picture, Moment, Settings), Case.Expected) << Case.Picture;
}

// The dialog lists the moment in every format, the default one selected and marked; OK gives
// the chosen one, Cancel nothing.
TEST(DateTimeDialog, TheUserPicksAFormatAndCancelGivesNothing)
{
  ZelkTest::TTestLanguage Language{{2507, 3651, 10, 11}, {{6429, "&Default"}}};
  ZelkTest::TTestClock Clock(Moment);
  DefaultDTFormatIndex() = 0;
  QString Seen;
  ZelkTest::WhenShown<TDateTimeDialog>([&Seen](TDateTimeDialog* Dialog) {
    EXPECT_EQ(Dialog->FormatsLB->count(), TDateTimeDialog::DefaultFormats.size());
    EXPECT_EQ(Dialog->FormatsLB->currentRow(), 0);
    Seen = Dialog->FormatsLB->item(0)->text();
    Dialog->FormatsLB->setCurrentRow(TDateTimeDialog::DefaultFormats.indexOf("yyyy-mm-dd"));
    Dialog->OKBtn->click();
  });
  EXPECT_EQ(SelectDateTimeStr(nullptr, true), "2026-03-05");
  EXPECT_TRUE(Seen.endsWith(" (Default)")) << Seen.toStdString();
  ZelkTest::WhenShown<TDateTimeDialog>([](TDateTimeDialog* Dialog) { Dialog->CancelBtn->click(); });
  EXPECT_EQ(SelectDateTimeStr(nullptr, true), "");
  // Without the dialog the default format is taken.
  EXPECT_EQ(SelectDateTimeStr(nullptr, false), QLocale().toString(Moment, DefaultFormatSettings().ShortTimeFormat));
}

// The plain insert key says date and time: until the user picks another default, it gives both.
TEST(DateTimeDialog, TheStartDefaultGivesTheDateAndTheTime)
{
  ZelkTest::TTestClock Clock(Moment);
  const int Saved = DefaultDTFormatIndex();
  DefaultDTFormatIndex() = TDateTimeDialog::StartFormatIndex;
  const TFormatSettings Settings = DefaultFormatSettings();
  const QString Inserted = SelectDateTimeStr(nullptr, false);
  DefaultDTFormatIndex() = Saved;
  EXPECT_TRUE(Inserted.contains(Settings.Locale.toString(Moment, Settings.ShortDateFormat))) << Inserted.toStdString();
  EXPECT_TRUE(Inserted.contains(Settings.Locale.toString(Moment, Settings.LongTimeFormat))) << Inserted.toStdString();
}
