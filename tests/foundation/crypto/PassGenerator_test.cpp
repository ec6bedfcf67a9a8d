#include "SettingsSandbox.h"
#include "foundation/crypto/PassGenerator.h"
#include "foundation/settings/Params.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

namespace
{
using namespace PassGenerator;
using Params::DefaultExcluded;
using Params::DefaultSpecChars;

bool HasAny(const QString& Password, const QString& Set)
{
  for (QChar c : Password)
    if (Set.contains(c))
      return true;
  return false;
}

struct TClasses
{
  bool Upper = true;
  bool Lower = true;
  bool Numbers = true;
  bool Special = true;
};

QString Generate(const TClasses& c, const QString& Excluded, int Length, const QString& Special = DefaultSpecChars)
{
  return GeneratePassword(c.Upper, c.Lower, c.Numbers, c.Special, Special, Excluded, Length);
}
}

// As soon as a password is as long as the number of classes, it holds one of each.
TEST(PassGeneratorTest, EveryPasswordAsLongAsTheClassesHoldsEveryClass)
{
  struct TCase
  {
    const char* Name;
    TClasses Classes;
    int Length;
  };
  const TCase cases[] = {
    {"all four classes, length 4", {}, 4},
    {"capitals and digits, length 2", {true, false, true, false}, 2},
    {"small letters and specials, length 2", {false, true, false, true}, 2},
  };
  for (const TCase& c : cases)
    for (int i = 0; i < 10000; ++i)
    {
      const QString password = Generate(c.Classes, {}, c.Length);
      ASSERT_EQ(password.size(), c.Length) << c.Name;
      ASSERT_EQ(HasAny(password, UpperSet), c.Classes.Upper) << c.Name << ": " << password.toStdString();
      ASSERT_EQ(HasAny(password, LowerSet), c.Classes.Lower) << c.Name << ": " << password.toStdString();
      ASSERT_EQ(HasAny(password, NumberSet), c.Classes.Numbers) << c.Name << ": " << password.toStdString();
      ASSERT_EQ(HasAny(password, DefaultSpecChars), c.Classes.Special) << c.Name << ": " << password.toStdString();
    }
}

TEST(PassGeneratorTest, ExcludedCharactersNeverOccurAndTheOthersStillDo)
{
  QSet<QChar> seen;
  for (int i = 0; i < 2000; ++i)
  {
    const QString password = Generate({}, DefaultExcluded, 20);
    ASSERT_EQ(password.size(), 20);
    for (QChar c : password)
    {
      ASSERT_FALSE(DefaultExcluded.contains(c)) << password.toStdString();
      seen.insert(c);
    }
  }
  // 26 + 26 + 10 + 32 distinct characters, less the 13 excluded ones: all of them turn up.
  EXPECT_EQ(seen.size(), 26 + 26 + 10 + 32 - 13);
}

// A class emptied by the exclusions is no longer required, but the length at which the
// classes are required still counts the four switched on.
TEST(PassGeneratorTest, AClassEmptiedByTheExclusionsIsNotRequired)
{
  for (int i = 0; i < 2000; ++i)
  {
    const QString password = Generate({}, NumberSet, 4);
    ASSERT_EQ(password.size(), 4);
    ASSERT_FALSE(HasAny(password, NumberSet)) << password.toStdString();
    ASSERT_TRUE(HasAny(password, UpperSet) && HasAny(password, LowerSet) && HasAny(password, DefaultSpecChars))
      << password.toStdString();
  }
  // Three characters are shorter than the four classes switched on: drawn as they come, so
  // some lack a class (about four in five do).
  int incomplete = 0;
  for (int i = 0; i < 2000; ++i)
  {
    const QString password = Generate({}, NumberSet, 3);
    ASSERT_EQ(password.size(), 3);
    if (!HasAny(password, UpperSet) || !HasAny(password, LowerSet) || !HasAny(password, DefaultSpecChars))
      ++incomplete;
  }
  EXPECT_GT(incomplete, 1000);
}

TEST(PassGeneratorTest, NothingToDrawFromOrNoLengthGivesAnEmptyPassword)
{
  struct TCase
  {
    const char* Name;
    TClasses Classes;
    QString Excluded;
    QString Special;
    int Length;
  };
  const TCase cases[] = {
    {"every character of every class excluded",
     {},
     UpperSet + LowerSet + NumberSet + DefaultSpecChars,
     DefaultSpecChars,
     10},
    {"the only class excluded", {false, false, true, false}, NumberSet, DefaultSpecChars, 4},
    {"the only class is an empty special set", {false, false, false, true}, {}, {}, 8},
    {"no class at all", {false, false, false, false}, {}, DefaultSpecChars, 8},
    {"length 0", {}, {}, DefaultSpecChars, 0},
    {"negative length", {}, {}, DefaultSpecChars, -5},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Generate(c.Classes, c.Excluded, c.Length, c.Special), QString()) << c.Name;
}

// Characters come from the operating system's random source: passwords made one right after the
// other never repeat, as they would when the generator were seeded from a clock that did not
// move in between.
TEST(PassGeneratorTest, PasswordsMadeInQuickSuccessionDiffer)
{
  QSet<QString> seen;
  for (int i = 0; i < 10000; ++i)
    seen.insert(Generate({}, {}, 10));
  EXPECT_EQ(seen.size(), 10000);
}

// The pool keeps repeated characters, so the default special set, which holds ? twice, draws it
// twice as often as any other special character; and no character is favoured beyond that.
TEST(PassGeneratorTest, RepeatedCharactersOfTheSpecialSetWeighAccordingly)
{
  QHash<QChar, int> counts;
  constexpr int Draws = 33 * 10000;
  for (int i = 0; i < Draws / 30; ++i)
    for (QChar c : Generate({false, false, false, true}, {}, 30))
      ++counts[c];
  EXPECT_EQ(counts.size(), 32);
  // Expected 20000 for ? and 10000 for the others, with a standard deviation near 100.
  EXPECT_NEAR(counts.value(u'?'), 20000, 800);
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
  {
    if (it.key() != u'?')
    {
      EXPECT_NEAR(it.value(), 10000, 600) << QString(it.key()).toStdString();
    }
  }
}

// A special set may hold characters beyond 16 bits: they are drawn whole.
TEST(PassGeneratorTest, CharactersBeyondSixteenBitsAreDrawnWhole)
{
  const QString special = QString::fromUtf8("\xF0\x9F\x94\x91\xF0\x9F\x94\x92");  // two emoji
  for (int i = 0; i < 200; ++i)
  {
    const QString password = Generate({false, false, false, true}, {}, 5, special);
    ASSERT_EQ(password.toUcs4().size(), 5);
    for (uint c : password.toUcs4())
      ASSERT_TRUE(c == 0x1F511 || c == 0x1F512) << c;
  }
}
