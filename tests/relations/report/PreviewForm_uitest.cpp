/*
 * Tests the preview form within the process: how zoom text is read and applied, how buttons, page
 * box and status line follow the build of the report, and how the window state and the page setup
 * are handled. The fixture fixes A4 portrait with 10 mm margins, on which the expected page counts
 * rest. Show exposes the form and processes events, during which the report is built, so page
 * counts and zooms are read after it.
 */
#include "relations/report/PreviewForm.h"

#include "TestLanguage.h"
#include "foundation/settings/Params.h"
#include "relations/report/PageSettings.h"
#include "relations/report/TableReport.h"

#include <QComboBox>
#include <QPageSetupDialog>
#include <QGraphicsView>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// The test language gives a text as "T" and its number, so the button reads T11 during the build
// and T41 after it.
constexpr int CancelText = 11;
constexpr int CloseText = 41;

TTableReport MakeReport(int Rows)
{
  TTableReport Report;
  Report.Columns = {{0, "Subject", {}, 200}, {1, "Created", {}, 100}};
  for (int R = 0; R < Rows; ++R)
    Report.Rows.push_back({{QString("row %1").arg(R), {}}, {"13.12.2026", {}}});
  return Report;
}

// The form works with global parameters and page settings, so each test starts from known values.
// TearDown restores the page settings and sets the default locale to C; the parameters are reset
// by the next SetUp.
class PreviewFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::ResetParams();
    Params::MainForm.PreviewMaximized = false;
    Saved = PageSettings();
    PageSettings() = {1000, 1000, 1000, 1000, 29700, 21000, 9, 0};
  }
  void TearDown() override
  {
    PageSettings() = Saved;
    QLocale::setDefault(QLocale::c());
  }

  // Shows the form and lets the preview build the report.
  void Show(TPreviewForm& Form)
  {
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    QApplication::processEvents();
  }

  TTestLanguage Language{{CancelText, CloseText, 3511}, {{3512, "T3512 %d %d"}}};
  TPageSettings Saved;
};
}

// A comma groups digits in the U.S. locale and a point does so in the German one, yet both have to
// read as decimal separators here. The percentage becomes a factor, blanks are dropped (" 2 0 0 "
// gives 2.0), and text without a number gives no value instead of 0.
TEST(ZoomTextTest, CommaAndPointReadAsTheDecimalSeparatorInEveryLocale)
{
  struct TCase
  {
    const char* Text;
    std::optional<double> Zoom;
  };
  const TCase Cases[] = {
    {"150,5", 1.505}, {"150.5%", 1.505}, {"75%", 0.75}, {" 2 0 0 ", 2.0}, {"abc%", std::nullopt}, {"", std::nullopt},
  };
  for (const QLocale& Locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)})
    for (const TCase& Case : Cases)
    {
      const std::optional<double> Zoom = ZoomFromText(Case.Text, Locale);
      // Stops on a mismatch, so that Case.Zoom is dereferenced below only when it holds a value.
      ASSERT_EQ(Zoom.has_value(), Case.Zoom.has_value()) << Case.Text << " " << Locale.name().toStdString();
      if (Zoom)
      {
        EXPECT_NEAR(*Zoom, *Case.Zoom, 1e-9) << Case.Text << " " << Locale.name().toStdString();
      }
    }
}

// A fitted page's zoom follows the window: the box says the zoom the page is drawn at, when
// the window opens and after it is made larger.
TEST_F(PreviewFormTest, TheZoomBoxSaysTheZoomOfAFittedPage)
{
  const TTableReport Report = MakeReport(100);
  TPreviewForm Form(nullptr, Report);
  Show(Form);
  // The box shows whole percents: a factor of 0.734 has to read 73%.
  const auto Shown = [&] { return QString::number(std::lround(Form.Preview->zoomFactor() * 100)) + "%"; };
  EXPECT_EQ(Form.ZoomCB->currentText(), Shown());
  const QString Before = Form.ZoomCB->currentText();
  Form.resize(Form.width() + 300, Form.height() + 300);
  QApplication::processEvents();
  // Without this check, a zoom that ignored the resize would still match its unchanged text.
  EXPECT_NE(Form.ZoomCB->currentText(), Before);
  EXPECT_EQ(Form.ZoomCB->currentText(), Shown());
}

