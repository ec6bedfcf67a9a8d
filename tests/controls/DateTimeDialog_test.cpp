#include "controls/DateTimeDialog.h"

#include <gtest/gtest.h>

namespace
{
const QDateTime Moment(QDate(2026, 3, 5), QTime(14, 7, 9));

struct TLocaleCase
{
  const char* Name;
  QLocale Locale;
};
const TLocaleCase Locales[] = {{"C", QLocale::c()}, {"de_DE", QLocale(QLocale::German, QLocale::Germany)}};
}

// The picture the user edits and the format kept: months and minutes told apart, the hour
// letters of the picture lower case only, AM/PM letters, and every other character literal.
TEST(DateTimeFormats, PicturesAndFormatsConvertBothWays)
{
  for (const TLocaleCase& Locale : Locales)
  {
    const TFormatSettings Settings = TFormatSettings::FromLocale(Locale.Locale);
    const QString DateSep = FormatDateTimePicture("/", Moment, Settings);
    const QString TimeSep(Settings.TimeSeparator);
    const struct
    {
      QString Format;
      QString Picture;
    } Shown[] = {
      {"dd.mm.yy", "dd.MM.yy"},
      {"yyyy/mm/dd hh:mm", "yyyy" + DateSep + "MM" + DateSep + "dd hh" + TimeSep + "mm"},
      {"h:nn am/pm", "h" + TimeSep + "mm tt"},
      {"hh:nn:ss a/p", "hh" + TimeSep + "mm" + TimeSep + "ss t"},
      {"d-mmm-yy", "d-MMM-yy"},
      {"'Day' d", "Day d"},
      {"h mmmm", "h mmmm"},  // right after the hour m is the minutes
      {"h:n  mm", "h" + TimeSep + "m  MM"},  // three places after it the month
    };
    for (const auto& Case : Shown)
      EXPECT_EQ(ToWinFormat(Case.Format, Settings), Case.Picture) << Locale.Name << " " << Case.Format.toStdString();
  }
  const struct
  {
    QString Picture;
    QString Format;
  } Typed[] = {
    {"dd.MM.yy", "dd'.'mm'.'yy"},
    {"dd.MM.yyyy HH:mm", "dd'.'mm'.'yyyy' HH:'nn"},
    {"h:mm tt", "h':'nn' 'ampm"},
    {"h:mm t", "h':'nn' 'a/p"},
    {"yyyy-MM-dd", "yyyy'-'mm'-'dd"},
    {"dd (", "dd' ("},  // a literal at the end stays open
    {"", ""},
  };
  for (const auto& Case : Typed)
    EXPECT_EQ(ToInternalFormat(Case.Picture), Case.Format) << Case.Picture.toStdString();
  // The typed upper-case H is text: the inserted moment shows it.
  EXPECT_EQ(FormatDateTimePicture(ToInternalFormat("dd.MM.yyyy HH:mm"), Moment,
                                  TFormatSettings::FromLocale(QLocale::c())),
            "05.03.2026 HH:07");
}

// The shorthands become the locale's own formats in the dialog's letters, giving what the
// locale gives; the long date keeps no slash, and other entries stay as they are.
TEST(DateTimeFormats, ShorthandsBecomeTheLocalesFormats)
{
  for (const TLocaleCase& Locale : Locales)
  {
    const TFormatSettings Settings = TFormatSettings::FromLocale(Locale.Locale);
    const QLocale& L = Settings.Locale;
    const struct
    {
      const char* Entry;
      QString Expected;
    } Cases[] = {
      {"t", L.toString(Moment, Settings.ShortTimeFormat)},
      {"tt", L.toString(Moment, Settings.LongTimeFormat)},
      {"ddddd", L.toString(Moment, Settings.ShortDateFormat)},
      {"dddddd", L.toString(Moment, Settings.LongDateFormat).replace(u'/', u'.')},
      {"c", L.toString(Moment, Settings.ShortDateFormat + u' ' + Settings.LongTimeFormat)},
    };
    for (const auto& Case : Cases)
    {
      const QString Format = ExpandDateTimeShorthand(Case.Entry, Settings);
      EXPECT_NE(Format, Case.Entry) << Locale.Name;
      EXPECT_EQ(FormatDateTimePicture(Format, Moment, Settings), Case.Expected) << Locale.Name << " " << Case.Entry;
    }
    for (const char* Kept : {"dd.mm.yy", "T", " t", "ttt", ""})
      EXPECT_EQ(ExpandDateTimeShorthand(Kept, Settings), Kept) << Locale.Name;
  }
}

// The stored list: only an entry with a comma or a double quote is quoted, blanks belong to
// their entry, and every list reads back as written.
TEST(DateTimeFormats, StoredListReadsBackEntryForEntry)
{
  const QStringList Lists[] = {
    {"t", "dddd, d. mmmm yyyy", "say \"hi\"", " hh:nn ", "a,\"b\",c"},
    {"only"},
    {"", "x", ""},
    {},
  };
  for (const QStringList& List : Lists)
    EXPECT_EQ(DateTimeFormatsFromText(DateTimeFormatsToText(List)), List) << DateTimeFormatsToText(List).toStdString();
  EXPECT_EQ(DateTimeFormatsToText({"dd.mm.yy", "dddd, d", " a b"}), "dd.mm.yy,\"dddd, d\", a b");
  EXPECT_EQ(DateTimeFormatsFromText("a,\"b,\"\"c\"\"\",d"), (QStringList{"a", "b,\"c\"", "d"}));
}
