/*
 * Checks categories from their database rows to the list that shows them and the bytes that carry
 * them in a stream. A system category has its kind as a prefix in the stored name; loading turns
 * the prefix into FType and storing puts it back. Most tests write rows through a TCategoryList or
 * AddRow, load them into another list and compare both sides. Changes stay in memory until Store,
 * while DeleteCategory acts on the row at once. Adding, storing and deleting depend on the global
 * flag Access::NoEditCategory, and change times come from the test clock.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "model/items/StreamValue.h"
#include "model/types/Category.h"

using namespace ZelkTest;

// Categories: their rows with the kind prefixes, the display order, the stock names, the
// editing right and the stream form embedded by events and to-dos.
namespace
{
// Members are built in the order of their declaration, so the texts, access state and clock are in
// place before the vault is made, and they outlive it. The constructor takes the vault kind so
// that the parameterised fixture below can choose it.
class CategoryTest : public ::testing::Test
{
protected:
  explicit CategoryTest(TVaultKind Kind = TVaultKind::Plain) : Vault(Kind) {}
  TDB& DB() { return Vault.DB(); }
  // Writes a row without a TCategoryList, so a test can store positions that a list would mend.
  // The name goes in as given, with its prefix if it has one. The fixed change time of 2001
  // differs from the test clock, which shows later whether a list has touched the row.
  void AddRow(int32_t id, const QString& Name, int32_t Index, int32_t Color = 0x123456)
  {
    DB().StartTransaction(1);
    TSQL& SQL = DB().PrepareWriteSQL(
      1,
      "insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values(:P0,'2001-02-03',:P1,:P2,:P3)");
    SQL.Params(0).SetAsInteger(id);
    SQL.Params(1).SetAsUTF8String(Name);
    SQL.Params(2).SetAsInteger(Color);
    SQL.Params(3).SetAsInteger(Index);
    SQL.ExecQuery();
    DB().CommitTransaction(1);
  }
  // Reads the name as the row holds it, with the prefix that GetName leaves out.
  QString StoredName(int32_t id)
  {
    return DB().ReadFieldAsUTF8String("select Name from Categories where idCategory=:P0", id);
  }
  int Rows(int32_t id) { return DB().ReadFieldAsInteger("select count(*) from Categories where idCategory=:P0", id); }
  // A new vault already holds stock categories; tests that count entries or compare positions
  // start from an empty table.
  void DropStockCategories() { DB().ExecSQLStrings(1, "delete from Categories", false); }

  // Text 875 holds the stock names in one string, separated by bars; the category with id 2 shows
  // S2. Text 899 is the name shown for no category.
  TTestLanguage Language{{}, {{875, "S0|S1|S2|S3"}, {899, "None"}}};
  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};

// Runs a test once for each vault kind. The parameter is already set when the fixture is
// constructed, so GetParam can be used in the initialiser.
class CategoryVaultTest : public CategoryTest, public ::testing::WithParamInterface<TVaultKind>
{
protected:
  CategoryVaultTest() : CategoryTest(GetParam()) {}
};
}

TEST_P(CategoryVaultTest, SystemCategoriesLoseTheirPrefixInMemoryAndGetItBackWhenStored)
{
  // Rows written through the value encryption like the program writes them, alone in the
  // table so that their positions need no mending when loaded.
  DropStockCategories();
  TCategoryList Writer(DB());
  const struct
  {
    int32_t id;
    QString Stored;
    QString Name;
    TCategoryType Type;
  } Cases[] = {
    {200, "_$googleshared$_Team", "Team", ctGoogleShared},
    {201, "_$subscription$_Holidays", "Holidays", ctSubscriptionCat},
    {202, QString::fromUtf8("B\u00fcro \U0001F4BC"), QString::fromUtf8("B\u00fcro \U0001F4BC"), ctCategory},
    // The prefixes count only at the start and with their case.
    {203, "_$GoogleShared$_X", "_$GoogleShared$_X", ctCategory},
  };
  for (const auto& C : Cases)
  {
    TCategory* Category = Writer.AddNew();
    Category->FidCategory = C.id;
    Category->FName = C.Stored;
    // FName is written directly to keep the prefix as it stands. A plain field assignment marks
    // nothing, so the flag is set by hand for Store to write the row.
    Category->FModified = true;
  }
  Writer.Store(false);

  TCategoryList Categories(DB());
  Categories.Load(AllCategoryTypes);
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Stored.toStdString());
    TCategory* Category = Categories.FindCategory(C.id);
    ASSERT_NE(Category, nullptr);
    EXPECT_EQ(Category->GetName(), C.Name);
    EXPECT_EQ(Category->FType, C.Type);
    EXPECT_EQ(Category->GetReadOnly(), C.Type != ctCategory);
    EXPECT_FALSE(Category->FModified);
    // The new colour makes the category modified again, so the next Store has to write the row
    // from the stripped name and FType. That is where the prefix must come back.
    Category->SetColor(0x00FF00);
  }
  Categories.Store(false);
  for (const auto& C : Cases)
    EXPECT_EQ(StoredName(C.id), C.Stored);
  if (Vault.Encrypted())
  {
    // In an encrypted vault the bytes in the row must differ from the name, although StoredName
    // above reads the same row as plain text.
    EXPECT_NE(Vault.RawValue("select Name from Categories where idCategory=200 /*$NoCr*/"),
              QByteArray("_$googleshared$_Team"));
  }
}

