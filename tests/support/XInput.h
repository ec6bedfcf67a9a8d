#pragma once

#include "XDesktop.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QTest>
#include <QWidget>
#include <functional>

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

// A click with the X pointer at a point of the widget, a key (xdotool's name: "ctrl") held when
// given. The X server counts device pixels, a scaled program (QT_SCALE_FACTOR) its own.
inline void ClickWidget(const QWidget* Widget, QPoint At, const QString& Modifier = QString())
{
  const QPointF P = QPointF(Widget->mapToGlobal(At)) * Widget->devicePixelRatioF();
  QStringList Arguments{"mousemove", "--sync", QString::number(qRound(P.x())), QString::number(qRound(P.y()))};
  if (!Modifier.isEmpty())
    Arguments << "keydown" << Modifier;
  Arguments << "click" << "1";
  if (!Modifier.isEmpty())
    Arguments << "keyup" << Modifier;
  RunTool("xdotool", Arguments);
  QTest::qWait(200);
}

// The widget as a picture in build/test-artifacts/: Name.png, or Name@1.5x.png when scaled.
inline bool ShootWidget(QWidget* Widget, const QString& Name)
{
  const qreal Scale = Widget->devicePixelRatioF();
  return Widget->grab().save(ArtifactPath(Scale == 1 ? Name + ".png" : Name + QString("@%1x.png").arg(Scale)));
}
}
