/*
 * Works through the tag functions on entries and notes written straight into the vault, then reads
 * the rows back to see which were changed. Tags live in two places that must agree: the tag column
 * of each item, and the colour rows with the program-wide registry of names, colours and shortcuts
 * in Params. Changing the tags of chosen items touches the first, setting a colour the second, and
 * a rename both. The fixture resets the registry around each test and loads the colours once the
 * vault is open.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "model/items/TagStore.h"

using namespace ZelkTest;

// The tag store on plain and encrypted vaults: counting, finding and setting tags over the item
// tables, renaming a tag everywhere with its colour and shortcut, and the colour rows.
namespace
{
class TagStoreTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  TagStoreTest() : Vault(GetParam())
  {
    // As the program does on opening a vault.
    Params::ResetParams();
    LoadTagsColors(DB());
  }
  // The registry is shared by the whole program, so names or colours left in it would reach the
  // tests that run after this one.
  ~TagStoreTest() override { Params::ResetParams(); }

  TDB& DB() { return Vault.DB(); }
  int64_t Entry(const QString& Tags, int Status = 0) { return AddEntryRow(DB(), {"e", Tags, Status, -1, {}}); }
  QString Tags(int64_t ID) { return StoredTags(DB(), ID); }
  // Rows start out with the fixed time OldTime, so any other time means the item was written, even
  // if its tags read the same as before.
  bool Written(int64_t ID) { return StoredLastChanged(DB(), ID) != OldTime; }
  // Builds the comma-separated form that the tag functions take and return; comparisons with it
  // therefore depend on the order of the ids.
  static QString IDs(std::initializer_list<int64_t> List)
  {
    QStringList Texts;
    for (int64_t ID : List)
      Texts << QString::number(ID);
    return Texts.join(',');
  }

  // The colour rows as the vault holds them: "tag=colour" lines, sorted.
  QStringList ColorRows()
  {
    QStringList Rows;
    TSQL& SQL = DB().ExecReadSQL("select Tag,Color from TagColors where Tag not starting with 'arming'");
    for (; !SQL.Eof(); SQL.Next())
      Rows << SQL.Fields(0).AsUTF8String() + "=" + QString::number(SQL.Fields(1).AsInteger());
    SQL.Close();
    // The select asks for no order, so sorting is what makes the rows comparable with a fixed
    // list.
    Rows.sort();
    return Rows;
  }
  // Another program's connection writes a colour row.
  void ForeignColorRow(const QString& Tag, int Color)
  {
    // A connection of its own leaves this program's registry untouched, so the new row becomes
    // known only when the colours are loaded again.
    std::unique_ptr<TDB> Other = CreateDB(DB());
    WriteRow(*Other, "insert into TagColors (Tag,Color) values(:P0,:P1)", [&](TSQL& SQL) {
      SQL.Params(0).SetAsUTF8String(Tag);
      SQL.Params(1).SetAsInteger(Color);
    });
  }

  TTestLanguage Language{3420, 3421};
  TModelTestVault Vault;
};

TEST_P(TagStoreTest, StoreTagsAddsKeepsAndRemovesAndWritesOnlyWhatChanges)
{
  // The first list passed to StoreTags is added where missing, the second is only allowed to stay,
  // and other tags are dropped. With green,old,Red, green may stay, old is in neither list and
  // goes, Red already counts as red and keeps its spelling, and blue is appended: green,Red,blue.
  struct TCase
  {
    const char* Name;
    const char* Stored;
    const char* Expected;  // nullptr: left as it is
  } Cases[] = {
    {"already the target set", "red,blue", nullptr},
    {"added in the add list's order", "", "red,blue"},
    {"a kept tag stays, one in neither list goes", "green,old,Red", "green,Red,blue"},
    {"letter case does not tell tags apart", "RED,BLUE", nullptr},
  };
  std::vector<int64_t> Entries;
  for (const TCase& C : Cases)
    Entries.push_back(Entry(C.Stored));
  const int64_t Note = AddNote(DB(), AddNoteTree(DB()), "n", "old");  // not offered by this edition
  QStringList All;
  for (int64_t ID : Entries)
    All << QString::number(ID);
  // An id without a row and a text that is no number must both be passed over without stopping the
  // rest.
  All << QString::number(Note) << QString::number(CreateID(itPassEntry)) << "no id";

  // The result counts the entries found, including the two that needed no change; the note, the
  // unknown id and the text are left out.
  EXPECT_EQ(StoreTags(DB(), All.join(','), {"red", "blue"}, {"green"}), 4);
  for (size_t i = 0; i < std::size(Cases); ++i)
  {
    SCOPED_TRACE(Cases[i].Name);
    const bool Changes = Cases[i].Expected != nullptr;
    EXPECT_EQ(Tags(Entries[i]), Changes ? Cases[i].Expected : Cases[i].Stored);
    EXPECT_EQ(Written(Entries[i]), Changes);
  }
  EXPECT_EQ(Tags(Note), "old");
}

TEST_P(TagStoreTest, TagsThatWouldNotFitTheirColumnAreRefusedBeforeAnythingIsWritten)
{
  const int64_t Short = Entry("a");
  // The kept 280 characters plus a, b, the 30 characters and three commas make 315, over the
  // column's 300. The short entry comes first and would fit with 34, so it would already be
  // changed if sizes were checked while writing.
  const int64_t Long = Entry(QString(280, 'x'));
  try
  {
    StoreTags(DB(), IDs({Short, Long}), {"a", "b", QString(30, 'y')}, {QString(280, 'x')});
    FAIL() << "no error";
  }
  catch (const ETagError& E)
  {
    EXPECT_EQ(E.Message(), "T3420");
  }
  EXPECT_EQ(Tags(Short), "a");
  EXPECT_FALSE(Written(Short));
  // 300 bytes fit: three-byte characters count as three.
  const QString Euro = QString::fromUtf8("\u20ac");
  // 99 characters of three bytes make 297, and the comma with ab brings it to exactly 300. With
  // 100 of them, a comma and one letter the sum is 302, which is refused.
  EXPECT_EQ(StoreTags(DB(), IDs({Short}), {QString(99, Euro[0]), "ab"}, {}), 1);
  EXPECT_EQ(Tags(Short), QString(99, Euro[0]) + ",ab");
  EXPECT_THROW(StoreTags(DB(), IDs({Short}), {QString(100, Euro[0]), "a"}, {}), ETagError);
}

TEST_P(TagStoreTest, CountsListsAndFindsTheItemsOfATag)
{
  const int64_t Both = Entry("work,home,WORK");
  const int64_t Work = Entry("Work");
  const int64_t Trashed = Entry("work", 1);
  const int64_t Untagged = Entry("");
  const int64_t Note = AddNote(DB(), AddNoteTree(DB()), "n", "work");

  // A list that already has entries keeps them: their counts are reset before counting, so old
  // stays with 0, and newly met tags are appended. The result of 4 is the number of entries found,
  // the untagged one included.
  TTagCountList Counts{{"old", 5}};
  EXPECT_EQ(LoadTagsCounts(DB(), IDs({Both, Work, Trashed, Untagged, Note, CreateID(itPassEntry)}), Counts), 4);
  ASSERT_EQ(Counts.size(), 3u);
  EXPECT_EQ(Counts[0].Count, 0);
  EXPECT_EQ(Counts[1].Tag, "work");
  EXPECT_EQ(Counts[1].Count, 4);  // twice in one entry, once each in two more (one in the trash)
  EXPECT_EQ(Counts[2].Tag, "home");
  // With no ids the counts still go to 0, while the tags themselves remain in the list.
  EXPECT_EQ(LoadTagsCounts(DB(), "", Counts), 0);
  EXPECT_EQ(Counts[1].Count, 0);

  // In use: live items only, each tag once per item.
  LoadTagsAndCounts(DB(), Counts);
  // Unlike the call above, this one rebuilds the list, so old is gone.
  ASSERT_EQ(Counts.size(), 2u);
  EXPECT_EQ(Counts[0].Tag, "work");
  EXPECT_EQ(Counts[0].Count, 2);
  EXPECT_EQ(Counts[1].Tag, "home");
  EXPECT_EQ(Counts[1].Count, 1);

  EXPECT_EQ(LoadItemsOfTag(DB(), "WORK"), IDs({Both, Work}));
  EXPECT_EQ(LoadItemsOfTag(DB(), "home"), IDs({Both}));
  // A lone carriage return stands for any tag: it finds the live entries that have at least one,
  // but not the trashed or the untagged one.
  EXPECT_EQ(LoadItemsOfTag(DB(), "\r"), IDs({Both, Work}));
  EXPECT_EQ(LoadItemsOfTag(DB(), "  "), "");
  EXPECT_EQ(LoadItemsOfTag(DB(), "none"), "");
}

// Tags with blanks, quotes, commas or control characters are stored quoted and read back
// as they were: found by their name, and renamed without gaining quotes.
TEST_P(TagStoreTest, TagsThatAreStoredQuotedReadBackAsWritten)
{
  const QString Odd = "say \"hi\"";
  const int64_t Spaced = Entry("");
  const int64_t Quoted = Entry("");
  EXPECT_EQ(StoreTags(DB(), IDs({Spaced}), {"x y", "plain"}, {}), 1);
  EXPECT_EQ(StoreTags(DB(), IDs({Quoted}), {Odd, "a,b"}, {}), 1);
  // Only a tag that needs it is put in quotes, and a quote inside is doubled, so a comma within a
  // tag is not taken for a separator.
  EXPECT_EQ(Tags(Spaced), "\"x y\",plain");
  EXPECT_EQ(Tags(Quoted), "\"say \"\"hi\"\"\",\"a,b\"");

  EXPECT_EQ(LoadItemsOfTag(DB(), "x y"), IDs({Spaced}));
  // Blanks around the name and letter case do not matter to the search, but the blank inside does.
  EXPECT_EQ(LoadItemsOfTag(DB(), " X Y "), IDs({Spaced}));
  EXPECT_EQ(LoadItemsOfTag(DB(), Odd), IDs({Quoted}));
  EXPECT_EQ(LoadItemsOfTag(DB(), "a,b"), IDs({Quoted}));
  // The tag a,b must be matched as a whole and not by its part before the comma.
  EXPECT_EQ(LoadItemsOfTag(DB(), "a"), "");

  TTagCountList Counts;
  LoadTagsAndCounts(DB(), Counts);
  QStringList Found;
  for (const TTagCount& Count : Counts)
    Found << Count.Tag;
  EXPECT_EQ(Found, (QStringList{"x y", "plain", Odd, "a,b"}));

  // Storing the same set again writes nothing; renames never add a layer of quotes.
  int Commits = 0;
  DB().OnCommitTransaction = [&](TDB&) { ++Commits; };
  // The result is still 1, since it counts the items found and not the rows written; the commit
  // count shows that nothing was.
  EXPECT_EQ(StoreTags(DB(), IDs({Spaced}), {"x y", "plain"}, {}), 1);
  EXPECT_EQ(StoreTags(DB(), IDs({Quoted}), {Odd, "a,b"}, {}), 1);
  DB().OnCommitTransaction = nullptr;
  EXPECT_EQ(Commits, 0);
  // Renaming there and back rewrites the row twice, which would leave extra quotes around the
  // neighbouring tag if it were quoted again without being unquoted first.
  TagsRename(DB(), "plain", "other");
  TagsRename(DB(), "other", "plain");
  EXPECT_EQ(Tags(Spaced), "\"x y\",plain");
  TagsRename(DB(), "x y", "x  z");
  EXPECT_EQ(Tags(Spaced), "\"x  z\",plain");
  EXPECT_EQ(LoadItemsOfTag(DB(), "x  z"), IDs({Spaced}));
}

TEST_P(TagStoreTest, RenamingATagRewritesEveryItemInOneTransactionAndMovesItsColourRow)
{
  // Unlike StoreTags, a rename also reaches trashed entries and notes. The entry with Job,work
  // already has the new name, so it must end with a single Job.
  const int64_t Lower = Entry("work,home");
  const int64_t Upper = Entry("Work");
  const int64_t Home = Entry("home");
  const int64_t Merged = Entry("Job,work");
  const int64_t Trashed = Entry("x,work", 1);
  const int64_t Note = AddNote(DB(), AddNoteTree(DB()), "n", "WORK");
  AddTagName("home");
  AddTagName("work");
  SetTagColor(DB(), "work", 0x0000FF);
  SetTagShortcut("work", 0x4031);

  // Another program has the vault open and listens for colour changes.
  TTestPrompt Prompt;
  TDatabase Listener;
  QString Name = Vault.FileName();
  ASSERT_TRUE(Listener.Open(Name, Vault.Password()));
  // Static because the callbacks are lambdas without captures, which cannot reach a local
  // variable. It is set to false in each run, as its value outlives the test.
  static bool Alerted;
  Alerted = false;
  Listener.AddEventAlert("TAGCOLORS", &Alerted, [](const QString&) { Alerted = true; });
  ArmEventAlerts(Listener, DB());
  // Cleared once more, so that an alert raised while arming is not taken for the one the rename
  // has to cause.
  Alerted = false;

  int Commits = 0;
  DB().OnCommitTransaction = [&](TDB&) { ++Commits; };
  TagsRename(DB(), "work", "Job");
  DB().OnCommitTransaction = nullptr;
  EXPECT_EQ(Commits, 1);

  EXPECT_EQ(Tags(Lower), "Job,home");
  EXPECT_EQ(Tags(Upper), "Job");
  EXPECT_EQ(Tags(Home), "home");
  EXPECT_FALSE(Written(Home));
  EXPECT_EQ(Tags(Merged), "Job");
  EXPECT_EQ(Tags(Trashed), "x,Job");
  EXPECT_EQ(Tags(Note), "Job");
  EXPECT_EQ(ColorRows(), QStringList{"Job=255"});
  // The alert reaches the other connection some time after the commit, so the test waits for it.
  EXPECT_TRUE(WaitUntil([] { return Alerted; }));

  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"home", "Job"}));
  EXPECT_EQ(GetTagColor("Job"), 0x0000FF);
  EXPECT_EQ(GetTagColor("work"), clNone);
  EXPECT_EQ(GetTagShortcut("Job"), 0x4031);
  EXPECT_EQ(GetTagShortcut("work"), 0);
  Listener.Close();
}

TEST_P(TagStoreTest, ACaseOnlyRenameAndARemovalFollowTheRegistry)
{
  const int64_t Item = Entry("work,home");
  AddTagName("work");
  SetTagColor(DB(), "work", 7);
  SetTagShortcut("work", 0x4031);
  TagsRename(DB(), "work", "Work");
  EXPECT_EQ(Tags(Item), "Work,home");
  // Names that differ only in case count as the same tag, so this guards against the old row being
  // kept beside the new one, or lost with it.
  EXPECT_EQ(ColorRows(), QStringList{"Work=7"});
  EXPECT_EQ(Params::Tags.TagColors.Text(), QString("Work") + QChar(1) + "7");

  // An empty new name removes the tag from the items and from the registry, with its colour and
  // shortcut.
  TagsRename(DB(), "Work", "");
  EXPECT_EQ(Tags(Item), "home");
  EXPECT_EQ(ColorRows(), QStringList{});
  EXPECT_EQ(Params::Tags.TagColors.Count(), 0);
  EXPECT_EQ(Params::Tags.TagShortcuts.Count(), 0);
  EXPECT_TRUE(Params::Tags.TagNames.isEmpty());
}

TEST_P(TagStoreTest, ARenameThatWouldNotFitChangesNothing)
{
  const int64_t Fits = Entry("a");
  // This entry holds 292 characters; replacing a by 13 letters would make 304. The other entry has
  // room, yet it must stay unwritten too.
  const int64_t Full = Entry("a," + QString(290, 'x'));
  EXPECT_THROW(TagsRename(DB(), "a", "abcdefghijklm"), ETagError);
  EXPECT_FALSE(Written(Fits));
  EXPECT_FALSE(Written(Full));

  // A coloured tag may not outgrow the colour column.
  AddTagName("b");
  SetTagColor(DB(), "b", 1);
  const int64_t Coloured = Entry("b");
  // 61 characters would fit an item's tag column, so it is the tag's colour that makes this rename
  // fail, with item and registry both left as they were.
  EXPECT_THROW(TagsRename(DB(), "b", QString(61, 'c')), ETagError);
  EXPECT_EQ(Tags(Coloured), "b");
  EXPECT_EQ(GetTagColor("b"), 1);
  EXPECT_THROW(SetTagColor(DB(), QString(61, 'c'), 2), ETagError);
  EXPECT_EQ(Params::Tags.TagColors.Count(), 1);
}

TEST_P(TagStoreTest, StoringColoursWritesOnlyTheRowsThatChangedHere)
{
  // Rows of tags this program does not know: another user's, in a shared vault.
  ForeignColorRow("theirs", 2);
  ForeignColorRow("mine", 1);
  AddTagName("mine");
  LoadTagsColors(DB());
  EXPECT_FALSE(Params::Tags.TagColorsChanged);
  EXPECT_EQ(GetTagColor("theirs"), 2);

  // Added after the load, so this program does not know the row; storing its own colours must not
  // delete it as if it had been removed here.
  ForeignColorRow("later", 4);
  SetTagColor(DB(), "mine", 3);
  SetTagColor(DB(), "new", 5);
  EXPECT_EQ(ColorRows(), (QStringList{"later=4", "mine=3", "new=5", "theirs=2"}));

  // Removing a colour deletes its row (on an encrypted vault, found by its encrypted tag).
  SetTagColor(DB(), "mine", clNone);
  EXPECT_EQ(ColorRows(), (QStringList{"later=4", "new=5", "theirs=2"}));
  // The changes above are already stored, so this call finds nothing left to write.
  StoreTagsColors(DB());
  EXPECT_EQ(ColorRows(), (QStringList{"later=4", "new=5", "theirs=2"}));

  LoadTagsColors(DB());
  EXPECT_EQ(GetTagColor("later"), 4);
  EXPECT_EQ(GetTagColor("mine"), clNone);
}

INSTANTIATE_TEST_SUITE_P(Vaults, TagStoreTest, BothVaultKinds(), VaultKindName);

TEST(TagRegistry, ColoursShortcutsAndKnownTags)
{
  Params::ResetParams();
  EXPECT_EQ(GetTagColor("none"), clNone);
  Params::Tags.TagColors.SetValue("black", "0");
  Params::Tags.TagColors.SetValue("odd", "blue");
  // Black is stored as 0 and is a real colour, distinct from clNone, which is returned for an
  // unknown tag and for a value that is not a number.
  EXPECT_EQ(GetTagColor("BLACK"), 0);
  EXPECT_EQ(GetTagColor("odd"), clNone);

  SetTagShortcut("go", 0x4031);
  EXPECT_EQ(GetTagShortcut("Go"), 0x4031);
  // Setting the shortcut to 0 removes its entry, and 0 is also what a missing or unreadable
  // shortcut gives.
  SetTagShortcut("go", 0);
  EXPECT_EQ(Params::Tags.TagShortcuts.Count(), 0);
  Params::Tags.TagShortcuts.SetValue("odd", "x");
  EXPECT_EQ(GetTagShortcut("odd"), 0);

  // Five names leave four: ALPHA is already known as Alpha, whose spelling stays, and delta loses
  // its blanks. The list is kept sorted without regard to case.
  for (const char* Tag : {"beta", "Alpha", "gamma", "ALPHA", " delta "})
    AddTagName(Tag);
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"Alpha", "beta", "delta", "gamma"}));
  RemoveTagName("BETA");
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"Alpha", "delta", "gamma"}));
  Params::ResetParams();
}
}
