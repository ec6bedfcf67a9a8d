/*
 * Calls the access and bulk helpers on rows of a test vault and reads the rows back to see what
 * changed. For the sharing tests, entries are stored with chosen masks and a time in the past, so
 * a newer time shows that a row was really written. The helpers also depend on the shared values
 * in Access, which tests set before a call and the fixture puts back afterwards. Bulk helpers take
 * their ids as one comma-separated text.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemUtils.h"

using namespace ZelkTest;

// Sharing states, read-only switches, users and parents of stored items, and the bulk id
// helpers, worked on the rows of a vault.
namespace
{
const char* const OldTime = "2020-01-02 03:04:05";

class ItemAccessTest : public ::testing::Test
{
protected:
  // The Access values outlive a test, so a mask or multi-user mode left set would change the
  // results of later tests in the same process.
  ~ItemAccessTest() override
  {
    Access::MultiUser = false;
    Access::DefReadAccess = -1;
    Access::WriteAccessMask = SavedWriteMask;
  }

  TDB& DB() { return Vault.DB(); }

  // The time is set in a second step, directly in the table, so that the entry starts out old
  // whatever time its insert gave it.
  int64_t OldEntry(const QString& Subject, int64_t ReadAccess, int64_t WriteAccess)
  {
    const int64_t id = Vault.AddEntry(Subject, ReadAccess, WriteAccess);
    DB().ExecWriteSQL(1, QString("update PassEntries set LastChanged='%1' where idPassEntry=%2").arg(OldTime).arg(id), false);
    return id;
  }

  // "read,write,touched" of an entry; touched is 1 when its time is no longer the old one.
  QString State(int64_t id)
  {
    // Packs the three values into one text, so a single comparison checks them all: an entry
    // stored with masks 6 and 0 and not written since reads "6,0,0".
    return DB().ReadFieldAsString(QString("select ReadAccess||','||WriteAccess||','||iif(LastChanged<>'%1',1,0) "
                                          "from PassEntries where idPassEntry=%2")
                                    .arg(OldTime)
                                    .arg(id));
  }

  static QString IDs(std::initializer_list<int64_t> List)
  {
    QStringList Texts;
    for (int64_t id : List)
      Texts << QString::number(id);
    return Texts.join(',');
  }

  // The texts with these numbers are expected below as "T179" and "T3404", so the checks do not
  // depend on real wording.
  TTestLanguage Language{179, 3404};
  TModelTestVault Vault;
  // Read while the fixture is built, before a test body can set a mask of its own.
  int64_t SavedWriteMask = Access::WriteAccessMask;
};

// Private is a read mask of 0, and the write mask stays as it was: 6,6 becomes 0,6. The third
// entry already has read mask 0, so it keeps its old time.
TEST_F(ItemAccessTest, MakingEntriesPrivateTouchesOnlyThoseThatWereNot)
{
  const int64_t A = OldEntry("a", -1, -1), B = OldEntry("b", 6, 6), C = OldEntry("c", 0, -1);
  SetItemsStatus(DB(), itPassEntry, isPrivate, IDs({A, B, C}));
  EXPECT_EQ(State(A), "0,-1,1");
  EXPECT_EQ(State(B), "0,6,1");
  EXPECT_EQ(State(C), "0,-1,0");
}

// An entry counts as public only when both masks are -1. The third one can already be read by all
// but has write mask 0, so it is still written.
TEST_F(ItemAccessTest, MakingEntriesPublicOpensBothMasks)
{
  const int64_t A = OldEntry("a", 0, 0), B = OldEntry("b", -1, -1), C = OldEntry("c", -1, 0);
  SetItemsStatus(DB(), itPassEntry, isPublic, IDs({A, B, C}));
  EXPECT_EQ(State(A), "-1,-1,1");
  EXPECT_EQ(State(B), "-1,-1,0");
  EXPECT_EQ(State(C), "-1,-1,1");
}

// Both masks take DefReadAccess, here 6. The third entry has the right read mask already and is
// written for its write mask alone.
TEST_F(ItemAccessTest, SharingGivesTheDefaultMask)
{
  Access::DefReadAccess = 6;
  const int64_t A = OldEntry("a", -1, -1), B = OldEntry("b", 6, 6), C = OldEntry("c", 6, 0);
  SetItemsStatus(DB(), itPassEntry, isShared, IDs({A, B, C}));
  EXPECT_EQ(State(A), "6,6,1");
  EXPECT_EQ(State(B), "6,6,0");
  EXPECT_EQ(State(C), "6,6,1");
  SetItemsStatus(DB(), itPassEntry, isPrivate, "");  // nothing to do
}

// Read-only sets the write mask to 0 and leaves the read mask. On the way back a shared entry gets
// its read mask, 6, as write mask; a private one has read mask 0, which would leave it read-only,
// so it gets WriteAccessMask, 12.
TEST_F(ItemAccessTest, ReadOnlyAndWritableAgain)
{
  Access::WriteAccessMask = 12;
  const int64_t Shared = OldEntry("shared", 6, 6), Private = OldEntry("private", 0, -1);
  SetItemsStatusReadOnly(DB(), itPassEntry, true, IDs({Shared, Private}));
  EXPECT_EQ(State(Shared), "6,0,1");
  EXPECT_EQ(State(Private), "0,0,1");
  SetItemsStatusReadOnly(DB(), itPassEntry, false, IDs({Shared, Private}));
  // The touched flag is cut off, since the first call has already changed the time.
  EXPECT_EQ(State(Shared).left(4), "6,6,");
  // A private item becomes writable for the current user's group.
  EXPECT_EQ(State(Private).left(5), "0,12,");
}

TEST_F(ItemAccessTest, StatusOfAStoredItem)
{
  const int64_t Public = Vault.AddEntry("p"), Private = Vault.AddEntry("x", 0, -1), Shared = Vault.AddEntry("s", 6, 6);
  const int64_t Missing = CreateID(itPassEntry);
  EXPECT_EQ(GetItemStatus(DB(), Public), isPublic);
  EXPECT_EQ(GetItemStatus(DB(), Private), isPrivate);
  // An id without a row gives public and no error, so this result does not prove that the item
  // exists.
  EXPECT_EQ(GetItemStatus(DB(), Missing), isPublic);
  EXPECT_EQ(GetItemStatus(DB(), Shared), isPublic);  // one user: nothing is shared
  Access::MultiUser = true;
  EXPECT_EQ(GetItemStatus(DB(), Shared), isShared);
  EXPECT_EQ(GetItemStatus(DB(), Public), isPublic);
}

TEST_F(ItemAccessTest, UserNames)
{
  AddUserRow(DB(), "BEA", 2, 1, QString::fromUtf8("B\u00e9a"));
  AddUserRow(DB(), "CARL", 4);
  // The id is read back by login name because the row was added without naming one.
  const int32_t Bea = DB().ReadFieldAsInteger("select idUser from Users where Name='BEA' /*$NoCr*/");
  const int64_t Entry = Vault.AddEntry("e");
  EXPECT_EQ(GetUserName(DB(), 1), "T179");  // the current user, never the login name
  EXPECT_EQ(GetUserName(DB(), Bea), "BEA");
  EXPECT_EQ(GetUserName(DB(), 999), "");
  EXPECT_EQ(GetItemCreatorName(DB(), Entry), "T179");
  EXPECT_EQ(GetItemEditorName(DB(), Entry), "T179");
  EXPECT_EQ(GetItemEditorName(DB(), CreateID(itPassEntry)), "");

  // Both added users match mask 6, yet outside multi-user mode the result is empty.
  EXPECT_EQ(GetItemUsers(DB(), 6), "");  // one user
  Access::MultiUser = true;
  EXPECT_EQ(GetItemUsers(DB(), -1), "T3404");
  EXPECT_EQ(GetItemUsers(DB(), 2), QString::fromUtf8("B\u00e9a"));
  // Mask 6 is 2 + 4 and so matches both users. The names are sorted because their order in the
  // result is not part of what is checked.
  QStringList Both = GetItemUsers(DB(), 6).split(", ");
  Both.sort();
  EXPECT_EQ(Both, QStringList({QString::fromUtf8("B\u00e9a"), "CARL"}));
  EXPECT_EQ(GetItemUsers(DB(), 8), "");
}

