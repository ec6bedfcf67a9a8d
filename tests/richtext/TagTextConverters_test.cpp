/*
 * Checks the conversion of HTML to tag text, the reading of CSS colours and the removal of links,
 * mostly by comparing whole strings. The largest part is a list of ConverterCase rows that one
 * parameterised test runs through HTMLToTagText; if the input holds a tag, it also goes through
 * MSHTMLToTagText, and the expected text through OptimizeTagText. Two fixture pages are then read
 * and must give the same text. The other tests call one function each with literal input, and none
 * depends on another having run.
 */
#include "richtext/TagTextConverters.h"

#include "foundation/text/TagText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// One conversion with its expected result. Name becomes part of the test's name, so it must be
// unique in the list and may hold no blanks or punctuation, which GoogleTest does not accept
// there.
struct ConverterCase
{
  const char* Name;
  const char* Input;
  bool NoColors;
  const char* Expected;
};

// Has nothing to set up; the class only ties the parameter type to the test.
class HTMLToTagTextCases : public testing::TestWithParam<ConverterCase>
{
};

TEST_P(HTMLToTagTextCases, Converts)
{
  const ConverterCase& c = GetParam();
  const QString input = QString::fromUtf8(c.Input);
  const QString expected = QString::fromUtf8(c.Expected);
  EXPECT_EQ(HTMLToTagText(input, c.NoColors), expected);
  // Text without any tag is returned unchanged, with its entities and double blanks, so only the
  // first check applies to it. Input with tags must give the same result through both functions.
  if (input.contains(u'<'))
  {
    EXPECT_EQ(MSHTMLToTagText(input, c.NoColors), expected);
    // The expected text must already be in the form that the writer produces, so that passing it
    // through once more changes nothing.
    EXPECT_EQ(OptimizeTagText(expected, false, false), expected) << "written in the tag-text writer's form";
  }
}

