#pragma once

#include <QByteArray>

class QTextDocument;

// Formatted text as RTF, the form note tabs keep it in: paragraphs with their alignment,
// indents and spacing; bold, italic, underline, strike-out, raised and lowered text, font and
// size, text and background colours; tabs, line breaks and any character; links as HYPERLINK
// fields (the form the tab's item links are found in); pictures as PNG data.
//
// The reader takes that subset of any RTF and passes over the rest (style sheets, document
// information, list tables, pictures it cannot show, hidden text): their visible text is kept,
// their layout is not. Pictures come in as image resources of the document within
// TRichDocument's limits; a larger one, or one that is no PNG or JPEG, is left out.

// The document as RTF, pictures included.
QByteArray DocumentToRTF(const QTextDocument& Document);

// Replaces the document's content by the RTF's; false, and the document untouched, for bytes
// that are no RTF.
bool RTFToDocument(const QByteArray& RTF, QTextDocument& Document);
