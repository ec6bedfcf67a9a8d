/*
 * Runs RichViewEditSpellingCheck over single words, with a lambda in place of the spelling
 * service, and compares whether each is marked.
 */
#include "richtext/SpellingRule.h"

#include <QStringList>
#include <gtest/gtest.h>

// Which words the note editor marks while live spelling runs.
namespace
{
TEST(SpellingRule, OnlyWordsTheServiceDoesNotKnowAreMarkedAndNoneDuringASearch)
{
  const QStringList Known = {"note", "a"};
  const auto SpeltRight = [&](const QString& Word) { return Known.contains(Word); };
  const struct
  {
    // The lambda knows neither x nor the word with the emoji, yet both stay unmarked; a text to
    // find turns marking off for nnote.
    const char* Word;
    const char* TextToFind;
    bool Misspelled;
  } Cases[] = {
    {"nnote", "", true}, {"note", "", false},   {"x", "", false},
    {"a", "", false},    {"nnote😀", "", false}, {"nnote", "search", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(RichViewEditSpellingCheck(QString::fromUtf8(Case.Word), Case.TextToFind, SpeltRight), Case.Misspelled)
      << Case.Word << " / " << Case.TextToFind;
}
}
