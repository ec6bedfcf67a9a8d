/*
 * Splits paragraphs into words and underlines those the spell checker rejects. One scanner,
 * ForEachWord, serves the highlighting, the lookup at a position and the search for the next word,
 * so they agree on where a word starts and ends. Answers are cached by word; a dictionary change
 * empties the cache and highlights the document again.
 */
#include "foundation/ui/SpellHighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "foundation/core/Notifier.h"
#include "foundation/text/Spell.h"

namespace
{
bool IsWordChar(QChar c)
{
  return c.isLetterOrNumber() || c.isMark();
}

bool IsInnerChar(QChar c)
{
  return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-');
}

// Calls Visit(start, length) for each word of the text.
template <typename F>
void ForEachWord(const QString& text, F&& Visit)
{
  const int size = static_cast<int>(text.size());
  int i = 0;
  while (i < size)
  {
    if (!IsWordChar(text[i]))
    {
      ++i;
      continue;
    }
    const int start = i;
    // An inner character joins the word only when a word character follows it: "don't" is one word
    // of 5, "end-" gives "end", and "a--b" gives "a" and "b".
    while (i < size && (IsWordChar(text[i]) || (IsInnerChar(text[i]) && i + 1 < size && IsWordChar(text[i + 1]))))
      ++i;
    Visit(start, i - start);
  }
}
}

TSpellHighlighter::TSpellHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
  // SpellHighlighterOf finds the highlighter by this name among the document's children, so the
  // two strings must match.
  setObjectName(QStringLiteral("SpellHighlighter"));
  // Queued: the news may come while an editor of this document is inside a change.
  connect(&Notifier(), &TNotifier::SpellDictChanged, this, [this] {
    // Several notices before the event loop runs again lead to a single recheck.
    if (FRecheckQueued)
      return;
    FRecheckQueued = true;
    QTimer::singleShot(0, this, [this] { Recheck(); });
  });
}

bool TSpellHighlighter::IsRight(const QString& word)
{
  auto found = FCache.constFind(word);
  if (found != FCache.constEnd())
    return *found;
  const bool right = Spell().Spell(word);
  FCache.insert(word, right);
  return right;
}

void TSpellHighlighter::Recheck()
{
  // Cleared first, so a dictionary change announced during the pass can queue another one.
  FRecheckQueued = false;
  FCache.clear();
  rehighlight();
}

bool TSpellHighlighter::WordAt(const QString& text, int position, int& start, int& length)
{
  bool found = false;
  ForEachWord(text, [&](int s, int l) {
    // Both ends count, so a caret just behind the last letter still hits the word: in "one two", 3
    // gives "one" and 4 gives "two".
    if (!found && position >= s && position <= s + l)
    {
      start = s;
      length = l;
      found = true;
    }
  });
  return found;
}

void TSpellHighlighter::highlightBlock(const QString& text)
{
  QTextCharFormat wrong;
  wrong.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
  wrong.setUnderlineColor(Qt::red);
  ForEachWord(text, [&](int start, int length) {
    if (!IsRight(text.mid(start, length)))
      setFormat(start, length, wrong);
  });
}

TSpellHighlighter* SpellHighlighterOf(QTextDocument* document)
{
  return document ? document->findChild<TSpellHighlighter*>(QStringLiteral("SpellHighlighter"),
                                                           Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QTextCursor SpellWordCursor(QTextDocument* document, int position)
{
  const QTextBlock block = document->findBlock(position);
  if (!block.isValid())
    return {};
  int start = 0;
  int length = 0;
  // WordAt works within the block, so the position is made relative here and the block's start is
  // added back below.
  if (!TSpellHighlighter::WordAt(block.text(), position - block.position(), start, length))
    return {};
  QTextCursor cursor(document);
  cursor.setPosition(block.position() + start);
  cursor.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
  return cursor;
}

QTextCursor NextSpellWord(QTextDocument* document, int position)
{
  for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next())
  {
    int found = -1;
    int foundLength = 0;
    ForEachWord(block.text(), [&](int start, int length) {
      // A word that the position falls inside is passed over: from 1 in "one two" the result is
      // "two". Later blocks start beyond the position, so their first word qualifies.
      if (found < 0 && block.position() + start >= position)
      {
        found = start;
        foundLength = length;
      }
    });
    if (found >= 0)
    {
      QTextCursor cursor(document);
      cursor.setPosition(block.position() + found);
      cursor.setPosition(block.position() + found + foundLength, QTextCursor::KeepAnchor);
      return cursor;
    }
  }
  return {};
}
