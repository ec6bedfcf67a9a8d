/*
 * Turns the focused widget and its parents into one line of text and keeps such lines,
 * time-stamped, in a ring of ten. A timer or a request for the ring's text takes the sample.
 */
#include "foundation/ui/ActiveControlLog.h"

#include "foundation/db/Logs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace
{
TLogRing& FocusRing()
{
  static TLogRing ring(10);
  return ring;
}

QPointer<QTimer> FocusTimer;
}

QString GetActiveControlStr()
{
  QStringList chain;
  for (const QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
    chain.prepend(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                 : widget->objectName());
  return chain.join(u' ');
}

void LogActiveControl()
{
  const QString chain = GetActiveControlStr();
  if (chain.isEmpty())
    return;
  const QString newest = FocusRing().Newest();
  const qsizetype stamp = newest.indexOf("  ");
  // Only what follows the first double blank is compared, so a focus that stays put fills one
  // entry, not the ring.
  if (stamp >= 0 && newest.mid(stamp + 2) == chain)
    return;
  FocusRing().Add(LogTimeStamp() + chain);
}

QString GetActiveControlStack()
{
  LogActiveControl();
  return FocusRing().Text();
}

void ClearActiveControlLog()
{
  FocusRing().Clear();
}

void StartTimer()
{
  StopTimer();
  FocusTimer = new QTimer(QCoreApplication::instance());
  QObject::connect(FocusTimer, &QTimer::timeout, [] { LogActiveControl(); });
  FocusTimer->start(500);
}

void StopTimer()
{
  // The QPointer turns null with the timer's deletion, so a second stop deletes null, which does
  // nothing.
  delete FocusTimer.data();
}
