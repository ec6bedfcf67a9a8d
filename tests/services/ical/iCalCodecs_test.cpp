/*
 * Pins the conversions between iCalendar content lines and program values: dates and durations,
 * parameters, escaped text, categories, folding and event keys. Many tests run a table of cases
 * through one function and name the failing input in the message. Reading and writing are checked
 * apart, with a few round trips where both must agree. The fixture fixes the local time zone,
 * because dates are read into local time and written back as UTC.
 */
#include "services/ical/iCalCodecs.h"

#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "ScopedCodePage.h"
#include "foundation/core/ConvertError.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/text/DateUtils.h"

using namespace iCalObj;

namespace
{
// Local time of a moment given in UTC, as the computer's zone sees it.
TDateTime FromUTC(int Y, int M, int D, int H, int N, int S = 0)
{
  // Expected values go through the same local zone as the results. In the fixture's New York zone,
  // 09:30 UTC on 14 March 2025 becomes 05:30.
  return UTCToLocalDateTime(EncodeDateTime(Y, M, D, H, N, S, 0));
}

// On 14 March 2025 New York is already on daylight time, since 9 March, while Berlin changes on 30
// March. Using one zone's offset rule for the other is then off by an hour.
class iCalCodecsTest : public ::testing::Test
{
protected:
  // A zone whose daylight saving starts on another day than Europe's, so that a zone
  // mix-up shows in March.
  ZelkTest::ScopedTimeZone FZone{"America/New_York"};
};
}

TEST_F(iCalCodecsTest, DateLinesReadTheirZoneForm)
{
  // A trailing Z means UTC, a known TZID that zone's wall clock, and no zone, an empty one or an
  // unknown one leaves the time as written. So 09:30 in Berlin is 08:30 UTC in March and 07:30 in
  // July. A plain date is never shifted, even beside a TZID.
  const struct
  {
    // Durations are counted in days: P1W2DT3H4M5S is 7 + 2 = 9 days plus the fractions for 3
    // hours, 4 minutes and 5 seconds. Malformed dates, years in a duration, missing numbers and
    // overflowing ones all give zero, so by value alone they cannot be told from PT0S.
    const char* Line;
    TDateTime Expected;
  } Cases[] = {
    {"DTSTART:20250314", EncodeDate(2025, 3, 14)},
    {"DTSTART:2025-03-14", EncodeDate(2025, 3, 14)},
    {"DTSTART:20250314T093000Z", FromUTC(2025, 3, 14, 9, 30)},
    {"DTSTART:20250314T093000", EncodeDateTime(2025, 3, 14, 9, 30, 0, 0)},
    {"DTSTART;TZID=Europe/Berlin:20250314T093000", FromUTC(2025, 3, 14, 8, 30)},
    {"DTSTART;TZID=\"Europe/Berlin\":20250314T093000", FromUTC(2025, 3, 14, 8, 30)},
    // Summer time in Berlin: one hour less to UTC.
    {"DTSTART;TZID=Europe/Berlin:20250714T093000", FromUTC(2025, 7, 14, 7, 30)},
    // VALUE=DATE-TIME beside a TZID (as python-icalendar writes) is that zone's wall clock.
    {"DTSTART;VALUE=DATE-TIME;TZID=Europe/Berlin:20250314T093000", FromUTC(2025, 3, 14, 8, 30)},
    {"DTSTART;tzid=Europe/Berlin;value=date-time:20250314T093000", FromUTC(2025, 3, 14, 8, 30)},
    {"DTSTART;VALUE=DATE;TZID=Europe/Berlin:20250314", EncodeDate(2025, 3, 14)},
    {"DTSTART;TZID=Mars/Olympus_Mons:20250314T093000", EncodeDateTime(2025, 3, 14, 9, 30, 0, 0)},
    {"DTSTART;TZID=:20250314T093000", EncodeDateTime(2025, 3, 14, 9, 30, 0, 0)},
    // Before 30 December 1899 the time of day is counted away from day zero: the date and the
    // time must not simply be added.
    {"DTSTART;TZID=Mars/Olympus_Mons:10990310T100000", EncodeDateTime(1099, 3, 10, 10, 0, 0, 0)},
    {"DTSTART:18991229T060000", EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)},
    {"DTSTART:18991230T060000", EncodeDateTime(1899, 12, 30, 6, 0, 0, 0)},
    {"DTSTART:20250314T240000", EncodeDate(2025, 3, 14)},
    {"DTSTART:20250314T09:30:00", EncodeDateTime(2025, 3, 14, 9, 30, 0, 0)},
    {"DTSTART:20251314", TDateTime()},
    {"DTSTART:2025031X", TDateTime()},
    {"DTSTART:", TDateTime()},
    {"TRIGGER:-PT15M", TDateTime(-15.0 / 1440)},
    {"TRIGGER;RELATED=END:PT0S", TDateTime()},
    {"TRIGGER;VALUE=DATE-TIME:20250314T091500Z", FromUTC(2025, 3, 14, 9, 15)},
    {"DURATION:P1D", TDateTime(1)},
    {"DURATION:P1W2DT3H4M5S", TDateTime(9 + 3.0 / 24 + 4.0 / 1440 + 5.0 / 86400)},
    {"DURATION:P1Y", TDateTime()},
    {"DURATION:PT", TDateTime()},
    {"DURATION:PH", TDateTime()},
    {"DURATION:P99999999999999D", TDateTime()},
  };
  // Fractions of a day are not exact in binary. The tolerance of 1e-9 days is under a tenth of a
  // millisecond, far below the one-second steps of the cases.
  for (const auto& Case : Cases)
    EXPECT_NEAR(GetDateTime(QString::fromUtf8(Case.Line)).Value(), Case.Expected.Value(), 1e-9) << Case.Line;
}

