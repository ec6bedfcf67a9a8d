#pragma once

#include <QString>
#include <functional>
#include <vector>

// The find boxes' query language: words that must all occur, AND, OR and NOT in
// capitals, and phrases in double quotes. The prepared form upper-cases every term and
// writes the operators as "&&" (and), "||" (or) and "^^" (not, before its term).
QString PrepareFindText(const QString& query);

// Index (from 0) of the last occurrence of needle in text; -1 when there is none.
int ReversedPos(const QString& needle, const QString& text);

// Answers whether an upper-cased term occurs in the searched fields of one item; the
// calling view decides which fields those are.
using TQuickFindMatch = std::function<bool(const QString& term)>;

// A prepared query split into its terms once, to be evaluated against many items without
// reading the query again for each: Matches answers as QuickFind at depth 1 does.
class TFindQuery
{
public:
  TFindQuery() = default;
  explicit TFindQuery(const QString& Prepared);

  // Match answers whether an upper-cased term occurs in the item.
  template <typename F>
  bool Matches(F&& Match) const
  {
    bool Result = true;
    for (const TTerm& Term : FTerms)
    {
      if (&Term != &FTerms.front() && (Term.Or ? Result : !Result))
        continue;
      Result = (!Term.Not && Term.Text.isEmpty()) || Match(Term.Text) != Term.Not;
    }
    return Result;
  }
  // Whether every item holding Text (upper-cased) in one field is found: the query only asks for
  // terms that all occur in Text. A caller that would also look for the whole query as one
  // text need not, for that text.
  bool FindsAnyHolding(const QString& Text) const;

private:
  // Left to right; the first term's Or is unused. An empty term is true, a negated one is not.
  struct TTerm
  {
    bool Or = false;
    bool Not = false;
    QString Text;
  };
  std::vector<TTerm> FTerms;
};

// Evaluates the query against one item. Callers pass depth 0 and the user's query;
// higher depths take an already prepared query. Operators apply left to right with
// equal precedence: "A || B && C" is (A or B) and C.
bool QuickFind(const QString& query, int depth, const TQuickFindMatch& match);

// Whether every item the query After finds is found by the query Before as well: After is
// Before typed on, and neither holds quotes or operators (an OR or a NOT typed on can find
// more). A list that shows what Before found then need only look at those rows again.
bool QueryNarrows(const QString& Before, const QString& After);
