/*
 * Drives the print preview on a real X display: a report of 200 rows is shown modally, and a
 * callback queued beforehand works the form from inside its event loop. Keys and the resize come
 * from xdotool and clicks from ClickWidget; they arrive asynchronously, so the callback waits
 * before it checks their effect. The page settings are replaced for the run and put back at the
 * end.
 */
#include "relations/report/PreviewForm.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QStatusBar>
#include <QToolBar>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "TestLanguage.h"
#include "XInput.h"
#include "foundation/settings/Params.h"
#include "relations/report/PageSettings.h"
#include "relations/report/TableReport.h"

using namespace ZelkTest;

// The print preview under a window manager, typed into and clicked with the X server's own
// keyboard and pointer.
namespace
{



TEST(PreviewFormOnDesktop, ZoomTypedThumbnailsClickedResizedAndClosedWithEsc)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TTestLanguage Language{{11, 41, 3500, 3501}, {{3511, "T3511 width|T3511 page"}, {3512, "T3512 %d %d"}}};
  Params::ResetParams();
  Params::MainForm.PreviewMaximized = false;
  const TPageSettings Saved = PageSettings();
  PageSettings() = {1000, 1000, 1000, 1000, 29700, 21000, 9, 0};
  TTableReport Report;
  Report.Columns = {{0, "Subject", {}, 260}, {1, "Created", {}, 120}, {2, "Tags", {}, 160}};
  for (int R = 0; R < 200; ++R)
    Report.Rows.push_back({{QString("Entry %1").arg(R), {}}, {"13.12.2026 21:15", {}}, {"work, home", {}}});

  // Stays false when no TPreviewForm is the active modal widget as the timer fires, so the test
  // cannot pass with its steps skipped.
  bool Acted = false;
  // ShowPreviewReport returns only after the form closes, so the steps have to be queued before it
  // is called.
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
    if (!Form)
      return;
    Acted = true;
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form));
    QTest::qWait(500);
    // The zoom typed with a decimal comma.
    QLineEdit* ZoomEd = Form->ZoomCB->lineEdit();
    ClickWidget(ZoomEd, ZoomEd->rect().center());
    // Selects the old text so that the typed one replaces it: 150,5 percent becomes the factor
    // 1.505.
    RunTool("xdotool", {"key", "ctrl+a"});
    RunTool("xdotool", {"type", "--delay", "30", "150,5"});
    RunTool("xdotool", {"key", "Return"});
    QTest::qWait(300);
    EXPECT_NEAR(Form->Preview->zoomFactor(), 1.505, 1e-6);

    // Thumbnails shown, the third page clicked.
    Form->ZoomCB->setCurrentIndex(TPreviewForm::WholePageLine);
    Form->ZoomCBChange();
    Form->ThumbBtn->trigger();
    QTest::qWait(500);
    EXPECT_TRUE(Form->Thumbnails->isVisible());
    auto* View = Form->Thumbnails->findChild<QGraphicsView*>();
    QList<QGraphicsItem*> Pages;
    for (QGraphicsItem* Item : View->scene()->items())
      if (!Item->parentItem())
        Pages << Item;
    // The scene lists its items by stacking, not by page, so they are sorted from top to bottom;
    // Pages[2] is then the third page.
    std::sort(Pages.begin(), Pages.end(), [](auto* A, auto* B) { return A->pos().y() < B->pos().y(); });
    if (Pages.size() >= 3)
    {
      // The click needs a point inside the viewport, so the page is scrolled into view before its
      // centre is mapped.
      View->ensureVisible(Pages[2]);
      QTest::qWait(200);
      ClickWidget(View->viewport(), View->mapFromScene(Pages[2]->sceneBoundingRect().center()));
      EXPECT_TRUE(SpinUntil([&] { return Form->PageEd->text() == "3"; }));
      EXPECT_EQ(Form->Preview->currentPage(), 3);
      EXPECT_EQ(Form->StatusBar->currentMessage(), "T3512 3 4");
    }
    else
      ADD_FAILURE() << "the thumbnails show " << Pages.size() << " pages";

    // Resized by the window manager, then shot.
    RunTool("xdotool", {"getactivewindow", "windowsize", "900", "640"});
    // xdotool sizes in device pixels and width() is in logical ones: at a ratio of 2, a width of
    // 450 matches 900.
    EXPECT_TRUE(SpinUntil([&] { return std::abs(Form->width() * Form->devicePixelRatioF() - 900) < 40; }))
      << Form->width();
    EXPECT_TRUE(ShootWidget(Form, "preview-thumbnails"));

    // F11 into full screen and back, then Esc closes the finished preview.
    RunTool("xdotool", {"key", "F11"});
    QTest::qWait(500);
    EXPECT_TRUE(Form->FullScreen());
    RunTool("xdotool", {"key", "F11"});
    QTest::qWait(500);
    EXPECT_FALSE(Form->FullScreen());
    RunTool("xdotool", {"key", "Escape"});
    QTest::qWait(300);
    // The form has to be closed after a failure too, or ShowPreviewReport would not return.
    if (Form->isVisible())
    {
      ADD_FAILURE() << "Esc did not close the preview";
      Form->close();
    }
  });
  ShowPreviewReport(nullptr, Report);
  EXPECT_TRUE(Acted);
  PageSettings() = Saved;
}
}  // namespace
