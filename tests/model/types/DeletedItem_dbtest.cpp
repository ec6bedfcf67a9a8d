/*
 * Checks light item lists, which read rows of several kinds into one simple form, and the pruning
 * of history tables. Rows are mostly inserted by SQL, through the helpers here and those of the
 * test library, which lets a test choose status, access mask and age freely. The list of all items
 * obeys flags for trashed and private rows, while the trash list goes by status alone. The pruning
 * tests fill history tables with versions of known age and count what is left.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "model/types/DeletedItem.h"

using namespace ZelkTest;

// Light rows of items of every kind: the trash, the all-items list, counts and the pruning of
// earlier versions.
namespace
{
class DeletedItemTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  // Both access masks are -1, so every bit is set. The path and a deletion time are written for
  // live groups too, so that a list leaving them out can be told from a row that has none.
  int64_t AddGroupRow(const QString& Subject, int Status = 0)
  {
    const int64_t ID = CreateID(itPassGroup);
    WriteRow(DB(),
             "insert into PassGroupEditView (idPassGroup,ReadAccess,WriteAccess,Subject,Status,Path,Deleted) "
             "values(:P0,-1,-1,:P1,:P2,:P3,current_timestamp)",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsInt64(ID);
               SQL.Params(1).SetAsUTF8String(Subject);
               SQL.Params(2).SetAsInteger(Status);
               SQL.Params(3).SetAsUTF8String("\\Web\\");
             });
    return ID;
  }
  void AddAttachmentRow(int64_t idParent, const QString& FileName)
  {
    WriteRow(DB(), "insert into AttachmentEditView (idAttachment,idParent,FileName) values(:P0,:P1,:P2)",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsInt64(CreateID(itAttachment));
               SQL.Params(1).SetAsInt64(idParent);
               SQL.Params(2).SetAsUTF8String(FileName);
             });
  }
  // Versions of a password entry, the i-th replaced DaysAgo[i] days ago.
  void AddEntryVersions(int64_t idEntry, std::initializer_list<int> DaysAgo)
  {
    // The days are put into the SQL text and taken off the current time, where a plain number
    // counts as days.
    for (int Days : DaysAgo)
      WriteRow(DB(),
               QString("insert into HistPassEntries (idPassEntry,ReadAccess,WriteAccess,LastChanged,idEditor,Subject) "
                       "values(:P0,-1,-1,current_timestamp-%1,1,'v')")
                 .arg(Days),
               [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(idEntry); });
  }
  // These versions are all from now, so a limit in days leaves them alone and only a limit in
  // number can remove them.
  void AddNoteVersions(int64_t idNote, int Count)
  {
    for (int I = 0; I < Count; ++I)
      WriteRow(DB(),
               "insert into HistNotes (idNote,ReadAccess,WriteAccess,LastChanged,idEditor,Title) "
               "values(:P0,-1,-1,current_timestamp,1,'v')",
               [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(idNote); });
  }
  int Versions(const char* Table) { return DB().ReadFieldAsInteger(QString("select count(*) from %1").arg(Table)); }

  // Sorted, so that no test depends on the order of loading. Duplicates stay, which the test of
  // LoadByID needs.
  static QStringList Subjects(const TDeletedItemList& List)
  {
    QStringList Result;
    for (int I = 0; I < List.Count(); ++I)
      Result << List[I]->FSubject;
    Result.sort();
    return Result;
  }

  TModelTestVault Vault;
};

TEST_F(DeletedItemTest, AllItemsOfEveryKindAreTheKindsOfThisEditionAndTheCountAgrees)
{
  AddEntryRow(DB(), {.Subject = "live"});
  AddEntryRow(DB(), {.Subject = "trashed", .Status = 1});
  AddGroupRow("group");
  // The note and its tab appear in neither expected list: they are not among the kinds offered,
  // even with all types asked for.
  const int64_t Note = AddNote(DB(), AddNoteTree(DB()), "<b>note</b>");
  AddNoteTab(DB(), Note, "tab");

  const struct
  {
    bool IncludeDeleted;
    QStringList Expected;
  } Cases[] = {
    {false, {"group", "live"}},
    {true, {"group", "live", "trashed"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.IncludeDeleted);
    TAllItemList List(DB());
    List.Load(AllItemTypes, Case.IncludeDeleted, true);
    EXPECT_EQ(Subjects(List), Case.Expected);
    // The count comes from a separate function, so it has to apply the same filters as the list.
    EXPECT_EQ(AllItemsCount(DB(), AllItemTypes, Case.IncludeDeleted, true), List.Count());
  }

  // Only the kinds asked for.
  TAllItemList Groups(DB());
  // Notes are asked for as well, which adds nothing.
  Groups.Load(ItemTypeBit(itPassGroup) | ItemTypeBit(itNote), false, false);
  EXPECT_EQ(Subjects(Groups), QStringList{"group"});
  EXPECT_EQ(Groups[0]->FItemType, itPassGroup);
  EXPECT_EQ(Groups[0]->FReadAccess, ~uint64_t(0));
  // The row has a deletion time and a path in the database, but this load leaves both at their
  // defaults.
  EXPECT_EQ(Groups[0]->FDeleted, TDateTime());
  EXPECT_TRUE(Groups[0]->FPath.isEmpty());
}

TEST_F(DeletedItemTest, PrivateRowsAreSkippedUnlessAskedForButTrashRowsNever)
{
  AddEntryRow(DB(), {.Subject = "public"});
  // A mask without any bit makes a row private. The shared entry after it has only bit 40 set,
  // which would be lost, and the entry taken for private, if the mask were cut to 32 bits.
  AddEntryRow(DB(), {.Subject = "private", .ReadAccess = 0});
  // Shared with a user of the upper half of the mask only: not private.
  AddEntryRow(DB(), {.Subject = "shared", .ReadAccess = int64_t(1) << 40});
  AddEntryRow(DB(), {.Subject = "private and trashed", .Status = 1, .ReadAccess = 0});

  TAllItemList List(DB());
  List.Load(ItemTypeBit(itPassEntry), false, false);
  EXPECT_EQ(Subjects(List), QStringList({"public", "shared"}));
  // The flag takes effect with the next Load, which replaces the rows.
  List.FLoadPrivate = true;
  List.Load(ItemTypeBit(itPassEntry), false, false);
  EXPECT_EQ(Subjects(List), QStringList({"private", "public", "shared"}));
  // The count includes the private entry, so it agrees with the list only when the list loads
  // private rows too.
  EXPECT_EQ(AllItemsCount(DB(), ItemTypeBit(itPassEntry), false, false), 3);

  // No flag is set on this list, yet the private entry is there.
  TDeletedItemList Trash(DB());
  Trash.LoadAll();
  EXPECT_EQ(Subjects(Trash), QStringList{"private and trashed"});
}

TEST_F(DeletedItemTest, LoadByIDAddsTheRowOfAnOfferedKindEachTime)
{
  const int64_t Entry = AddEntryRow(DB(), {.Subject = "entry"});
  const int64_t Trashed = AddEntryRow(DB(), {.Subject = "trashed", .Status = 1});
  const int64_t Note = AddNote(DB(), AddNoteTree(DB()), "note");

  TAllItemList List(DB());
  // A note is not an offered kind, so its id adds nothing.
  List.LoadByID(false, Note);
  EXPECT_EQ(List.Count(), 0);
  List.LoadByID(false, Trashed);
  EXPECT_EQ(List.Count(), 0);
  // Unlike Load, this call adds to what is there and does not look for duplicates: the same id
  // twice gives two rows.
  List.LoadByID(false, Entry);
  List.LoadByID(false, Entry);
  List.LoadByID(true, Trashed);
  EXPECT_EQ(Subjects(List), QStringList({"entry", "entry", "trashed"}));
}

TEST_F(DeletedItemTest, TrashRowsCarryPathDeletionTimePlainTitleAndAttachmentNames)
{
  const int64_t Group = AddGroupRow("old group", 1);
  // The three names cover a plain file, an inline picture with a name after the bar, and one with
  // an identifier only. The first gives "a.txt", the second "inline.png", and the third is left
  // out of the joined names.
  AddAttachmentRow(Group, "a.txt");
  AddAttachmentRow(Group, "cid:17|inline.png");
  AddAttachmentRow(Group, "cid:18");
  AddNote(DB(), AddNoteTree(DB()), "<b>bold</b> plan", QString(), 1);
  // This group has a deletion time as well but status 0, so it stays out of the trash: the status
  // decides.
  AddGroupRow("live group");

  TDeletedItemList Trash(DB());
  Trash.LoadAll();
  ASSERT_EQ(Subjects(Trash), QStringList({"bold plan", "old group"}));
  // Loading one id adds its row to the two already there, which makes it the third.
  Trash.Load(Group);
  ASSERT_EQ(Trash.Count(), 3);
  const TDeletedItem* Row = Trash[2];
  EXPECT_EQ(Row->FidItem, Group);
  EXPECT_EQ(Row->FPath, "\\Web\\");
  EXPECT_GT(Row->FDeleted, TDateTime());
  // Trash rows carry no masks.
  EXPECT_EQ(Row->GetStatus(), 1);
  EXPECT_EQ(Trash[2]->GetAttachmentNames(), "a.txt, inline.png");
}

TEST_F(DeletedItemTest, PruningHistoryKeepsWhatTheLimitsAllow)
{
  // Zero switches a limit off. With 90 days, the entry's versions of 200 and 100 days ago go and
  // five stay. With 90 days and three versions, the count cuts those five down to three.
  const struct
  {
    int Days, Count;
    int EntryVersions, NoteVersions;
  } Cases[] = {
    // Versions of the entry: replaced 200, 100, 50, 10, 5, 2 and 1 days ago; of the note: 7 now.
    {90, 0, 5, 7},
    {0, 5, 5, 5},
    {90, 3, 3, 3},
    // No limit at all: nothing goes.
    {0, 0, 7, 7},
  };
  const int64_t Entry = Vault.AddEntry("entry");
  const int64_t Note = AddNote(DB(), AddNoteTree(DB()), "note");
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(QString("%1 days, %2 versions").arg(Case.Days).arg(Case.Count).toStdString());
    // Both tables are emptied before each case, as versions left by the one before would be
    // counted too.
    DB().ExecWriteSQL(1, "delete from HistPassEntries", false);
    DB().ExecWriteSQL(1, "delete from HistNotes", false);
    AddEntryVersions(Entry, {200, 100, 50, 10, 5, 2, 1});
    AddNoteVersions(Note, 7);
    ASSERT_EQ(GetHistoryCount(DB()), 14);

    DeleteItemsHistory(DB(), Case.Days, Case.Count);
    EXPECT_EQ(Versions("HistPassEntries"), Case.EntryVersions);
    EXPECT_EQ(Versions("HistNotes"), Case.NoteVersions);
    EXPECT_EQ(GetHistoryCount(DB()), Case.EntryVersions + Case.NoteVersions);
  }
}

// A limit of versions holds for each item: a busy entry does not take the versions of a quiet one.
TEST_F(DeletedItemTest, PruningByCountKeepsTheNewestVersionsOfEachItem)
{
  // The quiet entry's versions are the older ones. A limit of three over the whole table would
  // keep just the busy entry's 6, 5 and 4 and take both of the quiet one's.
  const int64_t Busy = Vault.AddEntry("busy");
  const int64_t Quiet = Vault.AddEntry("quiet");
  DB().ExecWriteSQL(1, "delete from HistPassEntries", false);
  AddEntryVersions(Quiet, {30, 20});
  // The versions of 6, 5 and 4 days ago should stay. The limit of 6.5 days used at the end lies
  // between 6 and 7, with half a day to spare for the time the test takes.
  AddEntryVersions(Busy, {9, 8, 7, 6, 5, 4});
  DeleteItemsHistory(DB(), 0, 3);
  auto versionsOf = [&](int64_t id) {
    return DB().ReadFieldAsInteger(QString("select count(*) from HistPassEntries where idPassEntry=%1").arg(id));
  };
  EXPECT_EQ(versionsOf(Busy), 3);
  EXPECT_EQ(versionsOf(Quiet), 2);
  // The ones kept are the newest.
  EXPECT_EQ(DB().ReadFieldAsInteger(QString("select count(*) from HistPassEntries where idPassEntry=%1 and "
                                            "LastChanged<current_timestamp-6.5")
                                      .arg(Busy)),
            0);
}
}
