#include <gtest/gtest.h>

#include "mail/AddressCompletion.h"

namespace
{
TEST(AddressCompletionTest, FindInWordBeginMatchesTheStartOfAWord)
{
  const struct
  {
    const char* Candidate;
    bool Matches;
  } Cases[] = {
    {"John Smith <js@x.org>", true},
    {"Ann Jones <a@x.org>", true},
    {"Ann <jo@x.org>", true},
    {"\"Jo, Ann\" <a@x.org>", true},
    {"(jolly) <a@x.org>", true},
    {"'jo' <a@x.org>", true},
    {"Ann <a@x.org>", false},
    {"Major <m@x.org>", false},
    {"a.jo@x.org", false},
    {"Ann  ", false},
    {"", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FindInWordBegin("JO", Case.Candidate), Case.Matches) << Case.Candidate;
}

// The account's group first, then every other entry with a word beginning with the letters,
// then entries that merely contain them; a contact's and a collected entry listed once.
TEST(AddressCompletionTest, EntriesComeInThreeRanks)
{
  const QList<TCollectedEntry> Collected = {
    {"Ann Major <am@x.org>", 1}, {"Jo Ann <ja@x.org>", 2}, {"Joe Other <jo@y.org>", 3}, {"Kim <kim@x.org>", 4},
  };
  const QStringList Contacts = {"Bob Jones <b@x.org>", "Joe Other <jo@y.org>", "Majo <m@x.org>"};
  EXPECT_EQ(CompletionEntries("jo", Collected, {3}, Contacts),
            QStringList({"Joe Other <jo@y.org>", "Jo Ann <ja@x.org>", "Bob Jones <b@x.org>", "Ann Major <am@x.org>",
                         "Majo <m@x.org>"}));
  EXPECT_EQ(CompletionEntries("jo", Collected, {}, Contacts),
            QStringList({"Jo Ann <ja@x.org>", "Joe Other <jo@y.org>", "Bob Jones <b@x.org>", "Ann Major <am@x.org>",
                         "Majo <m@x.org>"}));
  EXPECT_TRUE(CompletionEntries("zz", Collected, {3}, Contacts).isEmpty());
}

// The limit is looked at between passes only: a pass that begins under it runs to its end.
TEST(AddressCompletionTest, PassesStopOnceTheListIsOverForty)
{
  QList<TCollectedEntry> Collected;
  for (int I = 0; I < 45; ++I)
    Collected << TCollectedEntry{QStringLiteral("Jo %1 <j%1@x.org>").arg(I), I};
  Collected << TCollectedEntry{"Majo <m@x.org>", 100};
  const QStringList Entries = CompletionEntries("jo", Collected, {}, {"Joan <jn@x.org>"});
  EXPECT_EQ(Entries.size(), 46) << "the word-start passes run whole, the containing ones not at all";
  EXPECT_EQ(Entries.last(), "Joan <jn@x.org>");
  EXPECT_FALSE(Entries.contains("Majo <m@x.org>"));
}
}
