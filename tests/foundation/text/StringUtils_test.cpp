/*
 * Runs the string helpers on literal inputs and compares with exact results, mostly through tables
 * whose loop prints the failing input. Comma text has two readers with different rules:
 * CommaTextToStrings also splits at blanks and keeps empty items, while ReadCommaList splits at
 * commas only, trims, and drops empty items. Both must give back what StringsToCommaTextQuoted
 * writes, so a change to the quoting touches both. The walking helpers share a position that the
 * caller owns and each call moves forward, so their checks depend on the order of the lines.
 */
#include "foundation/text/StringUtils.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace
{
TEST(StringUtils, AnsiCompareTextSortsNaturallyIgnoringCase)
{
  // Digit runs compare by value: 2 comes before 10, although the character "1" sorts before "2".
  // The result is checked as exactly -1, 0 or 1, not just by its sign.
  EXPECT_EQ(AnsiCompareText("Item 2", "Item 10"), -1);
  EXPECT_EQ(AnsiCompareText("Item 10", "Item 2"), 1);
  EXPECT_EQ(AnsiCompareText("apple", "APPLE"), 0);
  EXPECT_EQ(AnsiCompareText("apple", "Banana"), -1);
  QStringList items = {"Item 10", "item 1", "Item 2", "Box"};
  std::sort(items.begin(), items.end(), [](const QString& a, const QString& b) { return AnsiCompareText(a, b) < 0; });
  EXPECT_EQ(items, QStringList({"Box", "item 1", "Item 2", "Item 10"}));
}

TEST(StringUtils, WordCount)
{
  // A non-breaking space (0xA0) separates words just as an ordinary blank does, and leading blanks
  // add no word.
  EXPECT_EQ(WordCount(QString("  one") + QChar(0xA0) + "two"), 2);
  EXPECT_EQ(WordCount(""), 0);
  EXPECT_EQ(WordCount("\t\r\n "), 0);
  // The hyphen does not split and "\r\n" is a single gap, so the words are "a-b", "c", "d" and
  // "e".
  EXPECT_EQ(WordCount("a-b c\td\r\ne"), 4);
}

TEST(StringUtils, CommaText)
{
  // A comma always delimits an item, so "a," ends with an empty one, yet wholly empty text gives
  // no items at all. Blanks around a comma belong to the separator, and a blank alone separates
  // too. Inside quotes both are plain characters, and a doubled quote stands for one.
  const struct
  {
    const char* Text;
    QStringList Items;
  } cases[] = {
    {"a,b", {"a", "b"}}, {"\"my tag\",b", {"my tag", "b"}},      {" a , b ", {"a", "b"}}, {"a,,b", {"a", "", "b"}},
    {"a,", {"a", ""}},   {"\"say \"\"hi\"\"\"", {"say \"hi\""}}, {"a b", {"a", "b"}},     {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommaTextToStrings(c.Text), c.Items) << c.Text;
  EXPECT_EQ(CommaTextToStrings(QString("a,") + QChar(0) + "b"), QStringList({"a", "b"})) << "a NUL is a blank";
  EXPECT_EQ(CommaTextToStrings(QString("a") + QChar(0) + "b"), QStringList({"a", "b"})) << "NUL separates like a blank";
  EXPECT_EQ(StringsToCommaTextQuoted({"my tag", "b", "x,y", "q\""}), "\"my tag\",b,\"x,y\",\"q\"\"\"");
  // The list holding one empty string is the delicate case: empty text reads back as no items, so
  // the writer must produce something else for it.
  for (const QStringList& list :
       {QStringList{"my tag", "b"}, QStringList{"a"}, QStringList{""}, QStringList{"a,b", "c\"d"}})
    EXPECT_EQ(CommaTextToStrings(StringsToCommaTextQuoted(list)), list);
}

// The lists this program writes as comma text (tags, files to delete at start) read back
// exactly as they were written, and the unquoted forms of older writers stay readable.
TEST(StringUtils, CommaListsReadBackAsWritten)
{
  // The NUL is appended as a QChar because a C string literal converted to QString would end
  // there.
  const QString tab = "a\tb", nul = QString("n") + QChar(0) + "l", cr = "line\r";
  // Each item here would be damaged if written bare: outer blanks would be trimmed, the item of
  // blanks alone would vanish, and commas would split. The UTF-8 literal is broken before "e"
  // because the hex escape would otherwise take that letter as a further digit.
  const QStringList lists[] = {
    {"x y", "plain"},
    {" lead", "trail ", "  "},
    {"say \"hi\"", "\"", "\"\"", "a,b", ","},
    {tab, nul, cr, QString(QChar(1))},
    {"/tmp/a,b.tmp", "/tmp/c d.tmp"},
    {QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                       "e"),
     QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC")},
    {"single"},
  };
  for (const QStringList& list : lists)
  {
    const QString text = StringsToCommaTextQuoted(list);
    EXPECT_EQ(ReadCommaList(text), list) << text.toStdString();
  }
  // A quote counts only at the start of an item, so a"b keeps its quote. An unclosed quote runs to
  // the end of the text and takes the comma with it. Empty items are dropped even when quoted, but
  // duplicates stay.
  const struct
  {
    const char* Text;
    QStringList Items;
  } older[] = {
    {" a, ,b ", {"a", "b"}},
    {"/tmp/old one.tmp,/tmp/b.tmp", {"/tmp/old one.tmp", "/tmp/b.tmp"}},
    {"x y,\"x y\"", {"x y", "x y"}},
    {"a\"b,c", {"a\"b", "c"}},
    {"\"unclosed, still one", {"unclosed, still one"}},
    {"\"\",,a", {"a"}},
    {"", {}},
  };
  for (const auto& c : older)
    EXPECT_EQ(ReadCommaList(c.Text), c.Items) << c.Text;
}

TEST(StringUtils, AWrittenCommaListReadsBackAsItWasAndQuotesOnlyWhatNeedsIt)
{
  // A comma, a quote or a blank at either end forces quotes; a blank inside, as in "Mountain
  // biking", does not, since ReadCommaList does not split there.
  const struct
  {
    QStringList List;
    const char* Separator;
    const char* Text;
  } cases[] = {
    {{"a", "c"}, ", ", "a, c"},
    {{"Mountain biking", "Chess"}, ",", "Mountain biking,Chess"},
    {{"x,y", "z"}, ", ", "\"x,y\", z"},
    {{"say \"hi\""}, ",", "\"say \"\"hi\"\"\""},
    {{" lead", "trail "}, ", ", "\" lead\", \"trail \""},
    {{}, ", ", ""},
  };
  for (const auto& c : cases)
  {
    const QString Text = WriteCommaList(c.List, c.Separator);
    EXPECT_EQ(Text, c.Text);
    // Both separators read back alike because the reader trims the blank that ", " leaves before
    // the next item.
    EXPECT_EQ(ReadCommaList(Text), c.List) << c.Text;
  }
}

TEST(StringUtils, ShortStringHelpers)
{
  // The limit of 10 includes the three dots. The result has nine characters because the blank
  // before them is removed as well.
  EXPECT_EQ(TruncStr("abcdef ghijk", 10), "abcdef...");
  EXPECT_EQ(TruncStr("abcde  hijkl", 10), "abcde...") << "trailing spaces of the head go";
  // Trimming happens even when the text is within the limit.
  EXPECT_EQ(TruncStr("  short  ", 10), "short");

  const QString lines = "l1\r\nl2\r\nl3\r\nl4\r\nl5";
  EXPECT_EQ(FirstLine(lines, 1), "l1");
  // "\r" and "\n" count separately here: the result stops just before the eighth break character,
  // the "\n" after "l4", and so keeps its "\r".
  EXPECT_EQ(FirstLine(lines, 8), "l1\r\nl2\r\nl3\r\nl4\r");
  EXPECT_EQ(FirstLine("one", 1), "one");

  QStringList list = {"x"};
  // The old content "x" is replaced, not added to; items are trimmed and blank ones dropped.
  SetTextToStrings(list, " a, ,b ");
  EXPECT_EQ(list, QStringList({"a", "b"}));
  SetTextToStrings(list, "a;;b ; c", ";;");
  EXPECT_EQ(list, QStringList({"a", "b ; c"}));
  // This joiner adds no quotes, so an item holding the separator would not read back as one item.
  EXPECT_EQ(StringsToCommaText({"a", "b c"}, "; "), "a; b c");

  EXPECT_EQ(HexStrToInt("0A0B"), 2571);
  // Digits are taken in pairs, so the odd last one is ignored: "0A" gives 10.
  EXPECT_EQ(HexStrToInt("0A0"), 10);
  EXPECT_EQ(HexStrToInt("FFFFFFFF"), -1);
  EXPECT_EQ(HexStrToInt("0100000001"), 1) << "wraps at 32 bits";
  EXPECT_EQ(HexChar('f'), 15);
  EXPECT_EQ(HexChar('G'), 0);
  EXPECT_EQ(HexChar(QChar(0x0141)), 0) << "a character whose low byte is \"A\"";

  // Tabs and line breaks become blanks only up to the first NUL; the tab behind it stays.
  EXPECT_EQ(CheckChar(QString("a\tb\nc") + QChar(0) + "\td"), QString("a b c") + QChar(0) + "\td");
}

TEST(StringUtils, TextLines)
{
  // "\r\n" is one break, but "\n\r" is two, hence two empty lines. A break at the very end opens
  // no further line, so "a" and "a\r\n" read the same.
  const struct
  {
    const char* Text;
    QStringList Lines;
  } cases[] = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\n", {"a"}},
    {"a\r\nb", {"a", "b"}},
    {"a\r\rb", {"a", "", "b"}},
    {"a\n\nb\r", {"a", "", "b"}},
    {"\n\r", {"", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextToLines(c.Text), c.Lines) << c.Text;
  EXPECT_EQ(LinesToText({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(LinesToText({}), "");
}

TEST(StringUtils, WalkingHelpers)
{
  int pos = 0;
  const QString date = "12.03.2024";
  // Each call skips the dots and leaves pos behind the digits it read, so the next one goes on
  // from there; -1 reports that no number is left.
  EXPECT_EQ(ExtractNumber(date, pos), 12);
  EXPECT_EQ(ExtractNumber(date, pos), 3);
  EXPECT_EQ(ExtractNumber(date, pos), 2024);
  EXPECT_EQ(ExtractNumber(date, pos), -1);
  pos = 0;
  EXPECT_EQ(ExtractNumber("x99999999999", pos), -1) << "too large for a number";

  pos = 0;
  const QString text = "a,bc,";
  EXPECT_EQ(ExtractSubString(text, pos, QChar(',')), "a");
  EXPECT_EQ(ExtractSubString(text, pos, QChar(',')), "bc");
  // The position moves past the separator after "bc" and reaches the end, so a loop that runs
  // until then never sees an empty last item.
  EXPECT_EQ(pos, text.size());
  pos = 0;
  EXPECT_EQ(ExtractSubString("a::b", pos, QString("::")), "a");
  EXPECT_EQ(ExtractSubString("a::b", pos, QString("::")), "b");
  EXPECT_EQ(pos, 4);

  QStringList history = {"b", "a", "c"};
  // A known entry moves to the front instead of appearing twice, and empty text is ignored. Adding
  // "a", "" and "d" to b, a, c gives d, a, b, c.
  AddToHistory(history, "a");
  AddToHistory(history, "");
  AddToHistory(history, "d");
  EXPECT_EQ(history, QStringList({"d", "a", "b", "c"}));
  // The match ignores case and the new spelling wins: "b" goes and "B" is put first.
  AddToHistory(history, "B");
  EXPECT_EQ(history, QStringList({"B", "d", "a", "c"}));
}

TEST(StringUtils, GetFileListFromObjTakesLocalFilesOnly)
{
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://x.org/y"), QUrl::fromLocalFile("/tmp/c")});
  QStringList list = {"old"};
  GetFileListFromObj(&data, list);
  EXPECT_EQ(list, QStringList({"/tmp/a b.txt", "/tmp/c"}));
  // A null object still clears the list, so no paths from an earlier call remain.
  GetFileListFromObj(nullptr, list);
  EXPECT_TRUE(list.isEmpty());
}

// The ranges' edges matter: a surrogate pair must be read as one code point, and the
// symbols just outside the ranges (copyright, the last dingbat before them) are words.
TEST(StringUtils, WordHasEmojiReadsCodePointsAcrossSurrogates)
{
  struct Case
  {
    char32_t CodePoint;
    bool Emoji;
  };
  for (const Case& c :
       {Case{0x1F600, true}, Case{0x00A9, false}, Case{0x2600, true}, Case{0x27BF, true}, Case{0x25FF, false},
        Case{0x27C0, false}, Case{0xFE0F, true}, Case{0x1F1E6, true}, Case{0x1F1E5, false}, Case{0x1F650, false},
        Case{0x1F6FF, true}, Case{0x1F9FF, true}, Case{0x1FA00, false}})
  {
    // Code points above 0xFFFF become two QChars here, and the letters around them keep the pair
    // away from both ends of the text.
    const QString text = "ab" + QString::fromUcs4(&c.CodePoint, 1) + "cd";
    EXPECT_EQ(WordHasEmoji(text), c.Emoji) << std::hex << uint32_t(c.CodePoint);
  }
  EXPECT_FALSE(WordHasEmoji(""));
  // A lone high surrogate is no emoji, even when it would begin one.
  EXPECT_FALSE(WordHasEmoji(QString(QChar(0xD83D))));
}

TEST(StringUtils, GetNewIDsGivesTheIdsNotInTheOldList)
{
  struct Case
  {
    const char* Old;
    const char* New;
    const char* Expected;
  };
  // The result keeps the order of the new list, and ids that are only in the old list are not
  // reported.
  const Case Cases[] = {
    {"1,2,3", "3,4,1,5", "4,5"},
    {"", "7,8", "7,8"},
    {"7", "", ""},
    {"10,2", "1,2,20", "1,20"},  // compared as texts, not as prefixes
  };
  for (const Case& C : Cases)
    EXPECT_EQ(GetNewIDs(C.Old, C.New).toStdString(), C.Expected) << C.Old << " / " << C.New;
}
}

TEST(StringUtils, AnASCIIWordIsFoundInEitherCaseWhereverItStands)
{
  const struct
  {
    const char16_t* Text;
    const char* Word;
    bool Found;
  } Cases[] = {
    {u"<a href=\"1\">x</a>", "<a href=", true},
    {u"text <A HREF=\"1\">x</A>", "<a href=", true},
    {u"<b>bold</b> then <a Href=", "<a href=", true},  // a false start before the word
    {u"<a href", "<a href=", false},                   // cut at the text's end
    {u"<ahref=", "<a href=", false},
    {u"", "<a href=", false},
    {u"see ZELK://contact/5", "zelk://", true},  // the first letter in the other case
    {u"zelk:/ and Zelk://", "zelk://", true},
    {u"zelk:", "zelk://", false},
    {u"\u00fcber zElK://x \u6f22", "zelk://", true},
    {u"anything", "", true},
  };
  for (const auto& Case : Cases)
  {
    const QString Text = QString::fromUtf16(Case.Text);
    EXPECT_EQ(ContainsASCIIWord(Text, QLatin1StringView(Case.Word)), Case.Found)
      << qPrintable(Text) << " " << Case.Word;
    // Qt's own case-insensitive search serves as a second reference, so the table cannot drift
    // from it.
    EXPECT_EQ(ContainsASCIIWord(Text, QLatin1StringView(Case.Word)),
              Text.contains(QLatin1StringView(Case.Word), Qt::CaseInsensitive))
      << qPrintable(Text);
  }
}

TEST(StringUtils, DecimalTextKeepsOnlyTheDecimalsThatCount)
{
  // The value is rounded first, then trailing zeros and a bare point go: 0.04 with one decimal
  // becomes "0.0" and then "0". Zeros before the point stay, as in "10".
  const struct
  {
    double Value;
    int Decimals;
    const char* Text;
  } Cases[] = {{2.5, 2, "2.5"},        {3.0, 2, "3"},      {-105.27054, 4, "-105.2705"},
               {59.91391, 2, "59.91"}, {0.04, 1, "0"},     {1234.6, 0, "1235"},
               {10.0, 4, "10"},        {0.125, 3, "0.125"}};
  for (const auto& Case : Cases)
    EXPECT_EQ(DecimalText(Case.Value, Case.Decimals), Case.Text) << Case.Value << " " << Case.Decimals;
}
