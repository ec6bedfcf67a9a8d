/*
 * Runs CloudMerge over an in-memory kind whose nodes name a parent, once with all nodes on the
 * remote side and once with all on the local side. The copy methods translate a parent's id
 * through the pairs made so far and count a miss as an orphan. Afterwards the side that started
 * empty is compared with the expected tree by name, since its nodes get ids of their own, and the
 * orphan count has to be zero.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "ModelTestVault.h"
#include "model/items/SyncInfo.h"
#include "sync/cloud/CloudMerge.h"

using namespace ZelkTest;

// A kind whose records form a tree meets the merge: whichever side holds the new records, a
// child is made only where its parent already stands.
namespace
{
struct TNode
{
  int64_t ID = 0;
  int64_t Parent = 0;
  QString Name;
};

// Remote records and local items in memory; a child is made only under a parent that is made.
class TTreeKind : public TCloudMergeKind
{
public:
  QString Noun() const override { return QStringLiteral("Node"); }
  TPairing Pairing() const override { return pmNewerWins; }

  int RemoteCount() const override { return static_cast<int>(Remotes.size()); }
  TRemote Remote(int Index) const override { return const_cast<TNode*>(&Remotes[size_t(Index)]); }
  int64_t RemoteID(TRemote Record) const override { return Node(Record).ID; }
  int64_t RemoteParentID(TRemote Record) const override { return Node(Record).Parent; }
  // The same fixed time as LocalLastChanged gives, so under pmNewerWins neither side is the newer
  // one.
  TDateTime RemoteLastChanged(TRemote) const override { return TDateTime(45000.0); }
  QString RemoteName(TRemote Record) const override { return Node(Record).Name; }
  int32_t RemoteHash(TRemote Record) const override { return CloudRecordHash(Node(Record).Name); }
  TRemote AddRemote() override
  {
    Remotes.push_back({NextRemote++, 0, {}});
    return &Remotes.back();
  }
  void RemoveRemote(TRemote) override {}

  int LocalCount() const override { return static_cast<int>(Locals.size()); }
  TLocal Local(int Index) const override { return const_cast<TNode*>(&Locals[size_t(Index)]); }
  TLocal FindLocal(int64_t id) const override
  {
    for (const TNode& Item : Locals)
      if (Item.ID == id)
        return const_cast<TNode*>(&Item);
    return nullptr;
  }
  int64_t LocalID(TLocal Item) const override { return Node(Item).ID; }
  int64_t LocalParentID(TLocal Item) const override { return Node(Item).Parent; }
  TDateTime LocalLastChanged(TLocal) const override { return TDateTime(45000.0); }
  QString LocalName(TLocal Item) const override { return Node(Item).Name; }
  TLocal AddLocal() override
  {
    Locals.push_back({NextLocal++, 0, {}});
    return &Locals.back();
  }
  void DeleteLocal(TLocal) override {}
  void DropLocal(TLocal) override {}

  // The parent's id is mapped through the pairs made so far; a parent not paired yet is a
  // fault: the child would land at the top.
  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    Node(Item).Name = Node(Record).Name;
    Node(Item).Parent = Map(RemoteToLocal, Node(Record).Parent);
    // Entered once the node has its id, for children copied later. If root is made first it
    // becomes 900, and branch, whose Parent is 1, is then stored with Parent 900.
    RemoteToLocal[Node(Record).ID] = Node(Item).ID;
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    Node(Record).Name = Node(Item).Name;
    Node(Record).Parent = Map(LocalToRemote, Node(Item).Parent);
    LocalToRemote[Node(Item).ID] = Node(Record).ID;
  }
  void StoreLocal() override {}
  void StoreRemote() override {}

  // Name → the parent's name on the given side.
  static std::map<QString, QString> Tree(const std::deque<TNode>& Nodes)
  {
    std::map<QString, QString> Result;
    for (const TNode& Node : Nodes)
    {
      // Stays empty for a node at the top and also for one whose parent id matches no node, so a
      // lost parent shows as a difference from the expected tree.
      QString Parent;
      for (const TNode& Other : Nodes)
        if (Node.Parent != 0 && Other.ID == Node.Parent)
          Parent = Other.Name;
      Result[Node.Name] = Parent;
    }
    return Result;
  }

  // The handles given to the merge point into these containers. A deque leaves such pointers valid
  // when push_back adds a node; a vector could move its elements.
  std::deque<TNode> Remotes, Locals;
  // Both counters start far from the test's ids 1 to 4, so a parent id copied without translation
  // would match no new node.
  int64_t NextRemote = 500, NextLocal = 900;
  int Orphans = 0;

private:
  static TNode& Node(void* Object) { return *static_cast<TNode*>(Object); }
  int64_t Map(const std::map<int64_t, int64_t>& Pairs, int64_t Parent)
  {
    if (Parent == 0)
      return 0;
    const auto Found = Pairs.find(Parent);
    if (Found == Pairs.end())
    {
      ++Orphans;
      return 0;
    }
    return Found->second;
  }
  std::map<int64_t, int64_t> RemoteToLocal, LocalToRemote;
};
}

TEST(CloudMergeTreeTest, ChildrenListedBeforeTheirParentsAreMadeUnderThem)
{
  // Leaf (3) names 2 and branch (2) names 1, and both parents stand further down the list. Made in
  // list order, the two would be orphans; twig comes after its parent as the plain case.
  const std::deque<TNode> Nodes = {{3, 2, "leaf"}, {2, 1, "branch"}, {1, 0, "root"}, {4, 1, "twig"}};
  const std::map<QString, QString> Expected = {{"root", ""}, {"branch", "root"}, {"leaf", "branch"}, {"twig", "root"}};
  for (const bool FromCloud : {true, false})
  {
    SCOPED_TRACE(FromCloud ? "new in the cloud" : "new in the vault");
    // Made anew in each pass, so that no sync record of the first direction pairs nodes in the
    // second.
    TModelTestVault Vault;
    TTreeKind Kind;
    (FromCloud ? Kind.Remotes : Kind.Locals) = Nodes;
    TSyncInfoList SyncInfo(Vault.DB(), stOwnCloud);
    SyncInfo.Load(9, -16);
    ASSERT_TRUE(CloudMerge(Vault.DB(), Kind, SyncInfo, {}));
    EXPECT_EQ(Kind.Orphans, 0);
    EXPECT_EQ(TTreeKind::Tree(FromCloud ? Kind.Locals : Kind.Remotes), Expected);
  }
}
