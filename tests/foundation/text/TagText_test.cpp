#include "foundation/text/TagText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// The records of the first line as runs of equal look: style letters, ":rrggbb" colour,
// "/rrggbb" background, "->" link target, "#" list item id, then the run's text in quotes.
QString Runs(const TTagsList& list)
{
  QString out;
  if (list.Count() == 0)
    return out;
  const TTags& line = list[0];
  const auto look = [](const TTag& t) {
    QString s;
    if (t.Style & fsBold) s += 'b';
    if (t.Style & fsItalic) s += 'i';
    if (t.Style & fsUnderline) s += 'u';
    if (t.Style & fsStrikeOut) s += 's';
    if (t.Color != 0) s += QStringLiteral(":%1").arg(SwapRedBlue(t.Color), 6, 16, QLatin1Char('0'));
    if (t.BgColor != clNone) s += QStringLiteral("/%1").arg(SwapRedBlue(t.BgColor), 6, 16, QLatin1Char('0'));
    if (!t.URL.isEmpty()) s += "->" + t.URL;
    if (t.ListItemID != 0) s += QStringLiteral("#%1").arg(t.ListItemID);
    return s;
  };
  QString current;
  QString text;
  for (int i = 0; i < list.FText.size() && i < line.Count(); ++i)
  {
    const QString l = look(line[i]);
    if (i > 0 && l != current)
    {
      out += (out.isEmpty() ? "" : " ") + current + "'" + text + "'";
      text.clear();
    }
    current = l;
    text += list.FText[i];
  }
  if (!text.isEmpty())
    out += (out.isEmpty() ? "" : " ") + current + "'" + text + "'";
  return out;
}

struct ParseCase
{
  const char* Input;
  const char* Plain;
  const char* Runs;      // the records, as Runs() writes them
  const char* Written;   // the writer's form of them
};

class TagTextParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(TagTextParse, ParsesWritesAndReparsesToTheSameRuns)
{
  const ParseCase& c = GetParam();
  TTagsList list;
  list.SetTagText(QString::fromUtf8(c.Input));
  EXPECT_EQ(list.FText, QString::fromUtf8(c.Plain));
  EXPECT_EQ(Runs(list), QString::fromUtf8(c.Runs));
  const QString written = list.GetTagText();
  EXPECT_EQ(written, QString::fromUtf8(c.Written));

  TTagsList again;
  again.SetTagText(written);
  EXPECT_EQ(again.FText, list.FText);
  EXPECT_EQ(Runs(again), Runs(list));
  EXPECT_EQ(OptimizeTagText(written, false, false), written) << "OptimizeTagText is idempotent";
}

