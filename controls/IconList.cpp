/*
 * Paints one picture of the list into a cell of its common size.
 */
#include "controls/IconList.h"

#include <QPainter>

void TIconList::Draw(QPainter& painter, QPoint topLeft, int index, bool selected, bool enabled) const
{
  if (index < 0 || index >= FImages.size())
    return;
  // Disabled wins over selected.
  const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Selected : QIcon::Normal;
  FImages[index].paint(&painter, QRect(topLeft, FSize), Qt::AlignCenter, mode);
}
