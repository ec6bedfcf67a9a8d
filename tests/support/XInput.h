#pragma once

#include "XDesktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QElapsedTimer>
#include <QLayout>
#include <QPointF>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

// The X server's own pointer on a program's widgets, for the desktop tests of windows. Header
// only: the tests that include it link widgets, the support library does not.
namespace ZelkTest
{
// Serves the program's events until Done or until the time is up; Done's last answer.
inline bool SpinUntil(const std::function<bool()>& Done, int Milliseconds = 5000)
{
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Milliseconds)
    QTest::qWait(20);
  return Done();
}

// Shows a window and waits until the window manager makes it the active one. A window mapped
// while the window manager still starts, or while another window closes, may be passed over:
// the request is repeated, and every few seconds the window is shown anew, until it is active
// or 20 seconds have passed.
inline bool ShowActive(QWidget* Window)
{
  Window->show();
  QElapsedTimer Clock;
  Clock.start();
  for (int Round = 1; !Window->isActiveWindow() && Clock.elapsed() < 20000; ++Round)
  {
    if (Round % 3 == 0)
    {
      Window->hide();
      QTest::qWait(100);
      Window->show();
    }
    Window->raise();
    Window->activateWindow();
    SpinUntil([Window] { return Window->isActiveWindow(); }, 1000);
  }
  return Window->isActiveWindow();
}

// Whether the X server gives its keys to the window: xdotool's keys go to the window with the X
// input focus, and Qt hears of a change of that focus only when the event comes (a focus-out it
// even holds back a moment, in case another of its windows takes the focus).
inline bool HasXFocus(const QWidget* Window)
{
  return RunTool("xdotool", {"getwindowfocus"}).trimmed() == QString::number(Window->winId());
}

// Gives a shown window the keyboard, Focus the focus inside it, and waits until the X server
// agrees, asking the window manager again each second for up to 20 seconds.
inline bool GiveKeyboard(QWidget* Window, QWidget* Focus)
{
  const auto Given = [Window, Focus] { return Window->isActiveWindow() && Focus->hasFocus() && HasXFocus(Window); };
  QElapsedTimer Clock;
  Clock.start();
  while (!Given() && Clock.elapsed() < 20000)
  {
    Window->raise();
    Window->activateWindow();
    Focus->setFocus();
    SpinUntil(Given, 1000);
  }
  return Given();
}

// A point of a widget in the X server's device pixels.
inline QPoint Device(const QWidget* Widget, QPoint At)
{
  return (QPointF(Widget->mapToGlobal(At)) * Widget->devicePixelRatioF()).toPoint();
}

// xdotool's arguments that move the X pointer to a point of the widget. The pointer is moved
// beside it first: "--sync" waits for a move, and one to where the pointer already is never
// comes.
inline QStringList MoveTo(const QWidget* Widget, QPoint At)
{
  const QPoint P = Device(Widget, At);
  return {"mousemove", QString::number(P.x() + 1), QString::number(P.y()), "mousemove",
          "--sync",    QString::number(P.x()),     QString::number(P.y())};
}

// A click with the X pointer at a point of the widget, a key (xdotool's name: "ctrl") held when
// given. The X server counts device pixels, a scaled program (QT_SCALE_FACTOR) its own.
inline void ClickWidget(const QWidget* Widget, QPoint At, const QString& Modifier = QString())
{
  QStringList Arguments = MoveTo(Widget, At);
  if (!Modifier.isEmpty())
    Arguments << "keydown" << Modifier;
  Arguments << "click" << "1";
  if (!Modifier.isEmpty())
    Arguments << "keyup" << Modifier;
  RunTool("xdotool", Arguments);
  QTest::qWait(200);
}

// Presses the left button at one point, moves over a point between and releases at the end.
inline void DragWith(const QWidget* Widget, QPoint From, QPoint To)
{
  QStringList Arguments = MoveTo(Widget, From);
  Arguments << "mousedown"
            << "1";
  Arguments << MoveTo(Widget, (From + To) / 2) << MoveTo(Widget, To) << "mouseup"
            << "1";
  RunTool("xdotool", Arguments);
}

// A drag the program carries out with a loop of its own (a QDrag), from a point of one widget
// to a point of another, maybe in another window: the pointer is moved in steps by a tool
// running beside, while this thread serves the program's events. False when the tool did not
// finish in time.
inline bool DragServing(const QWidget* From, QPoint Start, const QWidget* To, QPoint End)
{
  QStringList Arguments = MoveTo(From, Start);
  Arguments << "mousedown"
            << "1";
  for (const QPoint Step : {QPoint(12, 4), QPoint(40, 10)})
    Arguments << MoveTo(From, Start + Step) << "sleep"
              << "0.2";
  Arguments << MoveTo(To, End + QPoint(0, -6)) << "sleep"
            << "0.3" << MoveTo(To, End) << "sleep"
            << "0.3";
  Arguments << "mouseup"
            << "1";
  QProcess Pointer;
  Pointer.start("xdotool", Arguments);
  return SpinUntil([&] { return Pointer.state() == QProcess::NotRunning; }, 15000);
}