INSTANTIATE_TEST_SUITE_P(
  Cases, TagTextParse,
  testing::Values(
    // "<" without a later ">", or directly followed by it, is a character.
    ParseCase{"a < b", "a < b", "'a < b'", "a &lt; b"},
    ParseCase{"x <> y", "x <> y", "'x <> y'", "x &lt;&gt; y"},
    // Unknown tags stay as text; the style tags ignore their attributes.
    ParseCase{"<x>y", "<x>y", "'<x>y'", "&lt;x&gt;y"},
    ParseCase{"<u x=1>a</u>b", "ab", "u'a' 'b'", "<u>a</u>b"},
    ParseCase{"<STRONG>a</Bold>", "a", "b'a'", "<b>a</b>"},
    // Only the first attribute is read: font without "color" first stays text.
    ParseCase{"<font size=2 color=\"#ff0000\">a", "<font size=2 color=\"#ff0000\">a",
              "'<font size=2 color=\"#ff0000\">a'", "&lt;font size=2 color=\"#ff0000\"&gt;a"},
    ParseCase{"<font color=\"#zz0000\">a", "<font color=\"#zz0000\">a", "'<font color=\"#zz0000\">a'",
              "&lt;font color=\"#zz0000\"&gt;a"},
    // Entities: only &lt; and &gt;.
    ParseCase{"&amp; &lt;b&gt;", "&amp; <b>", "'&amp; <b>'", "&amp; &lt;b&gt;"},
    // "#RRGGBB" is read into $BBGGRR; names get "cl" in front.
    ParseCase{"<font color=\"#FF8000\">a</font>b", "ab", ":ff8000'a' 'b'", "<font color=\"#ff8000\">a</font>b"},
    ParseCase{"<FONT COLOR=red>a</font>", "a", ":ff0000'a'", "<font color=\"#ff0000\">a</font>"},
    ParseCase{"<font color=\"#000000\">a</font>", "a", "'a'", "a"},
    ParseCase{"<fb color=\"#00ff00\">a</fb>b", "ab", "/00ff00'a' 'b'", "<fb color=\"#00ff00\">a</fb>b"},
    // Bold ends inside a colour run: the tags overlap and read back the same.
    ParseCase{"<b>ab<font color=\"#ff0000\">c</b>d</font>", "abcd", "b'ab' b:ff0000'c' :ff0000'd'",
              "<b>ab<font color=\"#ff0000\">c</b>d</font>"},
    // Links: underline and link colour come with the tag; quotes doubled inside.
    ParseCase{"<a href=\"https://x.org\">x</a>y", "xy", "u:0000ff->https://x.org'x' 'y'",
              "<a href=\"https://x.org\">x</a>y"},
    ParseCase{"<a href=\"say \"\"hi\"\"\">q</a>", "q", "u:0000ff->say \"hi\"'q'", "<a href=\"say \"\"hi\"\"\">q</a>"},
    ParseCase{"<font color=\"#ff0000\">a<a href=\"u\">b</a>c</font>", "abc", ":ff0000'a' u:0000ff->u'b' :ff0000'c'",
              "<font color=\"#ff0000\">a</font><a href=\"u\">b</a><font color=\"#ff0000\">c</font>"},
    ParseCase{"<a href=\"\">x</a>", "<a href=\"\">x", "'<a href=\"\">x'", "&lt;a href=\"\"&gt;x"},
    // The end of a link gives back the colour and underline from before it: text after it
    // in the link colour or underlined, and a link in a colour of its own or without
    // underline, get tags of their own.
    ParseCase{"<a href=\"x\">L</a><font color=\"#0000ff\">R</font>", "LR", "u:0000ff->x'L' :0000ff'R'",
              "<a href=\"x\">L</a><font color=\"#0000ff\">R</font>"},
    ParseCase{"<a href=\"x\">L</a><u>R</u>", "LR", "u:0000ff->x'L' u'R'", "<a href=\"x\">L</a><u>R</u>"},
    ParseCase{"<a href=\"x\"><font color=\"#ff0000\">L</font></a>R", "LR", "u:ff0000->x'L' 'R'",
              "<a href=\"x\"><font color=\"#ff0000\">L</a>R"},
    ParseCase{"<a href=\"x\"></u>L</a>", "L", ":0000ff->x'L'", "<a href=\"x\"></u>L</a>"},
    // Lists: bullets count down from the list base, numbers up.
    ParseCase{"<ul><li>a</li><li>b</li></ul>c", "abc", "#-65537'a' #-65538'b' 'c'",
              "<ul><li>a</li><li>b</li></ul>c"},
    ParseCase{"<ol><li>a</li></ol><ol><li>b</li></ol>", "ab", "#65537'a' #131073'b'",
              "<ol><li>a</li></ol><ol><li>b</li></ol>"},
    // The number prefix of an ordered item stands on no background.
    ParseCase{"<fb color=\"#00ff00\"><ol><li>1.\tone</li></ol></fb>", "1.\tone", "#65537'1.\t' /00ff00#65537'one'",
              "<ol><li>1.\t<fb color=\"#00ff00\">one</fb></li></ol>"},
    // Line breaks are characters; closing tags at the end of a line come before them.
    ParseCase{"<b>a\r\nb</b>", "a\r\nb", "b'a\r\nb'", "<b>a\r\nb</b>"},
    ParseCase{"<i>a</i>\r\n", "a\r\n", "i'a' '\r\n'", "<i>a</i>\r\n"},
    // Unmatched closing tags only switch their attribute off.
    ParseCase{"</b>x</font>", "x", "'x'", "x"},
    // An "&" before "lt;" that is not an entity keeps being no entity.
    ParseCase{"&<m></m>lt;", "&lt;", "'&lt;'", "&<m></m>lt;"},
    ParseCase{"", "", "", ""}));

