#pragma once

#include <QHash>
#include <QSyntaxHighlighter>
#include <QTextCursor>

// Underlines the misspelt words of a document as the user types (the spell-error underline),
// asking the program's spell checker once per word and remembering the answer until the
// dictionaries change. A change of the text re-checks only the paragraphs it touched.
class TSpellHighlighter : public QSyntaxHighlighter
{
  Q_OBJECT

public:
  explicit TSpellHighlighter(QTextDocument* document);

  // The spell checker's answer for the word, from the cache.
  bool IsRight(const QString& word);
  // Checks the whole document again, the cache emptied (the dictionaries changed).
  void Recheck();

  // The word of the text at the position (letters, digits, marks, inner apostrophes and
  // hyphens): its start and length in the block; false when the position is in none.
  static bool WordAt(const QString& text, int position, int& start, int& length);

protected:
  void highlightBlock(const QString& text) override;

private:
  QHash<QString, bool> FCache;
  bool FRecheckQueued = false;
};

// A cursor selecting the first word that begins at or after the position; null when none.
QTextCursor NextSpellWord(QTextDocument* document, int position);
// The highlighter a document carries, or nullptr.
TSpellHighlighter* SpellHighlighterOf(QTextDocument* document);
// A cursor over the word at the position of the document, selecting it; a null cursor when
// there is none.
QTextCursor SpellWordCursor(QTextDocument* document, int position);
