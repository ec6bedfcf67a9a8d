#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

// Colours keep the stored integer form everywhere: $00BBGGRR for a plain colour, a
// system colour index with the top byte $FF, clNone for "no colour" and clDefault for
// "the default colour". Stored INTEGER columns convert with a plain static_cast.
using TColor = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

// System colours: the top byte $FF over the index of the desktop colour.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr bool IsSystemColor(TColor color) { return (color & 0xFF000000) == clSystemColor; }

// $00BBGGRR ↔ $RRGGBB (the order of "#RRGGBB" texts); the top byte is kept.
constexpr uint32_t SwapRedBlue(uint32_t value)
{
  return (value & 0xFF00FF00) | ((value & 0xFF) << 16) | ((value >> 16) & 0xFF);
}

// The $00BBGGRR value a colour stands for now: system colours are read from the
// application palette (fixed light defaults without one); clNone and clDefault give
// black, as they have no colour of their own.
TColor ColorToRGB(TColor color);

// For drawing: system colours through the palette; clNone gives an invalid QColor
// (draw nothing) and clDefault the palette's text colour.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

// Brightness 0..1 of the colour's RGB value: (0.299 R + 0.587 G + 0.114 B) / 255.
double ColorBrightness(TColor color);
// The same for contrast decisions, where no colour stands for the window's background.
double Brigtness(TColor color);
// The colour with its luminance in the 0..240 hue-luminance-saturation scale of the desktop's
// colour dialogs moved by step, held within 0..240.
TColor ChangeBrigtness(TColor color, int step);
// A configured colour carried between the light and the dark theme: its HSL lightness times
// 0.2 when Darker, else divided by 0.2 (at most 1); hue and saturation stay. A plain colour.
TColor InvertColor(TColor color, bool darker);

// Colour identifiers ("clRed", "clWindowText", "clNone"), compared without regard to case.
bool IdentToColor(const QString& ident, TColor& color);
QString ColorToIdent(TColor color);   // '' when the value has no identifier
