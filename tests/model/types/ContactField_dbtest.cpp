#include <gtest/gtest.h>

#include <QSet>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/types/ContactField.h"

using namespace ZelkTest;

// The contact field definitions over a new vault, whose address blocks 6 to 10 and 27 to 31 are
// in use, 44 to 48 not, and whose group fields hold the block 85 to 89.
namespace
{
class ContactFieldTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int RowCount(int32_t idField)
  {
    return DB().ReadFieldAsInteger("select count(*) from ContactFields where idField=:P0", idField);
  }
  // The ids in use from Position on, as many as asked.
  static QList<int32_t> IDsFrom(const TContactFieldList& List, int Position, int Number)
  {
    QList<int32_t> IDs;
    for (int I = Position; I < Position + Number && I < List.EnabledCount(); ++I)
      IDs << List.Items(I)->GetidField();
    return IDs;
  }
  // A stored block "Cottage" with a further part "Postbox"; its first id.
  int32_t StoredCottage(int32_t& idPostbox)
  {
    TContactFieldList List(DB(), false);
    const int32_t First = List.Items(List.AddAddress("Cottage", 0))->GetidField();
    idPostbox = List.Items(List.AddAddressField("Postbox", First, 0))->GetidField();
    List.Store(false);
    return First;
  }

  TTestLanguage Language{226, 256, 257, 258, 259, 260, 277, 616, 617, 618, 619};
  TScopedAccessState AccessState;
  TModelTestVault Vault;
};
}

TEST_F(ContactFieldTest, ABlockIsNamedOnItsFirstFieldElseByTheTextOfItsStockBlock)
{
  TContactFieldList Contacts(DB(), false);
  TContactFieldList Groups(DB(), true);
  const struct
  {
    const TContactFieldList& List;
    int32_t idField;
    QString Block;
  } cases[] = {
    {Contacts, 6, "T616"},  {Contacts, 9, "T616"}, {Contacts, 28, "T617"},
    {Contacts, 47, "T618"}, {Groups, 89, "T619"},  {Contacts, 3, ""},  // a phone, no block
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.List.FindField(c.idField)->GetAddressName(), c.Block) << c.idField;
  // A stock part shows its own text, whatever its block is called.
  EXPECT_EQ(Contacts.FindField(27)->GetName(), "T277");

  Contacts.FindField(8)->SetAddressName("Home");
  Contacts.Store(false);
  TContactFieldList Loaded(DB(), false);
  for (int32_t id = 6; id <= 10; ++id)
    EXPECT_EQ(Loaded.FindField(id)->GetAddressName(), "Home") << id;
  EXPECT_EQ(Loaded.FindField(27)->GetAddressName(), "T617");
}

TEST_F(ContactFieldTest, ANewBlockIsFiveConsecutiveAddressFieldsAtTheEndOfThoseInUse)
{
  TContactFieldList List(DB(), false);
  const int InUse = List.EnabledCount();
  const int Position = List.AddAddress("Cottage", 0);
  ASSERT_EQ(Position, InUse);
  EXPECT_EQ(List.EnabledCount(), InUse + 5);
  const int32_t First = List.Items(Position)->GetidField();
  EXPECT_GE(First, 10000);
  EXPECT_EQ(IDsFrom(List, Position, 5), QList<int32_t>({First, First + 1, First + 2, First + 3, First + 4}));
  // The ids around the block are free, so that no other block runs into it.
  EXPECT_EQ(List.FindField(First - 1), nullptr);
  EXPECT_EQ(List.FindField(First + 5), nullptr);
  List.Store(false);

  TContactFieldList Loaded(DB(), false);
  for (int32_t id = First; id < First + 5; ++id)
  {
    const TContactField* Part = Loaded.FindField(id);
    ASSERT_NE(Part, nullptr) << id;
    EXPECT_TRUE(Part->GetEnabled()) << id;
    EXPECT_EQ(Part->GetType(), ftAddress) << id;
    EXPECT_EQ(Part->GetidParent(), First) << id;
    EXPECT_EQ(Part->GetAddressName(), "Cottage") << id;
  }
  // The parts of a user block show the block's name before their own.
  EXPECT_EQ(Loaded.FindField(First + 2)->GetName(), "Cottage T258");
}

