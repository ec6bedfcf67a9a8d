/*
 * Turns text with backslashes and line breaks into a one-line escaped form and back, each
 * direction in one pass that builds a new string.
 */
#include "foundation/text/BackslashEscapes.h"

QString BSEscape(const QString& text)
{
  QString result;
  result.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    const QChar c = text[i];
    if (c == u'\\')
      result += QStringLiteral("\\\\");
    else if (c == u'\r' || c == u'\n')
    {
      result += QStringLiteral("\\n");
      // CR LF counts as one break: skipping its LF keeps it from giving a second escape.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
    }
    else
      result += c;
  }
  return result;
}

QString BSUnescape(const QString& text)
{
  // Without a backslash nothing can change; bare line breaks pass through as they are.
  if (!text.contains(u'\\'))
    return text;
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    if (text[i] != u'\\')
    {
      result += text[i];
      continue;
    }
    if (i + 1 == text.size())
      break;  // a lone backslash at the end is dropped
    const QChar next = text[++i];
    if (next == u'n' || next == u'N')
      result += QStringLiteral("\r\n");
    else
      result += next;
  }
  return result;
}
