/*
 * Checks the texts made from dates, durations and item counts, and the reading of typed dates.
 * Most tests run a table of cases through one function, with format settings built from a named
 * locale and, where wanted, a replaced picture. Unit words come from a language file that has to
 * be loaded first. The language, the default locale and the time zone are global, so the tests
 * that change them put them back.
 */
#include "foundation/text/DateTexts.h"

#include "foundation/core/ConvertError.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "ScopedTimeZone.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
std::string S(const QString& text)
{
  return text.toStdString();
}

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0)
{
  return EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

// Starts from the locale's own formats and replaces only the short date picture; a null picture
// keeps the locale's.
TFormatSettings Settings(const char* locale, const char* shortDateFormat = nullptr)
{
  TFormatSettings settings = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(locale)));
  if (shortDateFormat)
    settings.ShortDateFormat = QString::fromLatin1(shortDateFormat);
  return settings;
}

// The unit words and formats of a test language file, for the length of one test.
class TestLanguage
{
public:
  // The option is saved in the initializer list, before the body loads another language, so the
  // destructor can put it back.
  TestLanguage() : FPrevious(Params::Options.LanguageFile)
  {
    ClearLanguages();
    SetLanguage(AddLanguageFile(ZelkTest::FixturePath("foundation/text/fixtures/DateTexts.lng")));
  }
  // As a destructor this also runs when a test returns early at a failed ASSERT.
  ~TestLanguage()
  {
    ClearLanguages();
    Params::Options.LanguageFile = FPrevious;
  }

private:
  QString FPrevious;
};

// A list's dates read as the whole value converted in the local zone reads, whether the text is
// made from the day and the time of day apart or not: in several locales and pictures, on
// ordinary days and on days the zone's offset changes (a time in the gap, in the repeated hour,
// a change at midnight).
TEST(DateTextsTest, DateTimeTextsReadAsTheWholeValueInTheLocalZone)
{
  struct TZoneCase
  {
    const char* Zone;
    std::vector<TDateTime> Values;
  };
  // In Berlin 2:30 is skipped on 28 March 2021 and comes twice on 31 October. São Paulo moved its
  // clocks at midnight: 0:30 on 4 November 2018 does not exist, and 23:30 on 17 February comes
  // twice. The last Berlin value adds half a second, as 0.5 / 86400 of a day.
  const TZoneCase Zones[] = {
    {"Europe/Berlin",
     {At(2021, 3, 28, 2, 30), At(2021, 3, 28, 1, 59), At(2021, 3, 28, 3, 0), At(2021, 10, 31, 2, 30),
      At(2021, 10, 31, 23, 59), At(2021, 6, 1, 9), At(2021, 6, 1, 0), At(2021, 6, 2, 9), At(1999, 12, 31, 23, 59),
      At(2021, 6, 1, 9) + 0.5 / 86400.0}},
    {"America/Sao_Paulo",
     {At(2018, 11, 4, 0, 30), At(2018, 11, 4, 1, 30), At(2018, 11, 3, 23, 30), At(2018, 2, 17, 23, 30)}},
    {"UTC", {At(2021, 3, 28, 2, 30), At(2024, 2, 29, 12, 0)}},
  };
  const std::pair<const char*, const char*> Pictures[] = {
    {nullptr, nullptr},                                          // the locale's own
    {"dd.MM.yyyy", "HH:mm:ss"}, {"d 'h' MMM yy", "h:mm:ss AP"},  // quoted letters are text
    {"dd.MM. hh", "mm:ss"},                                      // a date picture naming the hour
    {"dd.MM.", "HH:mm yyyy"},                                    // a time picture naming the year
  };
  for (const TZoneCase& Zone : Zones)
  {
    // In place before a value is converted, since ToQDateTime and DateTimeText both depend on the
    // local zone.
    const ZelkTest::ScopedTimeZone Scoped(Zone.Zone);
    for (const char* Locale : {"C", "en_US", "de_DE", "ja_JP"})
      for (const auto& [DatePicture, TimePicture] : Pictures)
      {
        TFormatSettings settings = Settings(Locale, DatePicture);
        if (TimePicture)
          settings.LongTimeFormat = QString::fromLatin1(TimePicture);
        // The second round asks for the same text at once, so a result kept from the first round
        // must match as well.
        for (const TDateTime Value : Zone.Values)
          for (int Round = 0; Round < 2; ++Round)  // made, then taken as made
          {
            SCOPED_TRACE(std::string(Zone.Zone) + " " + Locale + " " + S(settings.ShortDateFormat) + " " +
                         S(settings.LongTimeFormat) + " " + std::to_string(Value.Value()));
            // The expected text comes from one moment formatted with both pictures joined, so an
            // hour in the date picture or a year in the time picture is filled in from the same
            // value.
            EXPECT_EQ(
              DateTimeText(Value, settings),
              settings.Locale.toString(Value.ToQDateTime(), settings.ShortDateFormat + u' ' + settings.LongTimeFormat));
          }
      }
  }
}

