/*
 * Checks the parts of the spam filter that need no open vault: cutting text into words, cleaning
 * Message-IDs, the probability of a word, and reading and writing the stored lines. The static
 * functions are called directly; the other tests use a filter on a connection that is never
 * opened, so they fill its lists by Load or FindWord and read them back. Loading has to put up
 * with damaged text: a line it cannot use is skipped, and the lines after it are still read.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/db/DB.h"
#include "mail/spam/SpamFilter.h"

namespace
{
TEST(SpamFilterTokensTest, WordsAreCutAtDelimitersAndTrimmedOfEdgeCharacters)
{
  struct TCase
  {
    const char* Name;
    QString Text;
    QStringList Expected;
  };
  // Text is cut at delimiters first, then edge characters are trimmed from each piece, and only
  // then is the length of 4 to 20 checked. Apostrophes and hyphens are edge characters but not
  // delimiters, so "well-known" stays one word. In the delimiter cases each piece has at least
  // four letters, so the length limit removes none of them.
  const TCase Cases[] = {
    {"edge characters around", "--hello--", {"hello"}},
    {"edge characters inside stay", "o'neil's well-known", {"o'neil's", "well-known"}},
    {"three characters", "abc", {}},
    {"four characters", "abcd", {"abcd"}},
    {"twenty characters", "abcdefghijklmnopqrst", {"abcdefghijklmnopqrst"}},
    {"twenty-one characters", "abcdefghijklmnopqrstu", {}},
    {"lower case, no repeats, sorted", "Zebra zebra APPLE", {"apple", "zebra"}},
    {"ascii delimiters", "alpha;beta,gamma:delta(epsi)zeta{theta}iota\"kapp/lamb\\mumu<nunu>xixi!omic?pipi[rhoo]sigm|taus+upsi*phii=chii",
     {"alpha", "beta", "chii", "delta", "epsi", "gamma", "iota", "kapp", "lamb", "mumu", "nunu", "omic", "phii", "pipi",
      "rhoo", "sigm", "taus", "theta", "upsi", "xixi", "zeta"}},
    {"typographic delimiters", QString::fromUtf8("\u2018word\u2019 \u201cmore\u201d \u201eless\u00abfive\u00bbnine\u2026tail"),
     {"five", "less", "more", "nine", "tail", "word"}},
    {"white space", "tabs\there\nline\r\nfeed", {"feed", "here", "line", "tabs"}},
    {"only edge characters", "... ---- ''''", {}},
    {"non-latin letters lowered", QString::fromUtf8("\u0420\u041e\u0421\u0421\u0418\u042f"), {QString::fromUtf8("\u0440\u043e\u0441\u0441\u0438\u044f")}},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TSpamFilter::Tokens(Case.Text), Case.Expected) << Case.Name;
}

TEST(SpamFilterTokensTest, AMessageGivesAtMost500DistinctWords)
{
  QString Text;
  for (int i = 0; i < 800; ++i)
    Text += QStringLiteral("word%1 ").arg(i, 4, 10, QChar('0'));
  // All 800 words are different and eight characters long, so only the limit on their number can
  // shorten the list.
  EXPECT_EQ(TSpamFilter::Tokens(Text).size(), 500);
}

TEST(SpamFilterKeyTest, ControlCharactersAreDroppedFromMessageIDs)
{
  // Semicolons stay, as the line format copes with them; line breaks and tabs go. The result can
  // be empty.
  EXPECT_EQ(TSpamFilter::MessageKey("a;b\r\nc@x\td"), "a;bc@xd");
  EXPECT_EQ(TSpamFilter::MessageKey("plain@host"), "plain@host");
  EXPECT_EQ(TSpamFilter::MessageKey("\r\n"), "");
}

// The filter's lists without a vault behind them.
class SpamFilterListsTest : public ::testing::Test
{
protected:
  // Declared before the filter, which is built with it and destroyed first.
  TDB DB;
  TSpamFilter Filter{DB};
};

TEST_F(SpamFilterListsTest, ProbabilityFollowsTheCountsOfTheWordAndOfTheClasses)
{
  // The totals differ on purpose of the comparison: 50 good and 25 spam are both half of their
  // class and give 0.5, although the raw counts differ.
  Filter.OKMessageCount = 100;
  Filter.SpamMessageCount = 50;
  struct TCase
  {
    int Good, Spam;
    float Expected;
  };
  // The rules apply from the top: no spam count gives 0.1, even for a word without counts, and no
  // good count gives 0.9. With both present, at least one must reach 10, or the word stays at 0.5.
  const TCase Cases[] = {
    {0, 0, 0.1f},     // never in spam
    {20, 0, 0.1f},
    {0, 3, 0.9f},     // never in good mail
    {9, 9, 0.5f},     // too few of both
    {10, 9, 0.0f},    // enough good ones: x = 9/50, g/G = 0.1
    {9, 10, 0.0f},
    {50, 25, 0.5f},   // the same share in both classes
  };
  for (const TCase& Case : Cases)
  {
    TSFWord* Word = Filter.Words().FindWord(QStringLiteral("w%1x%2").arg(Case.Good).arg(Case.Spam), true);
    Word->FOKCount = Case.Good;
    Word->FSpamCount = Case.Spam;
    float Expected = Case.Expected;
    // An expected 0 marks the cases to be calculated. For 10 good and 9 spam that is 0.18 / (0.18
    // + 0.1), about 0.643; for 9 and 10 it is 0.2 / (0.2 + 0.09), about 0.690.
    if (Expected == 0.0f)
    {
      const float x = float(Case.Spam) / 50.0f;
      Expected = x / (x + float(Case.Good) / 100.0f);
    }
    EXPECT_FLOAT_EQ(Word->GetProbability(), Expected) << Case.Good << " good, " << Case.Spam << " spam";
  }
}

TEST_F(SpamFilterListsTest, CountsMoveBetweenTheClasses)
{
  TSFWord* Word = Filter.Words().FindWord("offer", true);
  Word->IncCount(true);
  Word->IncCount(false);
  Word->IncCount(false);
  EXPECT_EQ(Word->FOKCount, 2);
  EXPECT_EQ(Word->FSpamCount, 1);
  // Moves one message from good to spam, so 2 and 1 become 1 and 2 and the sum stays 3.
  Word->ChangeCount(true);
  EXPECT_EQ(Word->FOKCount, 1);
  EXPECT_EQ(Word->FSpamCount, 2);
}

TEST_F(SpamFilterListsTest, WordLinesAreReadWhateverTheirOrderAndDamage)
{
  // Of the ten lines five give a word. The rest have no "=", repeat a word, or name something that
  // Tokens could not have produced: a space, capitals, three letters.
  Filter.Words().Load("zeta=1,2\r\nalpha=3,41\r\nbroken\r\nnumb=x,7\r\nonly=5\r\nalpha=9,9\r\nbad word=1,1\r\nUPPER=1,1\r\n"
                      "abc=1,1\r\nmiss=,\r\n");
  struct TCase
  {
    const char* Word;
    bool Found;
    int Good, Spam;
  };
  const TCase Cases[] = {
    {"alpha", true, 3, 41},  // the first of two lines stands
    {"zeta", true, 1, 2},
    {"numb", true, 0, 7},    // a bad number reads as 0
    {"only", true, 5, 0},    // no comma: no spam count
    {"miss", true, 0, 0},
    {"broken", false, 0, 0}, // no "="
    {"bad word", false, 0, 0},
    {"UPPER", false, 0, 0},  // never a token
    {"abc", false, 0, 0},
  };
  for (const TCase& Case : Cases)
  {
    TSFWord* Word = Filter.Words().FindWord(Case.Word, false);
    ASSERT_EQ(Word != nullptr, Case.Found) << Case.Word;
    if (Word)
    {
      EXPECT_EQ(Word->FOKCount, Case.Good) << Case.Word;
      EXPECT_EQ(Word->FSpamCount, Case.Spam) << Case.Word;
    }
  }
  EXPECT_EQ(Filter.Words().Count(), 5);
  // Stored back sorted, in the stored line form.
  EXPECT_EQ(Filter.Words().Store(-1, -1), "alpha=3,41\r\nmiss=0,0\r\nnumb=0,7\r\nonly=5,0\r\nzeta=1,2\r\n");
  // A word is kept if either count is above its limit: numb stays for its 7 spam messages, while
  // zeta with 1 and 2 goes, as 2 is not above 2. Limits of -1 keep everything, even miss with 0
  // and 0.
  EXPECT_EQ(Filter.Words().Store(2, 2), "alpha=3,41\r\nnumb=0,7\r\nonly=5,0\r\n");
}

TEST_F(SpamFilterListsTest, MessageLinesOfBothFormsAreRead)
{
  TSFMessageList& Messages = Filter.Messages();
  std::lock_guard lock(Messages.FLock);
  Messages.Load("7;<a@x>;1,offer,prize\r\n"
                "<old@x>;0,meeting\r\n"                  // older form: a new id
                "12;<semi;colon@x>;0,agenda\r\n"         // ";" inside the Message-ID
                "notanumber;<b;c@x>;1,casino\r\n"        // no id: older form up to the last ";"
                "3;<short@x>;1\r\n"                      // a class without words
                "no separator at all\r\n"
                "5;;1,empty\r\n");                       // no Message-ID
  struct TCase
  {
    const char* MessageID;
    int ID;
    bool Spam;
    const char* Words;
  };
  const TCase Cases[] = {
    {"<a@x>", 7, true, "offer,prize"},
    {"<old@x>", 8, false, "meeting"},
    {"<semi;colon@x>", 12, false, "agenda"},
    {"notanumber;<b;c@x>", 13, true, "casino"},
    {"<short@x>", 3, true, ""},
  };
  ASSERT_EQ(Messages.Count(), 5);
  for (const TCase& Case : Cases)
  {
    TSFMessage* Message = Messages.FindMessage(Case.MessageID, false);
    ASSERT_NE(Message, nullptr) << Case.MessageID;
    EXPECT_EQ(Message->FID, Case.ID) << Case.MessageID;
    EXPECT_EQ(Message->FSpam, Case.Spam) << Case.MessageID;
    EXPECT_EQ(Message->FWordsStr, Case.Words) << Case.MessageID;
  }
  // The line with id 3 came later but does not lower the last id, so a new message cannot be given
  // a number already in use.
  EXPECT_EQ(Messages.FLastID, 13);
  // A new message takes the next id.
  EXPECT_EQ(Messages.FindMessage("<new@x>", true)->FID, 14);
}
}
