#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Formatted text as RTF, the form note tabs keep it in: paragraphs with their alignment,
// indents and spacing; bold, italic, underline, strike-out, raised and lowered text, font and
// size, text and background colours; tabs, line breaks and any character; tables with their
// merged cells, column widths, cell colours and borders; bullet and numbered lists of nine
// levels; links as HYPERLINK fields (the form the tab's item links are found in); anchors as
// bookmarks; check boxes as the small pictures of CheckBoxPictures.h; pictures as PNG data, or
// as the JPEG data they came in.
//
// The reader takes that subset of any RTF and passes over the rest (style sheets, document
// information, pictures it cannot show, hidden text): their visible text is kept, their layout
// is not. A list item's marker as text (for readers without lists) is no text of the item.
// Pictures come in as image resources of the document within TRichDocument's limits; a
// larger one, or one that is no PNG, JPEG or bitmap, is left out. Font sizes are kept within
// 1 to 200 points both ways; a size read above 200 points is dropped for the default size.

// The document as RTF, pictures included. Pictures over 4000 pixels on a side are written
// scaled down to 4000 on their larger side; a JPEG stays a JPEG.
QByteArray DocumentToRTF(const QTextDocument& Document);

// Replaces the document's content by the RTF's; false, and the document untouched, for bytes
// that are no RTF. A JPEG's bytes are kept beside its image (EncodedPictureName); with
// KeepPNGBytes a PNG's are too, for a reader that passes the pictures on as they came instead of
// compressing each again.
bool RTFToDocument(const QByteArray& RTF, QTextDocument& Document, bool KeepPNGBytes = false);

// An anchor's name as an RTF bookmark may carry it: letters, digits and "_" (anything else
// becomes "_"), at most 40 characters, never empty.
QString ValidBookmarkName(const QString& Name);
