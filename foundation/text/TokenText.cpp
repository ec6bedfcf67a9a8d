#include "foundation/text/TokenText.h"

#include "foundation/text/StringUtils.h"
#include "foundation/text/URLScan.h"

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

QString EmailsProtect(const QString& text)
{
  QString s = text;
  while (s.contains(QStringLiteral("  <")))
    s.replace(QStringLiteral("  <"), QStringLiteral(" <"));
  s.replace(QStringLiteral(" <"), QStringLiteral("_sp_<"));
  QString result;
  result.reserve(s.size() * 2);
  bool inQuotes = false;
  bool afterAt = false;
  auto code = [](QChar c) {
    return c == u' ' ? QStringLiteral("_sp_") : c == u',' ? QStringLiteral("_cm_") : QStringLiteral("_sc_");
  };
  for (QChar c : s)
  {
    if (c == u'"')
    {
      inQuotes = !inQuotes;
      result += QStringLiteral("_qt_");
    }
    else if (c == u' ' || c == u',' || c == u';')
    {
      if (!inQuotes && afterAt)
      {
        result += c;  // the separator between two addresses
        afterAt = false;
      }
      else
        result += code(c);
    }
    else
    {
      result += c;
      if (!inQuotes && c == u'@')
        afterAt = true;
    }
  }
  return result;
}

QString EmailsUnprotect(const QString& text)
{
  QString s = text;
  s.replace(QStringLiteral("_qt_"), QStringLiteral("\""));
  s.replace(QStringLiteral("_cm_"), QStringLiteral(","));
  s.replace(QStringLiteral("_sc_"), QStringLiteral(";"));
  s.replace(QStringLiteral("_sp_"), QStringLiteral(" "));
  return s;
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
