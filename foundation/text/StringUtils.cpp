/*
 * Helpers over strings that work independently for the most part: comparing in the user's sort
 * order, reading and writing comma lists, splitting text into lines, reading numbers and searching
 * words. The comma lists come in two dialects: CommaTextToStrings and StringsToCommaTextQuoted let
 * a blank end an item, whereas ReadCommaList and WriteCommaList keep blanks inside one. Readers
 * and writers must be paired accordingly. ExtractSubString and ExtractNumber move the caller's
 * position past what they read, so that repeated calls walk through a text.
 */
#include "foundation/text/StringUtils.h"

#include "foundation/text/HexDigits.h"
#include "foundation/text/ListCollator.h"

#include <QCollator>
#include <QLocale>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <limits>

// One collator per thread: making one is costly and a collator is not thread-safe. The
// "C" locale has no collation of its own (no numeric mode), so it sorts as English.
QCollator& ListCollator()
{
  // The system locale is read once per thread, on first use. Numeric mode puts "file2" before
  // "file10".
  thread_local QCollator collator = [] {
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
      locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator c(locale);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
  }();
  return collator;
}

namespace
{
// A NUL counts as a blank: it ends no value, so a stray one can never stall the scan.
bool IsBlank(QChar c)
{
  return c.unicode() <= ' ';
}
}

int AnsiCompareText(const QString& s1, const QString& s2)
{
  const int result = ListCollator().compare(s1, s2);
  // The collator promises only the sign, so the result is brought to -1, 0 or 1.
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int WordCount(const QString& text)
{
  int count = 0;
  bool inWord = false;
  for (QChar c : text)
  {
    // 0xA0 is the no-break space. A word is counted at its first character, so runs of separators
    // add nothing.
    const bool separator = c == '\t' || c == '\n' || c == '\r' || c == ' ' || c.unicode() == 0xA0;
    if (!separator && !inWord)
      ++count;
    inWord = !separator;
  }
  return count;
}

void GetFileListFromObj(const QMimeData* data, QStringList& list)
{
  list.clear();
  if (!data || !data->hasUrls())
    return;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile())
      list << url.toLocalFile();
}

