/*
 * Renders the drop pictures from SVG resources at the first call and returns that same list from
 * then on.
 */
#include "controls/DropIcons.h"

#include "controls/IconList.h"
#include "foundation/core/StockIcon.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace
{
constexpr int DropIconSize = 32;

QIcon RenderIcon(const QString& resource)
{
  QSvgRenderer renderer(resource);
  QIcon icon;
  // Drawn for the screens of today and twice their density.
  for (int scale : {1, 2})
  {
    QPixmap pixmap(DropIconSize * scale, DropIconSize * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    // Set after painting, so the renderer fills the whole pixmap; the 64 pixel one then counts as
    // 32 wide.
    pixmap.setDevicePixelRatio(scale);
    icon.addPixmap(pixmap);
  }
  return icon;
}
}

const TIconList& DropIconsIL()
{
  static const TIconList list = [] {
    TIconList icons(QSize(DropIconSize, DropIconSize));
    // The order must match TDropIcon, whose values are the indexes into this list.
    for (const char* name : {/*icon*/ "drop-inline", /*icon*/ "drop-attach", /*icon*/ "drop-link"})
      icons.Add(RenderIcon(StockIconFile(QLatin1String(name))));
    return icons;
  }();
  return list;
}
