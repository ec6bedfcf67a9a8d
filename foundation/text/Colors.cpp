/*
 * Converts stored colour integers to and from Qt colours, shifts their lightness and looks up
 * their identifiers. System colours are resolved at each call through a table from index to
 * palette role, so results follow the palette of the moment. The brightness and lightness
 * functions first reduce their input to plain red, green and blue with ColorToRGB, so a changed
 * colour is no longer tied to the system colour it came from. ChangeBrigtness then works on an
 * integer scale, InvertColor on Qt's floating-point HSL.
 */
#include "foundation/text/Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <array>

namespace
{
struct SystemColor
{
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
  // Written as RRGGBB, the reverse of TColor's byte order.
  QRgb Fallback;   // used when no application (and so no palette) exists
};

// Index = the system colour index in the low byte. The desktop colours have no exact
// counterpart here; each maps to the palette role that plays the same role.
const std::array<SystemColor, 31> SystemColors = {{
  {QPalette::Active, QPalette::Button, 0xC8C8C8},            // scroll bar
  {QPalette::Active, QPalette::Window, 0x000000},            // desktop background
  {QPalette::Active, QPalette::Highlight, 0x99B4D1},         // active caption
  {QPalette::Inactive, QPalette::Window, 0xBFCDDB},          // inactive caption
  {QPalette::Active, QPalette::Window, 0xF0F0F0},            // menu
  {QPalette::Active, QPalette::Base, 0xFFFFFF},              // window
  {QPalette::Active, QPalette::Shadow, 0x646464},            // window frame
  {QPalette::Active, QPalette::WindowText, 0x000000},        // menu text
  {QPalette::Active, QPalette::Text, 0x000000},              // window text
  {QPalette::Active, QPalette::HighlightedText, 0x000000},   // caption text
  {QPalette::Active, QPalette::Window, 0xB4B4B4},            // active border
  {QPalette::Inactive, QPalette::Window, 0xF4F7FC},          // inactive border
  {QPalette::Active, QPalette::Mid, 0xABABAB},               // application work space
  {QPalette::Active, QPalette::Highlight, 0x0078D7},         // highlight
  {QPalette::Active, QPalette::HighlightedText, 0xFFFFFF},   // highlight text
  {QPalette::Active, QPalette::Button, 0xF0F0F0},            // button face
  {QPalette::Active, QPalette::Mid, 0xA0A0A0},               // button shadow
  {QPalette::Disabled, QPalette::Text, 0x6D6D6D},            // grey text
  {QPalette::Active, QPalette::ButtonText, 0x000000},        // button text
  {QPalette::Inactive, QPalette::WindowText, 0x000000},      // inactive caption text
  {QPalette::Active, QPalette::Light, 0xFFFFFF},             // button highlight
  {QPalette::Active, QPalette::Shadow, 0x696969},            // 3D dark shadow
  {QPalette::Active, QPalette::Midlight, 0xE3E3E3},          // 3D light
  {QPalette::Active, QPalette::ToolTipText, 0x000000},       // info text
  {QPalette::Active, QPalette::ToolTipBase, 0xFFFFE1},       // info background
  {QPalette::Active, QPalette::Window, 0x000000},            // (no colour at this index)
  {QPalette::Active, QPalette::Link, 0x0066CC},              // hot light
  {QPalette::Active, QPalette::Highlight, 0xB9D1EA},         // gradient active caption
  {QPalette::Inactive, QPalette::Window, 0xD7E4F2},          // gradient inactive caption
  {QPalette::Active, QPalette::Highlight, 0x3399FF},         // menu highlight
  {QPalette::Active, QPalette::Window, 0xF0F0F0},            // menu bar
}};

// Looks only at the low byte, so callers test IsSystemColor first or pass a system constant. An
// index past the table, 31 or more, gives black.
QColor SystemQColor(TColor color)
{
  const uint32_t index = color & 0xFF;
  if (index >= SystemColors.size())
    return QColor(Qt::black);
  const SystemColor& entry = SystemColors[index];
  // Without an application object there is no palette to ask, so the fixed colour stands in.
  if (!qGuiApp)
    return QColor::fromRgb(entry.Fallback);
  return QGuiApplication::palette().color(entry.Group, entry.Role);
}

// The mask drops the alpha byte: an opaque QRgb has FF on top, which IsSystemColor would take for
// a system colour.
TColor FromRgb(QRgb rgb)
{
  return SwapRedBlue(rgb & 0xFFFFFF);
}

struct ColorIdent
{
  TColor Color;
  const char* Name;
};

// Both lookups scan this table from the top and stop at the first match, so if two rows shared a
// value, the earlier name would win.
const ColorIdent ColorIdents[] = {
  {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
  {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
  {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
  {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
  {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
  {clMedGray, "clMedGray"}, {clNone, "clNone"}, {clDefault, "clDefault"},
  {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
  {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
  {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
  {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
  {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
  {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
  {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
  {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
  {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
  {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
  {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
  {clGradientActiveCaption, "clGradientActiveCaption"},
  {clGradientInactiveCaption, "clGradientInactiveCaption"},
  {clMenuHighlight, "clMenuHighlight"}, {clMenuBar, "clMenuBar"},
};
}

TColor ColorToRGB(TColor color)
{
  if (IsSystemColor(color))
    return FromRgb(SystemQColor(color).rgb());
  // Tested before the mask below, which would turn clNone (1FFFFFFF) into white.
  if (color == clNone || color == clDefault)
    return clBlack;
  return color & 0xFFFFFF;
}

QColor ColorToQColor(TColor color)
{
  if (color == clNone)
    return QColor();
  if (color == clDefault)
    return SystemQColor(clWindowText);
  if (IsSystemColor(color))
    return SystemQColor(color);
  return QColor::fromRgb(SwapRedBlue(color & 0xFFFFFF));
}

// Alpha is lost, so a half-transparent colour is stored as opaque. An invalid colour becomes
// clNone, the counterpart of ColorToQColor.
TColor QColorToColor(const QColor& color)
{
  if (!color.isValid())
    return clNone;
  return FromRgb(color.rgb());
}

double ColorBrightness(TColor color)
{
  const TColor rgb = ColorToRGB(color);
  // Red sits in the low byte: clRed, 0000FF, gives r = 255 and a brightness of 0.299.
  const int r = rgb & 0xFF;
  const int g = (rgb >> 8) & 0xFF;
  const int b = (rgb >> 16) & 0xFF;
  return (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
}

// clNone is replaced before the call because ColorToRGB would make it black, with brightness 0.
// clDefault is not replaced and does count as black.
double Brigtness(TColor color)
{
  return ColorBrightness(color == clNone ? clWindow : color);
}

namespace
{
// The desktop's hue-luminance-saturation scale: every part runs from 0 to 240, and the
// conversions round in integers the way its colour dialogs do, so a step of luminance lands
// on the same colours.
constexpr int HLSMax = 240;
constexpr int RGBMax = 255;

// Hue, luminance and saturation, each on the 0 to HLSMax scale; a hue of 40 is a sixth of the
// circle.
struct THLS
{
  int H = 0, L = 0, S = 0;
};

// Expects parts from 0 to 255. Pure red (255, 0, 0) gives H 0, L 120, S 240.
THLS RGBToHLS(int r, int g, int b)
{
  THLS hls;
  const int cMax = std::max({r, g, b});
  const int cMin = std::min({r, g, b});
  // Adding RGBMax, half the divisor, rounds to nearest; for pure red 61455 / 510 gives 120.
  hls.L = ((cMax + cMin) * HLSMax + RGBMax) / (2 * RGBMax);
  if (cMax == cMin)
  {
    // The value is a placeholder: S stays 0 for greys, and HLSToColor then ignores the hue.
    hls.H = HLSMax * 2 / 3;  // no hue
    return hls;
  }
  // Neither divisor below can be zero: sum is 0 only for black and 510 only for white, and both
  // have returned above as greys.
  const int sum = cMax + cMin;
  const int span = cMax - cMin;
  if (hls.L <= HLSMax / 2)
    hls.S = (span * HLSMax + sum / 2) / sum;
  else
    hls.S = (span * HLSMax + (2 * RGBMax - sum) / 2) / (2 * RGBMax - sum);
  // How far a part lies below the largest one, scaled to 0..40, a sixth of the hue circle.
  auto delta = [&](int c) { return ((cMax - c) * (HLSMax / 6) + span / 2) / span; };
  if (r == cMax)
    hls.H = delta(b) - delta(g);
  else if (g == cMax)
    hls.H = HLSMax / 3 + delta(r) - delta(b);
  else
    hls.H = 2 * HLSMax / 3 + delta(g) - delta(r);
  // Hues between magenta and red come out negative: (255, 0, 255) gives 0 - 40, which wraps to
  // 200.
  if (hls.H < 0)
    hls.H += HLSMax;
  if (hls.H > HLSMax)
    hls.H -= HLSMax;
  return hls;
}

// Gives one colour part on the 0..240 scale: it climbs from n1 to n2 over the first sixth of the
// circle, holds n2 up to the half, falls back by two thirds and stays at n1. Adding 20 before
// dividing by 40 rounds to nearest.
int HueToRGB(int n1, int n2, int hue)
{
  // One wrap is enough, as the caller moves a hue of 0..240 by at most 80 either way.
  if (hue < 0)
    hue += HLSMax;
  if (hue > HLSMax)
    hue -= HLSMax;
  if (hue < HLSMax / 6)
    return n1 + ((n2 - n1) * hue + HLSMax / 12) / (HLSMax / 6);
  if (hue < HLSMax / 2)
    return n2;
  if (hue < HLSMax * 2 / 3)
    return n1 + ((n2 - n1) * (HLSMax * 2 / 3 - hue) + HLSMax / 12) / (HLSMax / 6);
  return n1;
}

// The way back from RGBToHLS. The two magic values are the highest and lowest part for this
// luminance and saturation, and red and blue read the same hue curve a third of the circle ahead
// of and behind green.
TColor HLSToColor(const THLS& hls)
{
  int r, g, b;
  if (hls.S == 0)
    r = g = b = hls.L * RGBMax / HLSMax;
  else
  {
    const int magic2 = hls.L <= HLSMax / 2 ? (hls.L * (HLSMax + hls.S) + HLSMax / 2) / HLSMax
                                           : hls.L + hls.S - (hls.L * hls.S + HLSMax / 2) / HLSMax;
    const int magic1 = 2 * hls.L - magic2;
    auto part = [&](int hue) {
      return std::clamp((HueToRGB(magic1, magic2, hue) * RGBMax + HLSMax / 2) / HLSMax, 0, 255);
    };
    r = part(hls.H + HLSMax / 3);
    g = part(hls.H);
    b = part(hls.H - HLSMax / 3);
  }
  return TColor(r) | TColor(g) << 8 | TColor(b) << 16;
}
}

// A positive step lightens, a negative one darkens. clRed with step 60 goes from L 120 to 180 and
// becomes (255, 128, 128). Integer rounding means that stepping back need not restore the exact
// colour.
TColor ChangeBrigtness(TColor color, int step)
{
  const TColor rgb = ColorToRGB(color);
  THLS hls = RGBToHLS(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  hls.L = std::clamp(hls.L + step, 0, HLSMax);
  return HLSToColor(hls);
}

// White made darker becomes a grey of about 51 per part. Darkening and then lightening roughly
// restores a colour, but the other order does not once the lightness exceeds 0.2, since it is
// capped at 1.
TColor InvertColor(TColor color, bool darker)
{
  const QColor hsl = QColor::fromRgb(SwapRedBlue(ColorToRGB(color) & 0xFFFFFF)).toHsl();
  float h, s, l, a;
  hsl.getHslF(&h, &s, &l, &a);
  l = darker ? l * 0.2f : std::min(1.0f, l / 0.2f);
  return QColorToColor(QColor::fromHslF(h, s, l).toRgb());
}

// Leaves color untouched when the name is unknown, so a caller can preset a default.
bool IdentToColor(const QString& ident, TColor& color)
{
  for (const ColorIdent& entry : ColorIdents)
    if (ident.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
    {
      color = entry.Color;
      return true;
    }
  return false;
}

// Compares the whole stored value, so a system colour gives its own name even while it looks the
// same as a plain one.
QString ColorToIdent(TColor color)
{
  for (const ColorIdent& entry : ColorIdents)
    if (entry.Color == color)
      return QString::fromLatin1(entry.Name);
  return QString();
}
