/*
 * Drives a TLineNumberGutter that sits beside a real QTextEdit in a shown window, and judges it by
 * the lines it reports and by what it does to the editor's cursor and scroll bar. The fixture
 * turns paragraph numbers into gutter heights and sends synthetic mouse events, so a drag is a
 * press, some moves and a release, in that order. The press starts the scroll timer and the
 * release stops it; between them the timer's tick is called by hand. The scroll distance and the
 * font fitting are static functions, checked from tables of cases.
 */
#include "app/notes/LineNumberGutter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

// The line numbers beside a note's page: which lines get a number, the drag that selects whole
// paragraphs, the scrolling while the pointer is held beyond the gutter, and the numbers' font.
namespace
{
// 16 characters repeated 12 times give 192, enough to wrap in the fixture's narrow page.
const QString LongText = QString("words that wrap ").repeated(12);

// A page 260 pixels wide with its gutter, shown, over text built in code ("\n" between
// paragraphs, U+2028 for a manual line break).
class LineNumberGutterTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    auto* layout = new QHBoxLayout(&FHost);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FEditor = new QTextEdit(&FHost);
    FGutter = new TLineNumberGutter(FEditor, &FHost);
    layout->addWidget(FGutter);
    layout->addWidget(FEditor, 1);
    FGutter->show();
    // With no margins or spacing, adding the gutter's own width leaves the editor exactly 260
    // pixels, whatever the gutter's font measures.
    FHost.resize(260 + FGutter->width(), 200);
    FHost.show();
    // Positions are measured on screen, so the window must be exposed first. A failure here makes
    // GoogleTest skip the test's body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FHost));
  }

  void SetText(const QString& text)
  {
    FEditor->setPlainText(text);
    FEditor->document()->adjustSize();
    // Lets posted events run, so that a test does not measure a page with updates still pending.
    QApplication::processEvents();
  }

  std::vector<int> Numbers() const
  {
    std::vector<int> numbers;
    for (const auto& line : FGutter->VisibleLines())
      numbers.push_back(line.Number);
    return numbers;
  }

  // The gutter's height level with the middle of a paragraph's first line.
  int GutterY(int paragraph) const
  {
    // A cursor made from a block stands at its start, so a wrapped paragraph gives its first row.
    // The gutter and the viewport have separate origins, hence the way through global coordinates.
    const QTextBlock block = FEditor->document()->findBlockByNumber(paragraph);
    const QRect row = FEditor->cursorRect(QTextCursor(block));
    return FGutter->mapFromGlobal(FEditor->viewport()->mapToGlobal(row.center())).y();
  }

  // The event is delivered before this returns, so its effect can be checked at once. The buttons
  // argument is what is still held: left for a press or a drag, none for a release.
  void Mouse(QEvent::Type type, int y, Qt::MouseButtons buttons)
  {
    const QPointF at(4, y);
    QMouseEvent event(type, at, FGutter->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(FGutter, &event);
  }

  QWidget FHost;
  QTextEdit* FEditor = nullptr;
  TLineNumberGutter* FGutter = nullptr;
};
}  // namespace

TEST_F(LineNumberGutterTest, OnlyHardLinesAreNumbered)
{
  const QChar lineBreak = QChar::LineSeparator;
  struct TCase
  {
    const char* Name;
    QString Text;
    std::vector<int> Numbers;
  };
  // Numbers count paragraphs and manual breaks alike, not wrapped rows: "a", two breaks and "b"
  // are one paragraph but three numbered lines.
  const TCase cases[] = {
    {"a wrapped paragraph", LongText, {1}},
    {"a manual break inside it", LongText + lineBreak + "after the break", {1, 2}},
    {"three short paragraphs", "one\ntwo\nthree", {1, 2, 3}},
    {"an empty page", "", {1}},
    {"a break on an empty line", QString("a") + lineBreak + lineBreak + "b", {1, 2, 3}},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    SetText(c.Text);
    EXPECT_EQ(Numbers(), c.Numbers);
  }
  // The fixture's paragraph does wrap, over three lines at least.
  SetText(LongText);
  // Without this, the first case would also pass on a page where nothing wrapped.
  EXPECT_GE(FEditor->document()->firstBlock().layout()->lineCount(), 3);
}

