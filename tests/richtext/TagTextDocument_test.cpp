#include "richtext/TagTextDocument.h"

#include "foundation/text/TagText.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"

#include "TestSupport.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

namespace
{
class TagTextRoundTrip : public testing::TestWithParam<const char*>
{
};

// Loading a tag text and writing the document back gives what the tag-text writer makes of
// it, byte for byte. Every input holds a "<" or an entity: OptimizeTagText leaves other text
// as it stands, where the writer would escape a lone ">".
TEST_P(TagTextRoundTrip, WritesBackWhatOptimizeTagTextMakesOfIt)
{
  const QString input = QString::fromUtf8(GetParam());
  TRichDocument document;
  TagTextToDocument(document, input);
  EXPECT_EQ(DocumentToTagText(document), OptimizeTagText(input, false, false));
  EXPECT_EQ(DocumentToTagText(document, true, true), OptimizeTagText(input, true, true));
}

INSTANTIATE_TEST_SUITE_P(
  Texts, TagTextRoundTrip,
  testing::Values(
    // Styles, in either letter case and by their long names.
    "<b>bold</b> and <i>italic</i>", "<u>under</u><s>strike</s> <STRONG>strong</Bold> <B><I>both</I></B> after",
    "<b>ab<font color=\"#ff0000\">c</b>d</font>",
    // Colours and backgrounds, by value and by name, system colours included.
    "<font color=\"#FF8000\">orange</font> text", "<FONT COLOR=red>named</font>",
    "<fb color=\"#00ff00\">green back</fb>", "<font color=\"#ff0000\"><fb color=\"#ffff00\">red on yellow</fb></font>",
    "<font color=windowtext>system</font> <font color=\"#000000\">black</font>",
    // Search marks are written as their colours.
    "a<m>b</m>c",
    // Entities and what only looks like markup.
    "a &lt;b&gt; c &amp; d", "x <b>&lt;tag&gt;</b> y", "&<m></m>lt;", "a < b > c <b>d</b>",
    "<x>y</x> <font size=2>z</font> <a href=\"\">no</a>", "\tTab\t<b>x</b>",
    // Line breaks of every kind, inside and around styles.
    "<b>a\r\nb</b>", "line 1\r\nline 2\r\n\r\n<i>line 4</i>", "<i>a</i>\r\n", "<b>\r\nx</b>",
    "<b>one</b>\ntwo\rthree\n\r",
    // Links: colours of their own, no underline, quotes, missing files, coloured text around.
    "<a href=\"https://x.org\">x</a>y",
    "see <a href=\"zelk:///vault.zelk/passwords/12\">item</a>, <a href=\"mailto:me@x.org\">mail</a>",
    "<a href=\"x\"><font color=\"#ff0000\">L</font></a>R", "<a href=\"x\"></u>L</a>",
    "<a href=\"say \"\"hi\"\"\">q</a>", "<a href=\"/no/such/file.pdf\">gone</a> <a href=\"C:\\docs\\a.pdf\">win</a>",
    "<a href=\"/no/such/file.pdf\"><font color=\"#0000ff\">blue</font></a>", "<a href=\"/passwords/12\">item</a>",
    "<font color=\"#ff0000\">a<a href=\"u\">b</a>c</font>", "<a href=\"x\">L</a><u>R</u>",
    // Lists: bullets, numbers, two lists, breaks inside, before, between and after items.
    "<ul><li>a</li><li>b</li></ul>c", "<ol><li>one</li><li><b>two</b></li></ol>",
    "text\r\n<ul><li>a</li><li>b</li></ul>after", "<ol><li>a</li></ol><ol><li>b</li></ol>",
    "<ul><li>a\r\nsecond line</li></ul>", "<ul><li>\r\na</li></ul>", "<ul><li>a</li>\r\n<li>b</li></ul>",
    "<ul><li>a</li></ul>\r\n<ol><li>x</li></ol>", "<ul><li>a\r\n</li></ul>b", "<ol></ol><li>x</li>y",
    // Breaks that open the text belong to what the first of them stands in.
    "\r\n<ul><li>a</li></ul>", "<ul><li>\r\n</li></ul>", "<ul><li>\r\n</li><li>b</li></ul>", "<li>\r\n<li>b", "<a href=\"x\">\nt</a>",
    "<fb color=\"#00ff00\"><ol><li>1.\tone</li></ol></fb>",
    // Nothing but tags, and nothing at all.
    "<b><i></i></b>", ""));

TEST(TagTextDocument, ReadsIntoParagraphsListsAndFormats)
{
  TRichDocument document;
  TagTextToDocument(document, "<b>Title</b>\r\n<ul><li>a</li><li>b\r\nmore</li></ul><a href=\"https://x.org\">x</a>");
  ASSERT_EQ(document.blockCount(), 4);
  const QTextBlock title = document.begin();
  EXPECT_EQ(title.text(), "Title");
  EXPECT_EQ(title.begin().fragment().charFormat().fontWeight(), QFont::Bold);
  const QTextBlock a = title.next();
  const QTextBlock b = a.next();
  ASSERT_NE(a.textList(), nullptr);
  EXPECT_EQ(a.textList(), b.textList());
  EXPECT_EQ(a.textList()->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(b.text(), QString("b") + QChar(0x2028) + "more");
  const QTextBlock link = b.next();
  EXPECT_EQ(link.textList(), nullptr);
  const QTextCharFormat format = link.begin().fragment().charFormat();
  EXPECT_TRUE(IsLinkFormat(format));
  EXPECT_EQ(format.anchorHref(), "https://x.org");
  EXPECT_EQ(LinkStyleOf(format), lsLink);
  EXPECT_EQ(TextColorOf(format), clBlue);
  EXPECT_TRUE(format.fontUnderline());
}

// A link in the link colour shows what its target is: blue, red for a file that is not there.
// Item links of the open vault and programs with parameters after them are no missing files.
TEST(TagTextDocument, LinksShowWhetherTheirFileIsThere)
{
  ZelkTest::TempDir dir;
  const QString file = dir.File("here.pdf");
  ZelkTest::WriteFile(file, "pdf");
  const struct
  {
    QString Target;
    QString Inner;  // what stands inside the link
    TLinkStyle Style;
    TColor Color;
  } cases[] = {
    {"https://x.org", "x", lsLink, clBlue},
    {"/passwords/12", "x", lsLink, clBlue},
    {file, "x", lsLink, clBlue},
    {file + " --page 2", "x", lsLink, clBlue},
    {"/no/such/file.pdf", "x", lsMissingFile, clRed},
    {"C:\\docs\\a.pdf", "x", lsMissingFile, clRed},
    {"/no/such/file.pdf", "<font color=\"#008000\">x</font>", lsOwnColor, clGreen},
  };
  for (const auto& c : cases)
  {
    const QString input = "<a href=\"" + c.Target + "\">" + c.Inner + "</a>";
    TRichDocument document;
    TagTextToDocument(document, input);
    const QTextCharFormat format = document.begin().begin().fragment().charFormat();
    EXPECT_EQ(LinkStyleOf(format), c.Style) << input.toStdString();
    EXPECT_EQ(TextColorOf(format), c.Color) << input.toStdString();
    EXPECT_EQ(DocumentToTagText(document), OptimizeTagText(input, false, false)) << input.toStdString();
  }
}

TEST(TagTextDocument, TextThatLooksLikeMarkupStaysText)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("a<b>c \"q\" &lt; x>y");
  EXPECT_EQ(DocumentToTagText(document), "a&lt;b&gt;c \"q\" &<m></m>lt; x&gt;y");
  EXPECT_EQ(TagTextToText(DocumentToTagText(document)), "a<b>c \"q\" &lt; x>y");
}

TEST(TagTextDocument, WritesWhatWasTypedAndFormatted)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("Hello ");
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText("world", bold);
  cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.createList(QTextListFormat::ListDecimal);
  cursor.insertText("first");
  cursor.insertBlock();
  cursor.insertText("second");
  cursor.insertBlock(QTextBlockFormat());
  QTextCharFormat red;
  SetTextColor(red, clRed);
  SetBackColor(red, clYellow);
  cursor.insertText("end", red);
  // The writer keeps a style open over the line break that ends it.
  EXPECT_EQ(DocumentToTagText(document), "Hello <b>world\r\n</b><ol><li>first</li><li>second</li></ol>"
                                         "<font color=\"#ff0000\"><fb color=\"#ffff00\">end</fb></font>");
}

