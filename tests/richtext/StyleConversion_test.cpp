/*
 * Drives the toolbar's formatting commands, first as plain conversions from one format to another
 * and then on documents with a cursor. A TStyleConversion carries the state of the toolbar, such
 * as sizes, colours and chosen styles; the command code says which part of it applies, and the
 * result is built from the text's own format. ApplyStyleConversion, ApplyParaStyleConversion,
 * ChangeListLevel and ToggleList bring changes to a document, and the tests undo them to count the
 * steps. For that the undo stacks are emptied once the text is set up, so that an undo meets the
 * command under test.
 */
#include "richtext/StyleConversion.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "richtext/CheckBoxes.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

// The formats the toolbar's commands build from the text's own, as every editor applies them.
namespace
{
QTextCharFormat Sized(int points, int shift = 0)
{
  QTextCharFormat format;
  format.setFontPointSize(points);
  if (shift != 0)
    format.setBaselineOffset(shift);
  return format;
}

// The inputs the conversions start from; Arial 12 counts where a format has no size of its own. A
// test then sets what its command reads.
TStyleConversion Inputs()
{
  TStyleConversion in;
  in.Sizes = FontSizeList();
  in.DefaultFont = QFont(QStringLiteral("Arial"), 12);
  return in;
}
}  // namespace

// The size a sub- or superscript had before is kept in its shift, so the buttons go back to it.
TEST(StyleConversionTest, SubAndSuperscriptShrinkAndShiftByTheSizeAndGoBack)
{
  struct Case
  {
    const char* Name;
    // VShift is the state of the buttons after the press: 1 raised, -1 lowered, 0 neither. The
    // shift is three times the full size and the shown size three quarters of it: 12 gives 36 and
    // 9, and 36 / 3 gives 12 back. Halves go to the even number: 10 gives 7.5 and so 8, 14 gives
    // 10.5 and so 10.
    int Size, Shift, Code, VShift, WantSize, WantShift;
  };
  // The third row starts from 9 with a shift of 36; its subscript is built from the 12 kept there,
  // not from 9, or the text would shrink at each switch.
  const Case Cases[] = {
    {"superscript on 12 pt", 12, 0, scSuperscript, 1, 9, 36},
    {"superscript again", 9, 36, scSuperscript, 0, 12, 0},
    {"subscript after superscript", 9, 36, scSubscript, -1, 9, -36},
    {"subscript on 10 pt, rounded half to even", 10, 0, scSubscript, -1, 8, -30},
    {"superscript on 14 pt, rounded half to even", 14, 0, scSuperscript, 1, 10, 42},
    {"subscript off", 8, -30, scSubscript, 0, 10, 0},
  };
  for (const Case& c : Cases)
  {
    TStyleConversion in = Inputs();
    in.VShift = c.VShift;
    const QTextCharFormat result = ConvertTextStyle(Sized(c.Size, c.Shift), c.Code, in);
    EXPECT_EQ(PointSizeOf(result, in.DefaultFont), c.WantSize) << c.Name;
    EXPECT_EQ(VShiftOf(result), c.WantShift) << c.Name;
  }
}

// RTF keeps a raise in whole half-points, coarser than the shift that remembers the size to go
// back to: a note stored and opened again must still give back the size it had, at every size.
TEST(StyleConversionTest, SubAndSuperscriptKeepTheirSizeAndShiftThroughAStore)
{
  // Failures are gathered and compared at the end, so one run lists each size that got lost
  // instead of stopping at the first.
  std::string lost;
  for (const int code : {scSuperscript, scSubscript})
    for (int size = MinFontSize; size <= MaxFontSize; ++size)
    {
      TStyleConversion in = Inputs();
      in.VShift = code == scSuperscript ? 1 : -1;
      const QTextCharFormat shifted = ConvertTextStyle(Sized(size), code, in);
      TRichDocument document;
      QTextCursor(&document).insertText("x", shifted);
      const QByteArray stored = DocumentToRTF(document);
      TRichDocument read;
      ASSERT_TRUE(RTFToDocument(stored, read)) << stored.constData();
      const QTextCharFormat reloaded = read.begin().begin().fragment().charFormat();
      // The second press of the same button, now with the shift off, has to find the first size in
      // what was read back.
      in.VShift = 0;
      const QTextCharFormat back = ConvertTextStyle(reloaded, code, in);
      // Four things must hold: the shown size and the shift survive the file, the second press
      // returns the starting size, and storing the reloaded document gives the same bytes, so
      // repeated saves don't drift.
      if (PointSizeOf(reloaded, in.DefaultFont) != PointSizeOf(shifted, in.DefaultFont) ||
          VShiftOf(reloaded) != VShiftOf(shifted) || PointSizeOf(back, in.DefaultFont) != size ||
          DocumentToRTF(read) != stored)
        lost += (code == scSuperscript ? "superscript of " : "subscript of ") + std::to_string(size) + " pt: shift " +
                std::to_string(VShiftOf(shifted)) + " read as " + std::to_string(VShiftOf(reloaded)) + ", back to " +
                std::to_string(PointSizeOf(back, in.DefaultFont)) + " pt\n";
    }
  EXPECT_EQ(lost, "");
}

