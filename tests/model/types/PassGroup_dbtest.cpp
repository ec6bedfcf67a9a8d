/*
 * Stores password groups in a vault built for each test and checks what comes back. Groups are
 * written through one TPassGroupList and usually read through a second list on the same vault, so
 * the expectations rest on stored rows and not on objects still in memory. A group's data falls
 * into three parts with their own rules for storing: its own row, the user's row with the expanded
 * state, and the membership rows. The clock is moved by hand between steps, so a change stamp that
 * moves, or stays, can be told apart. The last test sends groups through a stream and back, as a
 * paste does.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// Password groups over the vault: the tree, the per-user row, membership and paste.
namespace
{
// The members are built in the order they are declared and destroyed in reverse, so the access
// state and the clock are in place before the vault is created and outlast it. Keep the vault
// last.
class PassGroupTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int Count(const QString& SQLText, int64_t Param) { return DB().ReadFieldAsInteger(SQLText, Param); }
  // Members of a group are rows of Assignees with the group's id in idTask. The count goes
  // straight to the table, past any list or group object, so it shows what is stored and not what
  // is pending.
  int MemberRows(int64_t idGroup) { return Count("select count(*) from Assignees where idTask=:P0", idGroup); }
  // A stored group with that title under Parent.
  TPassGroup* AddGroup(TPassGroupList& List, const QString& Title, int64_t Parent = 0)
  {
    TPassGroup* Group = List.AddNew();
    Group->SetTitle(Title);
    Group->SetidParent(Parent);
    // Stored at once, so the id can serve as the Parent of the next group and as the key for
    // MemberRows.
    Group->Store(false);
    return Group;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};

TEST_F(PassGroupTest, ANewGroupIsPlacedAfterTheOthersAndStoresItsRowAndItsUsersRow)
{
  TPassGroupList List(DB());
  AddGroup(List, "first");
  TPassGroup* Group = List.AddNew();
  EXPECT_EQ(Group->GetIconIndex(), 0);
  EXPECT_FALSE(Group->GetExpanded());
  // The list already holds "first" at index 0, so the new group gets 1 before it is stored.
  EXPECT_EQ(Group->FIndex, 1);
  Group->SetTitle("Web");
  Group->SetIconIndex(3);
  Group->SetExpanded(true);
  Group->Store(false);

  TPassGroupList Loaded(DB());
  // Load takes ids as text, separated by commas; here it is a single one.
  Loaded.Load(QString::number(Group->GetidItem()));
  ASSERT_EQ(Loaded.Count(), 1);
  const TPassGroup* Read = Loaded.Items(0);
  EXPECT_EQ(Read->FSubject, "Web");
  EXPECT_EQ(Read->GetIconIndex(), 3);
  EXPECT_TRUE(Read->GetExpanded());
  EXPECT_EQ(Read->FIndex, 1);
  EXPECT_FALSE(Read->GetModified());
  // An empty id text leaves the list empty: it neither keeps the group loaded before nor loads all
  // groups.
  Loaded.Load("");
  EXPECT_EQ(Loaded.Count(), 0);
}

TEST_F(PassGroupTest, CollapsingAGroupWritesOnlyTheUsersRow)
{
  TPassGroupList List(DB());
  TPassGroup* Group = AddGroup(List, "Web");
  const TDateTime Stored = StoredLastChanged(DB(), Group->GetidItem());
  // Without this minute between the two stores, a group row stamped again could carry the same
  // time and the comparison below would prove nothing.
  Clock.Advance(60000);
  Group->SetExpanded(true);
  // The expanded state belongs to the user's row, so changing it must not mark the group itself as
  // modified. Otherwise the next Store would stamp the group's row merely because someone opened a
  // branch of the tree.
  EXPECT_FALSE(Group->GetModified());
  Group->Store(false);
  EXPECT_EQ(StoredLastChanged(DB(), Group->GetidItem()), Stored);
  EXPECT_EQ(Count("select Expanded from PassGroupUserDataView where idPassGroup=:P0", Group->GetidItem()), 1);
}

TEST_F(PassGroupTest, MembershipIsASetWrittenOnItsOwnAndReadWithoutStampingTheGroup)
{
  TPassGroupList List(DB());
  TPassGroup* Group = AddGroup(List, "Web");
  const int64_t A = Vault.AddEntry("a");
  const int64_t B = Vault.AddEntry("b");
  // SetPassEntries writes the members itself; no Store follows before the rows are counted. Of the
  // four texts B, A, B and the empty one, two rows remain, because the empty text names no entry.
  Group->SetPassEntries({QString::number(B), QString::number(A), QString::number(B), ""});
  EXPECT_EQ(MemberRows(Group->GetidItem()), 2);  // the duplicate is one row
  EXPECT_FALSE(Group->PassEntriesModified());

  TPassGroupList Loaded(DB());
  Loaded.LoadAll();
  TPassGroup* Read = Loaded.Items(0);
  const TDateTime Before = Read->GetLastChanged();
  Clock.Advance(60000);
  // LoadAll leaves the members unread; asking for them here fetches them. The clock has moved on a
  // minute since Before was taken, so a stamp set by the reading would show.
  EXPECT_EQ(Read->PassEntries().size(), 2);
  EXPECT_EQ(Read->GetLastChanged(), Before);  // reading is no change
  EXPECT_FALSE(Read->PassEntriesModified());

  Read->AddPassEntry(QString::number(A));  // a member already: nothing
  EXPECT_FALSE(Read->PassEntriesModified());
  EXPECT_EQ(Read->GetLastChanged(), Before);
  // Removing a member changes the stamp and the members' own flag in memory, while the group's
  // modified flag stays false. The rows are untouched until the members are stored.
  Read->DeletePassEntry(QString::number(A));
  EXPECT_TRUE(Read->PassEntriesModified());
  EXPECT_GT(Read->GetLastChanged(), Before);
  EXPECT_FALSE(Read->GetModified());
  // Store on a group leaves its members pending, so two rows remain; Store on the list, two lines
  // down, writes them as well and brings the count to one.
  Read->Store(false);  // not the members
  EXPECT_EQ(MemberRows(Read->GetidItem()), 2);
  Loaded.Store(false);
  EXPECT_EQ(MemberRows(Read->GetidItem()), 1);
  // Storing the members also brings the new stamp into the group's row, although the group itself
  // was not marked as modified.
  EXPECT_EQ(StoredLastChanged(DB(), Read->GetidItem()), Read->GetLastChanged());
}

// The membership is written whole: an entry added to a group read without its members keeps
// the stored ones.
TEST_F(PassGroupTest, AddingAMemberToAGroupWhoseMembersWereNotReadKeepsTheStoredOnes)
{
  TPassGroupList List(DB());
  TPassGroup* Group = AddGroup(List, "Web");
  const int64_t A = Vault.AddEntry("a");
  const int64_t B = Vault.AddEntry("b");
  const int64_t C = Vault.AddEntry("c");
  Group->SetPassEntries({QString::number(A), QString::number(B)});

  TPassGroupList Loaded(DB());
  Loaded.LoadAll();
  TPassGroup* Read = Loaded.Items(0);
  // The members of Read have not been asked for yet, so the group must fetch A and B before it
  // adds C. If it wrote just what it holds, the table would end with one row instead of three.
  Read->AddPassEntry(QString::number(C));
  Read->StorePassEntries(false);
  EXPECT_EQ(MemberRows(Read->GetidItem()), 3);
  QStringList All{QString::number(A), QString::number(B), QString::number(C)};
  // GetPassEntries returns the ids in text order, where "10" comes before "9", so the expected
  // list is sorted as text and not by number.
  All.sort();
  EXPECT_EQ(Read->GetPassEntries(), All);
}
// Ids added together to a group whose members were not read join the stored ones as a set:
// each once, an empty one none; ids that are all members already change nothing.
TEST_F(PassGroupTest, IdsAddedTogetherJoinTheStoredMembersAsASet)
{
  TPassGroupList List(DB());
  TPassGroup* Group = AddGroup(List, "Web");
  const QString A = QString::number(Vault.AddEntry("a"));
  const QString B = QString::number(Vault.AddEntry("b"));
  const QString C = QString::number(Vault.AddEntry("c"));
  const QString D = QString::number(Vault.AddEntry("d"));
  Group->SetPassEntries({A, B});

  TPassGroupList Loaded(DB());
  Loaded.LoadAll();
  TPassGroup* Read = Loaded.Items(0);
  const TDateTime Before = Read->GetLastChanged();
  Clock.Advance(60000);
  // Both ids are stored members, given in the other order. Neither the order nor the repeat may
  // count as a change, so flag and stamp stay as they were.
  Read->AddPassEntryIDs({B, A});
  EXPECT_FALSE(Read->PassEntriesModified());
  EXPECT_EQ(Read->GetLastChanged(), Before);
  // Of the five texts just D and C are new: A is a member, the empty one is dropped and the second
  // D repeats the first. Two stored members and two new ones make the four rows expected below.
  Read->AddPassEntryIDs({D, A, "", C, D});
  EXPECT_TRUE(Read->PassEntriesModified());
  EXPECT_GT(Read->GetLastChanged(), Before);
  Read->StorePassEntries(false);
  EXPECT_EQ(MemberRows(Read->GetidItem()), 4);
  QStringList All{A, B, C, D};
  All.sort();
  EXPECT_EQ(Read->GetPassEntries(), All);
}

TEST_F(PassGroupTest, MemberCountsEqualTheRowsOfTheVault)
{
  TPassGroupList List(DB());
  std::vector<TPassGroup*> Groups{AddGroup(List, "a"), AddGroup(List, "b"), AddGroup(List, "c")};
  for (int I = 0; I < 7; ++I)
  {
    const QString Entry = QString::number(Vault.AddEntry(QString::number(I)));
    // Group G takes the entries whose number divides by G + 1. Of 0 to 6, the first group gets all
    // 7, the second gets 0, 2, 4, 6 and the third gets 0, 3, 6, hence 7, 4 and 3 rows. Each entry
    // is passed twice in one comma-separated text and must still count once.
    for (size_t G = 0; G < Groups.size(); ++G)
      if (I % (G + 1) == 0)
        Groups[G]->AddPassEntries(Entry + ',' + Entry);
  }
  // The members added above are still pending in the three groups; storing the list writes them
  // all.
  List.Store(false);
  TPassGroupList Loaded(DB());
  Loaded.LoadAll();
  ASSERT_EQ(Loaded.Count(), 3);
  for (int I = 0; I < Loaded.Count(); ++I)
    EXPECT_EQ(Loaded.Items(I)->PassEntries().size(), MemberRows(Loaded.Items(I)->GetidItem()));
  EXPECT_EQ(MemberRows(Groups[0]->GetidItem()), 7);
  EXPECT_EQ(MemberRows(Groups[1]->GetidItem()), 4);
  EXPECT_EQ(MemberRows(Groups[2]->GetidItem()), 3);
}

TEST_F(PassGroupTest, PastingAStoredGroupWithTwoChildrenMakesANewTreeOfTheSameShape)
{
  TPassGroupList List(DB());
  TPassGroup* Parent = AddGroup(List, "Parent");
  TPassGroup* Child1 = AddGroup(List, "Child 1", Parent->GetidItem());
  TPassGroup* Child2 = AddGroup(List, "Child 2", Parent->GetidItem());
  const int64_t Entry = Vault.AddEntry("e");
  Child1->SetPassEntries({QString::number(Entry)});
  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  TPassGroupList Stored(DB());
  Stored.Load(QStringList{QString::number(Parent->GetidItem()), QString::number(Child1->GetidItem()),
                          QString::number(Child2->GetidItem())}
                .join(u','));
  Stored.StoreToStream(Stream);  // the members are read for the stream

  // Writing left the position at the end of the buffer, so reading from there would find nothing.
  Stream.seek(0);
  TPassGroupList Pasted(DB());
  Pasted.LoadFromStream(Stream);
  ASSERT_EQ(Pasted.Count(), 3);
  Pasted.Store(false);
  // Three groups were there and three copies join them. An update of the originals in place would
  // leave the count at 3.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassGroups"), 6);
  TPassGroup* NewParent = static_cast<TPassGroup*>(Pasted.FindItem("Parent"));
  ASSERT_NE(NewParent, nullptr);
  EXPECT_NE(NewParent->GetidItem(), Parent->GetidItem());
  EXPECT_EQ(NewParent->GetidParent(), 0);
  for (const char* Name : {"Child 1", "Child 2"})
  {
    const TZELKItem* Child = Pasted.FindItem(QString::fromLatin1(Name));
    EXPECT_NE(Child->GetidItem(), Child1->GetidItem());
    EXPECT_NE(Child->GetidItem(), Child2->GetidItem());
    // The parent is read from the table, since the id the child carried in the stream pointed to
    // the old parent. It must have been replaced by the new parent's id before the child was
    // stored.
    EXPECT_EQ(DB().ReadFieldAsInt64("select idParent from PassGroups where idPassGroup=:P0", Child->GetidItem()),
              NewParent->GetidItem());
  }
  // The copy of the first child keeps its member: the group is new, but it refers to an entry that
  // was in the vault already.
  EXPECT_EQ(MemberRows(Pasted.FindItem("Child 1")->GetidItem()), 1);

  // A child pasted without its parent comes in at the top.
  QBuffer One;
  One.open(QIODevice::ReadWrite);
  // Loading again replaces the three groups in Stored, so the second stream carries the child
  // without its parent.
  Stored.Load(QString::number(Child2->GetidItem()));
  Stored.StoreToStream(One);
  One.seek(0);
  Pasted.LoadFromStream(One);
  // LoadFromStream also replaces what the list held: one group, not four.
  ASSERT_EQ(Pasted.Count(), 1);
  EXPECT_EQ(Pasted.Items(0)->GetidParent(), 0);
  // The new id is there straight after reading, before anything is stored.
  EXPECT_NE(Pasted.Items(0)->GetidItem(), Child2->GetidItem());
}
}
