/*
 * Supplies the program's icon and paints a count on it for the tray, one picture per size.
 */
#include "app/shell/AppIcon.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

#include "foundation/core/StockIcon.h"

QIcon AppIcon()
{
  return StockIcon("zelkvault");
}

QIcon AppIconWithCount(int count)
{
  if (count <= 0)
    return AppIcon();
  const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
  QIcon icon;
  // Tray areas ask for small and large pictures; each size gets its own disc.
  for (const int size : {16, 22, 24, 32, 48, 64})
  {
    QPixmap pixmap = AppIcon().pixmap(size, size);
    pixmap.setDevicePixelRatio(1);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Five eighths of the size: 10 pixels of 16, 40 of 64.
    const int disc = size * 5 / 8;
    const QRect bounds(size - disc, size - disc, disc, disc);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD0, 0x20, 0x20));
    painter.drawEllipse(bounds);
    QFont font = painter.font();
    font.setBold(true);
    // Longer text gets a smaller share of the disc, but at least 6 pixels: "99+" on a disc of 10
    // would come to 4.
    font.setPixelSize(std::max(6, disc * (text.size() > 2 ? 4 : text.size() > 1 ? 6 : 7) / 10));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, text);
    // The painter has to finish before the pixmap is copied into the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
