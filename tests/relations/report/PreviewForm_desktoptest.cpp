#include "relations/report/PreviewForm.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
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
#include "XDesktop.h"
#include "foundation/settings/Params.h"
#include "relations/report/PageSettings.h"
#include "relations/report/TableReport.h"

using namespace ZelkTest;

// The print preview under a window manager, typed into and clicked with the X server's own
// keyboard and pointer.
namespace
{
void Click(const QWidget* Widget, QPoint At)
{
  // The X server counts device pixels; a scaled program counts its own.
  const QPointF P = QPointF(Widget->mapToGlobal(At)) * Widget->devicePixelRatioF();
  RunTool("xdotool", {"mousemove", "--sync", QString::number(qRound(P.x())), QString::number(qRound(P.y())), "click", "1"});
  QTest::qWait(200);
}

bool SpinUntil(const std::function<bool()>& Done, int Ms = 3000)
{
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Ms)
    QTest::qWait(20);
  return Done();
}

void Shot(QWidget* Form, const QString& Name)
{
  const qreal Scale = Form->devicePixelRatioF();
  EXPECT_TRUE(Form->grab().save(ArtifactPath(Scale == 1 ? Name + ".png" : Name + QString("@%1x.png").arg(Scale))));
}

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

  bool Acted = false;
  QTimer::singleShot(0, [&] {
    auto* Form = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
    if (!Form)
      return;
    Acted = true;
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form));
    QTest::qWait(500);
    // The zoom typed with a decimal comma.
    QLineEdit* ZoomEd = Form->ZoomCB->lineEdit();
    Click(ZoomEd, ZoomEd->rect().center());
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
    std::sort(Pages.begin(), Pages.end(), [](auto* A, auto* B) { return A->pos().y() < B->pos().y(); });
    if (Pages.size() >= 3)
    {
      View->ensureVisible(Pages[2]);
      QTest::qWait(200);
      Click(View->viewport(), View->mapFromScene(Pages[2]->sceneBoundingRect().center()));
      EXPECT_TRUE(SpinUntil([&] { return Form->PageEd->text() == "3"; }));
      EXPECT_EQ(Form->Preview->currentPage(), 3);
      EXPECT_EQ(Form->StatusBar->currentMessage(), "T3512 3 4");
    }
    else
      ADD_FAILURE() << "the thumbnails show " << Pages.size() << " pages";

    // Resized by the window manager, then shot.
    RunTool("xdotool", {"getactivewindow", "windowsize", "900", "640"});
    EXPECT_TRUE(SpinUntil([&] { return std::abs(Form->width() * Form->devicePixelRatioF() - 900) < 40; }))
      << Form->width();
    Shot(Form, "preview-thumbnails");

    // F11 into full screen and back, then Esc closes the finished preview.
    RunTool("xdotool", {"key", "F11"});
    QTest::qWait(500);
    EXPECT_TRUE(Form->FullScreen());
    RunTool("xdotool", {"key", "F11"});
    QTest::qWait(500);
    EXPECT_FALSE(Form->FullScreen());
    RunTool("xdotool", {"key", "Escape"});
    QTest::qWait(300);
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
