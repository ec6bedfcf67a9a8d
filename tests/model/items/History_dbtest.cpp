/*
 * Edits items in a vault, then checks which earlier versions are listed for them and what
 * restoring one writes back. Edits go through the edit views, so the database itself records the
 * replaced state; only the orphan case inserts a history row by hand. A THistoryList is loaded by
 * item id, and Restore is called on one of its entries. The list is loaded again after a restore
 * before its names are compared. The fixture's tests run once for each vault kind.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "model/items/History.h"

using namespace ZelkTest;

// Earlier versions of items as the vault's triggers record them, listed and restored.
namespace
{
class HistoryTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  HistoryTest() : Vault(GetParam()) {}

  TDB& DB() { return Vault.DB(); }

  // View and column names cannot be bound as SQL parameters, so they go into the text; the value
  // and the id are bound, which lets a title contain quotes or tags.
  void Edit(const char* View, const char* Column, const char* IDColumn, int64_t id, const QString& Value)
  {
    WriteRow(DB(), QString("update %1 set %2=:P0,LastChanged=current_timestamp where %3=:P1").arg(View, Column, IDColumn),
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsUTF8String(Value);
               SQL.Params(1).SetAsInt64(id);
             });
  }
  void EditEntry(int64_t id, const QString& Subject) { Edit("PassEntryEditView", "Subject", "idPassEntry", id, Subject); }

  QString Subject(int64_t id)
  {
    return DB().ReadFieldAsUTF8String(QString("select Subject from PassEntryEditView where idPassEntry=%1").arg(id));
  }

  static QStringList Names(const THistoryList& List)
  {
    QStringList Result;
    for (int I = 0; I < List.Count(); ++I)
      Result << List[I]->FName;
    return Result;
  }

  TTestLanguage Language{3406};
  TModelTestVault Vault;
};

// Two edits leave two versions, because each records the state it replaces: "first", then
// "second". The current "third" is not listed until the restore replaces it in turn, and the
// restored "first" then leaves the list.
TEST_P(HistoryTest, RestoringTheOlderOfTwoEditsBringsItBackAndKeepsWhatItReplaced)
{
  const int64_t Entry = Vault.AddEntry("<b>first</b>");
  EditEntry(Entry, "second");
  EditEntry(Entry, "third");

  THistoryList List(DB());
  List.Load(Entry);
  // Newest first; titles are tag text shown as plain text.
  ASSERT_EQ(Names(List), QStringList({"second", "first"}));
  EXPECT_GT(List[0]->idHistory, List[1]->idHistory);
  EXPECT_EQ(List[1]->idEditor, 1);
  EXPECT_GT(List[1]->LastChanged, TDateTime());

  List[1]->Restore(Entry);
  EXPECT_EQ(Subject(Entry), "<b>first</b>");
  List.Load(Entry);
  EXPECT_EQ(Names(List), QStringList({"third", "second"}));
}

TEST_P(HistoryTest, AVersionOfAnItemThatIsGoneIsKeptAndTheFailureReported)
{
  // A version left over from an item that is no longer stored.
  const int64_t Gone = CreateID(itPassEntry);
  // Written straight into the history table, since an edit view has no row of this entry to
  // update.
  WriteRow(DB(),
           "insert into HistPassEntries (idPassEntry,ReadAccess,WriteAccess,LastChanged,idEditor,Subject) "
           "values(:P0,-1,-1,current_timestamp,1,:P1)",
           [&](TSQL& SQL) {
             SQL.Params(0).SetAsInt64(Gone);
             SQL.Params(1).SetAsUTF8String("orphan");
           });

  THistoryList List(DB());
  List.Load(Gone);
  ASSERT_EQ(Names(List), QStringList{"orphan"});
  try
  {
    List[0]->Restore(Gone);
    FAIL() << "the restore reported success";
  }
  catch (const Exception& E)
  {
    EXPECT_EQ(E.Message(), "T3406");
  }
  // A failed restore has to end its own write transaction, or the caller's next write would run
  // inside it.
  EXPECT_FALSE(DB().InTransaction(1));
  List.Load(Gone);
  EXPECT_EQ(Names(List), QStringList{"orphan"});
}

TEST_P(HistoryTest, ANoteListsItsChangedTabsAndRestoresThemWithoutItsTitle)
{
  const int64_t Tree = CreateID(itNoteTree), Note = CreateID(itNote), Tab = CreateID(itNoteTab);
  DB().ExecWriteSQL(1, QString("insert into NoteTreeEditView (idNoteTree,idAccount,ReadAccess,WriteAccess) values(%1,1,-1,-1)").arg(Tree),
                    false);
  DB().ExecWriteSQL(1,
                    QString("insert into NoteEditView (idNote,idParent,idNoteTree,ReadAccess,WriteAccess) values(%1,0,%2,-1,-1)")
                      .arg(Note)
                      .arg(Tree),
                    false);
  Edit("NoteEditView", "Title", "idNote", Note, "Title 1");
  DB().ExecWriteSQL(
    1, QString("insert into NoteTabEditView (idNoteTab,idNote,ReadAccess,WriteAccess) values(%1,%2,-1,-1)").arg(Tab).arg(Note),
    false);
  Edit("NoteTabEditView", "Name", "idNoteTab", Tab, "Tab A");
  Edit("NoteTabEditView", "Name", "idNoteTab", Tab, "Tab B");  // records "Title 1" with "Tab A"
  Edit("NoteEditView", "Title", "idNote", Note, "Title 2");  // records "Title 1" alone

  THistoryList List(DB());
  List.Load(Note);
  // Only the two newest are compared, so the result does not depend on what the edits that first
  // filled the title and the name recorded.
  ASSERT_EQ(Names(List).mid(0, 2), QStringList({"Title 1", "Title 1 - Tab A"}));

  List[1]->Restore(Note);
  EXPECT_EQ(DB().ReadFieldAsUTF8String(QString("select Name from NoteTabEditView where idNoteTab=%1").arg(Tab)), "Tab A");
  EXPECT_EQ(DB().ReadFieldAsUTF8String(QString("select Title from NoteEditView where idNote=%1").arg(Note)), "Title 2");

  // The note's own version restores its title.
  List.Load(Note);
  // Restoring the tab was a write too and may have added a version in front, so the position is
  // looked up by name.
  const int Own = Names(List).indexOf("Title 1");
  ASSERT_GE(Own, 0);
  List[Own]->Restore(Note);
  EXPECT_EQ(DB().ReadFieldAsUTF8String(QString("select Title from NoteEditView where idNote=%1").arg(Note)), "Title 1");
}

TEST_P(HistoryTest, TypesWithoutHistoryListNothing)
{
  THistoryList List(DB());
  List.Load(CreateID(itPassGroup));
  EXPECT_EQ(List.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Vaults, HistoryTest, BothVaultKinds(), VaultKindName);

TEST(HistoryUpdateFields, EveryColumnIsSetFromTheVersion)
{
  // Each column brings its own leading comma, so the text can follow an assignment already in the
  // statement, and no columns add nothing.
  EXPECT_EQ(GetUpdateFields("Subject,Tags"), ",C.Subject=H.Subject,C.Tags=H.Tags");
  EXPECT_EQ(GetUpdateFields(""), "");
}
}