TEST_F(LineNumberGutterTest, NumbersStandBesideTheirLinesAndGoOnBelowTheScrolledTop)
{
  QStringList paragraphs;
  for (int i = 1; i <= 200; ++i)
    paragraphs << QString("line %1").arg(i);
  SetText(paragraphs.join('\n'));
  auto lines = FGutter->VisibleLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].Number, 1);
  EXPECT_NEAR(lines[1].Top + lines[1].Height / 2, GutterY(1), 1);

  FEditor->verticalScrollBar()->setValue(FEditor->verticalScrollBar()->maximum() / 2);
  lines = FGutter->VisibleLines();
  ASSERT_FALSE(lines.empty());
  const int firstShown = FEditor->cursorForPosition(QPoint(0, lines[0].Top + lines[0].Height / 2)).blockNumber();
  EXPECT_GT(lines[0].Number, 50);
  // Block numbers count from 0 and line numbers from 1. The two keep step here because no
  // paragraph holds a manual break.
  EXPECT_EQ(lines[0].Number, firstShown + 1);
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].Number, lines[i - 1].Number + 1);
  EXPECT_LT(lines.back().Top, FGutter->height());
}

TEST_F(LineNumberGutterTest, DraggingSelectsWholeParagraphsEitherWay)
{
  SetText("first paragraph\nsecond paragraph\nthird paragraph");
  QTextDocument& document = *FEditor->document();
  const int secondStart = document.findBlockByNumber(1).position();
  // A block's length includes its paragraph separator, so one is taken off to stand after the last
  // character: the third paragraph starts at 33 and has length 16, which gives 48.
  const int thirdEnd = document.findBlockByNumber(2).position() + document.findBlockByNumber(2).length() - 1;

  // Down from the first to the second: both, whole, the caret at the end.
  Mouse(QEvent::MouseButtonPress, GutterY(0), Qt::LeftButton);
  EXPECT_TRUE(FGutter->NumScrollTimer->isActive());
  EXPECT_EQ(FEditor->textCursor().selectedText(), "first paragraph");
  Mouse(QEvent::MouseMove, GutterY(1), Qt::LeftButton);
  EXPECT_EQ(FEditor->textCursor().selectedText(), QString("first paragraph") + QChar::ParagraphSeparator +
                                                      "second paragraph");
  Mouse(QEvent::MouseButtonRelease, GutterY(1), Qt::NoButton);
  EXPECT_FALSE(FGutter->NumScrollTimer->isActive());

  // Up from the third to the second: the selection runs backwards, anchored at the third's end.
  Mouse(QEvent::MouseButtonPress, GutterY(2), Qt::LeftButton);
  Mouse(QEvent::MouseMove, GutterY(1), Qt::LeftButton);
  // Dragging upwards needs the anchor at the third paragraph's end; anchored at its start, the
  // selection would lose that paragraph.
  EXPECT_EQ(FEditor->textCursor().anchor(), thirdEnd);
  EXPECT_EQ(FEditor->textCursor().position(), secondStart);
  Mouse(QEvent::MouseButtonRelease, GutterY(1), Qt::NoButton);

  // A move without the button held selects nothing more.
  Mouse(QEvent::MouseMove, GutterY(0), Qt::NoButton);
  EXPECT_EQ(FEditor->textCursor().position(), secondStart);
}

