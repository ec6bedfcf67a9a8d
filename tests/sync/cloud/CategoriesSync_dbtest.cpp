/*
 * Tests the merge of a vault's categories with the cloud's file by calling SyncCategories
 * directly, with a folder as the cloud. The CategoriesFileTest cases check writing and reading the
 * file's rows alone. The fixture's tests run vaults in turn over one shared Store, so what one run
 * writes is what the next one reads, and a change may need a further run of the first vault to get
 * back to it. Results are compared by id through Shown, or through Looks where the vaults number
 * their own categories differently.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/Category.h"
#include "sync/cloud/CategoriesSync.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"

using namespace ZelkTest;
using namespace CloudCategories;

// The categories of vaults that share one cloud folder: stock categories keep their ids and
// show each vault's own name until renamed, the user's own are paired by name and numbered
// anew in each vault.
namespace
{
constexpr int32_t Profile = 11;
const QString FileName = QString::fromLatin1(CloudFiles::CategoriesFile);

// The part of a category the tests compare. The order, by name and then by colour, is there for
// the multiset in Looks, and GoogleTest calls PrintTo to show a value when a comparison fails.
struct TShown
{
  QString Name;
  TColor Color;
  bool operator==(const TShown&) const = default;
  bool operator<(const TShown& Other) const { return Name != Other.Name ? Name < Other.Name : Color < Other.Color; }
  friend void PrintTo(const TShown& Shown, std::ostream* Out)
  {
    *Out << Shown.Name.toStdString() << " #" << Shown.Color;
  }
};

class CategoriesSyncTest : public ::testing::Test
{
protected:
  // Runs the vault's merge: whether it ran to its end; Raised tells whether it ended with an
  // error (else the error goes to the test).
  bool Run(TModelTestVault& Vault, bool DeleteItems = false, bool* Raised = nullptr)
  {
    TCloudMergeSettings Settings;
    Settings.DeleteItems = DeleteItems;
    Settings.OnLocalStored = [this] { ++Stored; };
    Settings.OnChange = [this](const TCloudChange& Change) { Changes.push_back(Change); };
    // Keeps the count the merge asks about and answers with ConfirmAnswer, which is false unless a
    // test changes it, so by default a question about deletions gets a no.
    Settings.ConfirmDeletions = [this](const QString&, int Count, int) {
      Asked = Count;
      return ConfirmAnswer;
    };
    try
    {
      return SyncCategories(Vault.DB(), Store, stOwnCloud, Profile, Settings);
    }
    catch (const std::exception&)
    {
      // Raised is set to true here but not reset to false anywhere, so the caller must initialise
      // it.
      if (!Raised)
        throw;
      *Raised = true;
      return false;
    }
  }
  std::vector<TWDCategory> Rows() { return ReadWDCategories(Store.Load(FileName, false)); }
  // The result points into the vector passed in. Keep that vector in a variable if the row is to
  // be read; a temporary will do just for a comparison with nullptr in the same expression.
  static const TWDCategory* RowNamed(const std::vector<TWDCategory>& Rows, const QString& Name)
  {
    for (const TWDCategory& Row : Rows)
      if (Row.Name == Name)
        return &Row;
    return nullptr;
  }
  // The vault's ordinary categories by id.
  static std::map<int32_t, TShown> Shown(TModelTestVault& Vault)
  {
    TCategoryList List(Vault.DB());
    List.Load(CategoryTypeBit(ctCategory));
    std::map<int32_t, TShown> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result[List.Items(I)->FidCategory] = {List.Items(I)->GetName(), List.Items(I)->FColor};
    return Result;
  }
  // What the user sees of them, whatever their ids.
  static std::multiset<TShown> Looks(TModelTestVault& Vault)
  {
    // A multiset, so two categories with the same name and colour count as two.
    std::multiset<TShown> Result;
    for (const auto& [id, Category] : Shown(Vault))
      Result.insert(Category);
    return Result;
  }
  // With id 0 the category keeps the id it gets from the list. The id is returned after Store,
  // while the list that owns the category is still alive.
  static int32_t Add(TModelTestVault& Vault, const QString& Name, TColor Color, int32_t id = 0)
  {
    TCategoryList List(Vault.DB());
    List.Load(AllCategoryTypes);
    TCategory* Category = List.AddNew();
    if (id != 0)
      Category->FidCategory = id;
    Category->SetName(Name);
    Category->SetColor(Color);
    Category->FModified = true;
    List.Store(false);
    return Category->FidCategory;
  }
  static void Edit(TModelTestVault& Vault, int32_t id, const QString& Name, TColor Color)
  {
    TCategoryList List(Vault.DB());
    List.Load(AllCategoryTypes);
    TCategory* Category = List.FindCategory(id);
    // A failed ASSERT leaves just this helper: the test is marked as failed, but the lines after
    // the call to Edit still run.
    ASSERT_NE(Category, nullptr);
    Category->SetName(Name);
    Category->SetColor(Color);
    List.Store(false);
  }
  // A stock category as a vault is given it: never renamed, stamped with the stock date.
  static void AddStock(TModelTestVault& Vault, int32_t id)
  {
    // The id serves as CategoryIndex too. The name is left empty, so the vault shows its own stock
    // name, and the colour 255 is the one the tests expect back.
    Vault.DB().ExecWriteSQL(1,
                            QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) "
                                           "values(:P0,'2001-01-01','',255,:P0)"),
                            id, false);
  }
  void Clear(TModelTestVault& Vault) { Vault.DB().ExecSQLStrings(1, "delete from Categories", false); }

  // Text 875 holds the stock names, separated by bars and picked by id counting from 0: id 1 shows
  // as "Business", id 7 as "Birthday". Language and clock are declared before the vaults, so they
  // are in place when the vaults are built.
  TTestLanguage Language{{}, {{875, "Stock0|Business|Holiday|Private|Meeting|Travel|Call|Birthday"}, {899, "None"}}};
  TTestClock Clock;
  TScopedAccessState Rights;
  TFolderCloudStore Store;
  TModelTestVault A, B;
  int Stored = 0;
  int Asked = 0;
  bool ConfirmAnswer = false;
  std::vector<TCloudChange> Changes;

  // Both vaults start without a category, stock ones included, so the tests can check exact
  // counts.
  void SetUp() override
  {
    Clear(A);
    Clear(B);
  }
};
}

TEST(CategoriesFileTest, TheFileHasItsExactHeaderAndItsRowsComeBack)
{
  // The second name holds the separator and quotation marks, so it comes back whole only if the
  // writer quotes it and the reader undoes that.
  const QByteArray Written =
    WriteWDCategories({{3, TDateTime(45000.5), {}, 0xFF}, {4711, TDateTime(45001.25), "Work; \"late\"", 0x00FF00}});
  EXPECT_TRUE(Written.startsWith("\xEF\xBB\xBFID;LastChanged;Name;Color;\r\n")) << Written.constData();
  const std::vector<TWDCategory> Back = ReadWDCategories(Written);
  ASSERT_EQ(Back.size(), 2u);
  EXPECT_EQ(Back[0].ID, 3);
  EXPECT_TRUE(Back[0].Name.isEmpty());
  EXPECT_EQ(Back[0].Color, 0xFFu);
  EXPECT_EQ(Back[1].ID, 4711);
  EXPECT_EQ(Back[1].Name, "Work; \"late\"");
  EXPECT_EQ(Back[1].Color, 0x00FF00u);
  // One second of tolerance (a day has 86400), since the file writes times to the second, as in
  // 20240101T000000.
  EXPECT_NEAR(Back[1].LastChanged.Value(), 45001.25, 1.0 / 86400);
}

TEST(CategoriesFileTest, RowsThatWouldPairTwiceAreLeftOutAndCounted)
{
  const TDateTime When(45000.0);
  struct TCase
  {
    const char* What;
    std::vector<TWDCategory> Rows;
    std::vector<int32_t> Kept;
  };
  // Stock rows are told apart by id and own rows by name. In the first case 200 and 300 are both
  // "Red", so 200 stays and one row is counted as dropped; in the last, 5 is a stock row and 500
  // an own one, so both "Blue" stay.
  const TCase Cases[] = {
    {"the same own name twice keeps the first", {{200, When, "Red", 1}, {300, When, "Red", 2}}, {200}},
    {"unrenamed stock rows share the empty name", {{1, When, {}, 1}, {2, When, {}, 2}}, {1, 2}},
    {"the same id twice keeps the first", {{1, When, {}, 1}, {1, When, "Mine", 2}}, {1}},
    {"a stock row and an own row of one name are two", {{5, When, "Blue", 1}, {500, When, "Blue", 2}}, {5, 500}},
  };
  for (const TCase& Case : Cases)
  {
    // Starting at -1 makes the test fail if the reader leaves the count unset, even where 0 is
    // expected.
    int Dropped = -1;
    const std::vector<TWDCategory> Rows = ReadWDCategories(WriteWDCategories(Case.Rows), &Dropped);
    std::vector<int32_t> IDs;
    for (const TWDCategory& Row : Rows)
      IDs.push_back(Row.ID);
    EXPECT_EQ(IDs, Case.Kept) << Case.What;
    EXPECT_EQ(Dropped, int(Case.Rows.size() - Case.Kept.size())) << Case.What;
  }
}

TEST(CategoriesFileTest, OtherVaultsCategoriesAreKeptUpToTheBound)
{
  std::vector<TWDCategory> Many;
  // Ids and names all differ, so no row is dropped as a duplicate and the 5 missing ones are due
  // to the bound alone.
  for (int32_t I = 0; I < MaxRows + 5; ++I)
    Many.push_back({1000 + I, TDateTime(45000.0), QStringLiteral("C%1").arg(I), 0});
  int Dropped = 0;
  EXPECT_EQ(ReadWDCategories(WriteWDCategories(Many), &Dropped).size(), size_t(MaxRows));
  EXPECT_EQ(Dropped, 5);
}

TEST(CategoriesFileTest, ARowWithoutAnIdIsRefused)
{
  // One bad id makes the reader refuse the whole file. Skipping the row instead would make its
  // category look deleted to the merge.
  EXPECT_THROW(ReadWDCategories("ID;LastChanged;Name;Color;\r\nx;20240101T000000;'A';1;\r\n"), ECloudRowDamaged);
}

TEST_F(CategoriesSyncTest, StockCategoriesKeepTheirIdsAndOwnOnesReachTheOtherVaultUnderIdsOfTheirOwn)
{
  AddStock(A, 1);
  AddStock(A, 2);
  Edit(A, 2, "Vacation", 0x0000FF);
  const int32_t Red = Add(A, "Red tasks", 0x0000FF);
  // B lacks stock category 2, so that one must arrive from the file under its id 2, while 1 exists
  // on both sides and keeps B's own name.
  AddStock(B, 1);
  ASSERT_TRUE(Run(A));
  // The callback comes once in the run, even though the cloud was still empty and A had nothing to
  // take from it.
  EXPECT_EQ(Stored, 1);

  const std::vector<TWDCategory> Sent = Rows();
  ASSERT_EQ(Sent.size(), 3u);
  std::map<int32_t, QString> Names;
  for (const TWDCategory& Row : Sent)
    Names[Row.ID] = Row.Name;
  // An unrenamed stock category goes without its name; the renamed one with it.
  EXPECT_EQ(Names[1], "");
  EXPECT_EQ(Names[2], "Vacation");
  const TWDCategory* Own = RowNamed(Sent, "Red tasks");
  ASSERT_NE(Own, nullptr);
  EXPECT_GE(Own->ID, FirstOwnID);
  EXPECT_EQ(Own->Color, 0x0000FFu);

  ASSERT_TRUE(Run(B));
  const std::map<int32_t, TShown> InB = Shown(B);
  ASSERT_EQ(InB.size(), 3u);
  EXPECT_EQ(InB.at(1), (TShown{"Business", 255})) << "the vault's own stock name";
  EXPECT_EQ(InB.at(2), (TShown{"Vacation", 0x0000FF}));
  int32_t RedInB = 0;
  for (const auto& [id, Category] : InB)
    if (Category.Name == "Red tasks")
      RedInB = id;
  EXPECT_GE(RedInB, FirstOwnID);
  // "Red tasks" has an id in A, one in the file and one in B. The record found by B's id holds the
  // file's id, and that link lets later runs pair the two.
  TSyncInfoList Records(B.DB(), stOwnCloud);
  Records.Load(Profile, SyncInfoDatabase);
  const int Record = Records.IndexOfSyncInfo(true, RedInB);
  ASSERT_GE(Record, 0) << "paired by a record of the categories' partition";
  EXPECT_EQ(Records.Get(Record)->FidRecord, Own->ID);
  EXPECT_NE(RedInB, Red) << "numbered anew";

  // Running both again changes nothing and writes nothing.
  Store.Stored.clear();
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
  EXPECT_EQ(Shown(B), InB);
}

TEST_F(CategoriesSyncTest, AnUnpairedStockRowKeepsItsIdAndAnOwnRowGetsAFreshOne)
{
  // The file is placed without a run, so A has no records for its rows and must treat both as new:
  // 7 is a stock id and is kept, 5000 is an own id and is replaced.
  Store.Store(FileName,
              WriteWDCategories({{7, TDateTime(45000.0), "Seven", 0x10}, {5000, TDateTime(45000.0), "Far", 0x20}}),
              false);
  ASSERT_TRUE(Run(A));
  const std::map<int32_t, TShown> InA = Shown(A);
  ASSERT_EQ(InA.size(), 2u);
  EXPECT_EQ(InA.at(7), (TShown{"Seven", 0x10}));
  const auto Far = std::find_if(InA.begin(), InA.end(), [](const auto& Each) { return Each.second.Name == "Far"; });
  ASSERT_NE(Far, InA.end());
  EXPECT_GE(Far->first, FirstOwnID);
  EXPECT_NE(Far->first, 5000);
}

TEST_F(CategoriesSyncTest, AStockAndAnOwnCategoryOfOneNameStayTwo)
{
  AddStock(A, 4);
  Edit(A, 4, "Blue", 1);
  Add(B, "Blue", 2);
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  // B's "Blue" reached the file only after A's first run, so A needs a second one to receive it.
  ASSERT_TRUE(Run(A));
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Shown(A).size(), 2u);
  EXPECT_EQ(Looks(B), Looks(A));
}

TEST_F(CategoriesSyncTest, EveryCategoryOfAFullFileStaysAndTheVaultsOwnAreAdded)
{
  std::vector<TWDCategory> Others;
  // Ids 1000 to 1149 with distinct names, so no two rows pair with each other. With "Mine" that
  // makes 151 in the file, in A, and in B, which started empty.
  for (int32_t I = 0; I < 150; ++I)
    Others.push_back({1000 + I, TDateTime(45000.0), QStringLiteral("Other %1").arg(I), TColor(I)});
  Store.Store(FileName, WriteWDCategories(Others), false);
  Add(A, "Mine", 3);
  ASSERT_TRUE(Run(A));
  EXPECT_EQ(Rows().size(), 151u);
  EXPECT_EQ(Shown(A).size(), 151u);
  ASSERT_TRUE(Run(B));
  EXPECT_EQ(Shown(B).size(), 151u);
}

TEST_F(CategoriesSyncTest, ARenameOnOneSideReachesTheOtherAndOnBothSidesIsAConflict)
{
  const int32_t id = Add(A, "Green", 0x00FF00);
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  // B holds exactly one category here, so the loop leaves its id in InB.
  int32_t InB = 0;
  for (const auto& [Each, Category] : Shown(B))
    InB = Each;

  // The clock moves on before each edit, so the edit counts as later than the last run and than
  // the other side's edit. Without this the merge could not tell which is newer.
  Clock.Advance(60'000);
  Edit(B, InB, "Lime", 0x00FF00);
  ASSERT_TRUE(Run(B));
  ASSERT_TRUE(Run(A));
  EXPECT_EQ(Shown(A).at(id), (TShown{"Lime", 0x00FF00}));

  // Forgets what the earlier runs reported, so that a conflict found below comes from the two
  // renames that follow. "Olive" is in the file by the time B, renamed to "Mint" later, runs: both
  // sides changed, and "Mint" wins.
  Changes.clear();
  Clock.Advance(60'000);
  Edit(A, id, "Olive", 0x00FF00);
  ASSERT_TRUE(Run(A));
  Clock.Advance(60'000);
  Edit(B, InB, "Mint", 0x00FF00);
  ASSERT_TRUE(Run(B));
  const auto Conflict = std::find_if(Changes.begin(), Changes.end(),
                                     [](const TCloudChange& Change) { return Change.What == TCloudChange::Conflict; });
  ASSERT_NE(Conflict, Changes.end()) << "both renamed since the last run";
  EXPECT_EQ(Shown(B).at(InB).Name, "Mint") << "the newer edit wins";
  ASSERT_TRUE(Run(A));
  EXPECT_EQ(Shown(A).at(id).Name, "Mint");
}

TEST_F(CategoriesSyncTest, ADamagedFileDeletesNothingLocally)
{
  const std::map<QString, QByteArray> Damage = {
    {"missing", {}},
    {"emptied", QByteArray("")},
    {"header only", QByteArray("ID;LastChanged;Name;Color;\r\n")},
    {"an id garbled", QByteArray("ID;LastChanged;Name;Color;\r\n1x0;20240101T000000;'Red';1;\r\n")},
  };
  for (const auto& [What, Bytes] : Damage)
  {
    SCOPED_TRACE(What.toStdString());
    // Each case from a vault of its own, in step with the cloud's file.
    TModelTestVault Vault;
    Clear(Vault);
    // Removes the damaged file of the previous case. Otherwise the first run below would already
    // fail on it instead of writing a good file from this vault.
    QFile::remove(Store.Path(FileName));
    Add(Vault, "Red", 1);
    Add(Vault, "Blue", 2);
    ASSERT_TRUE(Run(Vault, true));
    const std::map<int32_t, TShown> Before = Shown(Vault);
    if (What == "missing")
      QFile::remove(Store.Path(FileName));
    else
      Store.Store(FileName, Bytes, false);
    bool Raised = false;
    // Deletions are switched on, so the categories would be at risk if the merge took the damaged
    // file for one whose rows had been deleted.
    EXPECT_FALSE(Run(Vault, true, &Raised));
    EXPECT_TRUE(Raised);
    EXPECT_EQ(Shown(Vault), Before);
  }
}

TEST_F(CategoriesSyncTest, ACategoryDeletedInTheCloudGoesWhenDeletionsAreCarried)
{
  const int32_t Red = Add(A, "Red", 1);
  Add(A, "Blue", 2);
  Add(A, "Green", 3);
  Add(A, "Grey", 4);
  Add(A, "Pink", 5);
  ASSERT_TRUE(Run(A, true));
  std::vector<TWDCategory> Left = Rows();
  // Drops the row from the file, as a run of another vault would after a deletion there. A's first
  // run has paired "Red", so its absence now means deleted; an unpaired category would be added to
  // the file instead.
  std::erase_if(Left, [](const TWDCategory& Row) { return Row.Name == "Red"; });
  Store.Store(FileName, WriteWDCategories(Left), false);
  // ConfirmAnswer is still false, so the one deletion out of five has to go through without a yes
  // from ConfirmDeletions.
  ASSERT_TRUE(Run(A, true));
  EXPECT_EQ(Shown(A).count(Red), 0u);
  EXPECT_EQ(Shown(A).size(), 4u);
}

TEST_F(CategoriesSyncTest, WithoutTheRightToEditCategoriesNothingChangesLocallyAndTheFileIsStillWritten)
{
  Add(A, "Red", 1);
  ASSERT_TRUE(Run(A));
  Add(B, "Blue", 2);
  // Set after A's run and both calls of Add, so it affects B's merge alone: "Red" must not be
  // added to B, yet "Blue" still goes up beside it.
  Access::NoEditCategory = true;
  ASSERT_TRUE(Run(B, true));
  EXPECT_EQ(Shown(B).size(), 1u);
  EXPECT_NE(RowNamed(Rows(), "Blue"), nullptr);
  EXPECT_NE(RowNamed(Rows(), "Red"), nullptr);
}
