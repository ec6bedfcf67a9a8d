#pragma once

#include <QFont>
#include <QSize>
#include <QString>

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
};