TEST_F(ItemAccessTest, ParentsAndLastChangedOfStoredItems)
{
  const int64_t Group = CreateID(itPassGroup), Child = CreateID(itPassGroup);
  DB().ExecWriteSQL(1, QString("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess) values(%1,0,-1,-1)").arg(Group),
                    false);
  DB().ExecWriteSQL(
    1, QString("insert into PassGroupEditView (idPassGroup,idParent,ReadAccess,WriteAccess) values(%1,%2,-1,-1)").arg(Child).arg(Group),
    false);
  EXPECT_EQ(GetItemParentID(DB(), Child), Group);
  EXPECT_EQ(GetItemParentID(DB(), Group), 0);
  // -1 means there is no such row, while 0 means a stored item without a parent; callers must keep
  // the two apart.
  EXPECT_EQ(GetItemParentID(DB(), CreateID(itPassGroup)), -1);
  EXPECT_EQ(GetItemParentID(DB(), Vault.AddEntry("no parent column")), 0);

  const int64_t Entry = OldEntry("e", -1, -1);
  SetItemLastChanged(DB(), false, Entry);
  EXPECT_EQ(State(Entry), "-1,-1,1");
}

TEST_F(ItemAccessTest, BulkDeleteRestoreAndExistence)
{
  const int64_t A = Vault.AddEntry("a"), B = Vault.AddEntry("b"), C = Vault.AddEntry("c");
  EXPECT_TRUE(ItemIsStored(DB(), A));
  EXPECT_FALSE(ItemIsStored(DB(), CreateID(itPassEntry)));

  // Deleting removes the rows themselves, unlike the Status of 1 that the restore further down
  // sets back to 0.
  DeleteItemRows(DB(), IDs({A, B}), itPassEntry, false);
  EXPECT_FALSE(ItemIsStored(DB(), A));
  EXPECT_FALSE(ItemIsStored(DB(), B));
  EXPECT_TRUE(ItemIsStored(DB(), C));
  DeleteItemRows(DB(), "", itPassEntry, false);

  DB().ExecWriteSQL(1, QString("update PassEntries set Status=1 where idPassEntry=%1").arg(C), false);
  UndeleteItemRows(DB(), IDs({C}), itPassEntry, false);
  EXPECT_EQ(DB().ReadFieldAsInteger(QString("select Status from PassEntries where idPassEntry=%1").arg(C)), 0);

  // Inside the caller's transaction nothing is committed for it.
  DB().StartTransaction(1);
  // The last argument says that the caller's transaction is open. Had the helper committed, the
  // rollback would have nothing to undo and the entry would be gone.
  DeleteItemRows(DB(), IDs({C}), itPassEntry, true);
  DB().RollbackTransaction(1);
  EXPECT_TRUE(ItemIsStored(DB(), C));
}