// An item outside any list takes its id from the last list's count; after an empty
// numbered list that id has no list bits, and is still written as a numbered item.
TEST(TagText, ItemOutsideAnyListIsWrittenInsideListTagsOfItsKind)
{
  TTagsList list;
  list.SetTagText("<ol></ol><li>x</li>y");
  EXPECT_EQ(Runs(list), "#65535'x' 'y'");
  const QString written = list.GetTagText();
  EXPECT_EQ(written, "<ol><li>x</li></ol>y");
  TTagsList again;
  again.SetTagText(written);
  EXPECT_EQ(Runs(again), "#65537'x' 'y'") << "read back as a numbered item, not as a bullet";
  EXPECT_EQ(again.GetTagText(), written);
}

TEST(TagText, TagsOnlyStillGiveOneRecordWithTheStateInForce)
{
  TTagsList list;
  list.SetTagText("<b><font color=\"#ff0000\">");
  ASSERT_EQ(list.Count(), 1);
  ASSERT_EQ(list[0].Count(), 1);
  EXPECT_EQ(list[0][0].Style, fsBold);
  EXPECT_EQ(list[0][0].Color, clRed);
  EXPECT_EQ(list.FLastStyle, fsBold);
  EXPECT_EQ(list.FLastColor, clRed);
}

TEST(TagText, DefaultFlagMarksWhereARunGoesOn)
{
  TTagsList list;
  list.SetTagText("ab<b>c</b>d");
  ASSERT_EQ(list[0].Count(), 4);
  EXPECT_TRUE(list[0][0].Default);
  EXPECT_TRUE(list[0][1].Default);
  EXPECT_FALSE(list[0][2].Default);
  EXPECT_FALSE(list[0][3].Default);
}

TEST(TagText, SearchMarkUsesHighlightColours)
{
  TTagsList list;
  list.SetTagText("a<m>b</m>");
  ASSERT_EQ(list[0].Count(), 2);
  EXPECT_EQ(list[0][1].Color, clHighlightText);
  EXPECT_EQ(list[0][1].BgColor, clHighlight);
  EXPECT_EQ(list[0][0].BgColor, clNone);
}

TEST(TagText, LinksToMissingLocalFilesUseTheMissedColour)
{
  ZelkTest::TempDir dir;
  TTagsList list;
  list.SetTagText("<a href=\"" + dir.Path() + "\">here</a><a href=\"" + dir.File("gone.pdf") + "\">gone</a>"
                  + "<a href=\"C:\\docs\\a.pdf\">win</a><a href=\"https://x.org\">web</a>");
  ASSERT_EQ(list[0].Count(), 14);
  EXPECT_EQ(list[0][0].Color, clBlue);
  EXPECT_EQ(list[0][4].Color, clRed);
  EXPECT_EQ(list[0][8].Color, clRed);
  EXPECT_EQ(list[0][11].Color, clBlue);
}

TEST(TagText, LinkTargetsRewrittenThroughTheRecords)
{
  TTagsList list;
  list.SetTagText("see <a href=\"zelk://a/1\">item</a> now");
  for (TTag& tag : list[0].FItems)
    if (tag.URL == "zelk://a/1")
      tag.URL = "zelk://b/2";
  EXPECT_EQ(list.GetTagText(), "see <a href=\"zelk://b/2\">item</a> now");
}

// The parser never reads a ">" into a target; one set in code must not end the tag early.
TEST(TagText, TargetsSetInCodeKeepTheirTagWhole)
{
  TTagsList list;
  list.SetTagText("<a href=\"x\">item</a>");
  for (TTag& tag : list[0].FItems)
    tag.URL = "x\"><b>y";
  const QString written = list.GetTagText();
  EXPECT_EQ(written, "<a href=\"x\"\"%3E<b%3Ey\">item</a>");
  TTagsList again;
  again.SetTagText(written);
  EXPECT_EQ(again.FText, "item");
  EXPECT_EQ(again[0][0].URL, "x\"%3E<b%3Ey");
}

TEST(TagText, PartTagTextWritesTheRangeClipped)
{
  TTagsList list;
  list.SetTagText("a<b>bc</b>d");
  EXPECT_EQ(list.GetPartTagText(1, 2), "<b>bc</b>");
  EXPECT_EQ(list.GetPartTagText(2, 100), "<b>c</b>d");
}