TEST_F(ContactFieldTest, AnExistingBlockIsPutBackInUseUnderItsNameOrANewOne)
{
  TContactFieldList List(DB(), false);
  const int InUse = List.EnabledCount();
  EXPECT_EQ(List.AddAddress("", 44), InUse);
  EXPECT_EQ(IDsFrom(List, InUse, 5), QList<int32_t>({44, 45, 46, 47, 48}));
  EXPECT_EQ(List.FindField(46)->GetAddressName(), "T618");
  // A block in use stays where it is; a name given renames it.
  EXPECT_EQ(List.AddAddress("Holiday", 44), InUse);
  EXPECT_EQ(List.EnabledCount(), InUse + 5);
  EXPECT_EQ(List.FindField(48)->GetAddressName(), "Holiday");
  EXPECT_EQ(List.FindField(44)->GetName(), "T256");
  // Adding an address by kind makes a new block.
  const int Added = List.AddField("Boat", ftAddress);
  EXPECT_GE(List.Items(Added)->GetidField(), 10000);
  EXPECT_EQ(List.Items(Added)->GetAddressName(), "Boat");
}

TEST_F(ContactFieldTest, APartAddedToABlockIsFoundAgainByItsName)
{
  TContactFieldList List(DB(), false);
  const int32_t Cottage = List.Items(List.AddAddress("Cottage", 0))->GetidField();
  const struct
  {
    const char* Name;
    int32_t Block;
    QString Typed;
    QString Stored;
    QString Shown;
    QString BlockName;
  } cases[] = {
    {"stock block", 6, "Postbox", "Postbox", "Postbox", "T616"},
    // The dialog gives the block's name and the part's together.
    {"user block", Cottage, "Cottage Postbox", "Postbox", "Cottage Postbox", "Cottage"},
  };
  for (const auto& c : cases)
  {
    const int InUse = List.EnabledCount();
    const int Position = List.AddAddressField(c.Typed, c.Block, 0);
    ASSERT_EQ(Position, InUse) << c.Name;
    const TContactField* Part = List.Items(Position);
    EXPECT_GE(Part->GetidField(), 10000) << c.Name;
    EXPECT_EQ(Part->GetType(), ftAddress) << c.Name;
    EXPECT_EQ(Part->GetidParent(), c.Block) << c.Name;
    EXPECT_EQ(Part->FName, c.Stored) << c.Name;
    EXPECT_EQ(Part->GetName(), c.Shown) << c.Name;
    EXPECT_EQ(Part->GetAddressName(), c.BlockName) << c.Name;
    EXPECT_EQ(List.AddAddressField(c.Typed, c.Block, 0), Position) << c.Name;
    EXPECT_EQ(List.EnabledCount(), InUse + 1) << c.Name;
  }
  // A part taken out of use comes back by its id.
  List.DeleteField(8, false, false);
  const int Back = List.AddAddressField("", 6, 8);
  EXPECT_EQ(List.Items(Back)->GetidField(), 8);
  EXPECT_TRUE(List.FindField(8)->GetEnabled());
  // Neither a name nor an id: nothing to add.
  EXPECT_EQ(List.AddAddressField("", 6, 0), -1);
}

