#pragma once

#include "foundation/text/Colors.h"
#include "foundation/text/TagText.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <optional>
#include <utility>
#include <vector>

class QTextCursor;
class QTextDocument;

// Formatting commands change text by a numeric code: the toolbar item that issues one carries
// its negative as tag, so a code is also the language text of its item. Each code builds the new
// format of a piece of text from its current one; these routines serve every editor and need no
// widget.

// Character codes.
enum TStyleConversionCode : int
{
  scBold = 450,
  scItalic = 451,
  scUnderline = 452,
  scFont = 453,
  scFontSize = 454,
  scFontColor = 455,
  scBackColor = 456,
  scSubscript = 457,
  scSuperscript = 458,
  scStrikeOut = 475,
  scMakeLink = 501,
  scLargerSize = 503,
  scSmallerSize = 504,
};

// Paragraph codes.
enum TParaConversionCode : int
{
  pcAlignLeft = 459,
  pcAlignCenter = 460,
  pcAlignRight = 461,
  pcJustify = 462,
  pcIndentLess = 463,
  pcIndentMore = 464,
  pcCheckBoxParagraph = 465,
  pcParaColor = 471,
};

// What the commands take from the toolbar: the styles and shift to give, the font and size in
// the boxes, the last colours of the colour buttons and the alignment of the next paragraph
// command.
struct TStyleConversion
{
  TFontStyles FontStyles = 0;
  // -1 subscript, 0 none, +1 superscript.
  int VShift = 0;
  QString FontName;
  int FontSize = 10;
  TColor LastFontColor = clWindowText;
  TColor LastBackColor = clNone;
  TColor LastParaColor = clNone;
  Qt::Alignment Alignment = Qt::AlignLeft;
  bool DarkTheme = false;
  // The sizes of the size box's list, smallest first.
  QList<int> Sizes;
  // The font of text whose format sets none (the document's default).
  QFont DefaultFont;
};

// The sizes the size box lists.
const QList<int>& FontSizeList();

// A size typed into the size box: a whole number of points from 1 to 200; anything else is no
// size, as a huge one would lay the page out for ages.
std::optional<int> FontSizeOfText(const QString& text);
inline constexpr int MinFontSize = 1;
inline constexpr int MaxFontSize = 200;

// The size in points that a format shows, the default font's when it sets none.
int PointSizeOf(const QTextCharFormat& format, const QFont& defaultFont);

// The vertical shift of a format in per cent of its height: positive raised (superscript),
// negative lowered (subscript).
int VShiftOf(const QTextCharFormat& format);

// The format of a piece of text after the command. Superscript gives three quarters of the size
// (rounded half to even) raised by three times the size in per cent, so the shift remembers the
// size to go back to; the same command again, or the other one, starts from that size.
QTextCharFormat ConvertTextStyle(const QTextCharFormat& style, int code, const TStyleConversion& in);

// The format of a paragraph after the command. Indents step by 20 pixels, by 48 where the
// selection holds check boxes, and stay within 0 to 200; a check-box paragraph gets the hanging
// indent of its box.
QTextBlockFormat ConvertParaStyle(const QTextBlockFormat& style, int code, const TStyleConversion& in,
                                  bool inCheckBoxes, bool startsWithCheckBox);

// The command on the cursor's selection, one step to undo, each piece of text from its own
// format. Without a selection nothing in the text changes: the answer is the format typing then
// takes.
QTextCharFormat ApplyStyleConversion(QTextCursor& cursor, int code, const TStyleConversion& in);
// Gives each range [first, second) of the text its format, within the caller's step to undo.
void SetPieceFormats(QTextDocument& document, const std::vector<std::pair<int, int>>& pieces,
                     const std::vector<QTextCharFormat>& formats);
// The command on every paragraph the selection touches (the caret's without one), one step to
// undo.
void ApplyParaStyleConversion(QTextCursor& cursor, int code, const TStyleConversion& in);

// Moves the list items of the selection one level deeper (delta 1) or higher (-1), between 1
// and 9, as one step to undo; paragraphs outside lists stay. False when nothing is in a list.
bool ChangeListLevel(QTextCursor& cursor, int delta);
// Bullets (bulleted) or numbers for the paragraphs the selection touches, as one step to undo:
// when the caret's paragraph is in such a list they all leave their lists; otherwise they all
// become the items of one new list at the first level.
void ToggleList(QTextCursor& cursor, bool bulleted);
// Takes the paragraphs the selection touches out of their lists (within the caller's step to
// undo).
void RemoveLists(QTextCursor& cursor);
