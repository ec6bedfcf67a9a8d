#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QString>
#include <optional>

// Measures one line of tab text. The program measures with the font's metrics; tests give
// fixed widths so that layouts can be worked out by hand.
class ITabTextMeasurer
{
public:
  virtual ~ITabTextMeasurer() = default;
  // Width and height of the line as it is drawn (no accelerator handling).
  virtual QSize TextSize(const QFont& font, const QString& line) const = 0;
};

class TFontMetricsMeasurer : public ITabTextMeasurer
{
public:
  QSize TextSize(const QFont& font, const QString& line) const override;

private:
  // The metrics of the font measured last: a layout measures every tab in one or two fonts.
  mutable std::optional<QFont> FFont;
  mutable std::optional<QFontMetrics> FMetrics;
};