TEST_P(CategoryVaultTest, APickListShowsTheSelectedSystemCategoryToo)
{
  DropStockCategories();
  TCategoryList Writer(DB());
  const std::pair<int32_t, QString> Rows[] = {
    {150, "Work"}, {201, "_$subscription$_Holidays"}, {202, "_$subscription$_Sports"}, {203, "_$googleshared$_Team"}};
  for (const auto& [id, Name] : Rows)
  {
    TCategory* Category = Writer.AddNew();
    Category->FidCategory = id;
    Category->FName = Name;
    Category->FModified = true;
  }
  Writer.Store(false);

  const auto Ids = [](const TCategoryList& List) {
    QList<int32_t> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result << List.Items(I)->FidCategory;
    return Result;
  };
  TCategoryList Categories(DB());
  struct Case
  {
    int32_t Selected;
    QList<int32_t> Listed;
  };
  // The user category 150 is listed in every case. Selecting 202 adds both subscriptions, 201 and
  // 202, but not the shared 203; selecting 203 adds only itself, the one category of its kind. The
  // id 999 has no row and adds nothing.
  const Case Cases[] = {
    {0, {150}},        {150, {150}}, {202, {150, 201, 202}},  // the whole kind, not the one category alone
    {203, {150, 203}}, {999, {150}},                          // gone
  };
  for (const Case& C : Cases)
  {
    SCOPED_TRACE(C.Selected);
    // The same list is used for all cases, so each load has to replace what the one before left.
    Categories.LoadForPick(C.Selected);
    EXPECT_EQ(Ids(Categories), C.Listed);
  }
}

INSTANTIATE_TEST_SUITE_P(Vaults, CategoryVaultTest, BothVaultKinds(), VaultKindName);

TEST_F(CategoryTest, LoadKeepsOnlyTheAskedKindsInDisplayOrder)
{
  DropStockCategories();
  AddRow(300, "_$subscription$_Feed", 2);
  AddRow(301, "Work", 1);
  AddRow(302, "_$googleshared$_Team", 0);
  AddRow(303, "Home", 3);

  TCategoryList Categories(DB());
  // The kinds are asked for as a mask of bits, one for each kind, so several can be joined with a
  // bitwise or as below.
  Categories.Load(CategoryTypeBit(ctCategory));
  ASSERT_EQ(Categories.Count(), 2);
  EXPECT_EQ(Categories.Items(0)->GetName(), "Work");
  EXPECT_EQ(Categories.Items(1)->GetName(), "Home");

  Categories.Load(CategoryTypeBit(ctSubscriptionCat) | CategoryTypeBit(ctGoogleShared));
  ASSERT_EQ(Categories.Count(), 2);
  // Position 0 puts 302 before 300 at position 2, against the order of their ids.
  EXPECT_EQ(Categories.Items(0)->FidCategory, 302);
  EXPECT_EQ(Categories.Items(1)->FidCategory, 300);
}