TEST(StyleConversionTest, LargerAndSmallerSizesStepThroughTheListAndStopAtItsEnds)
{
  struct Case
  {
    int Size, Code, Want;
  };
  // A size between two entries goes to the neighbour in the direction asked: 13 becomes 14 or 12.
  // Sizes beyond the list stay as they are: 100 is not pulled down to 72, nor 5 up to 8.
  const Case Cases[] = {
    {13, scLargerSize, 14}, {12, scLargerSize, 14}, {72, scLargerSize, 72},  {100, scLargerSize, 100},
    {8, scSmallerSize, 8},  {9, scSmallerSize, 8},  {13, scSmallerSize, 12}, {5, scSmallerSize, 5},
  };
  for (const Case& c : Cases)
  {
    const TStyleConversion in = Inputs();
    EXPECT_EQ(PointSizeOf(ConvertTextStyle(Sized(c.Size), c.Code, in), in.DefaultFont), c.Want)
      << c.Size << " by " << c.Code;
  }
  // Text without a size of its own starts from the document's.
  const TStyleConversion in = Inputs();
  EXPECT_EQ(PointSizeOf(ConvertTextStyle(QTextCharFormat(), scLargerSize, in), in.DefaultFont), 14);
}

TEST(StyleConversionTest, OnlyAWholeSizeFromOneTo200IsASize)
{
  // Blanks around the number are passed over; a unit, a fraction or a value outside the range
  // gives no size at all rather than a near one.
  const std::pair<const char*, std::optional<int>> Cases[] = {
    {"18", 18},
    {" 9 ", 9},
    {"1", 1},
    {"200", 200},
    {"0", std::nullopt},
    {"-3", std::nullopt},
    {"201", std::nullopt},
    {"100000", std::nullopt},
    {"", std::nullopt},
    {"12pt", std::nullopt},
    {"1.5", std::nullopt},
  };
  for (const auto& [text, want] : Cases)
    EXPECT_EQ(FontSizeOfText(QString::fromUtf8(text)), want) << text;
}

TEST(StyleConversionTest, StylesFollowTheToolbarsStylesAndNothingElseChanges)
{
  TStyleConversion in = Inputs();
  QTextCharFormat style = Sized(16);
  style.setFontItalic(true);
  // The toolbar has bold and strike-out on, and the text is italic. A command reads its own bit
  // alone: scBold adds no strike-out and leaves italic, and scItalic turns italic off because its
  // bit is not set.
  in.FontStyles = fsBold | fsStrikeOut;
  QTextCharFormat bold = ConvertTextStyle(style, scBold, in);
  EXPECT_EQ(bold.fontWeight(), QFont::Bold);
  EXPECT_TRUE(bold.fontItalic()) << "only the style of the command changes";
  EXPECT_FALSE(bold.fontStrikeOut());
  EXPECT_TRUE(ConvertTextStyle(style, scStrikeOut, in).fontStrikeOut());
  EXPECT_FALSE(ConvertTextStyle(style, scItalic, in).fontItalic());
  EXPECT_EQ(PointSizeOf(bold, in.DefaultFont), 16);

  in.FontName = QStringLiteral("Not A Listed Font");
  EXPECT_EQ(ConvertTextStyle(style, scFont, in).fontFamilies().toStringList(), QStringList{in.FontName});
  in.FontSize = 18;
  EXPECT_EQ(PointSizeOf(ConvertTextStyle(style, scFontSize, in), in.DefaultFont), 18);
  in.LastFontColor = clRed;
  EXPECT_EQ(TextColorOf(ConvertTextStyle(style, scFontColor, in)), clRed);
}

