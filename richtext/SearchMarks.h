#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QTextDocument;

// Where the words of a search stand in a text, for an editor to mark them. The marks are the
// editor's extra selections, never a change of the text (docs/RICHTEXT.md).

// The words and phrases of a search query to mark, upper-cased: every term of it, the ones
// joined by OR and the ones after NOT too.
QStringList SearchMarkWords(const QString& query);

struct TSearchMarks
{
  struct TRange
  {
    int Start = 0;
    int End = 0;
  };
  // In the order of the words, each word's hits in text order.
  std::vector<TRange> Ranges;
  // Right after the first hit that stands highest on the page (the earliest in the text
  // among the words' first hits); -1 when nothing was found.
  int Caret = -1;
};

// At most this many marks over all words together; a word found after that gets its first hit
// only.
inline constexpr int MaxSearchMarks = 20;

// The hits of the words in the document, without regard to case, anywhere in a word.
TSearchMarks FindSearchMarks(const QTextDocument& document, const QStringList& words);
