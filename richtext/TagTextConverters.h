#pragma once

#include <QString>

#include "foundation/text/Colors.h"

// HTML into tag text, and links out of tag text. The HTML readers build the tag text through
// the tag-text writer from what the page shows: text is escaped, attribute values can never
// leave their tag, colours are read into colour values and written back as "#RRGGBB", and a
// colour that cannot be read is left out alone. None keeps state between calls; all run on
// any thread.

// A CSS colour: "#rgb", "#rrggbb", rgb()/rgba() with numbers or percentages, a colour name
// (CSS's, then the tag-text names such as "windowtext"); a six-digit value without "#" as old
// HTML attributes write it. False for anything else, and for "transparent" and the keywords
// that name no colour of their own.
bool ParseCSSColor(const QString& value, TColor& color);

// The colours a CSS declaration list (a style attribute) sets: "color", and "background-color"
// or the colour inside a "background" shorthand. Names are read without regard to case and
// blanks; the last readable declaration of each kind wins.
struct TStyleColors
{
  bool HasColor = false;
  TColor Color = 0;
  bool HasBackColor = false;
  TColor BackColor = clNone;
};
TStyleColors ParseStyleColors(const QString& style);

// The tag text wrapped in font and fb tags for the colours the style sets (fb outside).
QString TextStyleToTagText(const QString& text, const QString& style);

// Any HTML page or fragment (the clipboard's HTML, canned responses, mail bodies) as tag text:
// bold, italic, underline and strike-out (also as strong, em, ins, del), text and background
// colours (font, fb, span styles), links, lists, and line breaks where the page breaks lines;
// white space as a browser shows it; comments, scripts, styles and hidden elements give
// nothing. With noColors every colour is dropped. Empty for empty input.
QString MSHTMLToTagText(const QString& html, bool noColors);
// The same, except that a text without "<" is returned as it is.
QString HTMLToTagText(const QString& text, bool noColors);

// Removes from the tag text every link whose target equals target (letter case ignored),
// keeping the link's text as plain text; true when something was removed. The text is left as
// it was otherwise.
bool RemoveLinkFromHTML(const QString& target, QString& tagText);
// The tag text without links, their texts kept (in the colour of their own, if any).
QString RemoveLinks(const QString& tagText);