TEST_F(CategoryTest, IndexesFromTheThirdOnAreRaisedUntilTheyIncreaseAndTheRaisedOnesAreWritten)
{
  DropStockCategories();
  const int32_t Stored[] = {0, 0, 0, 5, 1};
  for (int I = 0; I < 5; ++I)
    AddRow(400 + I, QString("C%1").arg(I), Stored[I]);

  auto Indexes = [](const TCategoryList& Categories) {
    std::vector<int32_t> Result;
    for (int I = 0; I < Categories.Count(); ++I)
      Result.push_back(Categories.Items(I)->FIndex);
    return Result;
  };
  // The rows in the order given here: 0, 0, 0, 5, 1.
  TCategoryList InIdOrder(DB());
  // Reads the rows ordered by id instead of by position, which puts a low position after a high
  // one and so tests the raising on unsorted input.
  InIdOrder.LoadFromSQL(
    DB().ExecReadSQL("select idCategory,LastChanged,Name,Color,CategoryIndex from Categories order by idCategory"),
    AllCategoryTypes);
  // The first two stay as they are, even when equal. The third is 0 and not above the 0 before it,
  // so it becomes 1; 5 is above 1 and stays; the last is 1, not above 5, and becomes 6.
  EXPECT_EQ(Indexes(InIdOrder), (std::vector<int32_t>{0, 0, 1, 5, 6}));
  EXPECT_TRUE(InIdOrder.Items(2)->FModified);
  // Raising a position counts as a change and takes the current time; the next category, which
  // kept its 5, is not modified.
  EXPECT_EQ(InIdOrder.Items(2)->FLastChanged, Clock.Now());
  EXPECT_FALSE(InIdOrder.Items(3)->FModified);

  // Load reads them by position (0, 0, 0, 1, 5); what it raised reaches the rows when stored.
  TCategoryList Categories(DB());
  Categories.Load(AllCategoryTypes);
  // Sorted, the third 0 becomes 1. The stored 1 is then no longer above its neighbour and becomes
  // 2, while 5 stays.
  EXPECT_EQ(Indexes(Categories), (std::vector<int32_t>{0, 0, 1, 2, 5}));
  Categories.Store(false);
  TCategoryList Again(DB());
  Again.Load(AllCategoryTypes);
  EXPECT_EQ(Indexes(Again), (std::vector<int32_t>{0, 0, 1, 2, 5}));
  // The stored positions need no more raising, so a second load changes nothing. Otherwise each
  // load would mark categories as modified again.
  for (int I = 0; I < Again.Count(); ++I)
    EXPECT_FALSE(Again.Items(I)->FModified);
}

TEST_F(CategoryTest, StockCategoriesShowTheirLanguageTextUntilNamed)
{
  TCategoryList Categories(DB());
  Categories.Load(AllCategoryTypes);
  TCategory* Stock = Categories.FindCategory(2);
  ASSERT_NE(Stock, nullptr);
  EXPECT_EQ(Stock->GetName(), "S2");
  // The row holds no name; the text shown is looked up through the id, so it follows the language.
  EXPECT_TRUE(Stock->FName.isEmpty());
  // Its own text is no change, so nothing is stored for it.
  Stock->SetName("S2");
  EXPECT_FALSE(Stock->FModified);
  // The search compares the names shown, not the stored ones, which is why a category with an
  // empty FName is found.
  EXPECT_EQ(Categories.FindCategory("S2", false), 2);

  Stock->SetName("Private");
  EXPECT_TRUE(Stock->FModified);
  Categories.Store(false);
  EXPECT_EQ(StoredName(2), "Private");
  // A user category never takes a language text, whatever its name.
  TCategory* User = Categories.AddNew();
  // Ids for new user categories start at 100, which keeps them apart from the stock ids used here.
  EXPECT_GE(User->FidCategory, 100);
  EXPECT_EQ(User->GetName(), "");
}

