#include "foundation/text/HTMLText.h"

#include "foundation/text/TagText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
QString Fixture(const char* name)
{
  return QString::fromUtf8(ZelkTest::ReadFile(ZelkTest::FixturePath(QString("foundation/text/fixtures/") + name)));
}

TEST(HTMLText, HTMLToTextKeepsOnlyTheVisibleText)
{
  EXPECT_EQ(HTMLToText(Fixture("visible-text.html"), false),
            QString::fromUtf8("Shown\u00A0heading\r\n\r\n"
                              "First paragraph with a bold word and a zerowidth space.\r\n\r\n"
                              "one\r\ntwo three\r\n"
                              "  pre\r\n   kept\r\n\r\n"
                              "line\r\nbreak <tag> & more\r\n\r\n"
                              "a\tb\r\nc\td\r\n\r\n"
                              "End"));
}

// Made once with "libreoffice --headless --convert-to html libreoffice-note.fodt".
TEST(HTMLText, HTMLToTextOfALibreOfficeExport)
{
  EXPECT_EQ(HTMLToText(Fixture("libreoffice-note.html"), false),
            "Bank login\r\n\r\n"
            "The account number is 12-345-678 and the PIN is kept elsewhere.\r\n\r\n"
            "Password hint: a<b>c & more\r\n\r\n"
            "Call the branch\r\n\r\nAsk for the card\r\n\r\n"
            "Code\tUse\r\n4711\tOnline\r\n\r\n"
            "Web: https://bank.example/login");
}

