#include "foundation/text/URLScan.h"

#include <array>

namespace
{
const char* const AddressPrefixes[] = {"http://", "ftp://", "file://", "mailto:", "https://", "telnet:", "www.",
                                       "ftp.", "zelk://", "ssh://", "rdp://", "vnc://", "sftp://"};

const QLatin1String UrlFieldPunctuation("!()*,-./:;=?[\\]_{|}~`");

bool IsOpeningBracket(QChar c)
{
  return c == '(' || c == '{';
}

bool IsClosingBracket(QChar c)
{
  return c == ')' || c == ']';
}

bool HasAddressForm(const QString& lower)
{
  for (const char* prefix : AddressPrefixes)
    if (lower.startsWith(QLatin1String(prefix)))
      return true;
  return lower.endsWith(QLatin1String(".com"));
}

// The ASCII characters that end a word: blanks and controls, and the quote-like ones.
constexpr std::array<bool, 128> AsciiWordEnds = [] {
  std::array<bool, 128> ends{};
  for (char16_t c = 0; c <= u' '; ++c)
    ends[c] = true;
  for (const char16_t c : {u'"', u'\'', u',', u'<', u'>'})
    ends[c] = true;
  return ends;
}();

bool HasBlank(const QString& text)
{
  for (QChar c : text)
    if (c.unicode() <= ' ')
      return true;
  return false;
}
}

bool IsQuoteLike(QChar c)
{
  switch (c.unicode())
  {
  case '"':
  case '\'':
  case ',':
  case '<':
  case '>':
  case 0x2018:
  case 0x2019:
  case 0x201C:
  case 0x201D:
    return true;
  default:
    return false;
  }
}

bool IsQuoteOrBracket(QChar c)
{
  return IsQuoteLike(c) || IsOpeningBracket(c) || IsClosingBracket(c);
}

bool DropsTrailing(QStringView word)
{
  const QChar last = word.back();
  return IsQuoteLike(last) || IsOpeningBracket(last) || last == '.' || last == ':'
         || (last == ')' && !word.contains('(')) || (last == '}' && !word.contains('{'));
}

bool IsAddress(const QString& text, bool urlFieldMode)
{
  const QString lower = text.trimmed().toLower();
  if (urlFieldMode)
  {
    bool plain = true;
    for (QChar c : lower)
      if (!c.isLetterOrNumber() && !UrlFieldPunctuation.contains(c))
      {
        plain = false;
        break;
      }
    // A field value with its own scheme or "www." is an address even when it holds
    // characters such as "&", "#" or "%" that a bare word may not.
    return plain || (HasAddressForm(lower) && !HasBlank(lower));
  }
  return HasAddressForm(lower);
}

bool IsEmail(const QString& text)
{
  const QString s = text.trimmed();
  if (s.contains(' ') || s.contains(':') || s.size() < 5 || s.size() > 200)
    return false;
  int lastAt = -1;
  int lastDot = -1;
  for (int i = 0; i < s.size() && s[i].unicode() >= 32; ++i)
  {
    if (s[i] == '@')
      lastAt = i;
    else if (s[i] == '.' && lastAt >= 0)
      lastDot = i;
  }
  return lastAt >= 0 && lastDot > lastAt && lastDot != s.size() - 1;
}

bool IsEmailOrWName(const QString& text)
{
  const int open = text.indexOf('<');
  const int close = text.indexOf('>');
  if (open >= 0 && close >= 0 && open < text.size() - 2 && close == text.size() - 1)
    return IsEmail(text.mid(open + 1, close - open - 1));
  return IsEmail(text);
}

QString ConvertToURL(const QString& text, bool urlFieldMode)
{
  const bool email = IsEmail(text);
  if (!email && !IsAddress(text, urlFieldMode))
    return QString();
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    return QString();
  if (email)
    return trimmed.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? trimmed
                                                                              : QLatin1String("mailto:") + trimmed;
  // Schemes without "//" are complete as they stand; "ftp." names an FTP server.
  if (trimmed.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)
      || trimmed.startsWith(QLatin1String("telnet:"), Qt::CaseInsensitive))
    return trimmed;
  if (trimmed.startsWith(QLatin1String("ftp."), Qt::CaseInsensitive))
    return QLatin1String("ftp://") + trimmed;
  if (trimmed.startsWith(QLatin1String("www."), Qt::CaseInsensitive) || !trimmed.contains(QLatin1String("://")))
    return QLatin1String("https://") + trimmed;
  return trimmed;
}

std::vector<TURLWord> FindURLWords(const QString& text, bool urlFieldMode)
{
  std::vector<TURLWord> words;
  const int size = text.size();
  int i = 0;
  while (i < size)
  {
    const QChar c = text[i];
    if (IsQuoteOrBracket(c))
    {
      ++i;
      continue;
    }
    int end = i;
    // Looked up for ASCII: this loop visits every character of every value an import stores.
    while (end < size)
    {
      const char16_t u = text[end].unicode();
      if (u < 0x80 ? AsciiWordEnds[u] : IsQuoteLike(text[end]))
        break;
      ++end;
    }
    int length = end - i;
    if (length == 0)
    {
      ++i;
      continue;
    }
    if (text[i + length - 1] == '.')
      --length;
    if (length > 0 && DropsTrailing(QStringView(text).mid(i, length)))
      --length;
    if (length == 0)
    {
      ++i;
      continue;
    }
    // Most words of a note are no address: they are looked at in place, and only a word that
    // may be one is copied for the checks.
    if (urlFieldMode || QStringView(text).mid(i, length).contains(u'.'))
      if (const QString word = text.mid(i, length); IsAddress(word, urlFieldMode) || IsEmail(word))
        words.push_back({i, length});
    i += length;
  }
  return words;
}

QString DetectURLInString(const QString& text, bool urlFieldMode)
{
  const std::vector<TURLWord> words = FindURLWords(text, urlFieldMode);
  if (words.empty())
    return text;
  QString out;
  int done = 0;
  for (const TURLWord& w : words)
  {
    const QString word = text.mid(w.Start, w.Length);
    out += QStringView(text).mid(done, w.Start - done);
    out += QLatin1String("<a href=\"") + ConvertToURL(word, urlFieldMode) + QLatin1String("\">") + word
           + QLatin1String("</a>");
    done = w.Start + w.Length;
  }
  out += QStringView(text).mid(done);
  return out;
}
