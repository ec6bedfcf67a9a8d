#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestDevices.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "foundation/core/FileUtils.h"
#include "foundation/settings/Params.h"
#include "model/items/UndoStack.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// Undo and redo of the changes made through registered lists, checked against what the vault
// holds afterwards.
namespace
{
class UndoStackTest : public ::testing::Test
{
protected:
  UndoStackTest()
  {
    Stack.RegisterList(Entries);
    Stack.RegisterList(Groups);
  }

  TDB& DB() { return Vault.DB(); }
  // The stored state of an entry, read afresh; null when its row is gone.
  std::unique_ptr<TPassEntryList> Stored(int64_t ID)
  {
    auto List = std::make_unique<TPassEntryList>(DB());
    List->Load(QString::number(ID));
    return List;
  }
  QString StoredField(int64_t ID, int32_t idField)
  {
    auto List = Stored(ID);
    return List->Count() == 1 ? List->Items(0)->GetFieldByID(idField) : QStringLiteral("<gone>");
  }
  int Rows(const QString& SQLText, int64_t ID) { return DB().ReadFieldAsInteger(SQLText, ID); }
  int EntryRows(int64_t ID) { return Rows("select count(*) from PassEntries where idPassEntry=:P0", ID); }
  TPassEntry* AddEntry(const QString& Title, const QString& Password)
  {
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(801, Title);
    Entry->SetFieldByID(803, Password);
    Entry->Store(false);
    return Entry;
  }
  void AddAttachment(TZELKItem& Item, const QString& Name, const QByteArray& Bytes)
  {
    TAttachment* Attachment = Item.GetAttachments().AddNew();
    Attachment->SetFileName(Name);
    TReadBuffer Content(Bytes);
    Attachment->LoadDataFromStream(Content);
  }
  // File names and contents of the stored attachments of an item.
  std::map<QString, QByteArray> StoredAttachments(int64_t idItem)
  {
    TAttachmentList List(DB(), idItem);
    List.Load(true);
    std::map<QString, QByteArray> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result[List[I]->GetFileName()] = List[I]->GetDataStream().data();
    return Result;
  }

  // The private temporary folder, where the copies keep their large attachments.
  SettingsSandbox Settings;
  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
  TPassEntryList Entries{Vault.DB()};
  TPassGroupList Groups{Vault.DB()};
  TUndoStack Stack{Vault.DB()};
};
}

TEST_F(UndoStackTest, UndoOfAnEditRestoresTheOldValuesAsTheNewestChangeAndRedoTheNewOnes)
{
  TPassEntry* Entry = AddEntry("Bank", "old secret");
  const int64_t ID = Entry->GetidItem();
  Clock.Advance(60000);
  Entry->SetFieldByID(801, "Bank of Here");
  Entry->SetFieldByID(803, "new secret");
  Entry->Store(false);

  // The addition and the edit: two groups, the edit one entry with the old state kept.
  ASSERT_EQ(Stack.UndoGroupCount(), 2);
  const TUndoGroup& Edit = Stack.UndoGroup(1);
  ASSERT_EQ(Edit.Count(), 1);
  EXPECT_EQ(Edit.Action(0), iaModify);
  ASSERT_NE(Edit.Copies(itPassEntry), nullptr);
  EXPECT_EQ(static_cast<TPassEntry*>(Edit.Copies(itPassEntry)->Get(0))->GetFieldByID(803), "old secret");

  Clock.Advance(60000);
  Stack.Undo();
  EXPECT_EQ(StoredField(ID, 801), "Bank");
  EXPECT_EQ(StoredField(ID, 803), "old secret");
  const double Expected = (Clock.Now() + 0.5 / 86400).Value();
  EXPECT_NEAR(Stored(ID)->Items(0)->GetLastChanged().Value(), Expected, 0.002 / 86400);
  EXPECT_TRUE(Stack.CanUndo());  // the addition
  EXPECT_TRUE(Stack.CanRedo());

  Stack.Redo();
  EXPECT_EQ(StoredField(ID, 801), "Bank of Here");
  EXPECT_EQ(StoredField(ID, 803), "new secret");
  EXPECT_FALSE(Stack.CanRedo());
}

TEST_F(UndoStackTest, UndoOfAnAdditionDeletesTheEntryAndRedoBringsItBack)
{
  const int64_t ID = AddEntry("Mail", "pw")->GetidItem();
  ASSERT_EQ(Stack.UndoGroupCount(), 1);
  EXPECT_EQ(Stack.UndoGroup(0).Action(0), iaAdd);
  EXPECT_EQ(Stack.UndoGroup(0).Copies(itPassEntry), nullptr);  // nothing to keep of a new item

  Stack.Undo();
  EXPECT_EQ(EntryRows(ID), 0);
  EXPECT_FALSE(Stack.CanUndo());
  Stack.Redo();
  EXPECT_EQ(StoredField(ID, 801), "Mail");
  EXPECT_EQ(StoredField(ID, 803), "pw");
}

