/*
 * Measures text with metrics cached for one font and rebuilt when the font changes.
 */
#include "controls/tabs/TabTextMeasurer.h"

QSize TFontMetricsMeasurer::TextSize(const QFont& font, const QString& line) const
{
  if (!FFont || *FFont != font)
  {
    FFont = font;
    FMetrics.emplace(font);
  }
  return {FMetrics->horizontalAdvance(line), FMetrics->height()};
}
