#include "foundation/text/TokenText.h"

#include "foundation/text/StringUtils.h"
#include "foundation/text/URLScan.h"

#include <vector>

QString TagsToText(const QStringList& tags)
{
  QStringList parts;
  parts.reserve(tags.size());
  for (const QString& tag : tags)
  {
    if (tag.contains(u',') || tag.contains(u'"'))
    {
      QString quoted = tag;
      quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
      parts << u'"' + quoted + u'"';
    }
    else
      parts << tag;
  }
  return parts.join(u',');
}

QStringList TextToTags(const QString& text)
{
  QStringList tags;
  SetTextToStrings(tags, text);
  return tags;
}

bool TagsTextUnchanged(const QStringList& tags, const QString& text)
{
  QString value = text;
  value.replace(QStringLiteral(", "), QStringLiteral(","));
  return value == TagsToText(tags);
}

QString EmailsToText(const QStringList& emails)
{
  return emails.join(u',');
}

QString ReplaceCommasInQuotes(const QString& text)
{
  QString result;
  result.reserve(text.size());
  bool inQuotes = false;
  for (QChar c : text)
  {
    if (c == u'"')
      inQuotes = !inQuotes;
    if (inQuotes && c == u',')
      result += QStringLiteral("%%comma%%");
    else
      result += c;
  }
  return result;
}

QStringList TextToEmails(const QString& text)
{
  QString value = ReplaceCommasInQuotes(text);
  value.replace(QStringLiteral(", "), QStringLiteral(","));
  QStringList emails;
  if (value.isEmpty())
    return emails;
  for (QString piece : value.split(u','))
    emails << piece.replace(QStringLiteral("%%comma%%"), QStringLiteral(","));
  return emails;
}

namespace
{
// A marker of protected address text and the character it stands for. "_us_" is an underscore
// of the text that would otherwise read as the start of a marker: with it, every text comes
// back as it was, whatever names it holds.
struct TEmailMarker
{
  const char* Code;
  char16_t Plain;
};
constexpr TEmailMarker EmailMarkers[] = {
  {"_sp_", u' '}, {"_cm_", u','}, {"_sc_", u';'}, {"_qt_", u'"'}, {"_us_", u'_'}};

// The marker at position in text, or null.
const TEmailMarker* EmailMarkerAt(const QString& text, qsizetype position)
{
  const QStringView rest = QStringView(text).mid(position, 4);
  for (const TEmailMarker& marker : EmailMarkers)
    if (rest == QLatin1String(marker.Code))
      return &marker;
  return nullptr;
}

QLatin1String EmailMarkerFor(QChar c)
{
  for (const TEmailMarker& marker : EmailMarkers)
    if (c == marker.Plain)
      return QLatin1String(marker.Code);
  return {};
}
}

QString EmailsProtect(const QString& text)
{
  QString s = text;
  while (s.contains(QStringLiteral("  <")))
    s.replace(QStringLiteral("  <"), QStringLiteral(" <"));
  QString result;
  result.reserve(s.size() * 2);
  // Where the text's own underscores went; those that begin a marker are escaped at the end,
  // when what follows them is known.
  std::vector<qsizetype> underscores;
  bool inQuotes = false;
  bool afterAt = false;
  for (qsizetype i = 0; i < s.size(); ++i)
  {
    const QChar c = s[i];
    if (c == u'"')
    {
      inQuotes = !inQuotes;
      result += EmailMarkerFor(c);
    }
    else if (c == u' ' && i + 1 < s.size() && s[i + 1] == u'<')
      result += EmailMarkerFor(c);  // the blank between a name and its address
    else if (c == u' ' || c == u',' || c == u';')
    {
      if (!inQuotes && afterAt)
      {
        result += c;  // the separator between two addresses
        afterAt = false;
      }
      else
        result += EmailMarkerFor(c);
    }
    else
    {
      if (c == u'_')
        underscores.push_back(result.size());
      result += c;
      if (!inQuotes && c == u'@')
        afterAt = true;
    }
  }
  // From the end, so that the positions before stay where they were. Whether an underscore
  // begins a marker depends on the three characters after it, which escaping a later one
  // changes only where an underscore stands among them: no marker then either way.
  for (auto at = underscores.rbegin(); at != underscores.rend(); ++at)
    if (EmailMarkerAt(result, *at))
      result.replace(*at, 1, EmailMarkerFor(u'_'));
  return result;
}

