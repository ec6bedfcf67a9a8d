/*
 * Trees reach these tests in two ways: as rows inserted straight into the vault with SQL, which a
 * list sees after Load, and as trees made in memory by AddNew, which Store writes out. The checks
 * compare loaded objects with stored rows, since a name may differ between the two. The fixture
 * builds a new vault per test, so row counts start from no trees, and its language object makes
 * new names begin with "T1926".
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "model/types/TreeInfo.h"

using namespace ZelkTest;

// Note trees (and, through the same classes, to-do lists): names, the subscription prefix,
// numbering of new trees, the per-user row and the default tree.
namespace
{
class TreeInfoTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  // A tree row as another user or program wrote it; its id.
  int32_t AddTree(const QString& Name, int64_t WriteAccess = -1, int32_t idAccount = 1)
  {
    const auto ID = static_cast<int32_t>(CreateID(itNoteTree));
    // WriteAccess -1 has all bits set and makes a writable tree; the tests pass 0 to get a
    // read-only one.
    WriteRow(DB(),
             "insert into NoteTreeEditView (idNoteTree,idAccount,ReadAccess,WriteAccess,Name) "
             "values(:P0,:P1,-1,:P2,:P3)",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsInteger(ID);
               SQL.Params(1).SetAsInteger(idAccount);
               SQL.Params(2).SetAsInt64(WriteAccess);
               SQL.Params(3).SetAsUTF8String(Name);
             });
    return ID;
  }
  QString StoredName(int32_t ID)
  {
    return DB().ReadFieldAsUTF8String("select Name from NoteTreeEditView where idNoteTree=:P0", ID);
  }
  int64_t Number(const QString& SQLText) { return DB().ReadFieldAsInt64(SQLText); }

  TTestLanguage Language{1926};
  TModelTestVault Vault;
};

TEST_F(TreeInfoTest, ASubscribedTreeHidesItsPrefixIsReadOnlyForItsEditorAndKeepsThePrefixWhenStored)
{
  const int32_t ID = AddTree("_$subscription$_Team");
  TNoteTreeInfoList Trees(DB());
  Trees.Load();
  ASSERT_EQ(Trees.Count(), 1);
  TTreeInfo* Tree = Trees.Items(0);
  EXPECT_EQ(Tree->GetName(), "Team");
  EXPECT_TRUE(Tree->GetSubscribed());
  // AddTree gave the row full write access and account 1, so the read-only state comes from the
  // prefix in the name, not from the access columns.
  EXPECT_TRUE(Tree->GetReadOnly()) << "the tree's own editor may not change it either";
  Tree->SetName("Renamed");
  Tree->SetColor(0x00FF00);
  EXPECT_EQ(Tree->GetName(), "Team");
  EXPECT_FALSE(Tree->GetModified());

  // The ignored setters left nothing to save, so the account change gives Store something to
  // write. The name must then go out with the prefix that GetName leaves off.
  Tree->SetidAccount(2);
  Tree->Store(false);
  EXPECT_EQ(StoredName(ID), "_$subscription$_Team");
}

TEST_F(TreeInfoTest, ANewTreeTakesTheNumberAfterTheHighestOneFollowingTheStem)
{
  const struct
  {
    const char* Name;
    std::vector<QString> Names;
    QString Expected;
  } Cases[] = {
    {"no trees", {}, "T1926 1"},
    {"numbers 1 and 3", {"T1926 1", "T1926 3"}, "T1926 4"},
    {"a stem without a number counts as 0", {"T1926 x", "Work 7"}, "T1926 1"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TNoteTreeInfoList Trees(DB());
    // Setting FSubject replaces the name AddNew chose. With 1 and 3 taken the next is 3 + 1 = 4,
    // so the gap at 2 stays open; "Work 7" lacks the stem, so its 7 is not counted.
    for (const QString& Name : Case.Names)
      Trees.AddNew()->FSubject = Name;
    EXPECT_EQ(Trees.AddNew()->GetName(), Case.Expected);
  }
}

TEST_F(TreeInfoTest, ATreeStoredForTheFirstTimeIsInsertedWithItsPerUserRowAndReadsBack)
{
  AddTree("T1926 2");
  TNoteTreeInfoList Trees(DB());
  Trees.Load();
  ASSERT_EQ(Trees.Count(), 1);
  TTreeInfo* Tree = Trees.AddNew();
  EXPECT_EQ(Tree->GetName(), "T1926 3");
  EXPECT_EQ(Tree->FIndex, Trees.Items(0)->FIndex + 1);
  EXPECT_EQ(Tree->GetColor(), 0x1FFFFFFF);
  Tree->SetColor(0x0000FF);
  Tree->SetSelectedItem(4711);
  Tree->Store(false);
  const int64_t ID = Tree->GetidItem();
  EXPECT_EQ(Number(QString("select count(*) from NoteTreeUserDataView where idNoteTree=%1").arg(ID)), 1);

  TNoteTreeInfoList Loaded(DB());
  // A second list filtered by ID reads the values from the vault, not from the object just stored;
  // "T1926 2" is left out, hence a count of 1.
  Loaded.Load(QString::number(ID));
  ASSERT_EQ(Loaded.Count(), 1);
  EXPECT_EQ(Loaded.Items(0)->GetName(), "T1926 3");
  EXPECT_EQ(Loaded.Items(0)->GetColor(), 0x0000FF);
  EXPECT_EQ(Loaded.Items(0)->GetSelectedItem(), 4711);
  EXPECT_EQ(Loaded.Items(0)->FIndex, Tree->FIndex);
  EXPECT_EQ(Loaded.Items(0)->GetidAccount(), 1);
}

TEST_F(TreeInfoTest, TheDefaultNoteTreeIsTheFirstWritableOneOrANewStoredOne)
{
  // The read-only tree must be passed over, which forces a new one; "Archive" lacks the stem, so
  // numbering starts at 1.
  const int32_t ReadOnly = AddTree("Archive", 0);
  const int32_t Made = GetDefaultNoteTree(DB(), 0, false);
  EXPECT_NE(Made, ReadOnly);
  EXPECT_EQ(GetItemType(Made), itNoteTree);
  EXPECT_EQ(StoredName(Made), "T1926 1");
  EXPECT_EQ(GetDefaultNoteTree(DB(), 0, false), Made) << "the second call finds the tree the first made";
  EXPECT_EQ(Number("select count(*) from NoteTreeEditView"), 2);

  // Trees of another account are not looked at; a tree made for it belongs to it.
  const int32_t Other = GetDefaultNoteTree(DB(), 2, false);
  EXPECT_NE(Other, Made);
  EXPECT_EQ(Number(QString("select idAccount from NoteTreeEditView where idNoteTree=%1").arg(Other)), 2);
}

TEST_F(TreeInfoTest, TheDefaultNoteTreeIsMadeInTheCallersTransaction)
{
  AddTree("Archive", 0);
  DB().StartTransaction(1);
  // True tells the function that a transaction is already open. If it committed on its own, the
  // row would survive the rollback below.
  const int32_t Made = GetDefaultNoteTree(DB(), 0, true);
  DB().RollbackTransaction(1);
  EXPECT_EQ(Number(QString("select count(*) from NoteTreeEditView where idNoteTree=%1").arg(Made)), 0);
}

TEST_F(TreeInfoTest, DeletingAReadOnlyTreeDoesNothingAndRaisesNoDeleteEvent)
{
  const int32_t ReadOnly = AddTree("Archive", 0);
  const int32_t Writable = AddTree("Work");
  TNoteTreeInfoList Trees(DB());
  Trees.Load();
  int Deleted = 0;
  Trees.OnDelete = [&](TZELKItem&) { ++Deleted; };
  // Both IDs go in one call, so the read-only tree must be skipped without stopping the deletion
  // of the writable one after it.
  Trees.DeleteItems(QString("%1,%2").arg(ReadOnly).arg(Writable), false, false);
  EXPECT_EQ(Deleted, 1);
  EXPECT_EQ(Trees.Count(), 1);
  EXPECT_EQ(Number("select count(*) from NoteTreeEditView"), 1);
  EXPECT_EQ(StoredName(ReadOnly), "Archive");
}

TEST_F(TreeInfoTest, ATreeMovedToTheTrashIsDeletedSinceTheVaultKeepsNoTrashForTrees)
{
  const int32_t Tree = AddTree("Work");
  TNoteTreeInfoList Trees(DB());
  Trees.Load();
  Trees.MoveToTrash(Trees.FindItem(Tree), false);
  EXPECT_EQ(Trees.Count(), 0);
  EXPECT_EQ(Number("select count(*) from NoteTrees"), 0);
}
}
