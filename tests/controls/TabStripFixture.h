#pragma once

#include "controls/tabs/CustomTabControl.h"

#include <QStringList>
#include <memory>

namespace ZelkTest
{
// Every character is 10 pixels wide and every line 16 high, so that layouts can be worked out
// by hand.
class TFixedWidthMeasurer : public ITabTextMeasurer
{
public:
  QSize TextSize(const QFont&, const QString& line) const override { return {10 * static_cast<int>(line.size()), 16}; }
};

// A tab strip of the given size measuring with fixed widths in a 16-pixel font, shadow off
// (as every window of the program has it), holding one tab per caption.
inline std::unique_ptr<TZELKCustomTabControl> MakeTabStrip(int width, int height, const QStringList& captions)
{
  auto strip = std::make_unique<TZELKCustomTabControl>();
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(16);
  strip->SetMenuFont(font);
  strip->SetFont(font);
  strip->SetMeasurer(std::make_shared<TFixedWidthMeasurer>());
  strip->SetShowShadow(false);
  strip->SetSize(width, height);
  for (const QString& caption : captions)
    strip->TabDataList().Add().Caption = caption;
  strip->Rebuild();
  return strip;
}

// Left, top, right, bottom: the edges the geometry formulas give.
inline QRect Edges(int left, int top, int right, int bottom)
{
  return QRect(QPoint(left, top), QPoint(right, bottom));
}
}
