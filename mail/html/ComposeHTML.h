#pragma once

#include <QFont>
#include <QString>

#include "foundation/text/Colors.h"

// The HTML the compose window writes into its body and reads back from it, as text: the style
// of a font, a new table, a quotation pasted, and the body carried between the HTML editor and
// the plain-text editor with the signature's place kept by a placeholder.

// The CSS font-family value of a font name with its generic fallback: the name in lower case,
// ",serif" after the serif faces the mail readers know, ", sans-serif" after any other name;
// "serif" and "sans-serif" stay as they are.
QString GetHTMLFontNames(const QString& Name);

// The CSS declarations of a font: family, size in points, a colour other than the window-text
// colour as "#rrggbb", italic, bold, and strike-out and underline as one text decoration. The
// name loses the characters that would end the declaration or the attribute it goes in.
QString StyleValueByFont(const QFont& Font, TColor Color = clWindowText);

// A new table: Rows rows of Cols empty cells, Width wide in per cent (Percent) or pixels, each
// cell the table's width divided by the columns.
QString TableHTML(int Rows, int Cols, int Width, bool Percent);

// The quotation block text pasted as a quote goes in.
QString QuoteBlockHTML(const QString& Fragment);
// Text pasted as a quote into the HTML editor: the characters stand as typed (markup in it stays
// text), each line break a <br>.
QString PastedTextAsHTML(const QString& Text);
// Text pasted as a quote into the plain-text editor: ">" before every line.
QString PastedTextAsQuote(const QString& Text);

// The HTML size the size buttons set: one up or down from the caret's size (1 to 7; 0 when mixed
// or none); from 0 the size list's first entry above (or last below) the compose font's points.
// 0 when there is none.
int StepHTMLFontSize(int Current, int ComposePoints, bool Up);

// The code point of an emoji palette entry "<order>_<hexadecimal code point>": the text after
// the first "_", a "0" put in front when it has an odd number of digits (whole bytes); 0 when
// the entry has no "_" or no hexadecimal number.
int32_t EmojiKeyCodePoint(const QString& Key);
// The HTML an emoji goes in as: the character in the colour emoji font.
QString EmojiHTML(int32_t CodePoint, const QString& FontName);
// The points of the seven HTML font sizes, as the size box lists them.
const int* HTMLFontSizePoints();

// The signature's place in the body while it is exchanged.
extern const QString SignaturePlaceholder;

// The body's text rendering made the plain editor's text: blank lines halved once, zero-width
// spaces gone, the placeholder on the line after the typed text (with a signature) and the quote
// header QuoteBegin (empty for a new message) on the line after the placeholder.
QString PlainBodyFromRendering(const QString& Rendering, bool HasSignature, const QString& QuoteBegin);
// The plain editor's text made the HTML body: escaped, addresses linked, in one block opened by
// Opening; with a signature the placeholder between two blocks, else a zero-width space at the
// end so the caret has a place after the text.
QString HTMLBodyFromPlain(const QString& Text, const QString& Opening, bool HasSignature, const QString& QuoteBegin);
