#include "controls/tabs/TabTextMeasurer.h"

#include <QFontMetrics>

QSize TFontMetricsMeasurer::TextSize(const QFont& font, const QString& line) const
{
  const QFontMetrics metrics(font);
  return {metrics.horizontalAdvance(line), metrics.height()};
}