// Commas and blanks both end an unquoted item: a b,"c, d" gives "a", "b" and "c, d". Inside quotes
// a doubled quote stands for one, and a missing closing quote lets the item run to the end of the
// text.
QStringList CommaTextToStrings(const QString& text)
{
  QStringList list;
  const int size = text.size();
  int i = 0;
  while (i < size && IsBlank(text[i]))
    ++i;
  while (i < size)
  {
    QString item;
    if (text[i] == '"')
    {
      ++i;
      while (i < size)
      {
        if (text[i] == '"')
        {
          if (i + 1 < size && text[i + 1] == '"')
          {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    }
    else
    {
      const int start = i;
      while (i < size && text[i].unicode() > ' ' && text[i] != ',')
        ++i;
      item = text.mid(start, i - start);
    }
    list << item;
    while (i < size && IsBlank(text[i]))
      ++i;
    if (i < size && text[i] == ',')
    {
      // The loop ends with the text, so the empty item after a final comma is added here: "a,"
      // gives "a" and an empty string.
      if (i + 1 == size)
        list << QString();
      ++i;
      while (i < size && IsBlank(text[i]))
        ++i;
    }
  }
  return list;
}

// Blanks inside a piece stay and empty pieces are dropped: "a b, ,c" gives "a b" and "c".
QStringList ReadCommaList(const QString& text)
{
  QStringList list;
  const qsizetype size = text.size();
  qsizetype i = 0;
  // A last piece sets comma to size, so i becomes size + 1 and the loop ends.
  while (i <= size)
  {
    while (i < size && text[i].isSpace())
      ++i;
    QString piece;
    if (i < size && text[i] == u'"')
    {
      for (++i; i < size; ++i)
      {
        if (text[i] != u'"')
          piece += text[i];
        else if (i + 1 < size && text[i + 1] == u'"')
          piece += text[++i];
        else
        {
          ++i;
          break;
        }
      }
    }
    // The rest up to the comma: the whole piece when it was not quoted, and what a
    // hand-edited text may have after a closing quote.
    qsizetype comma = text.indexOf(u',', i);
    if (comma < 0)
      comma = size;
    piece += QStringView(text).mid(i, comma - i).trimmed();
    if (!piece.isEmpty())
      list << piece;
    i = comma + 1;
  }
  return list;
}

QString WriteCommaList(const QStringList& list, const QString& separator)
{
  QStringList pieces;
  for (const QString& piece : list)
  {
    // Quotes exactly what ReadCommaList would otherwise split, unquote or trim: say "hi" is
    // written as "say ""hi""". A blank inside needs no quotes. The separator must contain a comma
    // for the list to be read back.
    const bool quoted = piece.contains(u',') || piece.contains(u'"') || piece != piece.trimmed();
    pieces << (quoted ? u'"' + QString(piece).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : piece);
  }
  return pieces.join(separator);
}

QString StringsToCommaTextQuoted(const QStringList& list)
{
  // One empty item is written as a pair of quotes, to tell it from an empty list, which gives an
  // empty text.
  if (list.size() == 1 && list.front().isEmpty())
    return QStringLiteral("\"\"");
  QStringList items;
  for (const QString& item : list)
  {
    bool quote = false;
    // Any blank forces quotes, because CommaTextToStrings would end the item there.
    for (QChar c : item)
      if (c.unicode() <= ' ' || c == '"' || c == ',')
      {
        quote = true;
        break;
      }
    items << (quote ? '"' + QString(item).replace('"', QLatin1String("\"\"")) + '"' : item);
  }
  return items.join(',');
}

// Control characters, tabs and line breaks included, become blanks one for one, so the length
// stays the same. The scan stops at a NUL and leaves what follows unchanged.
QString CheckChar(const QString& text)
{
  QString out = text;
  for (QChar& c : out)
  {
    if (c.unicode() == 0)
      break;
    if (c.unicode() < 32)
      c = ' ';
  }
  return out;
}

int HexChar(QChar c)
{
  // A negative digit value is raised to 0, so callers can add it up without a test.
  return std::max(HexDigitValue(c.unicode()), 0);
}

// Reads the first byte as the highest: "01FF" gives 1, then 1 * 256 + 15 * 16 + 15 = 511. The
// unsigned sum wraps, so only the last four bytes count, and "FFFFFFFF" becomes -1. An odd last
// digit is ignored.
int32_t HexStrToInt(const QByteArray& hex)
{
  uint32_t result = 0;
  for (int i = 0; i + 1 < hex.size(); i += 2)
    result = result * 256 + HexChar(QChar(hex[i])) * 16 + HexChar(QChar(hex[i + 1]));
  return static_cast<int32_t>(result);
}

QString ExtractSubString(const QString& text, int& position, QChar separator)
{
  // A negative position counts as 0. On "a;b" the first call returns "a" and sets position to 2,
  // the second returns "b" and sets it to 3, the size.
  const int start = std::max(position, 0);
  const int found = text.indexOf(separator, start);
  if (found < 0)
  {
    position = text.size();
    return text.mid(start);
  }
  position = found + 1;
  return text.mid(start, found - start);
}

QString ExtractSubString(const QString& text, int& position, const QString& separator)
{
  const int start = std::max(position, 0);
  // An empty separator would be found at start itself and position would never advance; it counts
  // as not found, so the rest is returned.
  const int found = separator.isEmpty() ? -1 : text.indexOf(separator, start);
  if (found < 0)
  {
    position = text.size();
    return text.mid(start);
  }
  position = found + separator.size();
  return text.mid(start, found - start);
}

QString StringsToCommaText(const QStringList& list, const QString& separator)
{
  return list.join(separator);
}

void SetTextToStrings(QStringList& list, const QString& text, const QString& separator)
{
  list.clear();
  for (const QString& item : text.split(separator))
  {
    const QString trimmed = item.trimmed();
    if (!trimmed.isEmpty())
      list << trimmed;
  }
}

// Old "3,1" and new "1,2,3,4" give "2,4". Only the old list is sorted, for the binary search, so
// the result keeps the order of NewIDs. IDs are compared as text.
QString GetNewIDs(const QString& OldIDs, const QString& NewIDs)
{
  if (OldIDs.isEmpty())
    return NewIDs;
  QStringList Old, New;
  SetTextToStrings(Old, OldIDs);
  SetTextToStrings(New, NewIDs);
  std::sort(Old.begin(), Old.end());
  QStringList Result;
  for (const QString& ID : std::as_const(New))
    if (!std::binary_search(Old.begin(), Old.end(), ID))
      Result << ID;
  return Result.join(',');
}

QString TruncStr(const QString& text, int length)
{
  const QString trimmed = text.trimmed();
  if (trimmed.size() <= length)
    return trimmed;
  // Three characters are kept for the dots: "Hello world" cut to 9 takes "Hello ", drops the blank
  // and gives "Hello...".
  QString head = trimmed.left(std::max(length - 3, 0));
  while (head.endsWith(' '))
    head.chop(1);
  return head + QLatin1String("...");
}

QString FirstLine(const QString& text, int count)
{
  int seen = 0;
  for (int i = 0; i < text.size(); ++i)
    if ((text[i] == '\r' || text[i] == '\n') && ++seen == count)
      return text.left(i);
  return text;
}

// CR LF, a lone CR and a lone LF each end one line. Blank lines are kept, but a break at the very
// end adds none: "a", CR LF, LF, "b", LF gives "a", "" and "b".
QStringList TextToLines(const QString& text)
{
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
  {
    if (text[i] != '\r' && text[i] != '\n')
      continue;
    lines << text.mid(start, i - start);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    lines << text.mid(start);
  return lines;
}

QString LinesToText(const QStringList& lines)
{
  QString text;
  for (const QString& line : lines)
    text += line + QLatin1String("\r\n");
  return text;
}

void AddToHistory(QStringList& list, const QString& text)
{
  if (text.isEmpty())
    return;
  // The lists hold what the user typed: "Bank" and "bank" are one entry, the newest spelling.
  list.removeIf([&](const QString& entry) { return entry.compare(text, Qt::CaseInsensitive) == 0; });
  list.prepend(text);
}

// On "ab12cd34" from 0 this returns 12 with position 4, then 34 with position 8, then -1. Digits
// too large for an int also give -1, but position still moves past them. A minus sign is skipped
// like any other character.
int ExtractNumber(const QString& text, int& position)
{
  int i = std::max(position, 0);
  while (i < text.size() && !(text[i] >= '0' && text[i] <= '9'))
    ++i;
  const int start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  position = i;
  if (i == start)
    return -1;
  bool ok = false;
  const int value = text.mid(start, i - start).toInt(&ok);
  return ok ? value : -1;
}

bool WordHasEmoji(const QString& text)
{
  // Most of these ranges lie above 0xFFFF, where QString holds two surrogates; converting first
  // lets each character be compared whole.
  for (const char32_t c : text.toUcs4())
  {
    if ((c >= 0x2600 && c <= 0x27BF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F1E6 && c <= 0x1F1FF) ||
        (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F900 && c <= 0x1F9FF))
      return true;
  }
  return false;
}

namespace
{
bool IsWordLead(QChar C)
{
  return C == u' ' || C == u'"' || C == u'\'' || C == u'(' || C == u')' || C == u'<' || C == u'>';
}
}

// Finds Word anywhere, also inside a longer word. Flipping bit 0x20 of an ASCII letter changes its
// case ('a' 0x61, 'A' 0x41), so each case of the first letter is searched for quickly and the full
// comparison runs only at those places.
bool ContainsASCIIWord(QStringView Text, QLatin1StringView Word)
{
  if (Word.isEmpty())
    return true;
  const char First = Word.front().toLatin1();
  const bool Letter = (First >= 'a' && First <= 'z') || (First >= 'A' && First <= 'Z');
  const char Cases[2] = {First, static_cast<char>(Letter ? First ^ 0x20 : First)};
  for (int Case = 0; Case < (Letter ? 2 : 1); ++Case)
    for (qsizetype At = Text.indexOf(QLatin1Char(Cases[Case])); At >= 0 && At + Word.size() <= Text.size();
         At = Text.indexOf(QLatin1Char(Cases[Case]), At + 1))
      if (Text.mid(At, Word.size()).compare(Word, Qt::CaseInsensitive) == 0)
        return true;
  return false;
}

// Pattern must come upper-cased, since only Candidate is converted here. "HOME" is found in "Anna
// (home)": the search goes on at the blank, skips it and the bracket, and compares there. Only a
// blank starts a new word, so "x-home" does not match.
bool FindInWordBegin(const QString& Pattern, const QString& Candidate)
{
  const QString Upper = Candidate.toUpper();
  qsizetype Pos = 0;
  while (Pos < Upper.size())
  {
    while (Pos < Upper.size() && IsWordLead(Upper[Pos]))
      ++Pos;
    if (QStringView(Upper).mid(Pos).startsWith(Pattern))
      return true;
    Pos = Upper.indexOf(u' ', Pos);
    if (Pos < 0)
      return false;
  }
  return false;
}

QString DecimalText(double value, int maxDecimals)
{
  QString text = QString::number(value, 'f', maxDecimals);
  // Zeros are cut only behind a decimal point: 2.50 becomes "2.5" and 3.00 becomes "3", but "100"
  // written without decimals keeps its zeros.
  if (text.contains(u'.'))
  {
    while (text.endsWith(u'0'))
      text.chop(1);
    if (text.endsWith(u'.'))
      text.chop(1);
  }
  return text;
}
