/*
 * Checks a PDF viewer widget, first alone and then inside a frame with actions and a page counter,
 * on PDFs built in memory. The first two tests load bytes straight into a fresh view and read its
 * pages and password flag. The others share a fixture that installs a viewer factory, builds and
 * shows the frame with twelve pages, then triggers the frame's actions and reads the counter
 * label, page rectangles, pixels or selected text. The factory is set through a free function, so
 * it has to be in place before the frame is built and is cleared after the frame is gone.
 */
#include "app/notes/PdfPageView.h"

#include "TestLanguage.h"
#include "TestPdfs.h"
#include "app/notes/InlinePdf.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPdfDocument>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The PDF viewer of a note's PDF attachments over Qt Pdf, and the frame's bar that browses it.
namespace
{
TEST(PdfPageView, ReadsThePagesOfAPdfAndRefusesWhatIsNone)
{
  // Two pages of different shape, so a page order mixed up or one size used for both would show.
  const QByteArray Pdf = MakePdf({{600, 800}, {300, 200}});
  TPdfPageView View(nullptr);
  ASSERT_TRUE(View.Load(Pdf));
  const std::vector<TPdfPage> Pages = View.Pages();
  ASSERT_EQ(Pages.size(), 2u);
  EXPECT_EQ(Pages[0].Points.toSize(), QSize(600, 800));
  EXPECT_EQ(Pages[1].Points.toSize(), QSize(300, 200));

  // The copy detaches when it is written to, so Pdf stays whole for the cut case below. The change
  // turns the leading "%PDF" into "%QDF".
  QByteArray Flipped = Pdf;
  Flipped[1] = 'Q';
  const struct
  {
    const char* Name;
    QByteArray Bytes;
  } Damaged[] = {
    {"missing", QByteArray()},
    {"no PDF", "just some text"},
    {"cut after its header", Pdf.left(20)},
    {"header byte flipped", Flipped},
  };
  // One view takes the cases in turn. The first round follows the successful load above, so its
  // empty page list shows that a refused file clears the earlier document.
  for (const auto& Case : Damaged)
  {
    EXPECT_FALSE(View.Load(Case.Bytes)) << Case.Name;
    // Damaged bytes must not look like a locked file, or the user would be asked for a password
    // that cannot help.
    EXPECT_FALSE(View.PasswordRequested()) << Case.Name;
    // Nothing of the document before stays behind.
    EXPECT_TRUE(View.Pages().empty()) << Case.Name;
  }
}

TEST(PdfPageView, ALockedPdfAsksForItsPassword)
{
  const QByteArray Locked = LockPdf(MakePdf({{600, 800}}));
  ASSERT_FALSE(Locked.isEmpty()) << "qpdf did not lock the file";
  TPdfPageView View(nullptr);
  EXPECT_FALSE(View.Load(Locked));
  EXPECT_TRUE(View.PasswordRequested());
  EXPECT_TRUE(View.Pages().empty());
  // The next file is read afresh.
  EXPECT_TRUE(View.Load(MakePdf({{600, 800}})));
  // The flag speaks for the latest load: a readable file after a locked one takes it back.
  EXPECT_FALSE(View.PasswordRequested());
}

// A frame with the real viewer over a 12-page PDF, shown.
class PdfFrameTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The factory goes in before the frame is built, so that the frame gets the Qt viewer; View()
    // casts to that type without a check.
    SetPdfViewerFactory(MakeQtPdfViewer);
    FFrame = std::make_unique<TFramePdf>(nullptr);
    std::vector<QSizeF> Pages(12, QSizeF(300, 200));
    ASSERT_TRUE(FFrame->Viewer().Load(MakePdf(Pages)));
    FFrame->SetFileName("/home/user/Reports/yearly.pdf");
    FFrame->UpdateCaption();
    FFrame->resize(700, 640);
    FFrame->show();
    // Page rectangles, mouse positions and grabbed pictures need a window that has been laid out
    // and can paint, so the tests wait for it to be exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
  }
  void TearDown() override
  {
    // Destroyed by hand, as the member would otherwise live on until after the factory has been
    // cleared.
    FFrame.reset();
    SetPdfViewerFactory(nullptr);
  }
  TPdfPageView& View() const { return static_cast<TPdfPageView&>(FFrame->Viewer()); }
  // The view's picture once every page in sight has been drawn.
  QImage Shown() const
  {
    EXPECT_TRUE(QTest::qWaitFor([this] {
      QApplication::processEvents();
      return View().RenderedPages() > 0;
    }));
    // One rendered page is enough to end the wait above; these 50 ms of event handling give the
    // others in sight time to be drawn.
    QTest::qWait(50);
    return View().viewport()->grab().toImage();
  }

  TTestLanguage FLanguage{114, 8900, 8901, 8903, 8904, 8905, 8906, 8907, 8908, 8909};
  std::unique_ptr<TFramePdf> FFrame;
};

