#include "foundation/ui/Uncovered.h"

#include <QApplication>
#include <QBackingStore>
#include <QWidget>
#include <QWindow>

void ShowUncovered(const QRect& Area)
{
  for (QWidget* Window : QApplication::topLevelWidgets())
  {
    QWindow* Handle = Window->windowHandle();
    if (!Window->isVisible() || Window->isMinimized() || !Handle || !Handle->isExposed())
      continue;
    const QRect Uncovered = QRect(Window->mapFromGlobal(Area.topLeft()), Area.size()) & Window->rect();
    if (Uncovered.isEmpty())
      continue;
    QCoreApplication::sendPostedEvents(Window, QEvent::UpdateRequest);
    if (QBackingStore* Store = Window->backingStore())
      Store->flush(QRegion(Uncovered), Handle);
  }
}
