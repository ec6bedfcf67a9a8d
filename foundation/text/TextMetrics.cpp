#include "foundation/text/TextMetrics.h"

#include <QFontMetrics>

namespace
{
bool IsBlank(QChar c)
{
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The longest prefix of text (at most its whole length) whose width plus extra fits.
int FittingPrefix(const QFontMetrics& metrics, const QString& text, int width, int extra)
{
  int low = 0;
  int high = text.size();
  while (low < high)
  {
    const int middle = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(text.left(middle)) + extra <= width)
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}
}

QString ShortenString(const QFontMetrics& metrics, const QString& text, const QRect& rect, bool multiLine)
{
  if (text.isEmpty() || rect.width() <= 0)
    return QString();
  const QLatin1String ellipsis("...");
  const int ellipsisWidth = metrics.horizontalAdvance(ellipsis);
  const int lineHeight = metrics.height();
  const int bottom = rect.top() + rect.height();
  QString result;
  int used = 0;
  int pos = 0;
  while (pos < text.size())
  {
    const QString rest = text.mid(pos);
    if (metrics.horizontalAdvance(rest.chopped(1)) < rect.width())
    {
      result += rest;
      break;
    }
    if (!multiLine || (used + lineHeight) * 2 + rect.top() > bottom)
    {
      result += rest.left(FittingPrefix(metrics, rest, rect.width(), ellipsisWidth)) + ellipsis;
      break;
    }
    // At least one character per line, so that a very narrow rectangle still ends.
    const int fits = std::max(FittingPrefix(metrics, rest, rect.width(), 0), 1);
    // Break at the last blank inside what fits, or right after it when a word
    // ends exactly there.
    int end = fits;
    if (fits >= rest.size() || !IsBlank(rest[fits]))
      for (int k = fits - 1; k > 0; --k)
        if (IsBlank(rest[k]))
        {
          end = k;
          break;
        }
    int lineEnd = end;
    while (lineEnd > 0 && IsBlank(rest[lineEnd - 1]))
      --lineEnd;
    if (lineEnd > 0)
      result += rest.left(lineEnd) + QLatin1String("\r\n");
    pos += end;
    while (pos < text.size() && IsBlank(text[pos]))
      ++pos;
    used += lineHeight + 4;
  }
  return result;
}

int GetMaxTextWidth(const QFontMetrics& metrics, const QStringList& strings)
{
  int width = 0;
  for (const QString& s : strings)
    width = std::max(width, metrics.horizontalAdvance(s));
  return width;
}

int TextHeight(const QFont& font, const QString& text)
{
  Q_UNUSED(text);
  return QFontMetrics(font).height();
}

int TextWidth(const QFont& font, const QString& text)
{
  return QFontMetrics(font).horizontalAdvance(text);
}
