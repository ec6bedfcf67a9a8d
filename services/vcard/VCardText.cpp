/*
 * Converts between plain text and the written form of vCard lines: escapes, dates and folding. A
 * ";" inside a component is escaped by EscapeComponent first; BSEscape then handles the whole line
 * and leaves that "\;" alone. Folding comes last, since it counts the octets of the finished line.
 */
#include "services/vcard/VCardText.h"

QString CardDAV::BSEscape(const QString& text)
{
  QString result;
  result.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    const QChar c = text[i];
    if (c == u'\\')
    {
      // An escaped ";" is kept as it was read (the components are split at every ";").
      if (i + 1 < text.size() && text[i + 1] == u';')
        result += c;
      else
        result += QStringLiteral("\\\\");
    }
    else if (c == u'\r')
    {
      // CR LF, a lone CR and a lone LF each give one "\n"; the LF after a CR is skipped so that
      // the pair does not count twice.
      result += QStringLiteral("\\n");
      if (i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
    }
    else if (c == u'\n')
      result += QStringLiteral("\\n");
    else if (c == u',')
      result += QStringLiteral("\\,");
    else
      result += c;
  }
  return result;
}

QString CardDAV::BSUnescape(const QString& text)
{
  if (!text.contains(u'\\'))
    return text;
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    const QChar c = text[i];
    if (c != u'\\' || i + 1 == text.size())
    {
      result += c;
      continue;
    }
    const QChar next = text[i + 1];
    if (next == u'\\')
      result += u'\\';
    else if (next == u'n' || next == u'N')
      result += QStringLiteral("\r\n");
    else if (next == u',')
      result += u',';
    else
    {
      // Puts out the backslash alone and lets the next round handle the character after it, so
      // "\;" passes through whole.
      result += c;
      continue;
    }
    ++i;
  }
  return result;
}

QString DateTimeTovCardDate(bool compact, TDateTime value)
{
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  // The fraction of the value is the time of day: 45000.0 gives a date alone, 45000.5 adds noon.
  // Midnight therefore cannot be told from a value without a time.
  const bool hasTime = value.Value() != static_cast<double>(static_cast<int64_t>(value.Value()));
  const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
  const QString y = QString::number(year).rightJustified(4, u'0');
  QString result = compact ? y + two(month) + two(day) : y + u'-' + two(month) + u'-' + two(day);
  if (hasTime)
    result += compact ? u'T' + two(hour) + two(minute) + two(second) + u'Z'
                      : u'T' + two(hour) + u':' + two(minute) + u':' + two(second) + u'Z';
  return result;
}

QString FileNameOnly(const QString& text)
{
  return text.mid(text.lastIndexOf(u'/') + 1);
}

namespace
{
int Utf8Length(char32_t codePoint)
{
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}
}

QString FoldContentLine(const QString& line)
{
  constexpr int MaxOctets = 75;
  QString result;
  result.reserve(line.size() + line.size() / 70 * 3 + 2);
  int octets = 0;
  for (qsizetype i = 0; i < line.size();)
  {
    // One character: a surrogate pair stays together.
    const qsizetype width = line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
    const char32_t codePoint = width == 2 ? QChar::surrogateToUcs4(line[i], line[i + 1]) : line[i].unicode();
    const int length = Utf8Length(codePoint);
    // Breaks before the character that would not fit: after 74 octets a two-octet character would
    // make 76, so it opens the next line, which then stands at 3 with its leading space.
    if (octets + length > MaxOctets)
    {
      result += QStringLiteral("\r\n ");
      octets = 1;
    }
    result += QStringView(line).mid(i, width);
    octets += length;
    i += width;
  }
  result += QStringLiteral("\r\n");
  return result;
}

QString CardDAV::EscapeComponent(const QString& text)
{
  return QString(text).replace(u';', QStringLiteral("\\;"));
}

QString CardDAV::UnescapeComponent(const QString& text)
{
  return QString(text).replace(QStringLiteral("\\;"), QStringLiteral(";"));
}