// Deleting removes the rows, the attachments and the memberships; undo brings back the
// entries, every attachment (the large ones kept in files meanwhile, not in memory), and their
// places in their groups.
TEST_F(UndoStackTest, UndoOfADeletionRestoresTheEntriesWithAllTheirAttachmentsAndGroups)
{
  TPassEntry* A = AddEntry("A", "pa");
  TPassEntry* B = AddEntry("B", "pb");
  const int64_t idA = A->GetidItem(), idB = B->GetidItem();
  AddAttachment(*A, "note.txt", "small attachment");
  AddAttachment(*B, "key.bin", QByteArray("\x00\x01\xff\xfe", 4));
  // Over the size kept in memory, and not all alike, so that a wrong or cut copy shows.
  QByteArray Big(MaxUndoAttachmentSize + 1, 'x');
  for (qsizetype I = 0; I < Big.size(); I += 4093)
    Big[I] = static_cast<char>(I / 4093);
  AddAttachment(*B, "big.img", Big);
  A->SetFieldByID(802, "alice");
  A->Store(false);
  B->SetFieldByID(802, "bob");
  B->Store(false);
  TPassGroup* Group = Groups.AddNew();
  Group->SetTitle("Web");
  Group->Store(false);
  Group->SetPassEntries({QString::number(idA), QString::number(idB)});
  const int64_t idGroup = Group->GetidItem();
  const int GroupsBefore = Stack.UndoGroupCount();

  Entries.DeleteItems(QString::number(idA) + "," + QString::number(idB), true, false);
  ASSERT_EQ(EntryRows(idA) + EntryRows(idB), 0);
  ASSERT_EQ(Rows("select count(*) from Assignees where idTask=:P0", idGroup), 0);
  ASSERT_EQ(Stack.UndoGroupCount(), GroupsBefore + 1);  // one transaction, one group
  const TZELKItemList* Copies = Stack.UndoGroup(GroupsBefore).Copies(itPassEntry);
  ASSERT_NE(Copies, nullptr);
  int InFiles = 0;
  for (int I = 0; I < Copies->Count(); ++I)
    for (int J = 0; J < Copies->Get(I)->GetAttachments().Count(); ++J)
    {
      TAttachment& Kept = *Copies->Get(I)->GetAttachments().Get(J);
      EXPECT_EQ(Kept.IsDataInFile(), Kept.FFileName == "big.img") << Kept.FFileName.toStdString();
      EXPECT_NE(Kept.IsDataLoaded(), Kept.IsDataInFile()) << Kept.FFileName.toStdString();
      if (Kept.IsDataInFile())
      {
        QBuffer Content;
        Content.open(QIODevice::WriteOnly);
        Kept.StoreDataToStream(Content);
        EXPECT_TRUE(Content.data() == Big) << "the content read from the file";
        ++InFiles;
      }
    }
  EXPECT_EQ(InFiles, 1);
  EXPECT_EQ(FindFiles(Params::TempFolder, "*").size(), 1);

  Stack.Undo();
  EXPECT_EQ(StoredField(idA, 802), "alice");
  EXPECT_EQ(StoredField(idB, 802), "bob");
  EXPECT_EQ(StoredField(idB, 803), "pb");
  EXPECT_EQ(StoredAttachments(idA), (std::map<QString, QByteArray>{{"note.txt", "small attachment"}}));
  EXPECT_EQ(StoredAttachments(idB),
            (std::map<QString, QByteArray>{{"key.bin", QByteArray("\x00\x01\xff\xfe", 4)}, {"big.img", Big}}));
  TPassGroupList Read(DB());
  Read.Load(QString::number(idGroup));
  ASSERT_EQ(Read.Count(), 1);
  QStringList Both{QString::number(idA), QString::number(idB)};
  Both.sort();  // members are kept sorted
  EXPECT_EQ(Read.Items(0)->GetLoadedPassEntries(), Both);
  EXPECT_EQ(Read.Items(0)->FSubject, "Web");

  Stack.Redo();
  EXPECT_EQ(EntryRows(idA) + EntryRows(idB), 0);
  EXPECT_EQ(Rows("select count(*) from Assignees where idTask=:P0", idGroup), 0);

  // A change after the undo drops the undone deletion, and the file of its copy with it.
  Stack.Undo();
  AddEntry("after", "x");
  EXPECT_TRUE(FindFiles(Params::TempFolder, "*").isEmpty());
}