TEST_F(CategoryTest, FindingByNameAddsOnlyRealNamesAndOnlyWhenAllowed)
{
  TCategoryList Categories(DB());
  Categories.Load(AllCategoryTypes);
  const int Count = Categories.Count();
  const int32_t LastIndex = Categories.Items(Count - 1)->FIndex;

  // An empty name and the text for no category both mean id 0, even when adding is allowed.
  EXPECT_EQ(Categories.FindCategory("", true), 0);
  EXPECT_EQ(Categories.FindCategory("None", true), 0);
  EXPECT_EQ(Categories.FindCategory("Garden", false), 0);
  EXPECT_EQ(Categories.Count(), Count);

  const int32_t Garden = Categories.FindCategory("Garden", true);
  EXPECT_GE(Garden, 100);
  ASSERT_EQ(Categories.Count(), Count + 1);
  // A new category goes to the end with the last position plus one, so the positions go on rising.
  EXPECT_EQ(Categories.Items(Count)->FIndex, LastIndex + 1);
  EXPECT_EQ(Categories.FindCategory("Garden", true), Garden);
  EXPECT_EQ(Categories.Count(), Count + 1);
  // Names are compared with their case.
  EXPECT_EQ(Categories.FindCategory("garden", false), 0);

  Categories.Store(false);
  EXPECT_EQ(StoredName(Garden), "Garden");
  EXPECT_EQ(Rows(Garden), 1);
  // The second store finds the row and updates it.
  Categories.FindCategory(Garden)->SetColor(0x0000FF);
  Categories.Store(false);
  EXPECT_EQ(Rows(Garden), 1);
  EXPECT_EQ(DB().ReadFieldAsInteger("select Color from Categories where idCategory=:P0", Garden), 0x0000FF);

  // Removes the row and the list entry in one call, without a Store.
  Categories.DeleteCategory(Garden, false);
  EXPECT_EQ(Rows(Garden), 0);
  EXPECT_EQ(Categories.FindCategory(Garden), nullptr);
}

TEST_F(CategoryTest, WithoutTheRightToEditCategoriesNothingIsAddedWrittenOrDeleted)
{
  TCategoryList Categories(DB());
  Categories.Load(AllCategoryTypes);
  const int Count = Categories.Count();
  // The flag is global and is looked at by each call, so it takes effect on a list that is already
  // loaded.
  Access::NoEditCategory = true;

  Categories.FindCategory(3)->SetName("Mine");
  Categories.Store(false);
  // The row still has the empty name of a stock category: Store wrote nothing, though the name was
  // changed in memory.
  EXPECT_EQ(StoredName(3), "");
  EXPECT_EQ(Categories.FindCategory("Garden", true), 0);
  TCategory Other(nullptr);
  Other.FidCategory = 777;
  Other.FName = "Other";
  Categories.AddCategory(&Other);
  Categories.DeleteCategory(4, false);
  EXPECT_EQ(Categories.Count(), Count);
  EXPECT_EQ(Rows(4), 1);

  // With the right back, the same call on the same list adds the category, so the refusal above
  // left nothing behind that blocks it.
  Access::NoEditCategory = false;
  Categories.AddCategory(&Other);
  ASSERT_EQ(Categories.Count(), Count + 1);
  const TCategory* Added = Categories.FindCategory(777);
  ASSERT_NE(Added, nullptr);
  EXPECT_EQ(Added->GetName(), "Other");
  EXPECT_TRUE(Added->FModified);
  // Listed already, or no category at all: nothing more.
  Categories.AddCategory(&Other);
  Other.FidCategory = 0;
  Categories.AddCategory(&Other);
  EXPECT_EQ(Categories.Count(), Count + 1);
}

