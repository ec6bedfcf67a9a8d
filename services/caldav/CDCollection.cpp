/*
 * Converts a TColor to "#RRGGBB" and back; red is the lowest byte of a TColor, so 0x0000FF gives
 * "#FF0000" and both directions swap the byte order.
 */
#include "services/caldav/CDCollection.h"

QString ColorToText(TColor color)
{
  const auto hex = [](uint32_t byte) { return QString::number(byte & 0xFF, 16).toUpper().rightJustified(2, u'0'); };
  return u'#' + hex(color) + hex(color >> 8) + hex(color >> 16);
}

TColor TextToColor(const QString& text)
{
  if (!text.startsWith(u'#'))
    return clNone;
  bool ok = false;
  const uint32_t rgb = text.mid(1, 6).toUInt(&ok, 16);
  if (!ok)
    return clNone;
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
