/*
 * Builds fingerprints from small maps of keys and values, with no vault involved. Each goes out
 * through Text and comes back through FromText, and the copy must answer Whole and Held as the
 * original would. Where the text has to fit a width, the answers for single keys may go, but the
 * whole must still compare.
 */
#include <gtest/gtest.h>

#include "model/items/SyncFingerprint.h"

// The fingerprint a sync record keeps of an item's values: it survives its text form, tells
// each key's value as it was, and never outgrows the record's column.
namespace
{
TEST(SyncFingerprintTest, ItsTextGivesBackWhatEachKeyHeld)
{
  const TSyncFingerprint::TValues Values{{"f803", "s3cret"}, {"+tag:work", "1"}, {"icon", "7"}};
  const QString Text = TSyncFingerprint::Of(Values).Text();
  EXPECT_FALSE(Text.contains(',')) << "the record's text id splits at a comma";
  EXPECT_FALSE(Text.contains("s3cret"));
  const TSyncFingerprint Back = TSyncFingerprint::FromText(Text);
  ASSERT_TRUE(Back.HasKeys());
  EXPECT_EQ(Back.Whole(), TSyncFingerprint::Of(Values).Whole());
  const QString Secret = "s3cret", Other = "other", One = "1";
  EXPECT_TRUE(Back.Held("f803", &Secret));
  EXPECT_FALSE(Back.Held("f803", &Other));
  // A nullptr asks whether the key was absent, which is false for a key that had a value.
  EXPECT_FALSE(Back.Held("f803", nullptr));
  EXPECT_TRUE(Back.Held("+tag:home", nullptr)) << "a key it did not hold was absent";
  EXPECT_FALSE(Back.Held("+tag:home", &One));
  EXPECT_TRUE(Back.Held("+tag:work", &One));
}

TEST(SyncFingerprintTest, TheWholeChangesWithAnyKeyOrValue)
{
  const TSyncFingerprint::TValues Base{{"a", "1"}, {"b", "2"}};
  const uint32_t Whole = TSyncFingerprint::Of(Base).Whole();
  // A changed value, a dropped key, an added key with an empty value, and two values swapped
  // between their keys. The last one fails if values are mixed in without their keys.
  const TSyncFingerprint::TValues Changed[] = {{{"a", "1"}, {"b", "3"}},
                                               {{"a", "1"}},
                                               {{"a", "1"}, {"b", "2"}, {"c", ""}},
                                               {{"a", "2"}, {"b", "1"}}};
  for (const TSyncFingerprint::TValues& Values : Changed)
    EXPECT_NE(TSyncFingerprint::Of(Values).Whole(), Whole);
}

TEST(SyncFingerprintTest, TooManyKeysKeepTheWholeAloneWithinTheColumn)
{
  TSyncFingerprint::TValues Members;
  for (int I = 0; I < 200; ++I)
    Members.insert("+member:" + QString::number(I), "1");
  // The 200 key names alone come to 2090 characters, far more than the 500 allowed.
  const QString Text = TSyncFingerprint::Of(Members).Text(500);
  EXPECT_LE(Text.size(), 500);
  const TSyncFingerprint Back = TSyncFingerprint::FromText(Text);
  EXPECT_TRUE(Back.IsValid());
  EXPECT_FALSE(Back.HasKeys());
  EXPECT_EQ(Back.Whole(), TSyncFingerprint::Of(Members).Whole());
}

TEST(SyncFingerprintTest, OtherTextsAreNoFingerprint)
{
  for (const char* Text : {"", "uid", "S1:", "S1:!!!", "S1:AAAA", "S1:AQAAAAE=-x"})
    EXPECT_FALSE(TSyncFingerprint::FromText(Text).IsValid()) << Text;
}
}