// A highlight under text of the theme's own extreme colour would hide it.
TEST(StyleConversionTest, HighlightKeepsTextReadableInTheTheme)
{
  auto colored = [](TColor text, TColor back) {
    QTextCharFormat format;
    format.setForeground(ColorToQColor(text));
    if (back != clNone)
      SetBackColor(format, back);
    return format;
  };
  struct Case
  {
    const char* Name;
    bool Dark;
    // Black in the dark theme and white in the light theme turn into their opposite, but only on
    // text without a highlight: aqua behind black text keeps it black. Red is left alone.
    TColor Text, Back, WantText;
  };
  const Case Cases[] = {
    {"black text in the dark theme", true, clBlack, clNone, clWhite},
    {"white text in the light theme", false, clWhite, clNone, clBlack},
    {"black text in the light theme", false, clBlack, clNone, clBlack},
    {"white text in the dark theme", true, clWhite, clNone, clWhite},
    {"black text already highlighted", true, clBlack, clAqua, clBlack},
    {"red text", true, clRed, clNone, clRed},
  };
  for (const Case& c : Cases)
  {
    TStyleConversion in = Inputs();
    in.DarkTheme = c.Dark;
    in.LastBackColor = clYellow;
    const QTextCharFormat result = ConvertTextStyle(colored(c.Text, c.Back), scBackColor, in);
    EXPECT_EQ(BackColorOf(result), clYellow) << c.Name;
    EXPECT_EQ(QColorToColor(result.foreground().color()) & 0xFFFFFF, c.WantText) << c.Name;
  }
}

TEST(StyleConversionTest, IndentsStepBy20Or48WithCheckBoxesWithin0To200)
{
  struct Case
  {
    const char* Name;
    int Left, Code;
    // Boxes picks the step, 48 instead of 20. The result is then held within the limits: 24 - 48
    // becomes 0, and 168 + 48 = 216 becomes 200.
    bool Boxes;
    int Want;
  };
  const Case Cases[] = {
    {"more", 0, pcIndentMore, false, 20},
    {"more with boxes", 24, pcIndentMore, true, 72},
    {"less", 50, pcIndentLess, false, 30},
    {"less with boxes", 72, pcIndentLess, true, 24},
    {"never below 0", 10, pcIndentLess, false, 0},
    {"never below 0 with boxes", 24, pcIndentLess, true, 0},
    {"never above 200", 190, pcIndentMore, false, 200},
    {"never above 200 with boxes", 168, pcIndentMore, true, 200},
    {"at 200 stays", 200, pcIndentMore, true, 200},
  };
  for (const Case& c : Cases)
  {
    QTextBlockFormat paragraph;
    paragraph.setLeftMargin(c.Left);
    EXPECT_EQ(ConvertParaStyle(paragraph, c.Code, Inputs(), c.Boxes, false).leftMargin(), c.Want) << c.Name;
  }
}

TEST(StyleConversionTest, ParagraphCommandsSetAlignmentColourAndTheBoxesHangingIndent)
{
  TStyleConversion in = Inputs();
  in.Alignment = Qt::AlignHCenter;
  EXPECT_EQ(ConvertParaStyle(QTextBlockFormat(), pcAlignCenter, in, false, false).alignment(), Qt::AlignHCenter);
  in.LastParaColor = clYellow;
  const QTextBlockFormat coloured = ConvertParaStyle(QTextBlockFormat(), pcParaColor, in, false, false);
  EXPECT_EQ(QColorToColor(coloured.background().color()) & 0xFFFFFF, clYellow);
  // clNone takes the background property away instead of storing it as a colour.
  in.LastParaColor = clNone;
  EXPECT_FALSE(ConvertParaStyle(coloured, pcParaColor, in, false, false).hasProperty(QTextFormat::BackgroundBrush));

  // The two flags differ: the first says the selection has boxes, the last that this paragraph has
  // one. The left margin and the equal negative text indent cancel out on the first line, so that
  // line starts at 0 and the following ones at CheckBoxIndent.
  const QTextBlockFormat boxed = ConvertParaStyle(QTextBlockFormat(), pcCheckBoxParagraph, in, true, true);
  EXPECT_EQ(boxed.leftMargin(), CheckBoxIndent);
  EXPECT_EQ(boxed.textIndent(), -CheckBoxIndent);
  EXPECT_EQ(ConvertParaStyle(QTextBlockFormat(), pcCheckBoxParagraph, in, true, false), QTextBlockFormat())
    << "a paragraph without a box keeps its indents";
}