TEST_F(ItemAccessTest, MembersAreReplaced)
{
  const int64_t Group = CreateID(itPassGroup);
  const QString E1 = QString::number(Vault.AddEntry("1")), E2 = QString::number(Vault.AddEntry("2"));
  auto Members = [&] {
    return DB().ReadFieldAsString(
      QString("select list(idContact) from (select idContact from Assignees where idTask=%1 order by idContact)").arg(Group));
  };
  StoreAssignees(DB(), {E1, E2}, false, Group);
  // Text order equals the numeric order of the query as long as both ids have the same number of
  // digits.
  EXPECT_EQ(Members(), E1 < E2 ? E1 + "," + E2 : E2 + "," + E1);
  StoreAssignees(DB(), {E2}, false, Group);
  EXPECT_EQ(Members(), E2);
  StoreAssignees(DB(), {}, false, Group);
  EXPECT_EQ(Members(), "");
  // The first id is valid, so a replacement that was not undone as a whole could leave it stored.
  EXPECT_THROW(StoreAssignees(DB(), {E1, "not an id"}, false, Group), Exception);
  EXPECT_EQ(Members(), "");  // the failed replacement left nothing behind
  EXPECT_FALSE(DB().InTransaction(1));
}

TEST_F(ItemAccessTest, AnOccurrenceRepeatsThroughItsSeriesMaster)
{
  const int64_t Master = CreateID(itTask), Occurrence = CreateID(itTask), Single = CreateID(itTask);
  // The master names itself as parent, the occurrence names the master, and the single task has 0.
  // Only the master gets a RepeatInfo row, so the occurrence can be found repeating only through
  // its parent.
  for (auto [id, Parent] : {std::pair{Master, Master}, {Occurrence, Master}, {Single, int64_t(0)}})
    DB().ExecWriteSQL(1,
                      QString("insert into TaskEditView (idTask,idParent,ReadAccess,WriteAccess,Title) values(%1,%2,-1,-1,'t')")
                        .arg(id)
                        .arg(Parent),
                      false);
  DB().ExecWriteSQL(1, QString("insert into RepeatInfo (idTask,RepeatType) values(%1,1)").arg(Master), false);
  EXPECT_TRUE(IsItemRepeating(DB(), Master));
  EXPECT_TRUE(IsItemRepeating(DB(), Occurrence));
  EXPECT_FALSE(IsItemRepeating(DB(), Single));
  EXPECT_EQ(GetItemTypeImageIndex(&DB(), Occurrence), 28);
  EXPECT_EQ(GetItemTypeImageIndex(&DB(), Single), 21);
}
}