TEST(TagText, FontCloseTagsKeepFontTagsOutsideStyleTags)
{
  TTagsList list;
  list.FFontCloseTags = true;
  list.SetTagText("<b>a<font color=\"#ff0000\">b</font></b>");
  const QString written = list.GetTagText();
  EXPECT_EQ(written, "<b>a</b><font color=\"#ff0000\"><b>b</b></font><b></b>");
  TTagsList again;
  again.SetTagText(written);
  EXPECT_EQ(Runs(again), Runs(list));
}

TEST(TagText, StrSetBR)
{
  const struct
  {
    const char* In;
    const char* Out;
  } cases[] = {
    {"a\r\nb", "a<br>b"}, {"a\n\nb", "a<br>b"}, {"a\r\rb", "a<br><br>b"},
    {"a\n\rb", "a<br><br>b"}, {"\r\n", "<br>"}, {"no break", "no break"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrSetBR(c.In), QString(c.Out)) << c.In;
}

TEST(TagText, OptimizeTagText)
{
  EXPECT_EQ(OptimizeTagText("<B>a</B><q>", false, false), "<b>a</b>&lt;q&gt;");
  EXPECT_EQ(OptimizeTagText("x > y\r\nz", true, false), "x > y<br>z") << "without < only the breaks change";
  // Breaks followed by more text are written straight after their character.
  EXPECT_EQ(OptimizeTagText("<i>a</i>\r\nb", true, false), "<i>a<br></i>b");
}

// Text from outside must come back exactly as written, never as markup.
TEST(TagText, EscapedPlainTextParsesBackUnchanged)
{
  const char* texts[] = {"a<b>c", "&lt;div&gt;", "&&lt;;", "x&gt", "<a href=\"x\">", "1 < 2 > 0", "&amp;", "&"};
  for (const char* text : texts)
  {
    const QString escaped = EscapeTagText(text);
    EXPECT_EQ(TagTextToText(escaped), QString(text)) << escaped.toStdString();
    TTagsList list;
    list.SetTagText(escaped);
    EXPECT_EQ(list[0].FItems.front().Style, 0) << text;
  }
}

// Any text without "<" survives OptimizeTagText unchanged, and writing never changes
// what a text reads as.
TEST(TagText, RoundTripsOfGeneratedTexts)
{
  std::mt19937 random(20240601);
  const QString alphabet = "ab &lt;g>\r\n;";
  for (int n = 0; n < 2000; ++n)
  {
    QString text;
    const int length = random() % 12;
    for (int i = 0; i < length; ++i)
      text += alphabet[random() % alphabet.size()];
    EXPECT_EQ(OptimizeTagText(text, false, false), text);
    TTagsList list;
    list.SetTagText(text);
    EXPECT_EQ(TagTextToText(list.GetTagText()), list.FText) << text.toStdString();
  }
}

// Text from outside may hold any number of "<": every one that opens no known tag is a
// character, and the work stays proportional to the text.
TEST(TagText, ManyOpeningBracketsStayCharacters)
{
  const int count = 200000;
  const struct
  {
    QString Unit;
    bool AllText;   // else the first "<" opens one link whose target runs to the only ">"
  } cases[] = {{"<", true}, {"<a ", true}, {"<font color=", true}, {"<fb color=#1<", true}, {"<a href=x <b", false}};
  for (const auto& c : cases)
  {
    const QString text = c.Unit.repeated(count / c.Unit.size()) + ">";
    TTagsList list;
    list.SetTagText(text);
    EXPECT_EQ(list.FText.size(), c.AllText ? text.size() : 0) << c.Unit.toStdString();
    EXPECT_TRUE(!c.AllText || list.FText == text) << c.Unit.toStdString();
  }
}

TEST(TagText, ColourValues)
{
  const struct
  {
    const char* Value;
    bool Ok;
    TColor Color;
  } cases[] = {
    {"#ff0000", true, clRed},   {"#0000FF", true, clBlue},  {"#123456", true, 0x563412},
    {"red", true, clRed},       {"WindowText", true, clWindowText}, {"none", true, clNone},
    {"#", false, 0},            {"#ffffffff", false, 0},    {"#12g456", false, 0},
    {"#1ffffffff", false, 0},   {"purplish", false, 0},     {"", false, 0},
  };
  for (const auto& c : cases)
  {
    TColor color = 0;
    EXPECT_EQ(TagColorFromString(c.Value, color), c.Ok) << c.Value;
    if (c.Ok)
    {
      EXPECT_EQ(color, c.Color) << c.Value;
    }
  }
}
}
