#pragma once

#include <QRect>
#include <QString>

class QPainter;

// An item's tags drawn as coloured rounded chips in a list cell.
//
// The chips take the painter's font at 85 % of its size; a tag with a colour (GetTagColor) is
// filled with it, its text black or white and its outline a shade darker or lighter, by the
// colour's brightness; a tag without one is light grey with black text ($F2F2F2 on $E0E0E0), or
// the button colours in the dark theme. Chips stand 3 pixels apart, centred in the rectangle's
// height.

// A tag longer than 18 characters: its first 15 and "..." (18 again); shorter tags as they are.
QString CropTag(const QString& tag);

// Draws the tags (comma text; blanks around a tag and empty pieces are dropped) into the
// rectangle and returns their total width: for each chip its width (text width + 12) and the
// gap of 3. Tags are cropped (CropTag) unless fullTexts. With measureOnly nothing is drawn and
// the width is the same as when drawing. fromRight lays the last tag at the rectangle's right
// edge and the others leftwards. The search text's terms are highlighted in the chips. Empty
// tags or a rectangle without width: 0, nothing drawn.
int DrawTags(QPainter& canvas, const QRect& rect, const QString& tags, bool fullTexts, bool measureOnly,
             const QString& searchText = QString(), bool fromRight = false);

// The colours of a tag's chip when it is not selected: its own colour (text black or white by
// its brightness, outline a shade darker or lighter), else light grey, or the button colours in
// the dark theme.
struct TTagLook;
TTagLook TagChipLook(const QString& tag);

// Chips drawn once are kept for the whole program, by tag and font size, and drawn from there
// again (cropped chips without a search text only). The main window empties the cache when tag
// colours change, the theme changes, or the vault closes.
void ClearTagChips();
int TagChipCount();