TEST_F(iCalCodecsTest, ValuesAreWrittenAsUTCDatesOrDurations)
{
  // One number type carries both moments and durations, so the value itself decides the form.
  // Small values are written as durations: 1.5 gives one day and 12 hours, 10 gives one week and
  // three days. Moments with a time of day are turned from local time to UTC.
  const struct
  {
    TDateTime Value;
    const char* Expected;
  } Cases[] = {
    {FromUTC(2025, 3, 14, 9, 30), "20250314T093000Z"},
    {FromUTC(2025, 7, 1, 23, 59, 59), "20250701T235959Z"},
    {EncodeDate(2025, 3, 14), "20250314"},
    // A start at midnight is a whole value: it is written as a date.
    {EncodeDateTime(2025, 3, 14, 0, 0, 0, 0), "20250314"},
    {TDateTime(-15.0 / 1440), "-PT15M"},
    {TDateTime(1.5), "P1DT12H"},
    {TDateTime(10), "P1W3D"},
    {TDateTime(0), "P"},
    {TDateTime(364), "P52W"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(DateTimeToiCalDate(Case.Value), QString::fromUtf8(Case.Expected)) << Case.Expected;
}

TEST_F(iCalCodecsTest, ContentLinesSplitIntoNameParametersAndValue)
{
  const QString Line = QStringLiteral("item1.attendee;CN=\"Doe; John\";ROLE=CHAIR:mailto:j@example.com");
  // The group prefix "item1." is dropped and the name is put in capitals, so callers can compare
  // names directly.
  EXPECT_EQ(GetPropertyName(Line), "ATTENDEE");
  EXPECT_EQ(GetValue(Line), "mailto:j@example.com");
  // Parameter names match in either case. The quotes stay part of the value, and the semicolon
  // inside them does not end the parameter.
  EXPECT_EQ(GetParamValue(GetParams(Line), "cn"), "\"Doe; John\"");
  EXPECT_EQ(GetParamValue(GetParams(Line), "ROLE"), "CHAIR");
  EXPECT_EQ(GetParamValue(GetParams(Line), "PARTSTAT"), "");
  // Without a colon the line has no name at all; in the next check the semicolon follows the colon
  // and so belongs to the value.
  EXPECT_EQ(GetPropertyName("no colon here"), "");
  EXPECT_EQ(GetParams("SUMMARY:a;b"), "");
  // A ':' inside a parameter ends the parameters there; the rest is value.
  const QString Delegated = QStringLiteral("ATTENDEE;DELEGATED-FROM=\"mailto:a@example.com\":mailto:b@example.com");
  EXPECT_EQ(GetParams(Delegated), "DELEGATED-FROM=\"mailto");
  EXPECT_EQ(GetValue(Delegated), "a@example.com\":mailto:b@example.com");
  // An existing parameter is replaced in place under the name as passed, whatever its case was; a
  // missing one is added, without a leading semicolon when the list was empty.
  EXPECT_EQ(SetParamValue("CN=A;role=X", "ROLE", "CHAIR"), "CN=A;ROLE=CHAIR");
  EXPECT_EQ(SetParamValue("", "RSVP", "TRUE"), "RSVP=TRUE");
  // The outer quotes are taken off and put back, and quotes inside become ^', since a quoted
  // parameter value cannot hold a plain quote.
  EXPECT_EQ(QuoteParamValue("\"Doe, \"Jo\"\""), "\"Doe, ^'Jo^'\"");
}

TEST_F(iCalCodecsTest, TextValuesAreUnescapedAndDecoded)
{
  // Backslashes are doubled for C++, so "\\n" here is the two characters \n in the line. Both \n
  // and \N become CRLF, \r and \R vanish, and a lone backslash at the end is dropped.
  // Quoted-printable is decoded only when the line declares it: Caf=C3=A9 alone stays as it is. A
  // closing "=" is a soft line break and leaves nothing.
  const struct
  {
    const char* Line;
    const char* Expected;
  } Cases[] = {
    {"SUMMARY:a\\, b\\; c\\\\d\\nE\\Nf", "a, b; c\\d\r\nE\r\nf"},
    {"SUMMARY:drop\\r\\Rped", "dropped"},
    {"SUMMARY:quote \\\" kept", "quote \" kept"},
    {"SUMMARY:ends in \\", "ends in "},
    {"DESCRIPTION;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Caf=C3=A9", "Caf\xC3\xA9"},
    {"DESCRIPTION;encoding=quoted-printable;charset=utf-8:Caf=C3=A9 =3D=", "Caf\xC3\xA9 ="},
    {"SUMMARY:Caf=C3=A9", "Caf=C3=A9"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(GetText(QString::fromUtf8(Case.Line)), QString::fromUtf8(Case.Expected)) << Case.Line;

  // Without CHARSET the bytes are read in the configured code page.
  ZelkTest::TScopedCodePage Page(QStringLiteral("windows-1252"));
  // The same two bytes, C3 and A9, are one "é" in UTF-8 but the two characters "Ã" and "©" in
  // windows-1252.
  EXPECT_EQ(GetText("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9"), QString::fromUtf8("Caf\xC3\x83\xC2\xA9"));
}

TEST_F(iCalCodecsTest, TextIsEscapedForWriting)
{
  // CRLF, a lone CR and a lone LF each become a single \n, so CRLF must be taken as a pair. Double
  // quotes need no escape in text.
  EXPECT_EQ(SetText("a,b;c\\d\r\ne\rf\ng \"q\""), "a\\,b\\;c\\\\d\\ne\\nf\\ng \"q\"");
  EXPECT_EQ(GetiCalStr("SUMMARY", "Plain"), "SUMMARY:Plain");
  EXPECT_EQ(GetiCalStr("SUMMARY", QString::fromUtf8("Caf\xC3\xA9")),
            QString::fromUtf8("SUMMARY;CHARSET=UTF-8:Caf\xC3\xA9"));
  const QString Text = QString::fromUtf8("x, y; z\\ \xC3\xA9\r\nnext");
  // The round trip holds because the sample uses CRLF, the form GetText gives back; a lone LF
  // would return as CRLF.
  EXPECT_EQ(GetText(GetiCalStr("DESCRIPTION", Text)), Text);
}

TEST_F(iCalCodecsTest, CategoriesPartAtCommasOnly)
{
  // Blanks inside a category stay, those around it go, and a doubled quote inside quotes stands
  // for one. A trailing comma leaves an empty last category, while empty text has none.
  const struct
  {
    const char* Text;
    QStringList Expected;
  } Cases[] = {
    {"Work,Home", {"Work", "Home"}},
    {"Business Meeting,Travel", {"Business Meeting", "Travel"}},
    {"\"Business Meeting\",Travel", {"Business Meeting", "Travel"}},
    {"  \"Say \"\"hi\"\"\" , Travel", {"Say \"hi\"", "Travel"}},
    {"Work,", {"Work", ""}},
    {"", {}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ReadCategories(QString::fromUtf8(Case.Text)), Case.Expected) << Case.Text;
  const QStringList Written = {"Business Meeting", "a,b"};
  // Writing protects a comma inside a category with a backslash, not with quotes.
  EXPECT_EQ(WriteCategories(Written), "Business Meeting,a\\,b");
}

TEST_F(iCalCodecsTest, LongLinesFoldByOctetsWithoutSplittingACharacter)
{
  const auto Fold = [](const QString& Line) {
    QStringList Lines;
    AppendFolded(Lines, Line);
    return Lines;
  };
  const QStringList Ascii = Fold(QString(200, QLatin1Char('a')));
  // 200 letters part into 75, 74 and 51: each continuation line spends one of its 75 octets on the
  // leading space.
  ASSERT_EQ(Ascii.size(), 3);
  EXPECT_EQ(Ascii[0].size(), 75);
  EXPECT_EQ(Ascii[1], QLatin1Char(' ') + QString(74, QLatin1Char('a')));
  EXPECT_EQ(Ascii[2], QLatin1Char(' ') + QString(51, QLatin1Char('a')));
  EXPECT_EQ(Fold(QString(75, QLatin1Char('a'))).size(), 1);

  // "é" takes two octets, the emoji four (a surrogate pair in UTF-16).
  for (const QString& Unit :
       {QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xE2\x82\xAC")})
  {
    // The prefix takes 8 octets. With "é" only 33 characters fit in the 67 left, so the first line
    // ends at 74 octets and not 75; the limit below is therefore an upper bound.
    const QString Line = QStringLiteral("SUMMARY:") + Unit.repeated(60);
    const QStringList Lines = Fold(Line);
    QString Joined;
    for (int I = 0; I < Lines.size(); ++I)
    {
      EXPECT_LE(Lines[I].toUtf8().size(), 75);
      // A line ending in a high surrogate would mean that the emoji's pair was cut in two.
      EXPECT_FALSE(Lines[I].back().isHighSurrogate());
      Joined += I == 0 ? Lines[I] : Lines[I].mid(1);
    }
    EXPECT_EQ(Joined, Line);
  }
}

TEST_F(iCalCodecsTest, AnEventKeyHashesTheRecurrenceValueAndUID)
{
  // The two parts are joined without a separator, recurrence value first; swapping them would give
  // other keys. Two empty parts give 0, and the readable form below does put a colon between them.
  EXPECT_EQ(EventRemoteKey("20250314T093000Z", "uid-1"), GetStrHashInt64("20250314T093000Zuid-1"));
  EXPECT_EQ(EventRemoteKey("", ""), 0);
  EXPECT_EQ(EventRemoteText("20250314T093000Z", "uid-1"), "20250314T093000Z:uid-1");
}

TEST_F(iCalCodecsTest, ANonIntegerCountIsAConversionError)
{
  EXPECT_EQ(StrToInt(" 42"), 42);
  // Trailing characters make the whole text invalid: "4x" throws instead of being read as 4, while
  // a leading blank is accepted.
  EXPECT_THROW(StrToInt("4x"), EConvertError);
}
