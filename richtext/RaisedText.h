#pragma once

#include <QTextBlockFormat>

class QTextBlock;
class QTextDocument;

// Raised and lowered text (a baseline offset) on a page. Qt lays a line out as high as its
// fonts and draws raised text above it regardless, so a raised word in the first line is cut
// off at the top of the page and one further down overlaps the line above (lowered text the
// line below). A page gives such paragraphs a minimum line height that holds them whole. It
// is the page's own: the RTF writer stores no line height, and a paragraph that came with a
// line height of its own keeps it.

// The line height whose lines hold the block's raised or lowered text whole: a minimum in
// pixels at 96 dpi that makes room above raised text, or a proportion in per cent that makes
// room below lowered text; single height when the fonts' own height does. Where a paragraph
// holds both, no line height of Qt's makes room on both sides without more than doubling the
// line, so a distance between lines makes room for the lowered text of one line and the raised
// text of the next, and Top more space before the paragraph for its first line's raised text.
struct TRaisedTextRoom
{
  int Type = QTextBlockFormat::SingleHeight;
  double Height = 0;
  double Top = 0;
  bool operator==(const TRaisedTextRoom&) const = default;
};
TRaisedTextRoom RaisedTextRoom(const QTextBlock& block);

// The space before the paragraph that is its own: without what a page added for its raised text.
// What stores or shows the paragraph's spacing reads this one.
double UserTopMargin(const QTextBlockFormat& format);

// Gives each paragraph that touches the positions From to To the line height it needs, and
// takes it from those that no longer need it; as part of the last step to undo where
// JoinPrevious, so that undoing a change undoes its room too. Whether anything changed: a
// second call with nothing changed in between changes nothing.
bool FitRaisedText(QTextDocument& document, int from, int to, bool joinPrevious);