TEST(DateTextsTest, CalendarTitlesForDaysAndRanges)
{
  struct Case
  {
    const char* Locale;
    // An End without a date, or equal to Start, asks for the title of a single day.
    TDateTime Start, End;
    const char* Expected;
  };
  // A range writes the shared parts once. 3 to 9 December shares month and year, so only the day
  // repeats; 29 November to 4 December shares the year; 29 December to 4 January shares nothing
  // and both dates are written in full. The locale decides the order, so German has the shared
  // month after the days.
  const Case cases[] = {
    {"en_US", At(2025, 12, 3), TDateTime(), "December 3, 2025"},
    {"en_US", At(2025, 12, 3), At(2025, 12, 3), "December 3, 2025"},
    {"en_US", At(2025, 12, 3), At(2025, 12, 9), "December 3\u20139, 2025"},
    {"en_US", At(2025, 11, 29), At(2025, 12, 4), "November 29\u2013December 4, 2025"},
    {"en_US", At(2025, 12, 29), At(2026, 1, 4), "December 29, 2025\u2013January 4, 2026"},
    {"de_DE", At(2025, 12, 3), At(2025, 12, 9), "3\u20139. Dezember 2025"},
    {"de_DE", At(2025, 11, 29), At(2025, 12, 4), "29. November\u20134. Dezember 2025"},
    {"es_ES", At(2025, 12, 3), At(2025, 12, 9), "3\u20139 de diciembre de 2025"},
    {"hu_HU", At(2025, 12, 3), TDateTime(), "2025. december 3."},  // the weekday came last
    {"hu_HU", At(2025, 11, 29), At(2025, 12, 4), "2025. november 29.\u2013december 4."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.Locale) + " " + c.Expected);
    EXPECT_EQ(S(GetDateStrForCalendar(c.Start, c.End, Settings(c.Locale))), c.Expected);
  }
}

TEST(DateTextsTest, CalendarTitlesFollowTheLongDatePicture)
{
  struct Case
  {
    const char* Picture;
    TDateTime End;
    const char* Expected;
  };
  // The weekday is left out together with its separators: "ddd d MMMM yyyy" gives "3 December
  // 2025". Parts are shared only when they stand before or after the day in one run, so
  // "yyyy-MM-dd" ends in "03–09", while a year between month and day makes the whole date repeat.
  const Case cases[] = {
    {"ddd d MMMM yyyy", TDateTime(), "3 December 2025"},
    {"d MMMM yyyy, dddd", TDateTime(), "3 December 2025"},
    {"dddd',' d 'of' MMMM yyyy", At(2025, 12, 9), "3\u20139 of December 2025"},  // quoted letters are literal
    {"MMMM yyyy d", At(2025, 12, 9), "December 2025 3\u2013December 2025 9"},    // year between month and day
    {"MMMM d", At(2025, 12, 9), "December 3\u2013December 9"},                   // no year
    {"yyyy-MM-dd", At(2025, 12, 9), "2025-12-03\u201309"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Picture);
    // Made anew for each case, because the picture is overwritten; en_US supplies the month names.
    TFormatSettings settings = Settings("en_US");
    settings.LongDateFormat = QString::fromLatin1(c.Picture);
    EXPECT_EQ(S(GetDateStrForCalendar(At(2025, 12, 3), c.End, settings)), c.Expected);
  }
}

