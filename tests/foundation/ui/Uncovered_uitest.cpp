#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>

#include "foundation/ui/Uncovered.h"

// What a closing window uncovered: the windows under it paint the changes they have waiting at
// once, not when the display server's expose comes; windows elsewhere and hidden ones wait.
namespace
{
class TUncoveredPaints : public QWidget
{
public:
  int Paints = 0;

protected:
  void paintEvent(QPaintEvent*) override { ++Paints; }
};

TEST(Uncovered, TheWindowsUnderTheAreaPaintTheirWaitingChangesAtOnce)
{
  TUncoveredPaints Below, Elsewhere, Hidden;
  const std::pair<TUncoveredPaints*, QRect> Windows[] = {
    {&Below, QRect(100, 100, 400, 300)}, {&Elsewhere, QRect(700, 100, 200, 200)}, {&Hidden, QRect(100, 100, 400, 300)}};
  for (const auto& [Window, Geometry] : Windows)
  {
    Window->setGeometry(Geometry);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
  }
  Hidden.hide();
  QTest::qWait(20);
  struct TCase
  {
    const char* Name;
    QRect Area;
    bool BelowPainted;
  };
  // The areas are in screen coordinates; the window's frame may lie outside its client area.
  const QPoint Origin = Below.mapToGlobal(QPoint(0, 0));
  for (const TCase& Case : {TCase{"over the window", QRect(Origin + QPoint(50, 50), QSize(200, 150)), true},
                            TCase{"over its edge", QRect(Origin - QPoint(30, 30), QSize(60, 60)), true},
                            TCase{"beside it", QRect(Origin - QPoint(90, 0), QSize(80, 80)), false}})
  {
    SCOPED_TRACE(Case.Name);
    for (TUncoveredPaints* Window : {&Below, &Elsewhere, &Hidden})
    {
      Window->Paints = 0;
      Window->update();
    }
    ShowUncovered(Case.Area);
    // Nothing returned to the event loop in between.
    EXPECT_EQ(Below.Paints > 0, Case.BelowPainted);
    EXPECT_EQ(Elsewhere.Paints, 0);
    QTest::qWait(20);
    EXPECT_EQ(Hidden.Paints, 0);
  }
}
}