TEST_F(LineNumberGutterTest, ThePointerBeyondTheGutterScrollsByItsDistance)
{
  struct TCase
  {
    int Y, Units;
  };
  // Heights in a gutter 200 pixels high.
  const TCase cases[] = {{235, 4}, {205, 1}, {209, 1}, {210, 2}, {201, 1}, {200, 0},
                         {100, 0}, {0, 0},   {-1, -1}, {-5, -1}, {-35, -4}};
  for (const TCase& c : cases)
    EXPECT_EQ(TLineNumberGutter::ScrollUnits(c.Y, 200), c.Units) << "at " << c.Y;

  // Through the timer's tick, the pointer injected: no waiting for the 100 ms.
  QStringList paragraphs;
  for (int i = 1; i <= 200; ++i)
    paragraphs << QString("line %1").arg(i);
  SetText(paragraphs.join('\n'));
  QScrollBar& bar = *FEditor->verticalScrollBar();
  const int step = bar.singleStep();
  ASSERT_GT(step, 0);
  int pointerBelow = 35;
  // The offset is captured by reference, so changing pointerBelow later moves the pointer for the
  // next tick.
  FGutter->PointerPos = [this, &pointerBelow] { return FGutter->mapToGlobal(QPoint(4, FGutter->height() + pointerBelow)); };
  Mouse(QEvent::MouseButtonPress, GutterY(0), Qt::LeftButton);
  EXPECT_EQ(bar.value(), 0);
  FGutter->NumScrollTimerTimer();
  EXPECT_EQ(bar.value(), 4 * step);
  // The selection reaches the paragraph at the gutter's bottom, from the first one's start.
  EXPECT_EQ(FEditor->textCursor().anchor(), 0);
  // Worked out after the scroll, since the paragraph at the bottom edge has changed by then.
  const int bottom = FEditor->cursorForPosition(FEditor->viewport()->mapFromGlobal(
                                                    FGutter->mapToGlobal(QPoint(0, FGutter->height() - 1))))
                       .blockNumber();
  EXPECT_EQ(FEditor->textCursor().block().blockNumber(), bottom);

  // With a height of 200 this is 5 - 100 = -95, which puts the pointer at 105.
  pointerBelow = 5 - FGutter->height() / 2;  // inside the gutter: nothing moves
  const int before = bar.value();
  FGutter->NumScrollTimerTimer();
  EXPECT_EQ(bar.value(), before);
  pointerBelow = 5;
  FGutter->NumScrollTimerTimer();
  EXPECT_EQ(bar.value(), before + step);
  Mouse(QEvent::MouseButtonRelease, 0, Qt::NoButton);
}

TEST_F(LineNumberGutterTest, LongNumbersShrinkTheirFontButNeverBelowTwoPixels)
{
  QFont font("Courier New");
  font.setPixelSize(16);
  struct TCase
  {
    const char* Name;
    QString Text;
    int Width, LineHeight;
    bool Shrinks;
  };
  const TCase cases[] = {
    {"a short number with room", "7", 40, 30, false},
    {"a number wider than the room", "123456", 30, 30, true},
    {"a line lower than the font", "7", 40, 6, true},
    {"a number that fits nowhere", QString("9").repeated(300), 20, 30, true},
    {"no room at all", "12", 0, 0, true},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const QFont fitted = TLineNumberGutter::FitFont(font, c.Text, c.Width, c.LineHeight);
    EXPECT_GE(fitted.pixelSize(), TLineNumberGutter::MinFontPixels);
    EXPECT_EQ(fitted.pixelSize() < 16, c.Shrinks);
    // At the smallest size the text may still be too wide, as 300 nines in 20 pixels are, so the
    // fit is checked just for sizes above it.
    if (fitted.pixelSize() > TLineNumberGutter::MinFontPixels)
    {
      EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(c.Text), c.Width);
      EXPECT_LE(QFontMetrics(fitted).height(), c.LineHeight + 1);
    }
  }
}

TEST_F(LineNumberGutterTest, ADragStartsInThePageWithItsFocusAndFourDigitsFit)
{
  EXPECT_EQ(FGutter->width(), QFontMetrics(FGutter->font()).horizontalAdvance("0000") + 12);
  SetText("one\ntwo");
  Mouse(QEvent::MouseButtonPress, GutterY(1), Qt::LeftButton);
  // Paragraphs count from 0 here, so the line numbered 2 is paragraph 1.
  EXPECT_EQ(FGutter->ParaStart(), 1);
  EXPECT_EQ(FGutter->ParaEnd(), 1);
  Mouse(QEvent::MouseButtonRelease, GutterY(1), Qt::NoButton);
  FHost.activateWindow();
  // A widget reports focus only while its window is active, so the press that should hand focus to
  // the page has to wait for this.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&FHost));
  Mouse(QEvent::MouseButtonPress, GutterY(0), Qt::LeftButton);
  EXPECT_TRUE(FEditor->hasFocus());
  Mouse(QEvent::MouseButtonRelease, GutterY(0), Qt::NoButton);
}