// The widget as a picture in build/test-artifacts/: Name.png, or Name@1.5x.png when scaled.
inline bool ShootWidget(QWidget* Widget, const QString& Name)
{
  const qreal Scale = Widget->devicePixelRatioF();
  return Widget->grab().save(ArtifactPath(Scale == 1 ? Name + ".png" : Name + QString("@%1x.png").arg(Scale)));
}
}

namespace ZelkTest
{
// What a dialog shows of itself under the window manager once it has settled, for the tests
// that open each of a folder's dialogs over an owner: where it stands, whether it grows by
// itself, and what it keeps when the user drags it smaller than its contents.
struct TDialogOnDesktop
{
  QRect Frame;      // the frame the window manager gave it, in device-independent pixels
  QRect OwnerFrame;
  QSize Opened;     // its size once it settled
  QSize Settled;    // its size a second later
  QSize Shrunk;     // its size after the window manager was asked for 40×40
  QSize Needed;     // what its layout needs at least
  bool Active = false;
};

// Looks at the application's modal dialog over Owner, shoots it as Name (and Name-shrunk), and
// leaves it at the size it opened with.
inline TDialogOnDesktop LookAtDialog(QWidget* Owner, const QString& Name)
{
  TDialogOnDesktop Look;
  QWidget* Dialog = nullptr;
  SpinUntil([&] { return (Dialog = QApplication::activeModalWidget()) != nullptr; });
  if (!Dialog)
    return Look;
  Look.Active = SpinUntil([&] { return Dialog->isActiveWindow(); }, 8000);
  QTest::qWait(400);
  Look.Frame = Dialog->frameGeometry();
  Look.OwnerFrame = Owner->frameGeometry();
  Look.Opened = Dialog->size();
  ShootWidget(Dialog, Name);
  QTest::qWait(1000);
  Look.Settled = Dialog->size();
  const QString Window = QString::number(Dialog->winId());
  const QSize Opened = Dialog->size() * Dialog->devicePixelRatioF();
  RunTool("xdotool", {"windowsize", Window, "40", "40"});
  QTest::qWait(500);
  Look.Shrunk = Dialog->size();
  Look.Needed = Dialog->layout() ? Dialog->layout()->totalMinimumSize() : Dialog->minimumSizeHint();
  ShootWidget(Dialog, Name + "-shrunk");
  RunTool("xdotool", {"windowsize", Window, QString::number(Opened.width()), QString::number(Opened.height())});
  QTest::qWait(300);
  return Look;
}

// Opens a dialog over Owner (Open runs it modally and gives its answer), looks at it as
// LookAtDialog does and answers it with Escape (twice at most): it must open whole on the
// screen, centred on its owner as far as the screen lets it, with the keyboard; keep its size;
// keep what its layout needs when dragged smaller.
inline void ExpectDialogSettlesOverOwner(QWidget* Owner, const QString& Name, const std::function<bool(QWidget*)>& Open)
{
  TDialogOnDesktop Look;
  QTimer::singleShot(0,
                     [&]
                     {
                       Look = LookAtDialog(Owner, Name);
                       // A dialog that opens with a name's editor open leaves the editor first.
                       for (int Key = 0; Key < 2 && QApplication::activeModalWidget(); ++Key)
                       {
                         RunTool("xdotool", {"key", "Escape"});
                         QTest::qWait(300);
                       }
                       if (QWidget* Left = QApplication::activeModalWidget())
                       {
                         ADD_FAILURE() << "Escape left the dialog open";
                         Left->close();
                       }
                     });
  EXPECT_FALSE(Open(Owner)) << "Escape is no OK";
  ASSERT_TRUE(Look.Active) << "the dialog did not get the keyboard";
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(Screen.contains(Look.Frame)) << Look.Frame.x() << "," << Look.Frame.y() << " " << Look.Frame.width()
                                           << "x" << Look.Frame.height();
  // Centred on the owner, then moved no further than onto the screen.
  QRect Centred = Look.Frame;
  Centred.moveCenter(Look.OwnerFrame.center());
  Centred.moveLeft(std::clamp(Centred.left(), Screen.left(), std::max(Screen.left(), Screen.right() - Centred.width() + 1)));
  Centred.moveTop(std::clamp(Centred.top(), Screen.top(), std::max(Screen.top(), Screen.bottom() - Centred.height() + 1)));
  const QPoint OffCentre = Look.Frame.topLeft() - Centred.topLeft();
  EXPECT_LE(OffCentre.manhattanLength(), 4) << "off its owner's centre by " << OffCentre.x() << "," << OffCentre.y();
  EXPECT_EQ(Look.Settled, Look.Opened) << "grew by itself";
  // Scaled, the window manager's whole device pixels may round a third of a pixel away.
  EXPECT_GE(Look.Shrunk.width() + 1, Look.Needed.width()) << "dragged narrower than its contents";
  EXPECT_GE(Look.Shrunk.height() + 1, Look.Needed.height()) << "dragged lower than its contents";
}
}