TEST_F(PreviewFormTest, TheZoomBoxSetsTheZoomAndTheStepsMoveBy25Points)
{
  const TTableReport Report = MakeReport(100);
  TPreviewForm Form(nullptr, Report);
  Show(Form);
  for (const QLocale& Locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)})
  {
    QLocale::setDefault(Locale);
    Form.ZoomCB->setEditText("150,5");
    Form.ZoomCBChange();
    EXPECT_NEAR(Form.Preview->zoomFactor(), 1.505, 1e-6);
    Form.ZoomCB->setEditText("80.5%");
    Form.ZoomCBChange();
    EXPECT_NEAR(Form.Preview->zoomFactor(), 0.805, 1e-6);
  }
  // Text that is no number leaves the zoom at 0.805 and is itself left standing in the box.
  Form.ZoomCB->setEditText("none");
  Form.ZoomCBChange();
  EXPECT_NEAR(Form.Preview->zoomFactor(), 0.805, 1e-6);
  EXPECT_EQ(Form.ZoomCB->currentText(), "none");

  Form.ZoomCB->setCurrentIndex(TPreviewForm::FitWidthLine);
  Form.ZoomCBChange();
  QApplication::processEvents();
  // The fitted zoom depends on the window size, so the steps are measured from the value found
  // here. They add to it without snapping to a grid: 0.93 would go to 1.18.
  const double Fitted = Form.Preview->zoomFactor();
  Form.ZoomIn();
  EXPECT_NEAR(Form.Preview->zoomFactor(), Fitted + 0.25, 1e-6);
  EXPECT_EQ(Form.ZoomCB->currentText(), QString::number(std::lround((Fitted + 0.25) * 100)) + "%");
  // Two steps down from Fitted + 0.25 end at Fitted - 0.25; the wheel step further down then leads
  // back to Fitted.
  Form.ZoomOut();
  Form.ZoomOut();
  EXPECT_NEAR(Form.Preview->zoomFactor(), Fitted - 0.25, 1e-6);

  // The wheel with Ctrl held zooms by the same steps.
  QWidget* Pages = Form.Preview->findChild<QGraphicsView*>()->viewport();
  const QPointF At(Pages->width() / 2.0, Pages->height() / 2.0);
  // An angle of 120 is one notch of an ordinary wheel in Qt, so a single step is expected.
  QWheelEvent Up(At, Pages->mapToGlobal(At), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                 false);
  QApplication::sendEvent(Pages, &Up);
  EXPECT_NEAR(Form.Preview->zoomFactor(), Fitted, 1e-6);
}

// The buttons follow the build: printing needs a finished report with pages.
TEST_F(PreviewFormTest, PrintingNeedsAFinishedReportWithPages)
{
  // A report without rows builds no pages, and printing stays off although nothing is left to
  // build.
  const TTableReport Empty;
  TPreviewForm EmptyForm(nullptr, Empty);
  Show(EmptyForm);
  EXPECT_EQ(EmptyForm.Preview->pageCount(), 0);
  EXPECT_FALSE(EmptyForm.PrintBtn->isEnabled());

  const TTableReport Report = MakeReport(150);
  TPreviewForm Form(nullptr, Report);
  Show(Form);
  // At 57 rows a page, 150 rows fill two pages and leave 36 for the third.
  EXPECT_EQ(Form.Preview->pageCount(), 3);
  EXPECT_TRUE(Form.PrintBtn->isEnabled());
  EXPECT_EQ(Form.CancelBtn->text(), "T41");
  EXPECT_EQ(Form.StatusBar->currentMessage(), "T3512 1 3");
  Form.LastPageBtn->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Form.Preview->currentPage(), 3);
  EXPECT_EQ(Form.PageEd->text(), "3");
  Form.PageEd->setText("2");
  QTest::mouseClick(Form.PageEd, Qt::LeftButton);
  EXPECT_EQ(Form.Preview->currentPage(), 2);
  // An empty page box is no page number, so the preview stays on page 2.
  Form.PageEd->setText("");
  QTest::mouseClick(Form.PageEd, Qt::LeftButton);
  EXPECT_EQ(Form.Preview->currentPage(), 2);
}

