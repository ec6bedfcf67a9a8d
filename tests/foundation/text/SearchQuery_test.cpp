#include "foundation/text/SearchQuery.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

namespace
{
TEST(SearchQuery, PrepareFindText)
{
  const struct
  {
    const char* Query;
    const char* Prepared;
  } cases[] = {
    {"apple pie", "APPLE&&PIE"},
    {"apple OR pie", "APPLE||PIE"},
    {"apple AND NOT pie", "APPLE&&^^PIE"},
    {"apple NOT pie", "APPLE &&^^PIE"},
    {"NOT pie", "^^PIE"},
    {"  apple   ", "APPLE"},
    {"\"apple pie\" tart", "APPLE PIE&&TART"},
    {"say \"\"hi\"\"", "SAY&&\"HI\""},
    {"apple and or not pie", "APPLE&&AND&&OR&&NOT&&PIE"},
    {"CANNOT win", "CAN&&^^WIN"},
    // A NOT after a short first term or after OR still means "and not" / "or not".
    {"a NOT b", "A &&^^B"},
    {"apple OR NOT pie", "APPLE||^^PIE"},
    {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrepareFindText(QString::fromUtf8(c.Query)), QString::fromUtf8(c.Prepared)) << c.Query;
}

// The views' match: the upper-cased term occurs in the upper-cased searched text.
bool Matches(const QString& query, const QString& text)
{
  const QString upper = text.toUpper();
  return QuickFind(query, 0, [&](const QString& term) { return upper.contains(term); });
}

TEST(SearchQuery, QuickFindSelectsExactlyTheExpectedTexts)
{
  const QStringList texts = {
    "Apple pie recipe",       // 0
    "apple tart",             // 1
    "Cherry pie",             // 2
    "pie apple",              // 3
    "Banana bread",           // 4
    "the apple pie shop",     // 5
    "Apple and pie",          // 6
    "size OR colour",         // 7
  };
  const struct
  {
    const char* Query;
    std::vector<int> Expected;
  } cases[] = {
    {"apple pie", {0, 3, 5, 6}},
    {"apple NOT pie", {1}},
    {"apple AND NOT pie", {1}},
    {"\"apple pie\"", {0, 5}},
    {"NOT pie", {1, 4, 7}},
    {"cherry OR banana", {2, 4}},
    {"tart OR cherry pie", {2}},           // (tart or cherry) and pie
    {"apple OR banana NOT bread", {0, 1, 3, 5, 6}},
    {"a NOT pie", {1, 4}},
    {"size OR colour", {7}},
    {"zebra OR size OR colour", {7}},
    {"and", {6}},                          // lower case is an ordinary word
    {"", {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases)
  {
    std::vector<int> found;
    for (int i = 0; i < texts.size(); ++i)
      if (Matches(QString::fromUtf8(c.Query), texts[i]))
        found.push_back(i);
    EXPECT_EQ(found, c.Expected) << c.Query;
  }
}

// Typing on narrows only a plain query; each case that narrows is checked against the texts:
// nothing the longer query finds is missed by the shorter one.
TEST(SearchQuery, TypingOnNarrowsAPlainQueryOnly)
{
  const QStringList texts = {"Apple pie recipe", "apple tart", "Cherry pie", "pie apple", "Banana bread",
                             "cherry OR banana", "a NOT b"};
  const struct
  {
    const char* Before;
    const char* After;
    bool Narrows;
  } cases[] = {
    {"app", "appl", true},
    {"apple", "apple pie", true},
    {"apple ", "apple p", true},
    {"apple p", "apple pi", true},
    {"pie", "pie apple", true},
    {"", "apple", false},             // nothing typed before: every row was shown
    {"apple", "app", false},          // taken back
    {"apple", "pineapple", false},    // not typed on at the end
    {"cherry", "cherry OR banana", false},
    {"cherry OR", "cherry OR banana", false},
    {"apple", "apple NOT pie", false},
    {"apple", "apple AND tart", false},
    {"\"apple", "\"apple pie\"", false},
    {"a", "a ^^pie", false},
    {"a", "a || b", false},
    {"and", "and or", true},          // lower case words are no operators
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(QueryNarrows(c.Before, c.After), c.Narrows) << c.Before << " / " << c.After;
    if (c.Narrows)
    {
      for (const QString& text : texts)
        EXPECT_TRUE(!Matches(c.After, text) || Matches(c.Before, text))
          << c.Before << " / " << c.After << ": " << text.toStdString();
    }
  }
}

TEST(SearchQuery, WholeQueryAsOneTermMatchesWhenOperatorsFail)
{
  // "A OR B AND C" fails as (A or B) and C but the text holds the query literally.
  EXPECT_TRUE(Matches("x OR y AND z", "note: X OR Y AND Z"));
  EXPECT_FALSE(Matches("x OR y AND z", "x only"));
}

// A field holding the whole query finds the item by the terms alone only when the query asks
// for nothing but terms that all occur in it: an OR or a NOT can fail where the whole text holds.
TEST(SearchQuery, AHeldWholeQueryIsFoundByItsTermsOnlyForPlainTerms)
{
  struct TCase
  {
    const char* Query;
    const char* Held;
    bool Found;
  };
  const TCase Cases[] = {
    {"account 42", "ACCOUNT 42", true},
    {"\"my bank\" home", "\"MY BANK\" HOME", true},
    {"bank", "BANK", true},
    {"", "", true},
    {"account 42", "ACCOUNT", false},  // a text that does not hold every term
    {"x OR y AND z", "X OR Y AND Z", false},
    {"mail NOT gmail", "MAIL NOT GMAIL", false},
    {"NOT gmail", "NOT GMAIL", false},
  };
  for (const TCase& Case : Cases)
  {
    const TFindQuery Query(PrepareFindText(QString::fromUtf8(Case.Query)));
    EXPECT_EQ(Query.FindsAnyHolding(QString::fromUtf8(Case.Held)), Case.Found) << Case.Query;
    // Where it says so, the terms find the held text.
    if (Case.Found)
    {
      EXPECT_TRUE(Query.Matches([&](const QString& Term) { return QString::fromUtf8(Case.Held).contains(Term); }))
        << Case.Query;
    }
  }
}

TEST(SearchQuery, PreparedQueriesAtHigherDepthsAreNotPreparedAgain)
{
  QStringList asked;
  QuickFind("ab&&cd", 1, [&](const QString& term) {
    asked << term;
    return true;
  });
  EXPECT_EQ(asked, QStringList({"ab", "cd"}));
}

// The evaluation as written down: split at the rightmost operator, evaluate both sides.
bool SplitAtTheRightmostOperator(const QString& query, const std::function<bool(const QString&)>& match)
{
  const int orPos = query.lastIndexOf("||"), andPos = query.lastIndexOf("&&");
  const int pos = std::max(orPos, andPos);
  if (pos < 0)
  {
    if (query.isEmpty())
      return true;
    return query.startsWith("^^") ? !match(query.mid(2).trimmed()) : match(query);
  }
  const bool left = SplitAtTheRightmostOperator(query.left(pos).trimmed(), match);
  const QString right = query.mid(pos + 2).trimmed();
  return pos == orPos ? left || SplitAtTheRightmostOperator(right, match) : left && SplitAtTheRightmostOperator(right, match);
}

// Odd prepared queries (runs of operator characters, blanks, negations) give what splitting at
// the rightmost operator again and again gives, with the terms asked in the same order.
TEST(SearchQuery, PreparedQueriesEvaluateAsSplitFromTheRight)
{
  const QString pieces[] = {"A", "B", "C", "&&", "||", "&", "|", "^^", " ", "\t", "|||", "&&&"};
  uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round)
  {
    QString query;
    for (int n = next() % 9; n > 0; --n)
      query += pieces[(next() >> 8) % std::size(pieces)];
    const uint32_t found = next();  // which terms the item holds
    QStringList askedHere, askedThere;
    const auto match = [&](QStringList& asked) {
      return [&asked, found](const QString& term) {
        asked << term;
        return (qHash(term) ^ found) % 2 == 0;
      };
    };
    const bool expected = SplitAtTheRightmostOperator(query, match(askedThere));
    EXPECT_EQ(QuickFind(query, 1, match(askedHere)), expected) << query.toStdString();
    EXPECT_EQ(askedHere, askedThere) << query.toStdString();
  }
}

TEST(SearchQuery, ReversedPos)
{
  EXPECT_EQ(ReversedPos("ab", "abcab"), 3);
  EXPECT_EQ(ReversedPos("x", "abc"), -1);
  EXPECT_EQ(ReversedPos("", "abc"), -1);
}
}