TEST(DateTextsTest, TimeIntervals)
{
  const TFormatSettings us = Settings("en_US");
  const QString format = QStringLiteral("M/d/yyyy h:mm AP");
  struct Case
  {
    TDateTime Start, End;
    const char* Expected;
  };
  // The given format serves moments with a time of day, while midnight values use the short date
  // of the locale: "3/5/24" and not "3/5/2024". An end on the same day adds only its time. An end
  // equal to or before the start is left out, and with no start the end stands alone.
  const Case cases[] = {
    {At(2024, 3, 5, 9, 30), At(2024, 3, 5, 11, 0), "3/5/2024 9:30 AM\u201311:00 AM"},
    {At(2024, 3, 5, 9, 30), At(2024, 3, 6, 11, 0), "3/5/2024 9:30 AM\u20133/6/2024 11:00 AM"},
    {At(2024, 3, 5), At(2024, 3, 7), "3/5/24\u20133/7/24"},
    {At(2024, 3, 5, 9, 30), At(2024, 3, 7), "3/5/2024 9:30 AM\u20133/7/24"},
    {At(2024, 3, 5, 9, 30), At(2024, 3, 5, 9, 30), "3/5/2024 9:30 AM"},
    {At(2024, 3, 5, 9, 30), At(2024, 3, 5, 8, 0), "3/5/2024 9:30 AM"},
    {TDateTime(), At(2024, 3, 7), "3/7/24"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(S(FormatTimeInterval(format, c.Start, c.End, us)), c.Expected);
  }
}

TEST(DateTextsTest, Durations)
{
  TestLanguage language;
  // Durations are counted in days, so an hour is 1/24 and a minute 1/1440.
  const double hour = 1.0 / 24, minute = 1.0 / 1440;
  struct Case
  {
    double Duration;
    // True writes the part below a day as h:mm, false writes it in unit words.
    bool Clock;
    const char* Expected;
  };
  // In words, a zero between two parts is kept ("1 day 0 hrs 5 mins") and a zero at the end is
  // dropped ("2 days 1 hr"), but a duration of zero still gives "0 mins". The sign of a negative
  // duration is not shown.
  const Case cases[] = {
    {2 + 3 * hour + 5 * minute, true, "2 days 3:05"},
    {0, true, "0:00"},
    {2, true, "2 days"},
    {1 + 30 * minute, true, "1 day 0:30"},
    {90 * minute, true, "1:30"},
    {1 - 0.0001 / 86400, true, "1 day"},  // 23:59:59.9999 rounds to a whole day
    {-(2 + 3 * hour + 5 * minute), true, "2 days 3:05"},
    {1 + 5 * minute, false, "1 day 0 hrs 5 mins"},
    {2 + hour, false, "2 days 1 hr"},
    {hour + minute, false, "1 hr 1 min"},
    {3 * hour, false, "3 hrs"},
    {0, false, "0 mins"},
    {1, false, "1 day"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(S(FormatDuration(c.Duration, c.Clock)), c.Expected);
  }

  // With two dates the flag works differently: from 9:30 to 12:00 the next day is 26.5 hours,
  // written as total hours for true and as a day plus 2:30 for false.
  EXPECT_EQ(S(FormatDuration(At(2024, 3, 5, 9, 30), At(2024, 3, 6, 12, 0), true)), "26:30");
  EXPECT_EQ(S(FormatDuration(At(2024, 3, 5, 9, 30), At(2024, 3, 6, 12, 0), false)), "1 day 2:30");
  // Unlike the form that takes a single number, this one shows the sign when the end comes before
  // the start.
  EXPECT_EQ(S(FormatDuration(At(2024, 3, 6, 12, 0), At(2024, 3, 5, 9, 30), true)), "-26:30");
  // The span crosses day 0 of the date count, 30 December 1899, and must still come out as two
  // hours.
  EXPECT_EQ(S(FormatDuration(At(1899, 12, 29, 23, 0), At(1899, 12, 30, 1, 0), true)), "2:00");
  // If either side has no date there is no duration, and the text is empty.
  EXPECT_EQ(S(FormatDuration(TDateTime(), At(2024, 3, 6), true)), "");
  EXPECT_EQ(S(FormatDuration(At(2024, 3, 6), TDateTime(), false)), "");
}

TEST(DateTextsTest, DurationsNoDateCanSpanAreRefused)
{
  TestLanguage language;
  // 2e7 is an ordinary finite number, but more days than lie between the first and the last date;
  // the others are huge, infinite or not a number.
  for (const double duration : {1e300, -1e300, 2e7, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    for (const bool clock : {true, false})
    {
      SCOPED_TRACE(duration);
      // A try block and not EXPECT_THROW, because the message is checked too.
      try
      {
        FormatDuration(duration, clock);
        ADD_FAILURE() << "no error";
      }
      catch (const EConvertError& e)
      {
        EXPECT_TRUE(e.Message().startsWith("Invalid date value")) << S(e.Message());
      }
    }
  // The reminder text refuses a value that is not a number in the same way.
  EXPECT_THROW(FormatAllDayReminderTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
  // The longest span of stored dates still has its text.
  EXPECT_EQ(S(FormatDuration(3652058, true)), "3652058 days");
}

TEST(DateTextsTest, AllDayReminderTimes)
{
  TestLanguage language;
  const TFormatSettings us = Settings("en_US");
  // The offset is the time in days before the midnight that begins the event's day. 0.25 is six
  // hours earlier, so 6 PM one day ahead; -0.375 is nine hours later, so 9 AM on the same day;
  // 6.25 falls on the seventh day before, one week. 4.5 would fall five days ahead and is written
  // as a plain duration, as are 10 and 0.
  const std::pair<double, const char*> cases[] = {
    {-0.375, "same day 9:00:00 AM"},  {0.25, "1 day ahead 6:00:00 PM"}, {1.5, "2 days ahead 12:00:00 PM"},
    {2.75, "3 days ahead 6:00:00 AM"}, {6.25, "1 week ahead 6:00:00 PM"}, {10, "10 days"},
    {4.5, "4 days 12 hrs"},            {0, "0 mins"},
  };
  for (const auto& [offset, expected] : cases)
    EXPECT_EQ(S(FormatAllDayReminderTime(offset, us)), expected) << offset;
}

TEST(DateTextsTest, ItemCounts)
{
  TestLanguage language;
  EXPECT_EQ(S(FormatItemCount(1, itContact)), "1 contact");
  // Zero takes the same word as one in this test language.
  EXPECT_EQ(S(FormatItemCount(0, itContact)), "0 contact");
  EXPECT_EQ(S(FormatItemCount(2, itContact)), "2 contacts");
  EXPECT_EQ(S(FormatItemCount(1500, itPassEntry)), "1500 entries");
  // FormatItemCount2 has a text of its own, so even a count of one reads "entry(s)".
  EXPECT_EQ(S(FormatItemCount2(1, itPassEntry)), "1 entry(s)");
}

// With the shipped English texts every item type has its own words in both forms: the
// counts of password groups and later types once took FormatItemCount2's words ("5 ").
TEST(DateTextsTest, ItemCountsOfEveryTypeInTheShippedLanguage)
{
  // Saved by hand, since TestLanguage loads the fixture and not the shipped file. The checks up to
  // the restore at the end are EXPECTs; an ASSERT could return before it.
  const QString previous = Params::Options.LanguageFile;
  ClearLanguages();
  SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  QStringList seen;
  for (int type = 0; type < ItemTypeCount; ++type)
  {
    const auto itemType = static_cast<TItemType>(type);
    SCOPED_TRACE(type);
    const QString one = FormatItemCount(1, itemType), five = FormatItemCount(5, itemType);
    const QString five2 = FormatItemCount2(5, itemType);
    // A missing word would leave just "5 ", two characters, so more than three means that a word
    // is there.
    for (const QString& text : {one, five, five2})
      EXPECT_GT(text.size(), 3) << S(text);
    // mid(2) cuts off the digit and the space; otherwise the texts would differ by their numbers
    // alone.
    EXPECT_NE(one.mid(2), five.mid(2));
    // A text seen before means that two item types share the same words.
    EXPECT_FALSE(seen.contains(five)) << S(five);
    seen << five;
  }
  EXPECT_EQ(S(FormatItemCount(5, itPassGroup)), "5 password groups");
  EXPECT_EQ(S(FormatItemCount(1, itCalendar)), "1 calendar");
  EXPECT_EQ(S(FormatItemCount2(5, itPassGroup)), "5 password groups");
  ClearLanguages();
  Params::Options.LanguageFile = previous;
}

TEST(DateTextsTest, LenientDateInput)
{
  // No readable case below expects this date, so getting it back shows that the text was refused.
  const TDateTime fallback = At(2000, 1, 1);
  struct Case
  {
    const char* ShortFormat;
    const char* Text;
    TDateTime Expected;
  };
  // Two-digit years up to 50 fall in the 2000s and those from 51 in the 1900s: "5.3.50" is 2050,
  // "5.3.51" is 1951. A missing year gives 1900. Separators need not match the format, and text
  // after the date is ignored, but an impossible day such as 31 February or a single number gives
  // the fallback.
  const Case cases[] = {
    {"dd.MM.yyyy", "05.03.2024", At(2024, 3, 5)},
    {"dd.MM.yyyy", "5.3.24", At(2024, 3, 5)},
    {"dd.MM.yyyy", "5.3.75", At(1975, 3, 5)},
    {"dd.MM.yyyy", "5.3.50", At(2050, 3, 5)},
    {"dd.MM.yyyy", "5.3.51", At(1951, 3, 5)},
    {"dd.MM.yyyy", "5 3 2024", At(2024, 3, 5)},
    {"dd.MM.yyyy", "5.3.2024 10:00", At(2024, 3, 5)},
    {"dd.MM.yyyy", "5.3", At(1900, 3, 5)},
    {"dd.MM.yyyy", "29.2.2024", At(2024, 2, 29)},
    {"dd.MM.yyyy", "31.2.2024", fallback},
    {"dd.MM.yyyy", "0.3.2024", fallback},
    {"dd.MM.yyyy", "5.13.2024", fallback},
    {"dd.MM.yyyy", "5", fallback},
    {"dd.MM.yyyy", "tomorrow", fallback},
    {"dd.MM.yyyy", "", fallback},
    {"yyyy-MM-dd", "2024-03-05", At(2024, 3, 5)},
    {"yyyy-MM-dd", "24-3-5", At(2024, 3, 5)},
    {"M/d/yy", "3/5/24", At(2024, 3, 5)},
    {"M/d/yy", "12/31/99", At(1999, 12, 31)},
    {"M/d/yy", "2/30/24", fallback},
    {"dd-MMM-yyyy", "05-Mar-2024", At(2024, 3, 5)},
    {"dd-MMM-yyyy", "5 Mar 2024", At(2024, 3, 5)},
    {"dd-MMM-yyyy", "Mar 5, 2024", At(2024, 3, 5)},
    {"dd-MMM-yyyy", "5-mar-2024", fallback},  // month names are case-sensitive
    {"dd-MMM-yyyy", "5-Foo-2024", fallback},
    {"d MMMM yyyy", "5 March 2024", At(2024, 3, 5)},
    {"d MMMM yyyy", "5 Mar 2024", fallback},
    {"MM/yyyy", "3/2024", At(2024, 3, 1)},  // no day in the format: the first
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.ShortFormat) + " '" + c.Text + "'");
    // Compared as ISO dates, so only the day counts here, not a time of day.
    EXPECT_EQ(S(ZELKStrToDateDef(c.Text, Settings("en_US", c.ShortFormat), fallback).ToQDate().toString(Qt::ISODate)),
              S(c.Expected.ToQDate().toString(Qt::ISODate)));
  }
}

TEST(DateTextsTest, LenientDateInputUsesTheDefaultLocale)
{
  // A default-constructed QLocale is the current default, kept here to be set again.
  const QLocale previous;
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  const TDateTime read = ZELKStrToDateDef(QStringLiteral("5.3.24"), TDateTime());
  // Set back before the check. In de_DE "5.3.24" is 5 March; a month-first locale would make it 3
  // May.
  QLocale::setDefault(previous);
  EXPECT_EQ(read, At(2024, 3, 5));
}

// A typed date's mask has room for two-digit days and months whatever the format's letters, and
// keeps the format's separators and quoted text as fixed characters.
TEST(DateTextsTest, DateEditMasks)
{
  const struct
  {
    const char* ShortFormat;
    const char* Mask;
  } cases[] = {
    {"M/d/yy", "99/99/99"},
    {"dd.MM.yyyy", "99.99.9999"},
    {"d.M.yyyy", "99.99.9999"},
    {"yyyy-MM-dd", "9999-99-99"},
    {"y. MM. dd.", "9999. 99. 99."},
    {"dd 'de' MM yy", "99 \\de 99 99"},
    {"dd''MM", "99'99"},
    {"d#M!yy", "99\\#99\\!99"},
    {"dd-MMM-yyyy", ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.ShortFormat);
    EXPECT_EQ(S(DateEditMask(Settings("en_US", c.ShortFormat))), c.Mask);
  }
}
}
