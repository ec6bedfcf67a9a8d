#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestLanguage.h"
#include "foundation/db/AccessState.h"
#include "model/items/StreamValue.h"
#include "model/types/PassEntryField.h"

using namespace ZelkTest;

// The password field definitions over a new vault, whose stock rows are 801, 802, 803 (masked)
// and 805, all in use.
namespace
{
class PassEntryFieldTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  void Exec(const QString& SQLText) { DB().ExecWriteSQL(1, SQLText, false); }
  // Ids of all definitions in position order.
  static QString AllIDs(const TPassEntryFieldList& List)
  {
    QStringList IDs;
    for (int I = 0; I < List.Count(); ++I)
      IDs << QString::number(List.Items(I)->GetidField());
    return IDs.join(u',');
  }
  int RowCount(int32_t idField)
  {
    return DB().ReadFieldAsInteger("select count(*) from PassEntryFields where idField=:P0", idField);
  }

  TTestLanguage Language{226, 6851, 6852, 6853, 6855, 3450};
  TScopedAccessState AccessState;
  TModelTestVault Vault;
};

TEST_F(PassEntryFieldTest, DefinitionsInUseComeFirstInTheUsersOrderWithTheNotesFieldLast)
{
  TPassEntryFieldList Stock(DB());
  EXPECT_EQ(AllIDs(Stock), "801,802,803,805,899");
  EXPECT_EQ(Stock.EnabledCount(), 5);
  EXPECT_TRUE(Stock.FindField(803)->GetMasked());
  EXPECT_FALSE(Stock.FindField(802)->GetMasked());
  // Stock fields without a stored name show their language texts; the notes field its own.
  EXPECT_EQ(Stock.FindField(801)->GetName(), "T6851");
  EXPECT_EQ(Stock.FindField(805)->GetName(), "T6855");
  EXPECT_EQ(Stock.FindField(899)->GetName(), "T226");

  Exec("update PassEntryFields set Enabled=0 where idField=805");
  TPassEntryFieldList List(DB());
  EXPECT_EQ(AllIDs(List), "801,802,803,899,805");
  EXPECT_EQ(List.EnabledCount(), 4);
  EXPECT_EQ(List.GetEnabledID(), "801,802,803,899");
  EXPECT_EQ(List.IndexOfField(805, true), -1);
  EXPECT_EQ(List.IndexOfField(805, false), 4);

  // The current user's own order wins over the default one.
  Exec("insert into PassEntryFieldUserDataView (FieldIndex,idField) values(9,801)");
  List.LoadAll();
  EXPECT_EQ(List.GetEnabledID(), "802,803,801,899");
}

TEST_F(PassEntryFieldTest, AUserFieldIsStoredWithItsNameMaskAndPositionAndDeletedWithItsRow)
{
  TPassEntryFieldList List(DB());
  TPassEntryField* Field = static_cast<TPassEntryField*>(List.AddNew());
  EXPECT_EQ(Field->FEnabled, -1);  // new, not in use until added
  EXPECT_GE(Field->GetidField(), 10000);
  EXPECT_EQ(List.EnabledCount(), 5);
  List.Delete(List.Count() - 1);

  const int Position = List.AddField("PIN", 0);
  EXPECT_EQ(Position, 5);  // at the end of those in use, after the notes field
  TPassEntryField* Pin = List.Items(Position);
  const int32_t idPin = Pin->GetidField();
  Pin->SetMasked(true);
  Pin->SetIndex(1);
  EXPECT_EQ(List.AddField("PIN", 0), Position);  // found by name, already in use
  List.Store(false);
  EXPECT_EQ(RowCount(idPin), 1);
  EXPECT_EQ(RowCount(899), 0);  // the notes field is no row

  TPassEntryFieldList Loaded(DB());
  TPassEntryField* Stored = Loaded.FindField(idPin);
  ASSERT_NE(Stored, nullptr);
  EXPECT_EQ(Stored->GetName(), "PIN");
  EXPECT_TRUE(Stored->GetMasked());
  EXPECT_EQ(Loaded.IndexOfField(idPin, true), 1);

  // A stock definition only goes out of use; a user one goes from the list and, asked, the vault.
  Loaded.DeleteField(802, true, false);
  EXPECT_EQ(Loaded.FindField(802)->FEnabled, 0);
  EXPECT_EQ(Loaded.IndexOfField(802), Loaded.EnabledCount());
  Loaded.DeleteField(idPin, true, false);
  EXPECT_EQ(Loaded.FindField(idPin), nullptr);
  EXPECT_EQ(RowCount(idPin), 0);
  Loaded.Store(false);
  EXPECT_EQ(DB().ReadFieldAsInteger("select Enabled from PassEntryFields where idField=802"), 0);
  EXPECT_EQ(TPassEntryFieldList(DB()).GetEnabledID(), "801,803,805,899");
}