TEST_F(PdfFrameTest, TheCounterFollowsEveryPageChangeAndStopsAtTheEnds)
{
  EXPECT_EQ(FFrame->PageLbl->text(), "1 / 12");
  EXPECT_EQ(FFrame->TitlePan->toolTip(), "/home/user/Reports/yearly.pdf");
  EXPECT_TRUE(FFrame->TitlePan->text().startsWith("yearly")) << FFrame->TitlePan->text().toStdString();
  // A walk, not separate cases: each step starts from the page the one before it left, so the
  // order of the rows matters.
  const struct
  {
    QAction* Item;
    const char* Counter;
  } Steps[] = {
    {FFrame->PrevMI, "1 / 12"},  // on the first page previous does nothing
    {FFrame->NextMI, "2 / 12"},  {FFrame->NextMI, "3 / 12"}, {FFrame->PrevMI, "2 / 12"},
    {FFrame->LastMI, "12 / 12"}, {FFrame->NextMI, "12 / 12"},  // nor next on the last
    {FFrame->PrevMI, "11 / 12"}, {FFrame->FirstMI, "1 / 12"},
  };
  for (const auto& Step : Steps)
  {
    Step.Item->trigger();
    EXPECT_EQ(FFrame->PageLbl->text(), Step.Counter) << Step.Item->objectName().toStdString();
  }
  // Scrolled by hand to the end: the last page is the current one.
  QScrollBar* Bar = View().verticalScrollBar();
  // Moves the bar without any of the frame's actions, so the counter has to follow the scroll
  // position itself.
  Bar->setValue(Bar->maximum());
  EXPECT_EQ(FFrame->PageLbl->text(), "12 / 12");

  // The frame narrowed or widened, the page the counter names stays in sight.
  FFrame->FirstMI->trigger();
  for (int Step = 0; Step < 4; ++Step)
    FFrame->NextMI->trigger();
  // Four steps from page 1 lead to page 5, index 4 in PageRect. The second width starts from the
  // layout the first one left.
  for (const int Width : {400, 900})
  {
    FFrame->resize(Width, 640);
    QApplication::processEvents();
    EXPECT_EQ(FFrame->PageLbl->text(), "5 / 12") << Width;
    // PageRect counts from the top of the scrolled content, so the scroll value is taken off to
    // compare with the viewport. The label alone could be right with the page out of sight.
    EXPECT_TRUE(View().PageRect(4).translated(0, -Bar->value()).intersects(View().viewport()->rect())) << Width;
  }
}

TEST_F(PdfFrameTest, TurningLeftMovesThePagesTopLeftCornerToItsBottomLeft)
{
  const QRect Before = View().PageRect(0);
  const QImage Upright = Shown();
  const QPoint Scroll(View().horizontalScrollBar()->value(), View().verticalScrollBar()->value());
  const QRect Page = Before.translated(-Scroll);
  // Gray runs from 0 to 255; a limit of 64 accepts a mark softened by smoothing and rejects the
  // paper. The test relies on the page being dark near its top left corner alone of the two
  // corners probed.
  const auto Dark = [](const QImage& Image, QPoint Point) { return qGray(Image.pixel(Point)) < 64; };
  EXPECT_TRUE(Dark(Upright, Page.topLeft() + QPoint(5, 5)));
  EXPECT_FALSE(Dark(Upright, Page.bottomLeft() + QPoint(5, -5)));

  FFrame->RotLeftMI->trigger();
  // Turns count clockwise, so one to the left is 270. The three more below go through 180 and 90
  // to 0.
  EXPECT_EQ(View().Rotation(), 270);
  const QRect After = View().PageRect(0);
  // Width and height change places at the same scale; the turn does not fit the page to the window
  // anew.
  EXPECT_EQ(After.size(), Before.size().transposed());
  const QImage Turned = Shown();
  const QRect TurnedPage =
    After.translated(-View().horizontalScrollBar()->value(), -View().verticalScrollBar()->value());
  EXPECT_TRUE(Dark(Turned, TurnedPage.bottomLeft() + QPoint(5, -5)));
  EXPECT_FALSE(Dark(Turned, TurnedPage.topLeft() + QPoint(5, 5)));
  // Four turns bring the pages back.
  for (int Turn = 0; Turn < 3; ++Turn)
    FFrame->RotLeftMI->trigger();
  EXPECT_EQ(View().Rotation(), 0);
  EXPECT_EQ(View().PageRect(0), Before);
}

