/*
 * Checks the mail text functions with tables of input and expected output, from reply subjects and
 * header parameters to dates, HTML and line wrapping. The functions work on plain strings, so no
 * vault is opened; the one that takes a database gets an unconnected one. Dates depend on the
 * local time zone, so that test sets its own.
 */
#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "TestSupport.h"
#include "foundation/db/DB.h"
#include "foundation/text/DateTexts.h"
#include "model/mail/MailText.h"

// The mail text routines: reply subjects, parameters, dates, addresses as HTML, wrapping.
namespace
{
TEST(MailTextTest, ReplySubject)
{
  struct TCase
  {
    const char* Subject;
    bool StripOnly;
    const char* Expected;
  };
  // Repeated reply prefixes shrink to one, and forms such as "AW[3]:" count as "Re:". A counter
  // that is zero, negative or no number makes the prefix ordinary text, and so do blanks in front
  // of it. With StripOnly the known prefixes all go and none is added.
  const TCase Cases[] = {
    {"Re: Re: Fwd: hello", false, "Re: Fw: hello"},
    {"Fwd: Re: hello", false, "Fw: Re: hello"},
    {"FWD: hello", false, "Re: Fw: hello"},
    {"AW[3]: Test", false, "Re: Test"},
    {"Subject: x", false, "Re: Subject: x"},
    {"a: x", false, "Re: a: x"},
    {"RE: res[2]: Fw: text", true, "text"},
    {"Re[-1]: x", false, "Re: Re[-1]: x"},
    {"Re[0]: x", false, "Re: Re[0]: x"},
    {"Re[x]: y", false, "Re: Re[x]: y"},
    {"  Re: x", false, "Re:   Re: x"},
    {"hello", false, "Re: hello"},
    {"", false, "Re: "},
    {"Res:   spaced", true, "spaced"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ReplySubject(C.Subject, C.StripOnly), QString::fromUtf8(C.Expected)) << C.Subject;
}

TEST(MailTextTest, GetSubValue)
{
  struct TCase
  {
    const char* Value;
    const char* Name;
    const char* Expected;
  };
  // A value ends at the first ";", even inside quotes, so the boundary "a;b" is read as "a".
  const TCase Cases[] = {
    {"text/plain; charset=\"utf-8\"; format=flowed", "charset", "utf-8"},
    {"text/plain; charset = \"koi8-r\"", "CHARSET", "koi8-r"},
    {"text/plain; charset=iso-8859-1", "charset", "iso-8859-1"},
    {"multipart/mixed; boundary=\"a;b\"", "boundary", "a"},
    {"text/plain", "charset", ""},
    {"text/plain; xcharset=a; charset=b", "charset", "a"},  // found anywhere, first occurrence
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(GetSubValue(C.Value, C.Name), QString::fromLatin1(C.Expected)) << C.Value;
}

TEST(MailTextTest, InternetDatesBecomeLocalTimeByTheRulesOfTheirOwnDate)
{
  // The expected times hold for Berlin only, so the zone is fixed for the length of the test.
  ZelkTest::ScopedTimeZone Zone("Europe/Berlin");
  struct TCase
  {
    const char* Text;
    const char* Local;  // empty: no date
  };
  // EDT is four hours behind UTC: 08:00 is 12:00 UTC and 14:00 in Berlin. A text without a time of
  // day gives no date.
  const TCase Cases[] = {
    {"Mon, 15 Jan 2024 12:00:00 +0000", "2024-01-15 13:00:00"},  // winter: +1
    {"Mon, 15 Jul 2024 12:00:00 +0000", "2024-07-15 14:00:00"},  // summer: +2
    {"15 Jul 2024 08:00:00 EDT", "2024-07-15 14:00:00"},        {"Mon, 15 Jul 2024", ""}, {"", ""},
  };
  for (const TCase& C : Cases)
  {
    const TDateTime Local = StrInternetToLocalDateTime(C.Text);
    EXPECT_EQ(Local.IsNone() ? QString() : Local.ToQDateTime().toString("yyyy-MM-dd HH:mm:ss"),
              QString::fromLatin1(C.Local))
      << C.Text;
  }
  const TCase Received[] = {
    {"from a.example by b.example; Tue, 16 Jul 2024 10:00:00 +0200", "2024-07-16 10:00:00"},
    {"by b.example id 1 Tue, 16 Jul 2024 10:00:00 +0200", "2024-07-16 10:00:00"},  // no ";": from the month on
    {"from a.example by b.example", ""},
  };
  for (const TCase& C : Received)
  {
    const TDateTime Local = HeaderStrToDateTime(C.Text);
    EXPECT_EQ(Local.IsNone() ? QString() : Local.ToQDateTime().toString("yyyy-MM-dd HH:mm:ss"),
              QString::fromLatin1(C.Local))
      << C.Text;
  }
}

TEST(MailTextTest, AddressesAsHTML)
{
  const QString Link = "&lt;<a href=\"mailto:a@x.org\">a@x.org</a>&gt;";
  EXPECT_EQ(ToHTML(TMailAddress{"Ann", "a@x.org"}), "Ann " + Link);
  // A name equal to the address is left out, so that the address does not appear twice.
  EXPECT_EQ(ToHTML(TMailAddress{"a@x.org", "a@x.org"}), Link);
  EXPECT_EQ(ToHTML(TMailAddress{"Team", ""}), "Team ");
  EXPECT_EQ(ToHTML(TMailAddress{"", ""}), "");
  EXPECT_EQ(ToHTML(QList<TMailAddress>{{"Ann", "a@x.org"}, {"Team", ""}}), "Ann " + Link + ", Team ");
  // A sender's name is text, never markup.
  EXPECT_EQ(ToHTML(TMailAddress{"<b>x</b>", "a@x.org"}), "&lt;b&gt;x&lt;/b&gt; " + Link);
}

TEST(MailTextTest, GetMIMEType)
{
  const std::pair<const char*, const char*> Cases[] = {{".jpg", "image/jpeg"},
                                                       {".JPEG", "image/jpeg"},
                                                       {".png", "image/png"},
                                                       {".Gif", "image/gif"},
                                                       {".bmp", "image/bmp"},
                                                       {".pdf", ""},
                                                       {"", ""}};
  for (const auto& [Ext, Type] : Cases)
    EXPECT_EQ(GetMIMEType(Ext), QString::fromLatin1(Type)) << Ext;
}

TEST(MailTextTest, FontFaceNamesSurviveProtection)
{
  const QString Html = "<font face=\"Times New Roman\" size=2>a b</font><font face='Arial\r\nBlack'>";
  const QString Protected = FontFaceNamesProtect(Html, false);
  // Blanks inside a font name become character 1, while the one before size stays. A line break in
  // a name is dropped for good, so "ArialBlack" does not get it back.
  EXPECT_EQ(Protected, QString("<font face=\"Times\x01New\x01Roman\" size=2>a b</font><font face='ArialBlack'>"));
  EXPECT_EQ(FontFaceNamesProtect(Protected, true),
            "<font face=\"Times New Roman\" size=2>a b</font><font face='ArialBlack'>");
  EXPECT_EQ(FontFaceNamesRestore("<font face=\"Times\r\n New\">x\r\ny</font>"),
            "<font face=\"Times New\">x\r\ny</font>");
}

TEST(MailTextTest, FormatLinesMaxLengthWrapsAtBlanks)
{
  // A word longer than the limit has no blank to break at and stays in one piece.
  const QString Long(200, u'x');
  EXPECT_EQ(FormatLinesMaxLength(Long, false, 78), Long);

  QString Words;
  for (int I = 0; I < 60; ++I)
    Words += QString("word%1 ").arg(I);
  // The long word stands among short ones, so it has to get a line of its own without spoiling the
  // lines around it.
  Words += "tail " + Long + " end";
  for (bool Html : {false, true})
  {
    const QString Wrapped = FormatLinesMaxLength(Words, Html, 78);
    const QStringList Lines = Wrapped.split("\r\n");
    for (const QString& Line : Lines)
      EXPECT_TRUE(Line.size() <= 78 || Line.trimmed() == Long) << Line.toStdString();
    // Nothing is lost: plain text drops the break's blank, HTML keeps it.
    EXPECT_EQ(Html ? Lines.join(QString()) : Lines.join(u' '), Words);
  }
  // Line breaks at the start are dropped, a blank line in the middle is kept, and the lone CR at
  // the end becomes CRLF.
  EXPECT_EQ(FormatLinesMaxLength("\r\n\nfirst\r\n\r\nlast\r", false, 78), "first\r\n\r\nlast\r\n");

  // The blank after "Times" stands at the wrap position; the name stays whole.
  const QString Font = QString(60, u'a') + " <font face=\"Times New Roman\">x</font>";
  // 60 letters, a blank, "<font", a blank and face="Times make 60 + 1 + 5 + 1 + 11 = 78
  // characters. The break therefore moves back to the blank before face, which is kept at the
  // start of the next line.
  EXPECT_EQ(FormatLinesMaxLength(Font, true, 78), QString(60, u'a') + " <font\r\n face=\"Times New Roman\">x</font>");
}

TEST(MailTextTest, ABlankMessageIdReadsNothing)
{
  // The blank id has to be recognised before the database is used.
  TDB DB;  // never connected: a read would raise
  EXPECT_EQ(GetIdMessage(DB, "  ", 100), 0);
}
}
