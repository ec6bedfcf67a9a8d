/*
 * Runs tables of raw header text through the decoding functions, and sends values through the
 * matching formatters and back. Each round trip has to return the value it started from, and the
 * tests for encoded words and parameters also limit the length of the lines produced. Expected
 * values are Unicode text, so a wrong charset shows up as wrong letters.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/mail/mime/EncodedWords.h"
#include "model/mail/mime/InternetDate.h"
#include "model/mail/mime/MailAddress.h"
#include "model/mail/mime/MimeHeaders.h"

// The readers of header texts: encoded words, structured parameters, address lists, dates.
namespace
{
TEST(EncodedWordsTest, DecodesWordsInTheirOwnCharsets)
{
  struct TCase
  {
    const char* Raw;
    const char* CharSet;
    QString Expected;
  };
  // White space between two neighbouring encoded words is dropped, even across a folded line, but
  // kept next to ordinary text. Bytes are joined before decoding: the first half of the split pair
  // ends with D1 and the second begins with 80, together one letter. An underscore in a Q word is
  // a space, and a language suffix such as *en is ignored. Broken words or unknown encodings stay
  // as written. The second argument is the charset for raw bytes outside any word.
  const TCase Cases[] = {
    {"=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "", QString::fromUtf8("Привет")},
    {"=?UTF-8?B?0J/RgNC4?= =?UTF-8?B?0LLQtdGC?=", "", QString::fromUtf8("Привет")},
    // A character split between two words comes out whole.
    {"=?utf-8?B?0J/R?= =?utf-8?B?gNC4?=", "", QString::fromUtf8("При")},
    {"=?iso-2022-jp?B?GyRCRnxLXDhsGyhC?=", "", QString::fromUtf8("日本語")},
    {"Re: =?utf-8?Q?caf=C3=A9_au_lait?= now", "", QString::fromUtf8("Re: café au lait now")},
    {"=?utf-8*en?Q?hi?=", "", "hi"},
    {"=?bogus", "", "=?bogus"},
    {"a =?utf-8?X?zz?= b", "", "a =?utf-8?X?zz?= b"},
    {"\xF0\xD2\xC9", "koi8-r", QString::fromUtf8("При")},
    {"=?utf-8?q?a?=\r\n =?utf-8?q?b?=", "", "ab"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(EncodedWords::DecodeHeader(C.Raw, QString::fromLatin1(C.CharSet)), C.Expected) << C.Raw;
}

TEST(EncodedWordsTest, EncodedHeadersDecodeBackInShortWords)
{
  // The last text merely looks like an encoded word and must come back as the same characters, not
  // as its inner text.
  const QString Texts[] = {"plain ascii", QString::fromUtf8("Привет, мир! ") + QString(40, u'ж'),
                           QString::fromUtf8("日本語のテキストがここに長く続きます日本語のテキスト"),
                           "=?looks?Q?encoded?="};
  // Some pairs do not fit, such as Japanese text in koi8-r. The encoder then has to use a charset
  // that can hold the text; decoding still works because each word names its own charset.
  for (const QString CharSet : {"UTF-8", "koi8-r", "iso-2022-jp"})
    for (const QString& Text : Texts)
    {
      const QByteArray Encoded = EncodedWords::EncodeHeader(Text, CharSet);
      EXPECT_EQ(EncodedWords::DecodeHeader(Encoded), Text) << CharSet.toStdString() << Encoded.constData();
      // An encoded word may be at most 75 characters long. Trimming takes off the folding space
      // and the CR left by the split, which are not part of the word.
      for (const QByteArray& Line : Encoded.split('\n'))
        EXPECT_LE(Line.trimmed().size(), 75) << Encoded.constData();
    }
}

TEST(MimeHeadersTest, ParametersAreJoinedAndDecoded)
{
  struct TCase
  {
    const char* Raw;
    const char* Name;
    QString Expected;
  };
  // Numbered pieces are joined by number, not by position: *1="b" before *0="a" gives "ab". A
  // percent-encoded piece may be followed by a plain one. A semicolon inside quotes does not end
  // the value, encoded words are decoded even inside quotes, and a missing parameter gives an
  // empty text.
  const TCase Cases[] = {
    {"attachment; filename*=utf-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf", "filename", QString::fromUtf8("отчёт.pdf")},
    {"attachment; filename*0*=utf-8''%D0%BE%D1%82; filename*1=\"ch.txt\"", "filename", QString::fromUtf8("отch.txt")},
    {"attachment; filename*1=\"b\"; filename*0=\"a\"", "filename", "ab"},
    {"text/plain; name=\"a;b.txt\"; charset=us-ascii", "charset", "us-ascii"},
    {"text/plain; name=\"a;b.txt\"", "name", "a;b.txt"},
    {"image/png; name=\"=?UTF-8?B?0YTQvtGC0L4=?=.png\"", "name", QString::fromUtf8("фото.png")},
    {"text/plain; charset = \"koi8-r\"", "charset", "koi8-r"},
    {"text/plain; name=\"a\\\"q\"", "name", "a\"q"},
    {"text/plain", "charset", ""},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(MimeHeaders::ParseStructured(C.Raw).Parameter(C.Name), C.Expected) << C.Raw;
  // The main value is trimmed and put in lower case, so callers can compare it directly.
  EXPECT_EQ(MimeHeaders::ParseStructured(" Multipart/Mixed ; boundary=x").Value, "multipart/mixed");
}

TEST(MimeHeadersTest, FormattedParametersReadBack)
{
  for (const QString& Value : {QString("plain.txt"), QString("with space;semi\"quote.txt"),
                              QString::fromUtf8("отчёт за квартал с очень длинным названием файла.pdf")})
  {
    // FormatParameter supplies its own leading separator, so its result is appended straight to
    // the value.
    const QByteArray Field = "attachment" + MimeHeaders::FormatParameter("filename", Value);
    QByteArray Unfolded = Field;
    // Only the line breaks are taken out; the space or tab that starts a folded line stays, and
    // the parser has to skip it.
    Unfolded.replace("\r\n", "");
    EXPECT_EQ(MimeHeaders::ParseStructured(Unfolded).Parameter("filename"), Value) << Field.constData();
    // Splitting at LF leaves the CR on each folded line, so it counts towards the 78 as well.
    for (const QByteArray& Line : Field.split('\n'))
      EXPECT_LE(Line.size(), 78);
  }
}

TEST(MailAddressTest, ListsGiveNamesAndAddresses)
{
  struct TCase
  {
    const char* Raw;
    QList<TMailAddress> Expected;
  };
  // Group names disappear and their members join the flat list, so an empty group gives no entry.
  // A comma inside quotes does not split a mailbox, a comment after a bare address becomes its
  // name, and a relay route before the real address is dropped.
  const TCase Cases[] = {
    {"Ann <ann@x.org>, bob@y.org", {{"Ann", "ann@x.org"}, {"", "bob@y.org"}}},
    {"\"Doe, John\" <j@x.org>", {{"Doe, John", "j@x.org"}}},
    {"c@z.org (Carl Z)", {{"Carl Z", "c@z.org"}}},
    {"team: d@z.org, Eve <e@z.org>;, f@z.org", {{"", "d@z.org"}, {"Eve", "e@z.org"}, {"", "f@z.org"}}},
    {"undisclosed-recipients:;", {}},
    {"=?utf-8?B?0JDQvdC90LA=?= <anna@x.ru>", {{QString::fromUtf8("Анна"), "anna@x.ru"}}},
    {"\"Quote \\\"Q\\\" Name\" <q@x.org>", {{"Quote \"Q\" Name", "q@x.org"}}},
    {"<@relay.org:user@x.org>", {{"", "user@x.org"}}},
    {"", {}},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ParseMailAddresses(QByteArray(C.Raw)), C.Expected) << C.Raw;
}

TEST(MailAddressTest, FormattedMailboxesReadBack)
{
  // Covers the three kinds of name: none, one whose comma would split the list if left unquoted,
  // and one outside ASCII.
  for (const TMailAddress& A : {TMailAddress{"", "a@x.org"}, TMailAddress{"Doe, John", "j@x.org"},
                               TMailAddress{QString::fromUtf8("Анна Петрова"), "anna@x.ru"}})
    EXPECT_EQ(ParseMailAddresses(FormatMailAddress(A)), QList<TMailAddress>{A});
}

// What an address field shows is what the user typed: names never as encoded words, quoted
// only where a character would split them, and read back by the field's own parser.
TEST(MailAddressTest, TheTextOfAFieldShowsNamesAsTheyAreAndReadsBack)
{
  // Letters outside ASCII need no quotes, but a comma or a quote mark does, and inner quotes get a
  // backslash. Otherwise the text after a comma would read back as a second mailbox.
  const struct
  {
    TMailAddress Address;
    const char* Text;
  } Cases[] = {
    {{"", "a@x.org"}, "a@x.org"},
    {{QString::fromUtf8("Björn Berg"), "b@x.org"}, "Björn Berg <b@x.org>"},
    {{"Doe, John", "j@x.org"}, "\"Doe, John\" <j@x.org>"},
    {{QString::fromUtf8("Анна \"Аня\" Петрова, ООО"), "anna@x.ru"}, "\"Анна \\\"Аня\\\" Петрова, ООО\" <anna@x.ru>"},
  };
  for (const auto& Case : Cases)
  {
    const QString Text = MailAddressText(Case.Address);
    EXPECT_EQ(Text, QString::fromUtf8(Case.Text));
    EXPECT_EQ(ParseMailAddresses(Text), QList<TMailAddress>{Case.Address}) << Case.Text;
  }
}

TEST(InternetDateTest, DatesReadInUTC)
{
  struct TCase
  {
    const char* Text;
    const char* UTC;  // empty: no date
  };
  // The offset is subtracted to reach UTC: 15:04 at -0530 becomes 20:34, and 08:00 EST, five hours
  // behind, becomes 13:00. Two-digit years split by century, 23 to 2023 and 99 to 1999. The leap
  // second 23:59:60 is read as 23:59:59. A date without a zone counts as UTC, and an impossible
  // day such as 31 February gives no date rather than one in March.
  const TCase Cases[] = {
    {"Mon, 2 Jan 2006 15:04:05 +0100", "2006-01-02T14:04:05Z"},
    {"2 Jan 2006 15:04 -0530", "2006-01-02T20:34:00Z"},
    {"Tue, 14 Mar 2023 08:00:00 EST", "2023-03-14T13:00:00Z"},
    {"Tue, 14 Mar 2023 08:00:00 PDT", "2023-03-14T15:00:00Z"},
    {"Tue, 14 Mar 2023 08:00:00 GMT (comment)", "2023-03-14T08:00:00Z"},
    {"Tue, 14 Mar 23 08:00:00 UT", "2023-03-14T08:00:00Z"},
    {"Fri, 1 Jan 99 00:00:00 -0000", "1999-01-01T00:00:00Z"},
    {"Sat, 31 Dec 2016 23:59:60 +0000", "2016-12-31T23:59:59Z"},
    {"Mon,2 Jan 2006 15:04:05 +01:00", "2006-01-02T14:04:05Z"},
    {"Jan 2 15:04:05 2006", "2006-01-02T15:04:05Z"},
    {"Mon, 31 Feb 2006 15:04:05 +0100", ""},
    {"yesterday", ""},
    {"", ""},
  };
  for (const TCase& C : Cases)
  {
    const QDateTime Moment = ParseInternetDate(C.Text);
    // An invalid date is shown as an empty text, which matches the empty entries of the table.
    EXPECT_EQ(Moment.isValid() ? Moment.toUTC().toString(Qt::ISODate) : QString(), QString::fromLatin1(C.UTC))
      << C.Text;
  }
}
}