QString EmailsUnprotect(const QString& text)
{
  // One pass from the left: a marker's characters are never read again as part of another.
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size();)
  {
    if (const TEmailMarker* marker = text[i] == u'_' ? EmailMarkerAt(text, i) : nullptr)
    {
      result += marker->Plain;
      i += 4;
    }
    else
      result += text[i++];
  }
  return result;
}

QStringList SplitStrictCommaText(const QString& text)
{
  QStringList entries;
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n)
  {
    QString entry;
    // Blanks before a quoted entry ("a, "Doe, John" <j@x.org>") would otherwise hide its
    // quote and split the name at its comma; entries are trimmed anyway.
    int quote = i;
    while (quote < n && text[quote] == u' ')
      ++quote;
    if (quote < n && text[quote] == u'"')
      i = quote;
    if (text[i] == u'"')
    {
      ++i;
      while (i < n)
      {
        if (text[i] == u'"')
        {
          if (i + 1 < n && text[i + 1] == u'"')
          {
            entry += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        entry += text[i++];
      }
      entries << entry;
      if (i < n && text[i] == u',')
      {
        ++i;
        if (i == n)
          entries << QString();
      }
      continue;
    }
    while (i < n && text[i] != u',')
      entry += text[i++];
    entries << entry;
    if (i < n)
    {
      ++i;  // the comma
      if (i == n)
        entries << QString();
    }
  }
  return entries;
}

bool HasToken(const QStringList& tokens, const QString& token)
{
  return tokens.contains(token, Qt::CaseInsensitive);
}

void InsertTokens(QStringList& tokens, const QStringList& entries, int& position)
{
  for (const QString& entry : entries)
  {
    const QString token = entry.trimmed();
    if (token.isEmpty() || HasToken(tokens, token))
      continue;
    if (position == -1)
      tokens << token;
    else
    {
      tokens.insert(std::min<qsizetype>(position, tokens.size()), token);
      ++position;
    }
  }
}

namespace
{
QString CollapseBlanks(const QString& text)
{
  QString result;
  result.reserve(text.size());
  for (QChar c : text)
    if (c != u' ' || !result.endsWith(u' '))
      result += c;
  return result;
}
}

TTokenSplit SplitTypedTokens(const QString& text, bool emailMode, bool pasted, bool dropped)
{
  TTokenSplit split;
  QString working = emailMode && dropped ? EmailsProtect(text) : text;
  working.replace(u',', u' ');
  working.replace(u';', u' ');
  working.remove(u'"');
  working = CollapseBlanks(working);
  split.Remaining = working;

  if (emailMode && !pasted && !dropped && !IsEmailOrWName(working.trimmed()))
    return split;  // an address still being typed
  const bool splitIt = !emailMode || pasted || dropped ? working.contains(u' ') : working.endsWith(u' ');
  if (!splitIt)
    return split;
  split.Split = true;

  if (!(emailMode && pasted))
    while (working.contains(u' '))
    {
      const int blank = static_cast<int>(working.indexOf(u' '));
      const QString piece = emailMode ? working.trimmed() : working.left(blank);
      if (!piece.trimmed().isEmpty())
      {
        if (emailMode && dropped)
        {
          for (const QString& part : piece.split(u' ', Qt::SkipEmptyParts))
            split.Entries << EmailsUnprotect(part);
        }
        else
          split.Entries << piece;
      }
      if (emailMode)
      {
        working.clear();
        break;
      }
      working = working.mid(blank + 1);
    }

  if (pasted && !working.trimmed().isEmpty())
  {
    if (emailMode)
    {
      const QString whole = text.trimmed();
      if (whole.startsWith(u'"') && whole.endsWith(u'>'))
        split.Entries << whole;
      else
        split.Entries << SplitStrictCommaText(text);
      split.AdvanceInsertion = true;
    }
    else
      split.Entries << working.trimmed();
    working.clear();
  }
  split.Remaining = working;
  return split;
}
