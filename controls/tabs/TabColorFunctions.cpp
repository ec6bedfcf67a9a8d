/*
 * Does colour arithmetic on packed values, with red in the lowest byte, then green, then blue. The
 * channel functions resolve system colours with ColorToRGB, split them with Channel, compute in
 * plain ints and repack through MakeColor, whose clamp absorbs results outside 0..255. The hue
 * functions go through QColor's HSL form instead. No state is kept between calls.
 */
#include "controls/tabs/TabColorFunctions.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace
{
int Channel(TColor rgb, int shift)
{
  return static_cast<int>((rgb >> shift) & 0xFF);
}

TColor MakeColor(int r, int g, int b)
{
  auto clamp = [](int v) { return static_cast<TColor>(std::clamp(v, 0, 255)); };
  return clamp(r) | (clamp(g) << 8) | (clamp(b) << 16);
}

QColor ToQColor(TColor color)
{
  const TColor rgb = ColorToRGB(color);
  return QColor(Channel(rgb, 0), Channel(rgb, 8), Channel(rgb, 16));
}
}

TColor MidColor(TColor a, TColor b)
{
  const TColor x = ColorToRGB(a);
  const TColor y = ColorToRGB(b);
  if (x == y)
    return x;
  // Halving before adding drops the remainder of each odd channel: 255 and 253 give 127 + 126 =
  // 253. Without the early return, two equal colours with a channel of 255 would come out at 254.
  return MakeColor(Channel(x, 0) / 2 + Channel(y, 0) / 2, Channel(x, 8) / 2 + Channel(y, 8) / 2,
                   Channel(x, 16) / 2 + Channel(y, 16) / 2);
}

TColor DarkerColor(TColor color, int percent)
{
  const TColor rgb = ColorToRGB(color);
  auto scale = [percent](int v) { return static_cast<int>(std::lround(v * percent / 100.0)); };
  return MakeColor(scale(Channel(rgb, 0)), scale(Channel(rgb, 8)), scale(Channel(rgb, 16)));
}

TColor LightenColor(TColor color, int amount)
{
  const TColor rgb = ColorToRGB(color);
  return MakeColor(Channel(rgb, 0) + amount, Channel(rgb, 8) + amount, Channel(rgb, 16) + amount);
}

TColor AdjustColor(TColor color, int amount)
{
  // A zero amount hands the argument back unresolved, so a system colour stays one.
  return amount == 0 ? color : LightenColor(color, amount);
}

TColor BlendColors(TColor a, TColor b, int alpha)
{
  const TColor x = ColorToRGB(a);
  const TColor y = ColorToRGB(b);
  // alpha is the weight of a: with 51 (f = 0.2), channels 200 and 100 mix to 40 + 80 = 120.
  const double f = alpha / 255.0;
  auto mix = [f](int p, int q) { return static_cast<int>(std::lround(p * f + q * (1 - f))); };
  return MakeColor(mix(Channel(x, 0), Channel(y, 0)), mix(Channel(x, 8), Channel(y, 8)),
                   mix(Channel(x, 16), Channel(y, 16)));
}

bool ColorsTooClose(TColor a, TColor b)
{
  float ha, sa, la, hb, sb, lb;
  ToQColor(a).getHslF(&ha, &sa, &la);
  ToQColor(b).getHslF(&hb, &sb, &lb);
  // An achromatic colour has no hue; Qt answers -1, which counts as 0 here.
  ha = std::max(ha, 0.0f);
  hb = std::max(hb, 0.0f);
  // Saturation is fetched but plays no part in the comparison.
  return std::abs(ha - hb) < 0.08 && std::abs(la - lb) < 0.23;
}

int ColorHue(TColor color)
{
  float h, s, l;
  ToQColor(color).getHslF(&h, &s, &l);
  return static_cast<int>(std::lround(std::max(h, 0.0f) * 255));
}

TColor ComplementaryColor(TColor color, int lightness)
{
  int hue = ColorHue(color);
  hue = hue >= 120 ? hue - 120 : hue + 120;
  const QColor c =
    QColor::fromHslF(std::clamp(hue / 255.0f, 0.0f, 1.0f), 1.0f, std::clamp(lightness / 255.0f, 0.0f, 1.0f));
  return MakeColor(c.red(), c.green(), c.blue());
}
