/*
 * Turns a search query into upper-cased terms, then looks up one term after another in the
 * document and gathers their ranges up to a shared limit.
 */
#include "richtext/SearchMarks.h"

#include "foundation/text/SearchQuery.h"

#include <QTextCursor>
#include <QTextDocument>
#include <climits>

QStringList SearchMarkWords(const QString& query)
{
  QString prepared = PrepareFindText(query);
  // A prepared "a||b&&c" becomes "a|b|c", so one split yields the terms.
  for (const char* operation : {"||", "&&", "^^"})
    prepared.replace(QLatin1String(operation), QLatin1String("|"));
  QStringList words;
  for (const QString& word : prepared.toUpper().split(u'|'))
    if (const QString term = word.trimmed(); !term.isEmpty())
      words << term;
  return words;
}

TSearchMarks FindSearchMarks(const QTextDocument& document, const QStringList& words)
{
  TSearchMarks marks;
  int count = 0;
  int first = INT_MAX;
  for (const QString& word : words)
  {
    if (word.isEmpty())
      continue;
    QTextCursor hit = document.find(word, 0);
    if (hit.isNull())
      continue;
    // Just the first hit of each word is compared, as its later ones stand further down.
    if (hit.selectionStart() < first)
    {
      first = hit.selectionStart();
      marks.Caret = hit.selectionEnd();
    }
    // The count runs over all words: once it is full, a word still shows where it stands.
    do
    {
      marks.Ranges.push_back({hit.selectionStart(), hit.selectionEnd()});
      ++count;
      if (count >= MaxSearchMarks)
        break;
      // Goes on from the end of the last hit, so hits of one word never overlap.
      hit = document.find(word, hit);
    } while (!hit.isNull());
  }
  return marks;
}
