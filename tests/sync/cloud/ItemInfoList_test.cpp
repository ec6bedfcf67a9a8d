/*
 * Checks how a list of tree records is put in parent-first order and how an id is looked up. One
 * table of cases drives the first test: each case is built into a list, its levels are read, then
 * it is sorted and the ids are compared.
 */
#include <gtest/gtest.h>

#include "sync/cloud/ItemInfoList.h"

// The order the cloud merge visits the records of a tree in: parents first.
namespace
{
struct TCase
{
  const char* Name;
  std::vector<std::pair<int64_t, int64_t>> Records;  // id, parent id, in file order
  std::vector<int64_t> Sorted;
  std::vector<int> Levels;  // in file order
};

TItemInfoList Make(const TCase& Case)
{
  TItemInfoList List;
  for (const auto& [ID, Parent] : Case.Records)
    List.Add({ID, Parent, nullptr});
  return List;
}
}

TEST(ItemInfoListTest, ParentsComeBeforeTheirChildrenAndLoopsEndTheCount)
{
  const TCase Cases[] = {
    {"flat records keep the file's order", {{5, 0}, {3, 0}, {9, 0}}, {5, 3, 9}, {0, 0, 0}},
    {"children listed before their parents", {{3, 2}, {2, 1}, {1, 0}, {4, 1}}, {1, 2, 4, 3}, {2, 1, 0, 1}},
    {"a parent not in the list counts as the top", {{7, 99}, {8, 7}}, {7, 8}, {0, 1}},
    {"a record that is its own parent", {{6, 6}, {1, 0}}, {6, 1}, {0, 0}},
    {"parents in a loop", {{1, 2}, {2, 1}, {3, 1}}, {2, 1, 3}, {1, 0, 2}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TItemInfoList List = Make(Case);
    std::vector<int> Levels;
    // The levels must be read before the sort, because Case.Levels follows the file order. In the
    // second case index 0 is id 3 at level 2 (3 under 2 under 1); after SortParentsFirst index 0
    // is id 1 at level 0.
    for (int I = 0; I < List.Count(); ++I)
      Levels.push_back(List.Level(I));
    EXPECT_EQ(Levels, Case.Levels);
    List.SortParentsFirst();
    std::vector<int64_t> Sorted;
    for (const TItemInfo& Info : List)
      Sorted.push_back(Info.ID);
    EXPECT_EQ(Sorted, Case.Sorted);
  }
}

TEST(ItemInfoListTest, AnIdIsFoundAtItsLastPlace)
{
  TItemInfoList List;
  for (const int64_t ID : {4, 7, 4})
    List.Add({ID, 0, nullptr});
  EXPECT_EQ(List.IndexOfItemInfo(4), 2);
  EXPECT_EQ(List.IndexOfItemInfo(7), 1);
  EXPECT_EQ(List.IndexOfItemInfo(5), -1);
}
