/*
 * Checks the sweep's comparison and its sync type filter on hand-made keys, without a database;
 * Sorted reduces the result to paths, so expectations read as folder lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mail/threads/SweepOrder.h"

using Mail::TSweepKey;

namespace
{
std::vector<QString> Sorted(std::vector<TSweepKey> Keys)
{
  // The stable sort keeps keys that compare equal in input order, so the result is definite.
  std::stable_sort(Keys.begin(), Keys.end(), Mail::SweepBefore);
  std::vector<QString> Paths;
  for (const TSweepKey& Key : Keys)
    Paths.push_back(Key.Path);
  return Paths;
}

// The 9s rank behind the special slots used in these tests, 0 to 7, so between plain keys the path
// alone decides.
TSweepKey Plain(const char* Path)
{
  return {9, 9, QString::fromUtf8(Path)};
}

TEST(SweepOrderTest, OrdinaryFoldersGoByPathWithLettersTakenAsCapitals)
{
  // Folded to small letters "[" would sort before "work"; taken as capitals it sorts after.
  EXPECT_EQ(Sorted({Plain("Work"), Plain("[Gmail]/Sent Mail"), Plain("INBOX"), Plain("Archive")}),
            (std::vector<QString>{"Archive", "INBOX", "Work", "[Gmail]/Sent Mail"}));
  EXPECT_EQ(Sorted({Plain("b"), Plain("A"), Plain("a/b"), Plain("a")}), (std::vector<QString>{"A", "a", "a/b", "b"}));
}

TEST(SweepOrderTest, SpecialFoldersAndTheirSubfoldersComeFirstInSlotOrder)
{
  // The first number groups a tree and the second puts its root before its subfolders: {2, 2} Sent
  // precedes {2, 9} Sent/2024. Archive with 7 precedes Aardvark with 9 whatever their paths.
  const std::vector<TSweepKey> Keys = {
    {9, 9, "Aardvark"}, {7, 7, "Archive"},   {0, 9, "INBOX/Zeta"},  {2, 2, "Sent"},
    {0, 0, "INBOX"},    {2, 9, "Sent/2024"}, {0, 9, "INBOX/Alpha"}, {1, 1, "Outbox"},
  };
  EXPECT_EQ(Sorted(Keys), (std::vector<QString>{"INBOX", "INBOX/Alpha", "INBOX/Zeta", "Outbox", "Sent", "Sent/2024",
                                                "Archive", "Aardvark"}));
}

TEST(SweepOrderTest, OnlyHeaderWholeAndMixedFoldersAreSynchronised)
{
  // The accepted values are no range: 3 is refused between 2 and 4.
  const struct
  {
    int32_t SyncType;
    bool Synchronised;
  } Cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, false}, {4, true}, {5, false}};
  for (const auto& Case : Cases)
    EXPECT_EQ(Mail::IsSynchronisedFolder(Case.SyncType), Case.Synchronised) << Case.SyncType;
}
}  // namespace
