#include "foundation/text/URLScan.h"

#include <algorithm>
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

// The ASCII characters the word scan passes over where a word would begin (IsQuoteOrBracket).
constexpr std::array<bool, 128> AsciiSkippedAtStart = [] {
  std::array<bool, 128> skipped{};
  for (const char16_t c : {u'"', u'\'', u',', u'<', u'>', u'(', u'{', u')', u']'})
    skipped[c] = true;
  return skipped;
}();

// A word of ASCII characters above the blank, as the word scan cuts them, is judged in place:
// trimming leaves it as it is and lowering touches only A to Z, so the copies the general
// checks make for any text (about one per value an import stores) are not needed.
char16_t AsciiLower(char16_t c)
{
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Whether word starts with prefix, given in lower case, in any case.
bool StartsWithAscii(QStringView word, QLatin1StringView prefix)
{
  if (word.size() < prefix.size())
    return false;
  for (qsizetype i = 0; i < prefix.size(); ++i)
    if (AsciiLower(word[i].unicode()) != static_cast<char16_t>(prefix[i].unicode()))
      return false;
  return true;
}

bool IsAsciiWord(QStringView word)
{
  return std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x80; });
}

// IsAddress(word, false) of an ASCII word.
bool IsAsciiAddress(QStringView word)
{
  for (const char* prefix : AddressPrefixes)
    if (StartsWithAscii(word, QLatin1StringView(prefix)))
      return true;
  return word.size() >= 4 && StartsWithAscii(word.last(4), QLatin1StringView(".com"));
}

// IsEmail(word) of an ASCII word.
bool IsAsciiEmail(QStringView word)
{
  if (word.contains(u':') || word.size() < 5 || word.size() > 200)
    return false;
  qsizetype lastAt = -1;
  qsizetype lastDot = -1;
  for (qsizetype i = 0; i < word.size(); ++i)
  {
    if (word[i] == u'@')
      lastAt = i;
    else if (word[i] == u'.' && lastAt >= 0)
      lastDot = i;
  }
  return lastAt >= 0 && lastDot > lastAt && lastDot != word.size() - 1;
}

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
    const char16_t c = text[i].unicode();
    if (c < 0x80 ? AsciiSkippedAtStart[c] : IsQuoteLike(text[i]))
    {
      ++i;
      continue;
    }
    int end = i;
    bool ascii = true;
    bool dot = false;
    // Looked up for ASCII: this loop visits every character of every value an import stores.
    while (end < size)
    {
      const char16_t u = text[end].unicode();
      if (u < 0x80)
      {
        if (AsciiWordEnds[u])
          break;
        dot = dot || u == u'.';
      }
      else
      {
        if (IsQuoteLike(text[end]))
          break;
        ascii = false;
      }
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
    const QStringView slice = QStringView(text).mid(i, length);
    if (!urlFieldMode && ascii)
    {
      if (dot && slice.contains(u'.') && (IsAsciiAddress(slice) || IsAsciiEmail(slice)))
        words.push_back({i, length});
    }
    else if (urlFieldMode || slice.contains(u'.'))
      if (const QString word = slice.toString(); IsAddress(word, urlFieldMode) || IsEmail(word))
        words.push_back({i, length});
    i += length;
  }
  return words;
}

void AppendLinkTarget(QString& out, const QString& text, const TURLWord& word)
{
  const QStringView found = QStringView(text).mid(word.Start, word.Length);
  if (!IsAsciiWord(found))
  {
    out += ConvertToURL(found.toString(), false);
    return;
  }
  // As ConvertToURL: a word without blanks is its own trimmed form.
  if (IsAsciiEmail(found))
  {
    if (!StartsWithAscii(found, QLatin1StringView("mailto:")))
      out += QLatin1StringView("mailto:");
  }
  else if (!IsAsciiAddress(found))
    return;
  else if (StartsWithAscii(found, QLatin1StringView("mailto:")) || StartsWithAscii(found, QLatin1StringView("telnet:")))
    ;
  else if (StartsWithAscii(found, QLatin1StringView("ftp.")))
    out += QLatin1StringView("ftp://");
  else if (StartsWithAscii(found, QLatin1StringView("www.")) || !found.contains(QLatin1StringView("://")))
    out += QLatin1StringView("https://");
  out += found;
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
