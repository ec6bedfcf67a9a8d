#include <gtest/gtest.h>

#include "foundation/text/HTMLText.h"
#include "mail/html/ComposeHTML.h"
#include "mail/html/HTMLToView.h"

// The HTML the compose window writes: a font's style, new tables, quotations pasted, the font
// size buttons' steps, and the body carried between the two editors with the signature's place.
namespace
{
QFont MakeFont(const char* Family, int Points, bool Bold = false, bool Italic = false, bool Underline = false,
               bool Strike = false)
{
  QFont Font(QString::fromUtf8(Family));
  Font.setPointSize(Points);
  Font.setBold(Bold);
  Font.setItalic(Italic);
  Font.setUnderline(Underline);
  Font.setStrikeOut(Strike);
  return Font;
}

TEST(ComposeHTMLTest, AFontsStyleListsFamilySizeColourAndStylesInTheirOrder)
{
  const struct
  {
    const char* Name;
    QFont Font;
    TColor Color;
    const char* Style;
  } Cases[] = {
    {"bold underlined in the window-text colour", MakeFont("Tahoma", 10, true, false, true), clWindowText,
     "FONT-FAMILY:tahoma, sans-serif;FONT-SIZE:10pt;FONT-WEIGHT:bold;TEXT-DECORATION: underline;"},
    {"the same in red", MakeFont("Tahoma", 10, true, false, true), clRed,
     "FONT-FAMILY:tahoma, sans-serif;FONT-SIZE:10pt;COLOR:#ff0000;FONT-WEIGHT:bold;TEXT-DECORATION: underline;"},
    {"black is the window-text colour", MakeFont("Tahoma", 10), clBlack, "FONT-FAMILY:tahoma, sans-serif;FONT-SIZE:10pt;"},
    {"a serif face", MakeFont("Georgia", 12), clWindowText, "FONT-FAMILY:georgia,serif;FONT-SIZE:12pt;"},
    {"blue: the colour's bytes in red, green, blue order", MakeFont("Arial", 9), TColor(0x804020),
     "FONT-FAMILY:arial, sans-serif;FONT-SIZE:9pt;COLOR:#204080;"},
    {"italic struck out and underlined", MakeFont("Verdana", 11, false, true, true, true), clWindowText,
     "FONT-FAMILY:verdana, sans-serif;FONT-SIZE:11pt;FONT-STYLE:italic;TEXT-DECORATION:line-through underline;"},
    {"a name that would leave the attribute", MakeFont("Evil\"><script>;x", 10), clWindowText,
     "FONT-FAMILY:evilscriptx, sans-serif;FONT-SIZE:10pt;"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(StyleValueByFont(Case.Font, Case.Color), QString::fromUtf8(Case.Style)) << Case.Name;
}

TEST(ComposeHTMLTest, FontNamesGetTheirGenericFamily)
{
  const std::pair<const char*, const char*> Cases[] = {
    {"Georgia", "georgia,serif"},
    {"Garamond", "garamond,serif"},
    {"Times New Roman", "times new roman,serif"},
    {"serif", "serif"},
    {"Sans-Serif", "sans-serif"},
    {"DejaVu Sans", "dejavu sans, sans-serif"},
  };
  for (const auto& [Name, Names] : Cases)
    EXPECT_EQ(GetHTMLFontNames(QString::fromUtf8(Name)), QString::fromUtf8(Names)) << Name;
}

TEST(ComposeHTMLTest, ATablesCellsShareItsWidthInItsUnit)
{
  EXPECT_EQ(TableHTML(3, 3, 100, true),
            QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 width=100%>") +
              QStringLiteral("<tr><td width=33%></td><td width=33%></td><td width=33%></td></tr>").repeated(3) +
              QStringLiteral("</table>"));
  EXPECT_EQ(TableHTML(2, 4, 600, false),
            QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 width=600>") +
              QStringLiteral("<tr>") + QStringLiteral("<td width=150></td>").repeated(4) + QStringLiteral("</tr>") +
              QStringLiteral("<tr>") + QStringLiteral("<td width=150></td>").repeated(4) + QStringLiteral("</tr>") +
              QStringLiteral("</table>"));
}

TEST(ComposeHTMLTest, TextPastedAsAQuoteStaysText)
{
  EXPECT_EQ(PastedTextAsHTML(QStringLiteral("<b>x</b> & y")), QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y"));
  EXPECT_EQ(PastedTextAsHTML(QStringLiteral("one\r\ntwo\nthree\rfour")),
            QStringLiteral("one<br>two<br>three<br>four"));
  EXPECT_TRUE(QuoteBlockHTML(QStringLiteral("q")).startsWith(QStringLiteral("<BLOCKQUOTE style=\"")));
  EXPECT_TRUE(QuoteBlockHTML(QStringLiteral("q")).endsWith(QStringLiteral(">q</BLOCKQUOTE>")));
  EXPECT_EQ(PastedTextAsQuote(QStringLiteral("a\r\n\r\nb")), QStringLiteral(">a\n>\n>b"));
  EXPECT_EQ(PastedTextAsQuote(QStringLiteral("a\nb\n")), QStringLiteral(">a\n>b\n"));
}

TEST(ComposeHTMLTest, SizeButtonsStepFromTheCaretOrFromTheComposeFont)
{
  const struct
  {
    int Current, Points;
    bool Up;
    int Size;
  } Cases[] = {
    {3, 10, true, 4},
    {7, 10, true, 8},   // the document keeps its own limits
    {1, 10, false, 0},
    {0, 10, true, 3},   // mixed: the entry "12"
    {0, 10, false, 1},  // the entry "8"
    {0, 11, true, 3},
    {0, 36, true, 0},   // nothing above
    {0, 8, false, 0},   // nothing below
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(StepHTMLFontSize(Case.Current, Case.Points, Case.Up), Case.Size)
      << Case.Current << " " << Case.Points << " " << Case.Up;
}

TEST(ComposeHTMLTest, TheRenderedBodyBecomesThePlainEditorsText)
{
  // Two blocks of one line each: the lines with one line end between them.
  EXPECT_EQ(PlainBodyFromRendering(HTMLToText(QStringLiteral("<div>one</div><div>two</div>"), true), false, {})
              .trimmed(),
            QStringLiteral("one\r\ntwo"));
  // The halving is one pass; zero-width spaces go.
  EXPECT_EQ(PlainBodyFromRendering(QStringLiteral("a\r\n\r\n\r\n\r\nb\u200B"), false, {}), QStringLiteral("a\r\n\r\nb"));
  // The placeholder follows the typed text; the quote header stands on the next line.
  const QString Header = QStringLiteral("On Monday Ann wrote:");
  EXPECT_EQ(PlainBodyFromRendering(QStringLiteral("Hi\r\n") + SignaturePlaceholder + Header + QStringLiteral("\r\n>q"),
                                   true, Header),
            QStringLiteral("Hi") + SignaturePlaceholder + QStringLiteral("\r\n") + Header + QStringLiteral("\r\n>q"));
  // Without a signature three line ends before the header become two.
  EXPECT_EQ(PlainBodyFromRendering(QStringLiteral("Hi\r\n\r\n\r\n\r\n\r\n\r\n") + Header, false, Header),
            QStringLiteral("Hi\r\n\r\n") + Header);
}

TEST(ComposeHTMLTest, PlainTextBecomesOneBlockOfEscapedLinkedHTML)
{
  const QString Opening = QStringLiteral("<DIV style=\"FONT-FAMILY:arial, sans-serif;FONT-SIZE:10pt;\">");
  const QString Html = HTMLBodyFromPlain(QStringLiteral("1 < 2 at www.example.com"), Opening, false, {});
  EXPECT_TRUE(Html.startsWith(Opening)) << Html.toStdString();
  EXPECT_TRUE(Html.contains(QStringLiteral("1 &lt; 2 at <a href=\"https://www.example.com\">www.example.com</a>")))
    << Html.toStdString();
  EXPECT_TRUE(Html.endsWith(QStringLiteral("</DIV>&#8203;"))) << Html.toStdString();
  EXPECT_EQ(Html.count(QStringLiteral("<DIV")), 1);
  EXPECT_EQ(HTMLBodyFromPlain(QString(), Opening, false, {}), Opening + QStringLiteral("</DIV>&#8203;"));
}

TEST(ComposeHTMLTest, ThePlaceholderEndsUpBetweenTwoBlocks)
{
  const QString Opening = QStringLiteral("<DIV>");
  // A new message: the signature closes the body.
  EXPECT_EQ(HTMLBodyFromPlain(QStringLiteral("Hi\n") + SignaturePlaceholder, Opening, true, {}),
            QStringLiteral("<DIV>Hi<br>\r\n&#8203;</DIV>") + SignaturePlaceholder);
  // A reply: the line end after the placeholder goes, the header follows in a block of its own.
  const QString Header = QStringLiteral("On Monday Ann wrote:");
  const QString Html = HTMLBodyFromPlain(QStringLiteral("Hi\n") + SignaturePlaceholder + QStringLiteral("\n") + Header +
                                           QStringLiteral("\n>q"),
                                         Opening, true, Header);
  EXPECT_EQ(Html, QStringLiteral("<DIV>Hi<br>\r\n&#8203;</DIV><DIV>") + SignaturePlaceholder + QStringLiteral("\r\n") + Header +
                    QStringLiteral("<br>\r\n&gt;q</DIV>"));
}
}  // namespace

namespace
{
TEST(ComposeHTMLTest, PastedHTMLLosesScriptsAndHoldsBackRemotePictures)
{
  const QString Pasted = GetHTMLNoStyleTags(
    QStringLiteral("<html><head><style>p{color:red}</style></head><body><p onclick=\"x()\">Hello</p>"
                   "<script>fetch('http://127.0.0.1:9/leak')</script><img src=\"http://127.0.0.1:9/pixel.png\">"
                   "<img src=\"cid:ABC\"></body></html>"),
    true);
  EXPECT_FALSE(Pasted.contains(QStringLiteral("script"), Qt::CaseInsensitive)) << Pasted.toStdString();
  EXPECT_FALSE(Pasted.contains(QStringLiteral("onclick"))) << Pasted.toStdString();
  EXPECT_FALSE(Pasted.contains(QStringLiteral("<style"))) << Pasted.toStdString();
  EXPECT_TRUE(Pasted.contains(QStringLiteral("<p>Hello</p>"))) << Pasted.toStdString();
  EXPECT_TRUE(Pasted.contains(QStringLiteral("src=\"") + QLatin1String(DisabledImagePrefix) +
                              QStringLiteral("http://127.0.0.1:9/pixel.png\"")))
    << Pasted.toStdString();
  EXPECT_TRUE(Pasted.contains(QStringLiteral("src=\"cid:ABC\""))) << Pasted.toStdString();
  // A quotation keeps its remote pictures' addresses as they are.
  EXPECT_TRUE(GetHTMLNoStyleTags(QStringLiteral("<img src=\"http://127.0.0.1:9/pixel.png\">"))
                .contains(QStringLiteral("src=\"http://127.0.0.1:9/pixel.png\"")));
}
}  // namespace

// An emoji palette entry's code point: the hexadecimal text after the first "_", padded to whole
// bytes with a leading 0; nothing for an entry without one.
TEST(ComposeHTMLTest, AnEmojiEntryNamesItsCodePointInWholeBytes)
{
  const struct
  {
    const char* Key;
    int32_t CodePoint;
  } Cases[] = {
    {"0001_1F600", 0x1F600},  // five digits: read as 01F600
    {"0007_2B5", 0x02B5},     // three digits: a 0 in front
    {"0003_2764", 0x2764},
    {"0004_x_2764", 0},       // the text after the first "_" only
    {"12AB", 0},
    {"0005_", 0},
    {"0006_FFFFFFFF", 0},     // beyond Unicode
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EmojiKeyCodePoint(Case.Key), Case.CodePoint) << Case.Key;
  EXPECT_EQ(EmojiHTML(0x1F600, "Noto Color Emoji"), "<font face=\"Noto Color Emoji\">&#128512;</font>");
}