TEST_F(CategoryTest, EveryChangeRaisesTheEventButAFullCopyDoesNot)
{
  TCategory Source(nullptr);
  Source.FidCategory = 150;
  Source.FName = "Trip";
  Source.FColor = 0x00AA00;
  Source.FIndex = 4;
  Source.FType = ctSubscriptionCat;
  Source.FModified = false;
  Source.FLastChanged = TDateTime(1000.5);

  int Events = 0;
  TCategory Copy(nullptr);
  Copy.FOnChanged = [&](TCategory&) { ++Events; };
  // With true the copy takes over the modified flag and change time of the source as well, and
  // raises no event.
  Copy.Assign(&Source, true);
  EXPECT_EQ(Events, 0);
  EXPECT_EQ(Copy.GetName(), "Trip");
  EXPECT_EQ(Copy.FType, ctSubscriptionCat);
  EXPECT_FALSE(Copy.FModified);
  EXPECT_EQ(Copy.FLastChanged, TDateTime(1000.5));

  Copy.SetColor(0x00AA00);
  // Setting the colour it already has is no change.
  EXPECT_EQ(Events, 0);
  Copy.SetColor(0x0000AA);
  EXPECT_EQ(Events, 1);
  EXPECT_TRUE(Copy.FModified);
  EXPECT_EQ(Copy.FLastChanged, Clock.Now());

  // Back to no category: colour and kind go with the id.
  Copy.SetidCategory(0);
  EXPECT_EQ(Copy.FColor, clNone);
  EXPECT_EQ(Copy.FType, ctCategory);
  // Id, colour and kind are reset together but raise one event, from 1 to 2.
  EXPECT_EQ(Events, 2);

  TCategory Plain(nullptr);
  Plain.FOnChanged = [&](TCategory&) { ++Events; };
  Plain.Assign(&Source, false);
  // With false the values go in as changes, so the copy is modified and raises events. Their
  // number is left open.
  EXPECT_GT(Events, 2);
  EXPECT_TRUE(Plain.FModified);
  // A null source leaves the category as it was.
  Plain.Assign(nullptr, false);
  EXPECT_EQ(Plain.GetName(), "Trip");
}

TEST_F(CategoryTest, StreamFormCarriesIdNameColourAndKindAndABadStreamChangesNothing)
{
  TCategory None(nullptr);
  QBuffer Empty;
  Empty.open(QIODevice::ReadWrite);
  None.StoreToStream(Empty);
  // No category is written as its id alone: four zero bytes, with no name, colour or kind after
  // them.
  EXPECT_EQ(Empty.data(), QByteArray(4, '\0'));

  TCategory Source(nullptr);
  Source.FidCategory = 0x01020304;
  Source.FName = QString::fromUtf8("Caf\u00e9");
  Source.FColor = 0x00112233;
  Source.FType = ctGoogleShared;
  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  Source.StoreToStream(Buffer);
  const QByteArray Bytes = Buffer.data();
  // Numbers are little endian: the id 0x01020304 begins with 04. The name is preceded by its
  // length in UTF-16 units, not bytes: 4 for Café, which takes 8 bytes. The colour follows in four
  // bytes and the kind in a single one, 2 for ctGoogleShared.
  EXPECT_EQ(Bytes, QByteArray::fromHex("04030201"
                                       "04000000"
                                       "430061006600e900"
                                       "33221100"
                                       "02"));

  TCategory Loaded(nullptr);
  // After writing, the buffer stands at its end; reading has to start from the beginning.
  Buffer.seek(0);
  Loaded.LoadFromStream(Buffer);
  EXPECT_EQ(Loaded.FidCategory, Source.FidCategory);
  EXPECT_EQ(Loaded.GetName(), Source.FName);
  EXPECT_EQ(Loaded.FColor, Source.FColor);
  EXPECT_EQ(Loaded.FType, ctGoogleShared);
  EXPECT_TRUE(Loaded.FModified);

  // The first stream lacks only the kind byte, the second ends inside the id, and the third has
  // its full length but a kind of 3, which is not accepted.
  const QByteArray Bad[] = {Bytes.left(Bytes.size() - 1), Bytes.left(3), Bytes.left(Bytes.size() - 1) + char(3)};
  for (const QByteArray& B : Bad)
  {
    TCategory Target(nullptr);
    Target.FidCategory = 9;
    Target.FName = "Keep";
    QBuffer Stream;
    Stream.setData(B);
    Stream.open(QIODevice::ReadOnly);
    EXPECT_THROW(Target.LoadFromStream(Stream), EReadError);
    // The first stream gives a complete id, name and colour before it fails, so the fields may be
    // set only after everything has been read and checked.
    EXPECT_EQ(Target.FidCategory, 9);
    EXPECT_EQ(Target.FName, "Keep");
  }
}
