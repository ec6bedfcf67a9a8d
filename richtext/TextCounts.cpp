/*
 * Reads plain text out of a rich text document or selection and counts its characters. PlainText
 * and CountedText both pass through WithLineFeeds, so paragraph ends and line separators reach
 * callers as line feeds.
 */
#include "richtext/TextCounts.h"

#include "foundation/text/StringUtils.h"

#include <QTextCursor>
#include <QTextDocument>

namespace
{
constexpr int TitleLength = 30;

QString WithLineFeeds(QString text)
{
  // Paragraph ends and line separators; the stand-ins of check boxes and pictures stay, each a
  // character.
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}
}  // namespace

TCharCounts CountChars(const QString& text)
{
  TCharCounts counts;
  for (const QChar c : text)
  {
    // Works on UTF-16 units, so a character outside the basic plane counts as two; "a b" and a
    // line feed give Chars 3 and NoSpaces 2.
    const bool lineBreak = c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
    if (!lineBreak)
      ++counts.Chars;
    if (!lineBreak && c != u'\t' && c != u' ')
      ++counts.NoSpaces;
  }
  return counts;
}

QString CountedText(const QTextCursor& cursor)
{
  if (cursor.hasSelection())
    return WithLineFeeds(cursor.selectedText());
  return PlainText(*cursor.document());
}

QString PlainText(const QTextDocument& document)
{
  return WithLineFeeds(document.toRawText());
}

QString GetTextForTitle(const QTextDocument& document)
{
  return TruncStr(FirstLine(PlainText(document), 1), TitleLength);
}