// A canned response is plain text in HTML: saved from a plain-text mail its lines end in CR LF
// only, from the HTML editor in <br> and a line end. Each comes back with its lines.
TEST(HTMLText, HTMLToTextOfAFragmentKeepsItsLines)
{
  const struct
  {
    const char* Html;
    const char* Text;
  } cases[] = {
    {"Hello,<BR>see you", "Hello,\r\nsee you"},
    {"Dear Ann,\r\nthanks.\r\n\r\nBob", "Dear Ann,\r\nthanks.\r\n\r\nBob"},
    {"a<br>\r\nb<br>\r\n<br>\r\nc", "a\r\nb\r\n\r\nc"},
    {"a<br><br>\nb", "a\r\n\r\nb"},
    {"<p>one</p>\r\n<p>two</p>", "one\r\n\r\ntwo"},
    {"\r\n  <b>x</b> \r\n  y \r\n", "x\r\ny"},
    {"<table><tr><td>a\r\n</td><td>b</td></tr></table>", "a\tb"},
    {"tail<br>", "tail\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HTMLToText(c.Html, true), c.Text) << c.Html;
  // As the compose window saves a plain-text body and inserts it again.
  const QString plain = "Dear Ann,\r\nsee www.x.org & co.\r\n\r\nBob";
  EXPECT_EQ(HTMLToText("<DIV style=\"COLOR:black;FONT-SIZE:10pt;FONT-FAMILY:Arial\">" + TextToHTML(plain) + "</DIV>", true), plain);
  // Outside fragments line ends are white space, as a browser shows them.
  EXPECT_EQ(HTMLToText("line 1\r\nline 2", false), "line 1 line 2");
}

TEST(HTMLText, HTMLToTextOfFragmentsAndOddInput)
{
  EXPECT_EQ(HTMLToText("<b>bold</b> and <i>it</i>", true), "bold and it");
  EXPECT_EQ(HTMLToText("", false), "");
  EXPECT_EQ(HTMLToText("<p>unclosed <b>tags <div>and", false), "unclosed tags\r\n\r\nand");
  EXPECT_EQ(HTMLToText("plain text only", false), "plain text only");
  // Nesting far deeper than any page must neither crash, nor stall the parser, nor lose text.
  const int depth = 100000;
  const auto deep = [&](const QString& tag) {
    return QString("<%1>").arg(tag).repeated(depth) + "deep <script>x</script>" + QString("</%1>").arg(tag).repeated(depth)
           + " end";
  };
  EXPECT_EQ(HTMLToText(deep("span"), false), "deep end");
  EXPECT_EQ(HTMLToText(deep("div"), false), "deep\r\nend");
}

// A password such as a<b>c in HTML or pasted text survives the way into tag text.
TEST(HTMLText, TextFromOutsideNeverBecomesMarkup)
{
  const QString html = "<p>PIN a&lt;b&gt;c and &amp;lt;x&amp;gt; at www.x.org</p>";
  const QString plain = HTMLToText(html, false);
  EXPECT_EQ(plain, "PIN a<b>c and &lt;x&gt; at www.x.org");
  const QString tagText = TextToHTML(plain);
  EXPECT_EQ(tagText, "PIN a&lt;b&gt;c and &<m></m>lt;x&<m></m>gt; at <a href=\"https://www.x.org\">www.x.org</a>");
  EXPECT_EQ(TagTextToText(tagText), plain);
}

TEST(HTMLText, TextToHTML)
{
  const struct
  {
    const char* Plain;
    const char* TagText;
  } cases[] = {
    {"a<b>c", "a&lt;b&gt;c"},
    {"x<www.x.org>", "x&lt;<a href=\"https://www.x.org\">www.x.org</a>&gt;"},
    {"mail: a@b.org & co\r\nnext", "mail: <a href=\"mailto:a@b.org\">a@b.org</a> & co\r\nnext"},
    {"", ""},
    // Without a markup character or a dot the text stays as it is: an address needs a dot.
    {"Bank account 1615 \xE6\xBC\xA2\xE5\xAD\x97", "Bank account 1615 \xE6\xBC\xA2\xE5\xAD\x97"},
    {"http://localhost:8080/x user@localhost", "http://localhost:8080/x user@localhost"},
    {"a>b", "a&gt;b"},
    {"R&D &lt;", "R&D &<m></m>lt;"},
    // Quotes, commas and blanks of any kind end an address; the link takes none of them.
    {"\xE2\x80\x9Cwww.x.org\xE2\x80\x9D, 'a@b.org'\tftp.y.org,z",
     "\xE2\x80\x9C<a href=\"https://www.x.org\">www.x.org</a>\xE2\x80\x9D, '<a href=\"mailto:a@b.org\">a@b.org</a>'\t"
     "<a href=\"ftp://ftp.y.org\">ftp.y.org</a>,z"},
    // Schemes and ".com" in any case; a scheme without "//" stays as it is; a letter outside
    // ASCII that only looks like one of a scheme makes none.
    {"HTTPS://X.ORG/A and Shop.COM, ME@X.ORG", "<a href=\"HTTPS://X.ORG/A\">HTTPS://X.ORG/A</a> and "
                                             "<a href=\"https://Shop.COM\">Shop.COM</a>, "
                                             "<a href=\"mailto:ME@X.ORG\">ME@X.ORG</a>"},
    {"mailto:a@b.org telnet:host.lan", "<a href=\"mailto:a@b.org\">mailto:a@b.org</a> "
                                       "<a href=\"telnet:host.lan\">telnet:host.lan</a>"},
    {"\xC5\xBFsh://host.lan caf\xC3\xA9.com", "\xC5\xBFsh://host.lan <a href=\"https://caf\xC3\xA9.com\">caf\xC3\xA9.com</a>"},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(TextToHTML(QString::fromUtf8(c.Plain)), QString::fromUtf8(c.TagText)) << c.Plain;
    EXPECT_EQ(TagTextToText(TextToHTML(QString::fromUtf8(c.Plain))), QString::fromUtf8(c.Plain)) << c.Plain;
  }
  EXPECT_EQ(TextToHTMLBody("a<b> & \"q\"\r\nsee www.x.org?a=1&b=2\nend"),
            "a&lt;b&gt; &amp; &quot;q&quot;<br>\r\nsee "
            "<a href=\"https://www.x.org?a=1&amp;b=2\">www.x.org?a=1&amp;b=2</a><br>\r\nend");
  EXPECT_EQ(HTMLToText(TextToHTMLBody("a<b>\r\nc & d"), true), "a<b>\r\nc & d");
}

TEST(HTMLText, TextIsHTML)
{
  const struct
  {
    const char* Text;
    bool Html;
  } cases[] = {
    {"<B>x</B>", true},   {"a<br>b", true},     {"fish &amp; chips", true}, {"x &NBSP;y", true},
    {"<div>", true},      {"a < b > c", false}, {"<b>unclosed", false},     {"plain", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextIsHTML(c.Text), c.Html) << c.Text;
}
}
