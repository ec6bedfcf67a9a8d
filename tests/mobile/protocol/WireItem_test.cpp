/*
 * Tests how items are ranked by their depth in a parent chain. ChainLevels computes the depths of
 * a whole list, ChainLevel must agree with it item by item, and SortByChainLevel must put parents
 * before children. Parents are list positions here, turned into pointers by a small lambda.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "mobile/protocol/WireItem.h"

namespace
{
// An item of a tree by its parent's position in the list (-1: none).
struct TNode
{
  int Parent;
};

struct TLevelsCase
{
  const char* Name;
  std::vector<int> Parents;
  std::vector<int> Levels;
};

void PrintTo(const TLevelsCase& test, std::ostream* out)
{
  *out << test.Name;
}

class ChainLevelsTest : public ::testing::TestWithParam<TLevelsCase>
{
};

TEST_P(ChainLevelsTest, GivesEachItemTheNumberOfItsParentsAndLoopsTheTop)
{
  const TLevelsCase& test = GetParam();
  std::vector<TNode> nodes;
  for (int parent : test.Parents)
    nodes.push_back({parent});
  // Pointers are taken only once nodes is full, since a push_back that grows the vector would move
  // its elements.
  std::vector<const TNode*> items;
  for (const TNode& node : nodes)
    items.push_back(&node);
  auto parentOf = [&nodes](const TNode* node) { return node->Parent < 0 ? nullptr : &nodes[node->Parent]; };
  const auto levels = ChainLevels<TNode>(items, parentOf);
  std::vector<int> got;
  for (const TNode* item : items)
    got.push_back(levels.at(item));
  EXPECT_EQ(got, test.Levels);
  // The same as one item at a time.
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(got[i], ChainLevel(items[i], parentOf)) << i;
}

// Level 0 also stands for an item that is in a loop or hangs below one. In BelowALoop, items 3 and
// 4 are each other's parent, 0 hangs under 3 and 1 under 0, so all of them get 0, like the real
// top item 2.
INSTANTIATE_TEST_SUITE_P(
  Cases, ChainLevelsTest,
  ::testing::Values(TLevelsCase{"ParentsFirst", {-1, 0, 1, 0}, {0, 1, 2, 1}},
                    TLevelsCase{"ChildrenFirst", {1, 2, -1}, {2, 1, 0}},
                    TLevelsCase{"ALoop", {1, 0}, {0, 0}},
                    TLevelsCase{"BelowALoop", {3, 0, -1, 4, 3}, {0, 0, 0, 0, 0}},
                    TLevelsCase{"BesideALoop", {1, 0, -1, 2}, {0, 0, 0, 1}},
                    TLevelsCase{"ItsOwnParent", {0, 0}, {0, 0}}),
  [](const auto& info) { return std::string(info.param.Name); });

TEST(ChainLevels, ADeepChainSentChildrenFirstIsOrderedParentsFirst)
{
  // 10,000 items, each the parent of the one before it: item i sits at level 9999 - i.
  constexpr int Depth = 10000;
  std::vector<TNode> nodes;
  for (int i = 0; i < Depth; ++i)
    nodes.push_back({i + 1 < Depth ? i + 1 : -1});
  std::vector<const TNode*> items;
  for (const TNode& node : nodes)
    items.push_back(&node);
  auto parentOf = [&nodes](const TNode* node) { return node->Parent < 0 ? nullptr : &nodes[node->Parent]; };
  SortByChainLevel(
    items, [](const TNode* node) { return node; }, parentOf);
  // Item 9999 has no parent and must come first, item 0 last: the list is exactly reversed.
  for (int i = 0; i < Depth; ++i)
    ASSERT_EQ(items[i], &nodes[Depth - 1 - i]) << i;
}
}