// Esc while the report is built stops the build and keeps the window; the next Esc closes it.
TEST_F(PreviewFormTest, EscCancelsTheBuildAndASecondEscCloses)
{
  const TTableReport Report = MakeReport(20000);
  TPreviewForm Form(nullptr, Report);
  Form.FProcessEvery = 0;
  bool WasBuilding = false;
  QString CaptionWhileBuilding;
  // Fires inside Show while the report is still being built, which works only because the build
  // processes events as it goes. The findings are kept in locals and checked once Show is back.
  QTimer::singleShot(0, &Form, [&] {
    WasBuilding = Form.Building();
    CaptionWhileBuilding = Form.CancelBtn->text();
    QTest::keyClick(&Form, Qt::Key_Escape);
  });
  Show(Form);
  EXPECT_TRUE(WasBuilding);
  EXPECT_EQ(CaptionWhileBuilding, "T11");
  EXPECT_FALSE(Form.Building());
  EXPECT_TRUE(Form.isVisible());
  EXPECT_FALSE(Report.Finished());
  // All 20000 rows would need 351 pages at 57 rows each, so fewer than 300 shows that the build
  // stopped early.
  EXPECT_LT(Form.Preview->pageCount(), 300);
  EXPECT_EQ(Form.CancelBtn->text(), "T41");
  QTest::keyClick(&Form, Qt::Key_Escape);
  EXPECT_FALSE(Form.isVisible());
}

// A maximised preview comes back maximised, its last normal rectangle kept for restoring.
TEST_F(PreviewFormTest, TheWindowKeepsItsRectangleAndMaximisedState)
{
  const TTableReport Report = MakeReport(5);
  {
    // The inner scope destroys this form, so the checks after it see what the form left behind in
    // Params::MainForm.
    TPreviewForm Form(nullptr, Report);
    Show(Form);
    Form.setGeometry(50, 60, 700, 500);
    QApplication::processEvents();
    Form.showMaximized();
    QApplication::processEvents();
  }
  EXPECT_TRUE(Params::MainForm.PreviewMaximized);
  EXPECT_EQ(Params::MainForm.Preview.Width(), 700);
  EXPECT_EQ(Params::MainForm.Preview.Height(), 500);
  TPreviewForm Again(nullptr, Report);
  // The constructor alone restores the state; Again has not been shown yet.
  EXPECT_TRUE(Again.windowState().testFlag(Qt::WindowMaximized));

  Again.SwitchToFullScreen();
  EXPECT_TRUE(Again.FullScreen());
  // isHidden reports a tool bar that was itself hidden, not one whose window is merely off the
  // screen.
  EXPECT_TRUE(Again.ToolBar->isHidden());
  Again.SwitchToFullScreen();
  EXPECT_FALSE(Again.ToolBar->isHidden());
  EXPECT_TRUE(Again.windowState().testFlag(Qt::WindowMaximized));
}

// The page setup builds the report again on the new page: landscape holds fewer rows a page.
TEST_F(PreviewFormTest, ThePageSetupRebuildsTheReport)
{
  const TTableReport Report = MakeReport(150);
  TPreviewForm Form(nullptr, Report);
  Show(Form);
  ASSERT_EQ(Form.Preview->pageCount(), 3);
  // Takes the place of the modal dialog: it turns the page of the dialog's printer and accepts at
  // once.
  RunPageSetupDialog = [](QPageSetupDialog& Dialog) {
    Dialog.printer()->setPageOrientation(QPageLayout::Landscape);
    return int(QDialog::Accepted);
  };
  Form.PageSetupBtn->trigger();
  QApplication::processEvents();
  // This fixture's TearDown leaves the hook alone, so it is put back here; a later page setup
  // would otherwise turn to landscape by itself.
  RunPageSetupDialog = [](QPageSetupDialog& Dialog) { return Dialog.exec(); };
  EXPECT_EQ(PageSettings().Orientation, 1);
  EXPECT_EQ(Form.Preview->orientation(), QPageLayout::Landscape);
  // Three pages hold 114 rows, and the other 36 need a fourth.
  EXPECT_EQ(Form.Preview->pageCount(), 4);  // 38 rows a page instead of 57
  EXPECT_EQ(Form.StatusBar->currentMessage(), "T3512 1 4");
}
