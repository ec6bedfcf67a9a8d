#include "foundation/ui/Uncovered.h"

#include "XInput.h"

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

using namespace ZelkTest;

// What a closing window uncovered, shown at once on a real X server under a window manager: the
// server's expose of the part, made before the window's pixels came, puts nothing there again;
// a part the closing window still covered when they came is put on the screen by its expose.
namespace
{
// A window that paints the same stripes however often it is painted, and never takes the
// keyboard, so that no change of activation paints it again.
class TStriped : public QWidget
{
public:
  explicit TStriped(QColor Stripe) : FStripe(Stripe)
  {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::white);
    for (int Y = 0; Y < height(); Y += 8)
      Painter.fillRect(0, Y, width(), 4, FStripe);
  }

private:
  QColor FStripe;
};

// One window as another client of the server sees it: its exposes and what was drawn into it.
class TServerSide
{
public:
  explicit TServerSide(WId Window)
  {
    FDisplay = XOpenDisplay(nullptr);
    int Errors = 0;
    if (!FDisplay || !XDamageQueryExtension(FDisplay, &FDamageBase, &Errors))
      return;
    FDamage = XDamageCreate(FDisplay, Window, XDamageReportRawRectangles);
    XSelectInput(FDisplay, Window, ExposureMask);
    XSync(FDisplay, False);
  }
  ~TServerSide()
  {
    if (!FDisplay)
      return;
    if (FDamage)
      XDamageDestroy(FDisplay, FDamage);
    XCloseDisplay(FDisplay);
  }
  TServerSide(const TServerSide&) = delete;
  TServerSide& operator=(const TServerSide&) = delete;

  bool Opened() const { return FDamage != 0; }

  // Waits up to Milliseconds, without serving the program's events, for the server to expose a
  // part of the window; whether it did.
  bool WaitForExpose(int Milliseconds)
  {
    QElapsedTimer Clock;
    Clock.start();
    while (!FExposed && Clock.elapsed() < Milliseconds)
    {
      pollfd Wait{ConnectionNumber(FDisplay), POLLIN, 0};
      poll(&Wait, 1, 20);
      Read();
    }
    return FExposed;
  }

  // What was drawn into the window since the last call, up to the last request the program
  // sent: the program's own round trip (a grab of the screen) comes first.
  QRegion Drawn()
  {
    XSync(FDisplay, False);
    Read();
    FExposed = false;
    return std::exchange(FDrawn, {});
  }

private:
  void Read()
  {
    while (XPending(FDisplay))
    {
      XEvent Event;
      XNextEvent(FDisplay, &Event);
      if (Event.type == Expose)
        FExposed = true;
      else if (Event.type == FDamageBase + XDamageNotify)
      {
        const auto& Damage = reinterpret_cast<const XDamageNotifyEvent&>(Event);
        FDrawn += QRect(Damage.area.x, Damage.area.y, Damage.area.width, Damage.area.height);
      }
    }
  }

  Display* FDisplay = nullptr;
  Damage FDamage = 0;
  int FDamageBase = 0;
  bool FExposed = false;
  QRegion FDrawn;
};

// A view the GPU draws in one colour, as a web view draws a page: its pixels never reach the
// window's backing store.
class TDrawnByGpu : public QOpenGLWidget
{
protected:
  void paintGL() override
  {
    QOpenGLFunctions* Gl = context()->functions();
    Gl->glClearColor(0.0f, 0.8f, 0.2f, 1.0f);
    Gl->glClear(GL_COLOR_BUFFER_BIT);
  }
};

class UncoveredOnX : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    FBelow.setGeometry(60, 60, 600, 420);
    FBelow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FBelow, 30000));
    ShowAbove();
    FServer = std::make_unique<TServerSide>(FBelow.winId());
    ASSERT_TRUE(FServer->Opened());
  }

  // The window above is shown over the middle of the one below; the part of the one below it
  // covers, in the latter's pixels.
  void ShowAbove()
  {
    FAbove.setGeometry(200, 180, 260, 160);
    FAbove.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FAbove, 30000));
    QTest::qWait(300);
    FCovered = FAbove.frameGeometry();
    FArea = QRect(FBelow.mapFromGlobal(FCovered.topLeft()), FCovered.size()) & FBelow.rect();
    ASSERT_EQ(FArea.size(), FCovered.size()) << "the window above stands beside the one below";
  }

  // The part as the screen shows it and as the window below paints itself.
  QImage OnScreen() { return FBelow.screen()->grabWindow(FBelow.winId(), FArea.x(), FArea.y(), FArea.width(), FArea.height()).toImage().convertToFormat(QImage::Format_RGB32); }
  QImage Painted() { return FBelow.grab(FArea).toImage().convertToFormat(QImage::Format_RGB32); }

  TStriped FBelow{QColor(40, 90, 200)};
  TStriped FAbove{QColor(200, 40, 120)};
  QRect FCovered, FArea;
  std::unique_ptr<TServerSide> FServer;
};

// The window above closes and the server exposes the part below it before the program shows
// it: the part is shown at once, and the expose that the program then reads draws nothing.
TEST_F(UncoveredOnX, AnExposeMadeBeforeThePartWasShownDrawsNothingMore)
{
  FServer->Drawn();
  FAbove.hide();
  ASSERT_TRUE(FServer->WaitForExpose(10000)) << "the window manager never took the window away";
  ShowUncovered(FCovered);
  EXPECT_EQ(OnScreen(), Painted());
  EXPECT_EQ(FServer->Drawn().intersected(FArea), QRegion(FArea));

  QTest::qWait(300);
  EXPECT_EQ(OnScreen(), Painted());
  EXPECT_EQ(FServer->Drawn().intersected(FArea), QRegion());
}

// The part is "shown" while the window above still covers it, so that nothing reaches the
// screen: the expose that comes when the window closes puts the part there.
TEST_F(UncoveredOnX, APartStillCoveredWhenItWasShownIsPutOnTheScreenByItsExpose)
{
  ShowUncovered(FCovered);
  FServer->Drawn();
  FAbove.hide();
  ASSERT_TRUE(FServer->WaitForExpose(10000)) << "the window manager never took the window away";
  EXPECT_TRUE(SpinUntil([&] { return OnScreen() == Painted(); }, 20000));
  EXPECT_EQ(FServer->Drawn().intersected(FArea), QRegion(FArea));
}

// The window below shows a view the GPU draws where the window above stood: the part must not be
// put on the screen from the backing store, which lacks the view; its expose shows the view.
TEST_F(UncoveredOnX, AViewTheGpuDrawsIsShownByTheExpose)
{
  const QColor Drawn(0, 204, 51);
  const auto ViewShown = [&] {
    const QImage Screen = OnScreen();
    return Screen.pixelColor(Screen.width() / 2, Screen.height() / 2) == Drawn;
  };
  // The window becomes one drawn through the GPU when its first such child comes, and the
  // window above is then shown over the new window afresh.
  FAbove.hide();
  auto* Layout = new QVBoxLayout(&FBelow);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(new TDrawnByGpu);
  ASSERT_TRUE(SpinUntil(ViewShown, 20000)) << "the GPU's view is not on the screen where nothing covers it";
  ShowAbove();
  ASSERT_FALSE(ViewShown()) << "the window above does not cover the view";
  FServer = std::make_unique<TServerSide>(FBelow.winId());
  ASSERT_TRUE(FServer->Opened());

  FAbove.hide();
  ASSERT_TRUE(FServer->WaitForExpose(10000)) << "the window manager never took the window away";
  ShowUncovered(FCovered);
  EXPECT_TRUE(SpinUntil(ViewShown, 20000));
}
}