// The command on a selection across pieces of different formats changes each from its own, as
// one step to undo; without a selection only the typing format changes.
TEST(StyleConversionTest, ASelectionChangesEachPieceFromItsOwnFormatInOneStep)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  cursor.insertText(QStringLiteral("small "), Sized(8));
  cursor.insertText(QStringLiteral("big"), Sized(20));
  document.clearUndoRedoStacks();
  // Positions 2 to 8 take in the end of "small " and the first two letters of "big", so both
  // pieces are cut in the middle: 8 steps to 9 and 20 to 22, while the characters at 0 and 8 keep
  // their sizes.
  cursor.setPosition(2);
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  const TStyleConversion in = Inputs();
  ApplyStyleConversion(cursor, scLargerSize, in);
  auto sizeAt = [&](int position) {
    QTextCursor at(&document);
    // A cursor without a selection reports the format of the character before it, so the lookup
    // stands one further.
    at.setPosition(position + 1);
    return PointSizeOf(at.charFormat(), in.DefaultFont);
  };
  EXPECT_EQ(sizeAt(0), 8);
  EXPECT_EQ(sizeAt(2), 9);
  EXPECT_EQ(sizeAt(7), 22);
  EXPECT_EQ(sizeAt(8), 20);
  document.undo();
  EXPECT_EQ(sizeAt(2), 8) << "one step takes the whole change back";
  EXPECT_EQ(sizeAt(7), 20);
  document.redo();

  // Once more with nothing to change: no step.
  ApplyStyleConversion(cursor, scFontSize, [&] {
    TStyleConversion same = in;
    same.FontSize = 9;
    return same;
  }());
  // The call before this one takes the big piece from 22 to 9 and makes a step; this one finds 9
  // throughout and makes none. One undo must therefore bring back 22; a needless step would leave
  // 9.
  ApplyStyleConversion(cursor, scFontSize, [&] {
    TStyleConversion same = in;
    same.FontSize = 9;
    return same;
  }());
  document.undo();
  EXPECT_EQ(sizeAt(7), 22) << "the size that changed nothing left no step";
  document.redo();

  QTextCursor caret(&document);
  caret.setPosition(1);
  // The caret follows a character of size 8, so the returned format for the next typing has 9.
  const QTextCharFormat typing = ApplyStyleConversion(caret, scLargerSize, in);
  EXPECT_EQ(PointSizeOf(typing, in.DefaultFont), 9);
  EXPECT_EQ(sizeAt(0), 8) << "the caret alone changes no text";
}

TEST(StyleConversionTest, ParagraphCommandsReachEveryParagraphOfTheSelection)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  cursor.insertText(QStringLiteral("one"));
  cursor.insertBlock();
  cursor.insertText(QStringLiteral("two"));
  cursor.insertBlock();
  cursor.insertText(QStringLiteral("three"));
  document.clearUndoRedoStacks();
  cursor.setPosition(1);
  // Position 1 lies within the first paragraph and 5 within the second, past the break at 3;
  // touching a part is enough for the whole paragraph to move.
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  ApplyParaStyleConversion(cursor, pcIndentMore, Inputs());
  EXPECT_EQ(document.findBlockByNumber(0).blockFormat().leftMargin(), 20);
  EXPECT_EQ(document.findBlockByNumber(1).blockFormat().leftMargin(), 20);
  EXPECT_EQ(document.findBlockByNumber(2).blockFormat().leftMargin(), 0);
  document.undo();
  EXPECT_EQ(document.findBlockByNumber(0).blockFormat().leftMargin(), 0) << "one step takes both back";
  EXPECT_EQ(document.findBlockByNumber(1).blockFormat().leftMargin(), 0);
  document.redo();

  // Boxes in the selection make the step 48.
  QTextCursor boxes(document.findBlockByNumber(2));
  RVAddCheckBoxes(boxes);
  ApplyParaStyleConversion(boxes, pcIndentMore, Inputs());
  // Adding the box already set the margin to CheckBoxIndent, and the step comes on top.
  EXPECT_EQ(document.findBlockByNumber(2).blockFormat().leftMargin(), CheckBoxIndent + 48);
}

