#pragma once

#include <QImage>
#include <QRgb>

// The pixel work and the measures of the contacts list's rows: the round photo thumbnails of
// the photo column, the row heights of both list modes and of card mode, and which filter
// glyph a column's header shows.
namespace ContactsPaint
{
// The thumbnails' side.
constexpr int ThumbSide = 30;
// The focused row of a focused list while the photo column shows.
constexpr int PhotoRowHeight = 38;

// Per red, green and blue byte round((m × Screen + (255 − m) × Photo) / 255): m 255 keeps the
// screen, 0 shows the photo. Alpha comes from the screen.
QRgb BlendColors(QRgb Screen, QRgb Photo, int M);
// Blends Photo into Screen pixel by pixel with the low byte of Mask's pixel as m; the three
// images share one size.
void DrawMasked(QImage& Screen, const QImage& Photo, const QImage& Mask);
// The picture scaled so that its shorter side is 30, its middle 30 × 30; null for a null
// picture.
QImage ThumbnailOf(const QImage& Picture);
// The round mask: 0 (the photo) inside the circle, 255 (the screen) outside, blended at its
// edge.
QImage RoundMask();

struct TRowMeasure
{
  bool CardMode = false;
  int RowHeight = 0;
  bool FirstVisible = false;
  bool PhotoColumn = false;
  // The focused row of the list that has the focus.
  bool FocusedInFocusedList = false;
};
int RowHeight(const TRowMeasure& Row);

// The status column's image of an item's privacy and read-only state: 34 private, 3 private
// with no one allowed to change it, 2 read-only for the current user, 15 read-only for the
// others while this user may still change it, -1 (none) for an item anyone may change.
int StatusImageIndex(bool Private, bool StatusReadOnly, bool ReadOnlyForUser);
// That image, 16 × 16; null for -1 or an index that is no status image.
QImage StatusImage(int Index);
constexpr int StatusImageSide = 16;

// The filter images: 0 and 1 light, 2 and 3 dark, the odd ones for a column with filter lines.
int FilterGlyph(bool Dark, bool Filtered);
}