TEST_F(PdfFrameTest, ZoomGrowsAndShrinksThePagesKeepingThePage)
{
  FFrame->NextMI->trigger();
  const QSize Size = View().PageRect(1).size();
  FFrame->ZoomInMI->trigger();
  // One step is a factor of 1.25; a pixel of tolerance covers the rounding to whole pixels.
  EXPECT_NEAR(View().PageRect(1).width(), Size.width() * 1.25, 1);
  EXPECT_EQ(FFrame->PageLbl->text(), "2 / 12");
  FFrame->ZoomOutMI->trigger();
  FFrame->ZoomOutMI->trigger();
  // One step in and two out leave one step out: 1.25 / 1.25 / 1.25 = 0.8 of the first width.
  EXPECT_NEAR(View().PageRect(1).width(), Size.width() / 1.25, 1);
  // The zoom stops at its smallest.
  for (int Step = 0; Step < 30; ++Step)
    FFrame->ZoomOutMI->trigger();
  // Thirty steps of 1 / 1.25 shrink to about a thousandth, far below 0.1, so the limit must have
  // held.
  EXPECT_NEAR(View().Zoom(), 0.1, 1e-9);
  EXPECT_GE(View().PageRect(1).width(), 1);
}

TEST_F(PdfFrameTest, InSelectModeADragSelectsTextAndCopyPutsItOnTheClipboard)
{
  QWidget* Port = View().viewport();
  const QRect Page = View().PageRect(0);
  // Across "Page 1", from its first letter to its last (from about 102 to 178 points right, 32
  // to 55 points down): a drag starts on the text.
  const double Scale = Port->logicalDpiY() / 72.0;
  // Points become pixels by dpi / 72: at 96 dpi the start (104, 42) lies 139 pixels right and 56
  // down from the page's corner. Page 0 is at the top of the unscrolled view, so no scroll value
  // is taken off.
  const QPoint From = Page.topLeft() + QPoint(qRound(104 * Scale), qRound(42 * Scale));
  const QPoint To = Page.topLeft() + QPoint(qRound(175 * Scale), qRound(44 * Scale));
  const auto Drag = [&] {
    QTest::mousePress(Port, Qt::LeftButton, {}, From);
    QTest::mouseMove(Port, To);
    // States the left button as held during the move, as in a real drag, whatever the QTest move
    // reports.
    QMouseEvent Move(QEvent::MouseMove, QPointF(To), QPointF(Port->mapToGlobal(To)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Port, &Move);
    QTest::mouseRelease(Port, Qt::LeftButton, {}, To);
  };
  Drag();
  EXPECT_FALSE(View().HasSelection()) << "a drag outside select mode selects nothing";

  FFrame->SelectModeMI->trigger();
  EXPECT_TRUE(FFrame->SelectModeMI->isChecked());
  Drag();
  EXPECT_EQ(View().SelectedText().trimmed(), "Page 1");
  // Emptied first, so the text found afterwards can have come from the copy action alone.
  QApplication::clipboard()->clear();
  FFrame->CopyMI->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().trimmed(), "Page 1");

  FFrame->SelectModeMI->trigger();
  EXPECT_FALSE(FFrame->SelectModeMI->isChecked());
  EXPECT_FALSE(View().SelectMode());
}

TEST_F(PdfFrameTest, PrintingRendersEveryPageTurnedAsShown)
{
  FFrame->RotLeftMI->trigger();
  // Declared before the printers and the document read back, so the folder is removed after they
  // have let go of their files.
  QTemporaryDir Folder;
  QPrinter Printer(QPrinter::ScreenResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(Folder.filePath("printed.pdf"));
  int Told = 0;
  // The callback gets the pages done and the total, and its answer decides whether printing goes
  // on.
  ASSERT_TRUE(View().Print(Printer, [&](int Done, int Count) {
    EXPECT_EQ(Count, 12);
    Told = Done;
    return true;
  }));
  EXPECT_EQ(Told, 12);
  QPdfDocument Printed;
  ASSERT_EQ(Printed.load(Folder.filePath("printed.pdf")), QPdfDocument::Error::None);
  EXPECT_EQ(Printed.pageCount(), 12);

  // Stopped after the third page: the print is abandoned.
  QPrinter Stopped(QPrinter::ScreenResolution);
  Stopped.setOutputFormat(QPrinter::PdfFormat);
  Stopped.setOutputFileName(Folder.filePath("stopped.pdf"));
  // Answers true after pages 1 and 2 and false after page 3, which makes Print return false.
  EXPECT_FALSE(View().Print(Stopped, [](int Done, int) { return Done < 3; }));
}

TEST_F(PdfFrameTest, AMessageTakesTheViewersPlaceAndEmptiesIt)
{
  FFrame->ShowMessage("broken.pdf cannot be shown");
  EXPECT_TRUE(FFrame->HasMessage());
  EXPECT_TRUE(View().isHidden());
  EXPECT_TRUE(View().Pages().empty());
  EXPECT_EQ(FFrame->PageLbl->text(), "0 / 0");
  // With no pages left there is nowhere to go, so the action is disabled as well as the counter
  // set to zero.
  EXPECT_FALSE(FFrame->NextMI->isEnabled());
  FFrame->ClearMessage();
  EXPECT_FALSE(FFrame->HasMessage());
  EXPECT_FALSE(View().isHidden());
}
}  // namespace