// In a bulleted paragraph the indent buttons move items between the list's levels.
TEST(StyleConversionTest, ListItemsChangeTheirLevelAndShareTheListOfTheirLevel)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  bullets.setIndent(1);
  cursor.createList(bullets);
  cursor.insertText(QStringLiteral("a"));
  for (const char* text : {"b", "c"})
  {
    cursor.insertBlock();
    cursor.insertText(QString::fromUtf8(text));
  }
  cursor.insertBlock();
  cursor.setBlockFormat(QTextBlockFormat());
  // The new block continues the list of the one before it, and a fresh block format need not take
  // it out, so it is removed by hand.
  if (cursor.currentList())
    cursor.currentList()->remove(cursor.block());
  cursor.insertText(QStringLiteral("plain"));
  document.clearUndoRedoStacks();
  auto level = [&](int block) {
    const QTextList* list = document.findBlockByNumber(block).textList();
    // 0 stands for a paragraph in no list, as list levels start at 1.
    return list ? list->format().indent() : 0;
  };

  QTextCursor second(document.findBlockByNumber(1));
  ASSERT_TRUE(ChangeListLevel(second, 1));
  EXPECT_EQ(level(0), 1);
  EXPECT_EQ(level(1), 2);
  EXPECT_EQ(level(2), 1);
  QTextCursor third(document.findBlockByNumber(2));
  ASSERT_TRUE(ChangeListLevel(third, 1));
  EXPECT_EQ(document.findBlockByNumber(2).textList(), document.findBlockByNumber(1).textList())
    << "the item joins the list of the item before it at its new level";
  // Item numbers count from 0, so 1 is the second item at that level.
  EXPECT_EQ(document.findBlockByNumber(2).textList()->itemNumber(document.findBlockByNumber(2)), 1);

  // Level 1 is the top: a step up there changes nothing; a paragraph outside lists is no item.
  QTextCursor first(document.findBlockByNumber(0));
  EXPECT_TRUE(ChangeListLevel(first, -1));
  EXPECT_EQ(level(0), 1);
  QTextCursor plain(document.findBlockByNumber(3));
  EXPECT_FALSE(ChangeListLevel(plain, 1));
  EXPECT_EQ(level(3), 0);

  // One step to undo each move.
  document.undo();
  // This undo takes back the move of the third item and nothing else. Had the step up at the top
  // level left an undo step, the third item would still be at 2 here.
  EXPECT_EQ(level(2), 1);
  EXPECT_EQ(level(1), 2);
}

// The list buttons over the paragraphs a selection touches: numbers or bullets for all of them
// in one list, off again from the same button while the caret's paragraph has that kind, and
// the other kind in place of one; each one step to undo.
TEST(StyleConversion, ListButtonsTurnTheSelectedParagraphsIntoOneListAndBack)
{
  const auto kindOf = [](const QTextBlock& block) -> char {
    const QTextList* list = block.textList();
    if (!list)
      return '-';
    const QTextListFormat::Style style = list->format().style();
    // Qt's list styles are negative numbers: square -3, circle -2, disc -1, with the numbered
    // kinds below -3. The range therefore holds just the bullets.
    return style >= QTextListFormat::ListSquare && style <= QTextListFormat::ListDisc ? 'b' : 'n';
  };
  struct TCase
  {
    const char* Name;
    std::vector<bool> Presses;  // bulleted per press, over the first three paragraphs
    const char* Kinds;          // of the four paragraphs after the presses
  };
  const TCase Cases[] = {
    {"numbers", {false}, "nnn-"},
    {"numbers off again", {false, false}, "----"},
    {"bullets", {true}, "bbb-"},
    {"numbers in place of bullets", {true, false}, "nnn-"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QTextDocument document;
    document.setPlainText("one\ntwo\nthree\nfour");
    document.clearUndoRedoStacks();
    QTextCursor cursor(&document);
    // The anchor stays at 0 and the caret lands two characters into the third paragraph, so that
    // one is touched in part and the fourth stays out.
    cursor.setPosition(document.findBlockByNumber(2).position() + 2, QTextCursor::KeepAnchor);
    for (const bool bulleted : Case.Presses)
      ToggleList(cursor, bulleted);
    std::string kinds;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
      kinds += kindOf(block);
    EXPECT_EQ(kinds, Case.Kinds);
    // Where the presses end without a list, textList() is null and must not be asked for its
    // format.
    if (kinds.front() != '-')
    {
      EXPECT_EQ(document.findBlockByNumber(0).textList(), document.findBlockByNumber(2).textList()) << "one list";
      EXPECT_EQ(document.findBlockByNumber(2).textList()->format().indent(), 1);
    }
    EXPECT_EQ(document.toPlainText(), "one\ntwo\nthree\nfour");
    for (size_t i = 0; i < Case.Presses.size(); ++i)
      document.undo();
    EXPECT_EQ(kindOf(document.findBlockByNumber(0)), '-') << "each press one step to undo";
  }
}