TEST(TagTextDocument, LinkTargetsAreWrittenSoTheTagStaysWhole)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat link;
  link.setAnchor(true);
  link.setAnchorHref("https://x.org/?a=\"1\">2&b=%20");
  link.setProperty(rpLinkStyle, lsLink);
  link.setFontUnderline(true);
  cursor.insertText("x", link);
  const QString written = DocumentToTagText(document);
  EXPECT_EQ(written, "<a href=\"https://x.org/?a=\"\"1\"\"%3E2&b=%20\">x</a>");
  TTagsList parsed;
  parsed.SetTagText(written);
  EXPECT_EQ(parsed.FText, "x");
  EXPECT_EQ(parsed[0][0].URL, "https://x.org/?a=\"1\"%3E2&b=%20");
}

// An address found while typing is a link whose target is still its text.
TEST(TagTextDocument, DetectedAddressesTakeTheirTextAsTarget)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("see ");
  QTextCharFormat link;
  link.setAnchor(true);
  link.setProperty(rpLinkStyle, lsLink);
  SetTextColor(link, clBlue);
  link.setFontUnderline(true);
  cursor.insertText("www.x", link);
  QTextCharFormat boldLink = link;
  boldLink.setFontWeight(QFont::Bold);
  cursor.insertText(".org", boldLink);
  cursor.insertText(" and ", QTextCharFormat());
  cursor.insertText("no address", link);
  EXPECT_EQ(DocumentToTagText(document), "see <a href=\"https://www.x.org\">www.x<b>.org</a></b> and no address");
}