TEST_F(PassEntryFieldTest, AFieldOfAnotherVaultIsMatchedByNameForUserFieldsAndByIdForStockOnes)
{
  TPassEntryFieldList Here(DB());
  const int32_t idHere = Here.Items(Here.AddField("Account", 0))->GetidField();
  TPassEntryFieldList There(DB());
  There.Clear();
  TPassEntryField* Other = static_cast<TPassEntryField*>(There.AddNew());
  Other->FName = "Account";
  Other->SetMasked(true);
  TPassEntryField* Url = static_cast<TPassEntryField*>(There.AddNew());
  Url->FidField = 805;

  const int Count = Here.Count();
  EXPECT_EQ(Here.Items(Here.AddField(*Other))->GetidField(), idHere);
  EXPECT_TRUE(Here.FindField(idHere)->GetMasked());
  EXPECT_EQ(Here.Items(Here.AddField(*Url))->GetidField(), 805);
  EXPECT_EQ(Here.Count(), Count);
}

TEST_F(PassEntryFieldTest, WithoutTheRightToEditFieldsNothingChanges)
{
  TPassEntryFieldList List(DB());
  Access::NoEditContField = true;
  EXPECT_EQ(List.AddField("PIN", 0), -1);
  List.DeleteField(802, true, false);
  List.Items(0)->SetName("Site");
  EXPECT_EQ(List.GetEnabledID(), "801,802,803,805,899");
  EXPECT_FALSE(List.Items(0)->FModified);
}

TEST_F(PassEntryFieldTest, StreamFormHoldsEveryDefinitionAndTheNumberInUse)
{
  TPassEntryFieldList List(DB());
  TPassEntryField* Field = List.Items(List.AddField("Konto", 0));
  Field->GetValues().SetText("a\r\nbc\r\n");
  List.DeleteField(805, false, false);

  QBuffer Single;
  Single.open(QIODevice::ReadWrite);
  Field->StoreToStream(Single);
  // id, enabled, name, kind, values with CR LF each, two flags, the time.
  EXPECT_EQ(Single.size(), 4 + 1 + (4 + 2 * 5) + 1 + (4 + 2 * 7) + 1 + 1 + 8);

  QBuffer Stream;
  Stream.open(QIODevice::ReadWrite);
  List.StoreToStream(Stream);
  Stream.seek(0);
  TPassEntryFieldList Copy(DB());
  Copy.LoadFromStream(Stream);
  EXPECT_EQ(AllIDs(Copy), AllIDs(List));
  EXPECT_EQ(Copy.EnabledCount(), List.EnabledCount());
  const TPassEntryField* Read = Copy.FindField(Field->GetidField());
  EXPECT_EQ(Read->GetName(), "Konto");
  EXPECT_EQ(Read->GetValues().Lines(), QStringList({"a", "bc"}));
  EXPECT_TRUE(Read->FModified);
  EXPECT_EQ(Read->FLastChanged, Field->FLastChanged);

  // A stream cut short leaves an error, not a half list made up.
  QBuffer Short;
  Short.setData(Stream.data().left(Stream.size() - 3));
  Short.open(QIODevice::ReadOnly);
  EXPECT_THROW(Copy.LoadFromStream(Short), EReadError);
}
}
