#include "foundation/text/SearchQuery.h"

#include <QStringView>
#include <algorithm>
#include <utility>
#include <vector>

namespace
{
bool EndsWithOperator(const QString& prepared)
{
  // Looks at the end only: a query of many NOTs stays linear.
  qsizetype end = prepared.size();
  while (end > 0 && prepared[end - 1].isSpace())
    --end;
  const QStringView tail = QStringView(prepared).left(end);
  return tail.isEmpty() || tail.endsWith(QLatin1String("&&")) || tail.endsWith(QLatin1String("||"));
}

bool IsOperatorAt(const QString& text, qsizetype at)
{
  const QChar c = text[at];
  return (c == u'&' || c == u'|') && text[at + 1] == c;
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
  int nextWord = 0;  // the first character at or after i that is not white space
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
        // Found once per run of blanks, so that long runs stay linear.
        if (nextWord <= i)
          for (nextWord = i; nextWord < size && q[nextWord].isSpace(); ++nextWord) {}
        const QStringView next = QStringView(q).mid(nextWord);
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

TFindQuery::TFindQuery(const QString& prepared)
{
  // Splitting at the rightmost operator again and again peels the terms off from the
  // right; one walk from the end finds every split, and evaluating the terms back from the
  // left gives the same result without recursion.
  std::vector<std::pair<bool, QString>> tail;  // (is OR, right-hand term), rightmost first
  qsizetype end = prepared.size();            // the part not yet split is prepared[0, end)
  for (qsizetype at = end - 2; at >= 0; --at)
  {
    if (!IsOperatorAt(prepared, at))
      continue;
    tail.emplace_back(prepared[at] == u'|', prepared.mid(at + 2, end - at - 2).trimmed());
    end = at;
    while (end > 0 && prepared[end - 1].isSpace())
      --end;
    at = end - 1;  // the loop steps back once more: the next operator ends before `end`
  }
  const auto Add = [this](bool Or, const QString& Term) {
    // "^^" negates the term after it.
    if (Term.startsWith(QLatin1String("^^")))
      FTerms.push_back({Or, true, Term.mid(2).trimmed()});
    else
      FTerms.push_back({Or, false, Term});
  };
  Add(false, tail.empty() ? prepared : prepared.left(end).trimmed());
  for (auto it = tail.rbegin(); it != tail.rend(); ++it)
    Add(it->first, it->second);
}

bool TFindQuery::FindsAnyHolding(const QString& Text) const
{
  return std::all_of(FTerms.begin(), FTerms.end(), [&](const TTerm& Term) {
    return (&Term == &FTerms.front() || !Term.Or) && !Term.Not && Text.contains(Term.Text);
  });
}

bool QuickFind(const QString& query, int depth, const TQuickFindMatch& match)
{
  const QString prepared = depth == 0 ? PrepareFindText(query) : query;
  bool result = TFindQuery(prepared).Matches(match);
  if (depth == 0 && !result)
    result = match(query.toUpper());
  return result;
}

bool QueryNarrows(const QString& Before, const QString& After)
{
  const auto Plain = [](const QString& Query) {
    if (std::any_of(Query.begin(), Query.end(), [](QChar c) { return c == u'"' || c == u'&' || c == u'|' || c == u'^'; }))
      return false;
    const auto Words = QStringView(Query).split(u' ', Qt::SkipEmptyParts);
    return std::none_of(Words.begin(), Words.end(), [](QStringView Word) {
      return Word == u"NOT" || Word == u"AND" || Word == u"OR";
    });
  };
  const QString Old = Before.trimmed();
  const QString New = After.trimmed();
  return !Old.isEmpty() && New.startsWith(Old) && Plain(Old) && Plain(New);
}
