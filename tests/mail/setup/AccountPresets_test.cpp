/*
 * Feeds preset text to the parser and checks the sections and pairs that come out, then checks the
 * section count and a few names of the shipped table.
 */
#include <gtest/gtest.h>

#include "mail/setup/AccountPresets.h"

namespace
{
TEST(AccountPresetsTest, ReadsSectionsWithoutRegardToCase)
{
  const TAccountPresets Presets(";comment\n"
                                "stray=before any section\n"
                                "[Example.TEST]\r\n"
                                " IMAP = imap.example.test \r\n"
                                "SSL=1\n"
                                "novalue\n"
                                "=nokey\n"
                                "[empty]\n");
  // The comment and the pair before the first header open no section, while a header with no pairs
  // below it still counts.
  EXPECT_EQ(Presets.Count(), 2);
  const TAccountPresets::TSection* Section = Presets.Find("example.test");
  ASSERT_NE(Section, nullptr);
  // Comparing the whole section also shows that "novalue" and "=nokey" leave no entry and that
  // blanks and the \r around a value are cut.
  EXPECT_EQ(*Section, (TAccountPresets::TSection{{"IMAP", "imap.example.test"}, {"SSL", "1"}}));
  ASSERT_NE(Presets.Find("EMPTY"), nullptr);
  EXPECT_TRUE(Presets.Find("EMPTY")->isEmpty());
  EXPECT_EQ(Presets.Find("example"), nullptr);
  EXPECT_EQ(TAccountPresets(QByteArray()).Count(), 0);
}

TEST(AccountPresetsTest, TheShippedTableNamesEveryProviderSection)
{
  const TAccountPresets& Presets = TAccountPresets::Shipped();
  // Adding or removing a shipped section means changing this count.
  EXPECT_EQ(Presets.Count(), 21);
  for (const char* Name : {"gmail.com", "outlook.com", "office365.com", "yahoo.com", "yandex.ru", "zohopro", "zohoproeu"})
    EXPECT_NE(Presets.Find(Name), nullptr) << Name;
}
}