// Neighbouring runs of one style are joined, so b and strong side by side give a single bold run.
// A literal ampersand before "lt;" is followed by an empty m pair, or the two would be read back
// as an entity. In a link target a quote is doubled and a closing bracket becomes %3E, as either
// would end the value or the tag too early. Line breaks stand between blocks, not after the last
// one.
INSTANTIATE_TEST_SUITE_P(
  Cases, HTMLToTagTextCases,
  testing::Values(
    ConverterCase{"TextWithoutTagsStaysAsItIs", "a\r\nb  &amp; c > d", false, "a\r\nb  &amp; c > d"},
    ConverterCase{"EmptyStaysEmpty", "", false, ""},
    // Markup characters of the text stay text.
    ConverterCase{"EscapedMarkupStaysText", "<p>a&lt;b&gt;c &amp;lt; d</p>", false, "a&lt;b&gt;c &<m></m>lt; d"},
    ConverterCase{"PercentSignsStay",
                  "<p>100%20 off, 50%26 more <a href=\"https://x.org/a%20b?c=1&amp;d=%26\">x</a></p>", false,
                  "100%20 off, 50%26 more <a href=\"https://x.org/a%20b?c=1&d=%26\">x</a>"},
    ConverterCase{"QuotesAndBracketsInTargetsStayInTheTag", "<a href='x\"&gt;&lt;b&gt;y'>t</a>", false,
                  "<a href=\"x\"\"%3E<b%3Ey\">t</a>"},
    // Styles, by their old and new names.
    ConverterCase{
      "Styles",
      "<b>b</b><strong>s</strong> <i>i</i><em>e</em> <u>u</u><ins>n</ins> <s>s</s><strike>k</strike><del>d</del>",
      false, "<b>bs</b> <i>ie</i> <u>un</u> <s>skd</s>"},
    // Colours of font, fb and span, read tolerantly.
    ConverterCase{"RgbColour", "<span style=\"color:rgb(255,0,0)\">word</span>", false,
                  "<font color=\"#ff0000\">word</font>"},
    ConverterCase{"ColourAndBackground", "<span style=\"color:#00FF00;background-color:#ffff00\">w</span>", false,
                  "<font color=\"#00ff00\"><fb color=\"#ffff00\">w</fb></font>"},
    ConverterCase{"BlanksAfterSemicolons", "<span style=\"color: red; background-color: yellow\">w</span>", false,
                  "<font color=\"#ff0000\"><fb color=\"#ffff00\">w</fb></font>"},
    ConverterCase{"BackgroundShorthand", "<span style=\"background: url(x.png) #ffff00 no-repeat\">w</span>", false,
                  "<fb color=\"#ffff00\">w</fb>"},
    ConverterCase{"BadRgbSkipsOnlyThatColour", "a<span style=\"color:rgb(x,0,0);background-color:#ffff00\">w</span>",
                  false, "a<fb color=\"#ffff00\">w</fb>"},
    ConverterCase{"BadColourAttributesAreLeftOut",
                  "<font color=\"javascript:alert(1)\">x</font><font color='\"><b>'>y</font><fb color=\"#12\">z</fb>",
                  false, "xyz"},
    ConverterCase{"FontAndFbColours",
                  "<font color=\"#FF8000\">o</font><font style=\"color: rgba(0, 0, 255, 1)\">b</font>"
                  "<fb color=\"#00ff00\">g</fb><font color=\"ff0000\">r</font>",
                  false,
                  "<font color=\"#ff8000\">o</font><font color=\"#0000ff\">b</font><fb color=\"#00ff00\">g</fb>"
                  "<font color=\"#ff0000\">r</font>"},
    ConverterCase{
      "NoColoursKeepsStylesAndLinks",
      "<b><font color=red>bold red</font></b> <a href=\"https://x.org\"><span style=\"color:green\">link</span></a>"
      " <fb color=\"#ffff00\">hi</fb>",
      true, "<b>bold red</b> <a href=\"https://x.org\">link</a> hi"},
    // Links: own colours inside them, targets trimmed, empty targets are no links.
    ConverterCase{"Links", "<a href=\" https://x.org \">x</a> <a href=\"\">y</a> <a name=\"n\">z</a>", false,
                  "<a href=\"https://x.org\">x</a> y z"},
    ConverterCase{"ColouredLinkText", "<a href=\"u\"><font color=\"#ff0000\">L</font></a>", false,
                  "<a href=\"u\"><font color=\"#ff0000\">L</a>"},
    // Line breaks where the page breaks lines, merged, none at either end.
    ConverterCase{"ParagraphEndingInABreakGetsNoSecond", "<p>one<br></p><p>two</p>\r\n", false, "one\r\ntwo"},
    ConverterCase{"BoldWordThenParagraphAndComment", "<b>word</b><p>para</p><!-- comment -->", false,
                  "<b>word\r\n</b>para"},
    ConverterCase{"Breaks", "<br>a<br><br>b<div>c</div><hr>d<br>", false, "a\r\n\r\nb\r\nc\r\nd"},
    ConverterCase{"WhiteSpaceAsShown", "<p>  a \n  <b> b </b>\t c  </p>", false, "a <b>b </b>c"},
    ConverterCase{"Preformatted", "<pre>a  b\r\nc</pre>", false, "a  b\r\nc"},
    ConverterCase{"TableCellsSeparatedByBlanks",
                  "<table><tr><td>Code</td><td>Use</td></tr><tr><td>4711</td><td>Online</td></tr></table>", false,
                  "Code Use\r\n4711 Online"},
    // Lists: items written without breaks between them, a break before a list.
    ConverterCase{"Lists", "text<ul><li>a</li><li><p>b</p><p>b2</p></li></ul>after<ol><li>one</li></ol>", false,
                  "text\r\n<ul><li>a</li><li>b\r\nb2</li></ul>after\r\n<ol><li>one</li></ol>"},
    ConverterCase{"ItemOutsideAList", "<li>x</li>", false, "<ul><li>x</li></ul>"},
    // What a page does not show gives nothing.
    ConverterCase{"HiddenContent",
                  "<html><head><title>t</title><style>p{}</style></head><body><script>s()</script>"
                  "<span style=\"display: none\">h</span><div hidden>d</div>v</body></html>",
                  false, "v"}),
  [](const testing::TestParamInfo<ConverterCase>& info) { return std::string(info.param.Name); });

// HTML that real programs write, from one document: bold, italic, underline, strike-out, red
// text, a yellow highlight, a link and a bullet list (fixtures/formatted-note.fodt and .md).
// Made once with "libreoffice --headless --convert-to html formatted-note.fodt" (a whole page)
// and "pandoc -f markdown -t html5 formatted-note.md" (a fragment).
TEST(HTMLToTagText, ReadsWhatOfficeProgramsWrite)
{
  // The one text that both fixtures must give, however differently the two programs write the same
  // document. The ampersand in the link target is plain, while the brackets around b in the text
  // stay escaped, or they would be read as a tag.
  const QString body = "Login for <b>the bank</b>, <i>kept</i> <u>safe</u>.\r\n"
                       "Old PIN <s>1234</s>, new PIN in <font color=\"#ff0000\">red</font> and the hint <fb "
                       "color=\"#ffff00\">highlighted</fb>.\r\n"
                       "Site: <a href=\"https://bank.example/login?a=1&b=%20x\">the login page</a> (a&lt;b&gt;c).\r\n"
                       "<ul><li>Call the branch</li><li>Ask for the card</li></ul>";
  const QString office =
    QString::fromUtf8(ZelkTest::ReadFile(ZelkTest::FixturePath("richtext/fixtures/formatted-note.libreoffice.html")));
  // This input is a whole page, so its head must add nothing to the text. NoColors is false, as
  // the red word and the highlight are part of what is compared.
  EXPECT_EQ(MSHTMLToTagText(office, false), body);
  const QString pandoc =
    QString::fromUtf8(ZelkTest::ReadFile(ZelkTest::FixturePath("richtext/fixtures/formatted-note.pandoc.html")));
  EXPECT_EQ(MSHTMLToTagText(pandoc, false), body);
}

