/*
 * Drives the paragraph dialog as a user would and checks what its controls show and what OK or
 * Cancel leaves behind. A helper arms an action for the moment the modal dialog appears, calls the
 * edit function, which returns once the dialog is closed, and hands back the control readings with
 * the edited style. One test runs a table of styles through that helper, one looks at the preview
 * of a dialog it never opens, and one edits the paragraphs selected in an editor. The test
 * language comes first in each, since it supplies the texts of the dialog.
 */
#include "controls/ParaDialog.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "foundation/core/Prompt.h"
#include "richtext/RichDocument.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFrame>
#include <gtest/gtest.h>

namespace
{
using TAct = std::function<void(TRVParaDialog&)>;

// The paragraph style edited in the dialog: what the controls showed, and the style after OK.
struct TStyleRun
{
  // -1 marks a reading that was not taken: the cases expect 0 or more, so a callback that never
  // ran cannot match them.
  int FirstLineKind = -1, FirstLineAmount = -1, LineSpacingKind = -1, LineSpacing = -1;
  bool Accepted = false;
  TParaInfo Result;
};

// The callback has to be armed before EditParaInfo, which does not return until the callback has
// clicked OK or Cancel. The lambda may hold run by reference because run outlives that call.
TStyleRun EditStyle(const TParaInfo& style, const TAct& act, bool ok = true)
{
  TStyleRun run;
  // EditParaInfo edits its argument in place, so the result starts as a copy of the style.
  run.Result = style;
  ZelkTest::WhenShown<TRVParaDialog>([&](TRVParaDialog* dialog) {
    run.FirstLineKind = dialog->FirstLineCB->currentIndex();
    run.FirstLineAmount = dialog->FistLineUD->value();
    if (act)
      act(*dialog);
    run.LineSpacingKind = dialog->LineSpasingCB->currentIndex();
    run.LineSpacing = dialog->LineSpacingUD->Position();
    (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
  });
  run.Accepted = EditParaInfo(nullptr, run.Result);
  return run;
}

// Types into the line spacing's box as a user does, in the locale's notation.
void TypeFactor(TRVParaDialog& dialog, const QString& factor)
{
  // With everything selected the keys replace the present factor. The dot becomes the locale's own
  // sign, so "1.5" is typed as "1,5" where a comma is used.
  dialog.LineSpacingEd->setFocus();
  dialog.LineSpacingEd->selectAll();
  QTest::keyClicks(dialog.LineSpacingEd, QString(factor).replace(u'.', QLocale().decimalPoint()));
}

// A negative first indent is a hang: Style(40, -20) shows as kind 1 with amount 20. OK keeps the
// hang no deeper than the left indent, so Style(40, -30) with the indent lowered to 10 comes back
// as Style(10, -10).
TParaInfo Style(int left, int first)
{
  TParaInfo style;
  style.LeftIndent = left;
  style.FirstIndent = first;
  return style;
}
}

// What the dialog shows of a paragraph style and what OK makes of it.
TEST(RVParaDialog, ShowsAndSetsAParagraphStyle)
{
  // Each | parts two entries of a list. The spacing list gets indexes 0 to 3, and 3 is where a
  // factor such as 1.3 ends up, which none of the first three entries names.
  ZelkTest::TTestLanguage language({3615}, {{3602, "L|R|C|J|D"}, {3607, "Indented|Hanging"}, {3616, "1|1.5|2|x"}});
  TParaInfo minimum;
  minimum.LineSpacing = 18;
  minimum.LineSpacingPercent = false;
  TParaInfo bordered;
  bordered.Border = {1, 3, 5, 4, 2, 0};
  // The first-line columns hold what the dialog showed before Act, the spacing columns what it
  // showed after it. The deeper hang therefore expects 0 and 0 although its action chooses 1 and
  // 25.
  const struct
  {
    const char* Name;
    TParaInfo Style;
    TAct Act;
    int FirstLineKind, FirstLineAmount, LineSpacingKind, LineSpacing;
    TParaInfo Result;
  } Cases[] = {
    {"a hanging first line", Style(40, -20), nullptr, 1, 20, 0, 100, Style(40, -20)},
    {"spacing not in per cent", minimum, nullptr, 0, 0, 3, 18, [] {
       TParaInfo r;
       r.LineSpacing = 18;
       return r;
     }()},
    {"1.5 typed", TParaInfo(), [](TRVParaDialog& d) { TypeFactor(d, "1.5"); }, 0, 0, 1, 150, [] {
       TParaInfo r;
       r.LineSpacing = 150;
       return r;
     }()},
    {"1.3 typed", TParaInfo(), [](TRVParaDialog& d) { TypeFactor(d, "1.3"); }, 0, 0, 3, 130, [] {
       TParaInfo r;
       r.LineSpacing = 130;
       return r;
     }()},
    {"no number typed", TParaInfo(), [](TRVParaDialog& d) { TypeFactor(d, "x"); }, 0, 0, 0, 100, TParaInfo()},
    {"double chosen", TParaInfo(), [](TRVParaDialog& d) { d.LineSpasingCB->setCurrentIndex(2); }, 0, 0, 2, 200, [] {
       TParaInfo r;
       r.LineSpacing = 200;
       return r;
     }()},
    {"the left indent lowered under a hang", Style(40, -30), [](TRVParaDialog& d) { d.IndLeftUD->setValue(10); }, 1,
     30, 0, 100, Style(10, -10)},
    {"a hang made deeper than the indent", Style(10, 0),
     [](TRVParaDialog& d) {
       // The kind gives the amount its sign: hanging by 25 makes a first indent of -25. That is
       // deeper than the left indent of 10, so the left indent rises to 25.
       d.FirstLineCB->setCurrentIndex(1);
       d.FistLineUD->setValue(25);
     },
     0, 0, 0, 100, Style(25, -25)},
    {"a border keeps the text outside it", bordered, nullptr, 0, 0, 0, 100, [&] {
       // The border itself comes back unchanged. The distances 7, 6, 4 and 2 are each 2 more than
       // the border's last four numbers, 5, 4, 2 and 0.
       TParaInfo r = bordered;
       r.LeftIndent = 7;
       r.SpaceBefore = 6;
       r.RightIndent = 4;
       r.SpaceAfter = 2;
       return r;
     }()},
  };
  for (const auto& c : Cases)
  {
    const TStyleRun run = EditStyle(c.Style, c.Act);
    // A dialog that was not accepted ends the whole test here, while the value checks below report
    // every mismatch and go on.
    ASSERT_TRUE(run.Accepted) << c.Name;
    EXPECT_EQ(run.FirstLineKind, c.FirstLineKind) << c.Name;
    EXPECT_EQ(run.FirstLineAmount, c.FirstLineAmount) << c.Name;
    EXPECT_EQ(run.LineSpacingKind, c.LineSpacingKind) << c.Name;
    EXPECT_EQ(run.LineSpacing, c.LineSpacing) << c.Name;
    EXPECT_EQ(run.Result, c.Result) << c.Name << ": left " << run.Result.LeftIndent << ", first "
                                    << run.Result.FirstIndent << ", spacing " << run.Result.LineSpacing;
  }
  // Cancel leaves the style as it was.
  const TStyleRun cancelled = EditStyle(minimum, [](TRVParaDialog& d) { d.IndLeftUD->setValue(90); }, false);
  EXPECT_FALSE(cancelled.Accepted);
  EXPECT_EQ(cancelled.Result, minimum);
}

// The preview shows the paragraph set at half its sizes, between two sample paragraphs.
TEST(RVParaDialog, ThePreviewShowsHalfTheValues)
{
  ZelkTest::TTestLanguage language({3615}, {{3607, "Indented|Hanging"}});
  TRVParaDialog dialog(nullptr);
  // 41 is odd, so its half shows the rounding: 20, with the rest dropped.
  TParaInfo style = Style(41, -20);
  style.SpaceBefore = 10;
  dialog.Prepare(style);
  const TParaInfo shown = ParaInfoOf(dialog.RV->document()->findBlockByNumber(1).blockFormat());
  EXPECT_EQ(dialog.RV->document()->blockCount(), 3);
  EXPECT_EQ(shown.LeftIndent, 20);
  EXPECT_EQ(shown.FirstIndent, -10);
  EXPECT_EQ(shown.SpaceBefore, 5);
}

// In an editor the selection's paragraphs take the values as one step to undo: equal ones end
// sharing one format, a protected one keeps its own, and the left indent may reach into the
// page's margin.
TEST(RVParaDialog, TheSelectedParagraphsTakeTheValues)
{
  ZelkTest::TTestLanguage language({3615});
  QTextEdit editor;
  TRichDocument document;
  editor.setDocument(&document);
  QTextFrameFormat page = document.rootFrame()->frameFormat();
  // The page margin limits how far the indent may go below zero: with 30 here the spin box must
  // stop at -30.
  page.setLeftMargin(30);
  document.rootFrame()->setFrameFormat(page);
  QTextCursor cursor(&document);
  cursor.insertText("one");
  QTextBlockFormat plain;
  QTextBlockFormat other;
  other.setLeftMargin(8);
  cursor.insertBlock(other);
  cursor.insertText("two");
  QTextBlockFormat locked;
  locked.setProperty(rpParaStyleProtect, true);
  locked.setLeftMargin(3);
  cursor.insertBlock(locked);
  cursor.insertText("three");
  cursor.insertBlock(plain);
  cursor.insertText("four");
  // The selection runs from inside "one" to one character into "three". Paragraphs partly covered
  // count as selected, and "four" stays outside.
  cursor.setPosition(1);
  cursor.setPosition(document.findBlockByNumber(2).position() + 1, QTextCursor::KeepAnchor);
  editor.setTextCursor(cursor);
  int minimum = 0;
  ZelkTest::WhenShown<TRVParaDialog>([&](TRVParaDialog* dialog) {
    minimum = dialog->IndLeftUD->minimum();
    dialog->IndLeftUD->setValue(-12);
    dialog->OKBtn->click();
  });
  ASSERT_TRUE(EditRVParagraph(nullptr, &editor));
  EXPECT_EQ(minimum, -30);
  // Looks the block up anew on each call, so the checks after the edit and after the undo read the
  // formats of that moment.
  const auto block = [&](int n) { return document.findBlockByNumber(n); };
  EXPECT_EQ(block(0).blockFormat().leftMargin(), -12);
  // The index tells which stored format a block uses. The first two paragraphs began with
  // different formats, so a shared index needs all their properties equal, not just the margin.
  EXPECT_EQ(block(0).blockFormatIndex(), block(1).blockFormatIndex()) << "equal paragraphs share one format";
  EXPECT_EQ(block(2).blockFormat().leftMargin(), 3) << "a protected paragraph keeps its format";
  EXPECT_EQ(block(3).blockFormat().leftMargin(), 0) << "outside the selection";
  // One undo has to bring back both old margins, 0 and 8; a separate step for each paragraph would
  // leave one of them at -12.
  document.undo();
  EXPECT_EQ(block(0).blockFormat().leftMargin(), 0);
  EXPECT_EQ(block(1).blockFormat().leftMargin(), 8);

  // Cancel changes nothing.
  ZelkTest::WhenShown<TRVParaDialog>([](TRVParaDialog* dialog) {
    dialog->IndLeftUD->setValue(50);
    dialog->CancelBtn->click();
  });
  EXPECT_FALSE(EditRVParagraph(nullptr, &editor));
  EXPECT_EQ(block(0).blockFormat().leftMargin(), 0);
}
