#include "richtext/TextCase.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace
{
bool IsWordChar(QChar c)
{
  return c.isLetterOrNumber();
}
}  // namespace

bool WordsBeginInSelection(const QString& Text, int Start, int Length)
{
  if (Start <= 0 || !IsWordChar(Text.at(Start - 1)))
    return true;
  for (int i = Start; i < Start + Length - 1 && i < Text.size(); ++i)
    if (!IsWordChar(Text.at(i)))
      return true;
  return false;
}

TTextCase NextTextCase(const QString& Selected, bool WordsBegin)
{
  bool lower = false, upper = false;
  for (const QChar c : Selected)
  {
    if (c.isLower())
      lower = true;
    else if (c.isUpper() || c.isTitleCase())
      upper = true;
  }
  if (lower && !upper)
    return WordsBegin ? TTextCase::Capitalized : TTextCase::Upper;
  if (upper && !lower)
    return TTextCase::Lower;
  return lower ? TTextCase::Upper : TTextCase::Lower;
}

QString InTextCase(const QString& Text, TTextCase Case, QChar Before)
{
  // Character by character: a character whose other case takes more characters (ß) stays as
  // it is, so that the text keeps its length and every position after it.
  const auto changed = [](QChar c, bool upper) {
    const QString other = upper ? QString(c).toUpper() : QString(c).toLower();
    return other.size() == 1 ? other.at(0) : c;
  };
  QString result;
  result.reserve(Text.size());
  bool wordStart = Before.isNull() || !IsWordChar(Before);
  for (const QChar c : Text)
  {
    result += changed(c, Case == TTextCase::Upper || (Case == TTextCase::Capitalized && wordStart));
    wordStart = !IsWordChar(c);
  }
  return result;
}

void RVChangeCase(QTextCursor& Cursor, TTextCase Case)
{
  if (!Cursor.hasSelection())
    return;
  QTextDocument* document = Cursor.document();
  const int anchor = Cursor.anchor();
  const int position = Cursor.position();
  const int start = Cursor.selectionStart();
  const int end = Cursor.selectionEnd();
  // Run by run, so that each keeps its format; a run whose text stays is not touched. The runs
  // are found first: a change may join runs of one format.
  struct TRun
  {
    int From, To;
    QString Text;
    QTextCharFormat Format;
  };
  std::vector<TRun> runs;
  for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end; block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from >= to || fragment.charFormat().isImageFormat())
        continue;
      const QString text = fragment.text().mid(from - fragment.position(), to - from);
      const QString changed = InTextCase(text, Case, from > 0 ? document->characterAt(from - 1) : QChar());
      if (changed != text)
        runs.push_back({from, to, changed, fragment.charFormat()});
    }
  QTextCursor edit(document);
  edit.beginEditBlock();
  for (const TRun& run : runs)
  {
    edit.setPosition(run.From);
    edit.setPosition(run.To, QTextCursor::KeepAnchor);
    edit.insertText(run.Text, run.Format);
  }
  edit.endEditBlock();
  Cursor.setPosition(anchor);
  Cursor.setPosition(position, QTextCursor::KeepAnchor);
}
