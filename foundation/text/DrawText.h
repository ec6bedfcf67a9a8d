#pragma once

#include "foundation/text/TagText.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QPainter;
class QPaintDevice;

// Drawing flags, the values stored by callers. Bits not listed here are accepted and
// ignored: a text with line breaks is drawn on several lines whatever the flags.
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_EXPANDTABS = 0x40;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_CALCRECT = 0x400;  // lay out and measure, draw nothing
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;

// Lays tag text out on a painter (its font and pen colour are the defaults), wraps,
// limits the line count with an ellipsis, draws, and answers hit tests on the last
// layout. One object serves one call: drawing, measuring or a hit test.
class TDrawText
{
public:
  TTagsList FTags;
  QStringList FText;  // the laid-out lines
  uint32_t FFormat = 0;
  int FLineSpacing = 2;  // pixels added to the font height
  TColor FURLColor = clBlue;
  TColor FMissedURLColor = clRed;
  int FLastWidth = 0;  // drawn width of the last line
  int FMaxLines = 0;   // 0 or less: no limit

  // Returns the height of all lines (line count × line height).
  int DrawText(QPainter& canvas, const QString& text, bool useSemibold, uint32_t flags, const QRect& rect);
  // The record of the character at (x, y) of the last layout, or nullptr.
  const TTag* TagAt(int x, int y) const;
  int LineHeight() const { return FTags.FLineHeight; }

private:
  void SetText(QPainter& canvas, const QString& text, int width);
  void WrapTextLine(const QString& line, int width);
  int FillCharSpace(TTags& line, const QString& text);
  void DrawTextLine(QPainter& canvas, int index, const QRect& rect, int top);
  QFont StyleFont(TFontStyles style);
  int Scaled(int pixels) const;

  QFont FBaseFont;
  std::array<QFont, 16> FStyleFonts;
  std::array<bool, 16> FStyleFontKnown{};
  int FDpi = 96;
  QPaintDevice* FDevice = nullptr;
};

// Draws tag text into the rectangle; returns the height of all its lines. Empty text
// draws nothing and returns one line's height.
int DrawTagText(QPainter& canvas, const QString& text, const QRect& rect, int maxLines, bool useSemibold,
                uint32_t flags);
// As above, with every occurrence of each term of the search text highlighted.
int DrawTagText(QPainter& canvas, const QString& text, const QRect& rect, int maxLines, bool useSemibold,
                const QString& searchText, uint32_t flags);
// With its own line spacing and link colour, no line limit.
int DrawTagText(QPainter& canvas, const QString& text, const QRect& rect, int lineSpacing, TColor linkColor,
                uint32_t flags);
// Lays out and draws (nothing with DT_CALCRECT); returns the width of the last line.
int DrawTagTextWidth(QPainter& canvas, const QString& text, const QRect& rect, uint32_t flags);
// The link target of the character at (x, y) of the laid-out text, or ''.
QString GetTagTextURL(QPainter& canvas, const QString& text, const QRect& rect, int lineSpacing, int x, int y,
                      uint32_t flags);
// Plain text (never markup) with the search terms highlighted.
int DrawText(QPainter& canvas, const QString& plainText, const QRect& rect, const QString& searchText, uint32_t flags);

// Every occurrence of each term of the search text in plain text, as it is marked when
// drawn, term by term (occurrences of different terms may overlap).
struct TTextRange
{
  int Start = 0;
  int Length = 0;
};
QList<TTextRange> SearchTextRanges(const QString& plainText, const QString& searchText);

// The tag text with every occurrence of each term of the prepared search text wrapped
// in "<m>" … "</m>"; '' when the text has no plain characters.
QString MarkSearchText(const QString& text, const QString& searchText);