TEST(TagTextDocument, PicturesAndCheckBoxesAreLeftOut)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("a");
  QTextImageFormat picture;
  picture.setName("data:image/png;base64,AAAA");
  cursor.insertImage(picture);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
  cursor.insertText("b");
  EXPECT_EQ(DocumentToTagText(document), "ab");
}

TEST(TagTextDocument, InsertingAtTheCaretIsOneUndoStep)
{
  TRichDocument document;
  TagTextToDocument(document, "before after");
  EXPECT_FALSE(document.isUndoAvailable()) << "loading is no undo step";
  QTextCursor cursor(&document);
  cursor.setPosition(7);
  cursor.setPosition(12, QTextCursor::KeepAnchor);
  InsertTagText(cursor, "<b>bold</b>\r\n<ul><li>one</li><li>two</li></ul>");
  EXPECT_EQ(DocumentToTagText(document), "before <b>bold\r\n</b><ul><li>one</li><li>two</li></ul>");
  document.undo();
  EXPECT_EQ(DocumentToTagText(document), "before after");
  EXPECT_FALSE(document.isUndoAvailable());
}

TEST(TagTextDocument, AListInsertedMidLineBeginsALineOfItsOwn)
{
  TRichDocument document;
  TagTextToDocument(document, "xy");
  QTextCursor cursor(&document);
  cursor.setPosition(1);
  InsertTagText(cursor, "<ul><li>a</li></ul>b");
  EXPECT_EQ(DocumentToTagText(document), "x\r\n<ul><li>a</li></ul>by");
}
}

// A link ends with its last character: a paragraph break after it is written outside it, and
// text typed at the next line's start stays plain, also in text stored with the break inside.
TEST(TagTextDocument, ALinkEndsBeforeTheParagraphBreakAfterIt)
{
  QTextCharFormat x = RVConvertHypertextStyle(QTextCharFormat(), true);
  x.setAnchorHref("https://x.org");
  QTextCharFormat y = x;
  y.setAnchorHref("https://y.org");
  const struct
  {
    const char* Name;
    QTextCharFormat Break, Second;
    QString Written;
  } cases[] = {
    {"plain text after", {}, {}, "<a href=\"https://x.org\">ab</a>\r\ncd"},
    {"the break in the link's look", x, {}, "<a href=\"https://x.org\">ab</a>\r\ncd"},
    {"the link going on", x, x, "<a href=\"https://x.org\">ab\r\ncd</a>"},
    {"another link after", {}, y, "<a href=\"https://x.org\">ab</a>\r\n<a href=\"https://y.org\">cd</a>"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    TRichDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("ab", x);
    cursor.insertBlock(QTextBlockFormat(), c.Break);
    cursor.insertText("cd", c.Second);
    EXPECT_EQ(DocumentToTagText(document), c.Written);
  }

  for (const char* stored : {"<a href=\"https://x.org\">ab\r\n</a>cd", "<a href=\"https://x.org\">ab</a>\r\ncd"})
  {
    SCOPED_TRACE(stored);
    TRichDocument document;
    TagTextToDocument(document, stored);
    // Typing takes the look at the caret, at a line's start the line's own.
    QTextCursor start(document.begin().next());
    start.insertText("new ");
    EXPECT_EQ(DocumentToTagText(document), "<a href=\"https://x.org\">ab</a>\r\nnew cd");
  }
}
