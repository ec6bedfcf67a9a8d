#pragma once

#include <QString>

class QTextCursor;
class QTextDocument;

// The counts a note's status bar shows: characters (line breaks left out) and characters that
// are no blank, tab or line break, of the selection or of the whole text.
struct TCharCounts
{
  int Chars = 0;
  int NoSpaces = 0;
};
TCharCounts CountChars(const QString& text);

// The text of the cursor's selection as the counts read it, the same whichever way the selection
// was made; the whole text without a selection. Paragraph ends are line feeds.
QString CountedText(const QTextCursor& cursor);

// The document's whole text as plain text, paragraphs and line breaks as line feeds, no-break
// spaces kept.
QString PlainText(const QTextDocument& document);

// The first line of the text, trimmed and cut to 30 characters with "...".
QString GetTextForTitle(const QTextDocument& document);