TEST(CSSColors, ReadsTheFormsPagesUse)
{
  // Color counts only where Read is true. TColor keeps red in the lowest byte, so the digits
  // appear turned round: ff8000 is 0x0080FF.
  const struct
  {
    const char* Value;
    bool Read;
    TColor Color;
  } cases[] = {
    {"#ff0000", true, clRed},
    {" #F00 ", true, clRed},
    {"#00ff0080", true, clLime},
    {"rgb(0, 0, 255)", true, clBlue},
    {"RGB(0 0 255 / 50%)", true, clBlue},
    {"rgb(100%, 0%, 0%)", true, clRed},
    {"rgb(300,-5,0)", true, clRed},
    {"rgba(0,0,0,0)", false, 0},
    {"rgb(x,0,0)", false, 0},
    {"rgb(1,2)", false, 0},
    {"yellow", true, clYellow},
    {"Orange", true, 0x00A5FF},
    {"red !important", true, clRed},
    {"windowtext", true, clWindowText},
    {"transparent", false, 0},
    {"inherit", false, 0},
    {"#12", false, 0},
    {"", false, 0},
    {"ff8000", true, 0x0080FF},
    {"rgb(", false, 0},
    {"#gg0000", false, 0},
  };
  // Values out of range are limited, so rgb(300,-5,0) is plain red. A partly transparent colour is
  // read without its transparency, but a fully transparent one counts as no colour.
  for (const auto& c : cases)
  {
    // A value that none of the cases expects, so that a result of true without a colour written is
    // noticed.
    TColor color = 0x123456;
    EXPECT_EQ(ParseCSSColor(c.Value, color), c.Read) << c.Value;
    if (c.Read)
    {
      EXPECT_EQ(color, c.Color) << c.Value;
    }
  }
}

TEST(TextStyleToTagText, WrapsInTheColoursTheStyleNames)
{
  EXPECT_EQ(TextStyleToTagText("w", "color:rgb(255,0,0)"), "<font color=\"#FF0000\">w</font>");
  // The background goes outside and the text colour inside, whatever their order in the style. The
  // digits are in capitals here, while HTMLToTagText writes them small.
  EXPECT_EQ(TextStyleToTagText("w", "color:#0000ff; background-color: yellow"),
            "<fb color=\"#FFFF00\"><font color=\"#0000FF\">w</font></fb>");
  // A colour without its closing bracket is passed over, and the bold weight adds no tag, so the
  // text comes back bare.
  EXPECT_EQ(TextStyleToTagText("w", "font-weight:bold; color: rgb(1,2"), "w");
  // Empty text gets no tags even if the style names a colour.
  EXPECT_EQ(TextStyleToTagText("", "color:red"), "");
  EXPECT_EQ(TextStyleToTagText("w", ""), "w");
}

TEST(RemoveLinkFromHTML, RemovesTheLinksToOneTargetKeepingTheirText)
{
  QString text =
    "a <a href=\"HTTPS://X.org\">x</a> <a href=\"https://y.org\">y</a> <b><a href=\"https://x.org\">x2</a></b>";
  // Targets are compared without regard to case, so the link written in capitals goes too. The
  // link to the other target and the bold around the last one stay.
  EXPECT_TRUE(RemoveLinkFromHTML("https://x.org", text));
  EXPECT_EQ(text, "a x <a href=\"https://y.org\">y</a> <b>x2</b>");

  // The two blanks in a row would show if the text were rewritten although no link matched; it
  // must come back exactly as it was.
  const QString untouched = "<b>a</b>  <a href=\"https://y.org\">y</a>";
  text = untouched;
  EXPECT_FALSE(RemoveLinkFromHTML("https://x.org", text));
  EXPECT_EQ(text, untouched);
}

TEST(RemoveLinks, KeepsTheTextsAndOtherTags)
{
  EXPECT_EQ(RemoveLinks("<a href=\"x\">link</a> between <font color=\"#ff0000\">word</font>"),
            "link between <font color=\"#ff0000\">word</font>");
  // Only the link's own tags go, so a colour set inside the link is kept.
  EXPECT_EQ(RemoveLinks("<a href=\"x\"><font color=\"#00ff00\">own</font></a>"), "<font color=\"#00ff00\">own</font>");
  // Text without links keeps its entity as it is, neither decoded nor escaped again.
  EXPECT_EQ(RemoveLinks("no links &lt; here"), "no links &lt; here");
}
}
