#include "foundation/text/SearchQuery.h"

#include <QStringView>
#include <utility>
#include <vector>

namespace
{
bool EndsWithOperator(const QString& prepared)
{
  const QString tail = prepared.trimmed();
  return tail.isEmpty() || tail.endsWith(QLatin1String("&&")) || tail.endsWith(QLatin1String("||"));
}

bool EvaluateTerm(const QString& term, const TQuickFindMatch& match)
{
  if (term.isEmpty())
    return true;
  if (term.startsWith(QLatin1String("^^")))
    return !match(term.mid(2).trimmed());
  return match(term);
}
}

QString PrepareFindText(const QString& query)
{
  const QString q = query.trimmed();
  QString out;
  out.reserve(q.size() + 8);
  bool inPhrase = false;
  int i = 0;
  const int size = q.size();
  while (i < size)
  {
    const QChar c = q[i];
    if (c == '"')
    {
      inPhrase = !inPhrase;
      if (i + 1 < size && q[i + 1] == '"')
      {
        out += '"';
        i += 2;
      }
      else
        ++i;
      continue;
    }
    if (!inPhrase)
    {
      const QStringView rest = QStringView(q).mid(i);
      if (c == ' ')
      {
        const QStringView next = rest.trimmed();
        if (!next.startsWith(QLatin1String("NOT ")) && !next.startsWith(QLatin1String("AND "))
            && !next.startsWith(QLatin1String("OR ")))
        {
          out += QLatin1String("&&");
          ++i;
          continue;
        }
      }
      if (rest.startsWith(QLatin1String("NOT ")))
      {
        // A NOT that begins the query or follows an operator negates the next term;
        // after a plain term it means "and not".
        out += EndsWithOperator(out) ? QLatin1String("^^") : QLatin1String("&&^^");
        i += 4;
        continue;
      }
      if (rest.startsWith(QLatin1String(" OR ")))
      {
        out += QLatin1String("||");
        i += 4;
        continue;
      }
      if (rest.startsWith(QLatin1String(" AND ")))
      {
        out += QLatin1String("&&");
        i += 5;
        continue;
      }
    }
    out += c.toUpper();
    ++i;
  }
  return out;
}

int ReversedPos(const QString& needle, const QString& text)
{
  if (needle.isEmpty())
    return -1;
  return text.lastIndexOf(needle);
}

bool QuickFind(const QString& query, int depth, const TQuickFindMatch& match)
{
  QString rest = depth == 0 ? PrepareFindText(query) : query;
  // Splitting at the rightmost operator again and again peels the terms off from the
  // right; evaluating them back from the left gives the same result without recursion.
  std::vector<std::pair<bool, QString>> tail;   // (is OR, right-hand term), rightmost first
  for (;;)
  {
    const int orPos = rest.lastIndexOf(QLatin1String("||"));
    const int andPos = rest.lastIndexOf(QLatin1String("&&"));
    const int pos = std::max(orPos, andPos);
    if (pos < 0)
      break;
    tail.emplace_back(pos == orPos, rest.mid(pos + 2).trimmed());
    rest = rest.left(pos).trimmed();
  }
  bool result = EvaluateTerm(rest, match);
  for (auto it = tail.rbegin(); it != tail.rend(); ++it)
  {
    if (it->first)
      result = result || EvaluateTerm(it->second, match);
    else
      result = result && EvaluateTerm(it->second, match);
  }
  if (depth == 0 && !result)
    result = match(query.toUpper());
  return result;
}