TEST_F(ContactFieldTest, DeletingTheFirstFieldTakesTheBlockAlongAndAPartOnlyGoesOutOfUse)
{
  int32_t Postbox = 0;
  const int32_t Cottage = StoredCottage(Postbox);
  // Each case starts from the stored lists; those that delete rows come last.
  const struct
  {
    const char* Name;
    int32_t Deleted;
    QList<int32_t> OutOfUse;  // still in the list and the vault
    QList<int32_t> Gone;      // from the list and the vault
    QList<int32_t> Kept;      // still in use
  } cases[] = {
    {"stock part", 8, {8}, {}, {6, 7, 9, 10}},
    {"stock block", 6, {6, 7, 8, 9, 10}, {}, {27, Cottage}},
    {"part of a user block", Cottage + 2, {Cottage + 2}, {}, {Cottage, Cottage + 1, Cottage + 3, Postbox}},
    {"further part", Postbox, {}, {Postbox}, {Cottage, Cottage + 4}},
    {"user block", Cottage, {}, {Cottage, Cottage + 1, Cottage + 2, Cottage + 3, Cottage + 4}, {6, 27}},
  };
  for (const auto& c : cases)
  {
    TContactFieldList List(DB(), false);
    const int InUse = List.EnabledCount();
    List.DeleteField(c.Deleted, true, false);
    EXPECT_EQ(List.EnabledCount(), InUse - c.OutOfUse.size() - c.Gone.size()) << c.Name;
    for (const int32_t id : c.OutOfUse)
    {
      ASSERT_NE(List.FindField(id), nullptr) << c.Name << " " << id;
      EXPECT_EQ(List.FindField(id)->FEnabled, 0) << c.Name << " " << id;
      EXPECT_EQ(RowCount(id), 1) << c.Name << " " << id;
    }
    for (const int32_t id : c.Gone)
    {
      EXPECT_EQ(List.FindField(id), nullptr) << c.Name << " " << id;
      EXPECT_EQ(RowCount(id), 0) << c.Name << " " << id;
    }
    for (const int32_t id : c.Kept)
      EXPECT_TRUE(List.FindField(id)->GetEnabled()) << c.Name << " " << id;
  }
}

TEST_F(ContactFieldTest, WithoutTheRightToEditFieldsNoBlockChanges)
{
  TContactFieldList List(DB(), false);
  const QString InUse = List.GetEnabledID();
  Access::NoEditContField = true;
  EXPECT_EQ(List.AddAddress("Cottage", 0), -1);
  EXPECT_EQ(List.AddAddress("", 44), -1);
  EXPECT_EQ(List.AddAddressField("Postbox", 6, 0), -1);
  List.DeleteField(6, true, false);
  List.FindField(7)->SetAddressName("Home");
  EXPECT_EQ(List.GetEnabledID(), InUse);
  EXPECT_EQ(List.FindField(7)->GetAddressName(), "T616");
  // Nor is a new block made without a name.
  Access::NoEditContField = false;
  EXPECT_EQ(List.AddAddress("", 0), -1);
  EXPECT_EQ(List.GetEnabledID(), InUse);
}

// A new vault in English names every stock field, so no row of the contact windows is blank and
// two fields never look alike.
TEST(ContactFieldEnglishTest, EveryStockFieldOfANewVaultHasANameOfItsOwn)
{
  ClearLanguages();
  SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  TScopedAccessState AccessState;
  TModelTestVault Vault;
  for (const bool Group : {false, true})
  {
    TContactFieldList List(Vault.DB(), Group);
    QSet<QString> Names;
    for (int I = 0; I < List.Count(); ++I)
    {
      const TContactField* Field = List.Items(I);
      const int32_t id = Field->GetidField();
      // The name a row of the contact windows shows: the block's for an address.
      const QString Name =
        Field->GetType() == ftAddress ? Field->GetAddressName() + " / " + Field->GetName() : Field->GetName();
      EXPECT_FALSE(Field->GetName().isEmpty()) << "field " << id;
      if (Field->GetType() == ftAddress)
      {
        EXPECT_FALSE(Field->GetAddressName().isEmpty()) << "field " << id;
      }
      EXPECT_FALSE(Names.contains(Name)) << "field " << id << " is named like another: " << Name.toStdString();
      Names.insert(Name);
    }
  }
  ClearLanguages();
}