TEST_F(UndoStackTest, AChangeAfterUndosDropsTheUndoneGroupsAndTheRedoSteps)
{
  TPassEntry* Entry = AddEntry("one", "1");
  for (const char* Title : {"two", "three"})
  {
    Entry->SetFieldByID(801, Title);
    Entry->Store(false);
  }
  ASSERT_EQ(Stack.UndoGroupCount(), 3);
  Stack.Undo();
  Stack.Undo();
  EXPECT_EQ(StoredField(Entry->GetidItem(), 801), "one");
  EXPECT_EQ(Stack.RedoGroupCount(), 2);

  TPassEntry* Other = AddEntry("other", "x");
  EXPECT_EQ(Stack.UndoGroupCount(), 2);  // the addition of "one" and this one
  EXPECT_FALSE(Stack.CanRedo());
  EXPECT_EQ(Stack.RedoGroupCount(), 0);
  Stack.Undo();
  EXPECT_EQ(EntryRows(Other->GetidItem()), 0);
  EXPECT_EQ(StoredField(Entry->GetidItem(), 801), "one");
}

TEST_F(UndoStackTest, UndoRedoUndoOfOneGroupReusesItsRedoStep)
{
  TPassEntry* Entry = AddEntry("one", "1");
  Entry->SetFieldByID(801, "two");
  Entry->Store(false);
  Stack.Undo();
  Stack.Redo();
  Stack.Undo();
  EXPECT_EQ(Stack.RedoGroupCount(), 1);
  EXPECT_EQ(StoredField(Entry->GetidItem(), 801), "one");
  Stack.Redo();
  EXPECT_EQ(StoredField(Entry->GetidItem(), 801), "two");
}

TEST_F(UndoStackTest, ChangesBeforeTheCommitFormOneGroupAndAStoreOfARecordedItemAddsNothing)
{
  TPassEntry* A = AddEntry("A", "1");
  TPassEntry* B = AddEntry("B", "2");
  const int Before = Stack.UndoGroupCount();
  DB().StartTransaction(1);
  A->SetFieldByID(801, "A2");
  B->SetFieldByID(801, "B2");
  A->Store(true);
  B->Store(true);
  A->SetFieldByID(802, "again");
  A->Store(true);
  DB().CommitTransaction(1);
  ASSERT_EQ(Stack.UndoGroupCount(), Before + 1);
  EXPECT_EQ(Stack.UndoGroup(Before).Count(), 2);

  Stack.Undo();
  EXPECT_EQ(StoredField(A->GetidItem(), 801), "A");
  EXPECT_EQ(StoredField(A->GetidItem(), 802), "");
  EXPECT_EQ(StoredField(B->GetidItem(), 801), "B");
}

// An explicit group with no change in it is dropped and leaves the stack as it was: undo then
// undoes the change before it instead of reaching past the list.
TEST_F(UndoStackTest, AnEmptyExplicitGroupLeavesNothingToUndo)
{
  TPassEntry* Entry = AddEntry("kept", "1");
  Stack.BeginUndoGroup();
  Stack.EndUndoGroup();
  EXPECT_EQ(Stack.UndoGroupCount(), 1);
  EXPECT_EQ(Stack.UndoGroupIndex(), 0);
  Stack.Undo();
  EXPECT_EQ(EntryRows(Entry->GetidItem()), 0);
  Stack.BeginUndoGroup();
  Stack.EndUndoGroup();
  EXPECT_FALSE(Stack.CanUndo());
  Stack.Undo();  // nothing: no crash, nothing written
  EXPECT_EQ(Stack.UndoGroupIndex(), -1);
}

// A change of many items the view makes itself (entries dropped on a group) is recorded
// through AddItems; undo puts the members back.
TEST_F(UndoStackTest, UndoOfAMembershipChangeRecordedByTheViewPutsTheMembersBack)
{
  const QString idA = QString::number(AddEntry("A", "1")->GetidItem());
  const QString idB = QString::number(AddEntry("B", "2")->GetidItem());
  TPassGroup* Source = Groups.AddNew();
  Source->SetTitle("Source");
  Source->Store(false);
  Source->SetPassEntries({idA, idB});
  TPassGroup* Target = Groups.AddNew();
  Target->SetTitle("Target");
  Target->Store(false);
  const QString BothGroups = QString::number(Source->GetidItem()) + "," + QString::number(Target->GetidItem());

  Stack.AddItems(BothGroups, Groups, iaModify);
  Source->DeletePassEntry(idA);
  Target->AddPassEntry(idA);
  Groups.Store(false);
  const auto Members = [&](TPassGroup* Group) {
    TPassGroupList Read(DB());
    Read.Load(QString::number(Group->GetidItem()));
    return Read.Items(0)->GetLoadedPassEntries();
  };
  ASSERT_EQ(Members(Source), QStringList{idB});
  ASSERT_EQ(Members(Target), QStringList{idA});

  Stack.Undo();
  QStringList Both{idA, idB};
  Both.sort();  // members are kept sorted
  EXPECT_EQ(Members(Source), Both);
  EXPECT_EQ(Members(Target), QStringList{});
  Stack.Redo();
  EXPECT_EQ(Members(Source), QStringList{idB});
  EXPECT_EQ(Members(Target), QStringList{idA});
}
