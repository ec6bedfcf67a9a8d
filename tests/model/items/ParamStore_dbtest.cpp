#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "ScopedCodePage.h"
#include "TestLanguage.h"
#include "model/items/ParamStore.h"

using namespace ZelkTest;

// The per-user parameter store on a plain and on an encrypted vault: the 100-byte split between
// the columns Text and Text2, deletion by an empty value, and names found although stored
// encrypted.
namespace
{
class ParamStoreTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  ParamStoreTest() : Vault(GetParam()) {}

  QByteArray StoredText(const char* Column)
  {
    return Vault.RawValue(QString("select %1 from Params2 where idParent=7").arg(Column));
  }

  TModelTestVault Vault;
};

TEST_P(ParamStoreTest, TheValueIsSplitAfter100BytesAndJoinedAgain)
{
  const QString Euro = QString::fromUtf8("\u20ac");  // three bytes in UTF-8
  struct TCase
  {
    const char* Name;
    QString Value;
    int TextBytes;
    int Text2Bytes;
  } Cases[] = {
    {"exactly 100", QString(100, 'a'), 100, 0},
    {"101", QString(101, 'b'), 100, 1},
    {"split character", QString(99, 'c') + Euro + "d", 100, 3},
    {"short", "x", 1, 0},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    StoreParam(Vault.DB(), "Value", C.Value, 7);
    EXPECT_EQ(StoredText("Text").size(), C.TextBytes);
    EXPECT_EQ(StoredText("Text2").size(), C.Text2Bytes);
    EXPECT_EQ(LoadParam(Vault.DB(), "Value", 7), C.Value);
  }
  // Only one row: the second and later stores updated it.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from Params2"), 1);
}

TEST_P(ParamStoreTest, NamesAndValuesAreStoredEncryptedOnAnEncryptedVault)
{
  StoreParam(Vault.DB(), "BackupType", "weekly", 7);
  if (Vault.Encrypted())
  {
    EXPECT_NE(StoredText("Name"), "BackupType");
    EXPECT_NE(StoredText("Text"), "weekly");
  }
  else
  {
    EXPECT_EQ(StoredText("Name"), "BackupType");
    EXPECT_EQ(StoredText("Text"), "weekly");
  }
  EXPECT_EQ(LoadParam(Vault.DB(), "BackupType", 7), "weekly");
}

TEST_P(ParamStoreTest, AnEmptyValueDeletesAndAMissingOneReadsEmpty)
{
  StoreParam(Vault.DB(), "Locations", "here", 7);
  StoreParam(Vault.DB(), "Locations", "there", 8);
  StoreParam(Vault.DB(), "Locations", "", 7);
  EXPECT_EQ(LoadParam(Vault.DB(), "Locations", 7), "");
  EXPECT_EQ(LoadParam(Vault.DB(), "Locations", 8), "there");
  EXPECT_EQ(LoadParam(Vault.DB(), "Nothing", 8), "");
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from Params2"), 1);
}

// Two names in Cyrillic are two parameters; the windows-1252 page of a Windows installation
// cannot hold them, and storing one is refused instead of writing a row named "????".
TEST_P(ParamStoreTest, NamesInAnyScriptStayApart)
{
  TTestLanguage Language;
  const QString Path = QString::fromUtf8("\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C");
  const QString File = QString::fromUtf8("\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB");
  StoreParam(Vault.DB(), Path, "one", 7);
  StoreParam(Vault.DB(), File, "two", 7);
  EXPECT_EQ(LoadParam(Vault.DB(), Path, 7), "one");
  EXPECT_EQ(LoadParam(Vault.DB(), File, 7), "two");
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from Params2"), 2);
  StoreParam(Vault.DB(), File, "", 7);
  EXPECT_EQ(LoadParam(Vault.DB(), Path, 7), "one");

  TScopedCodePage Windows("windows-1252");
  EXPECT_THROW(StoreParam(Vault.DB(), File, "three", 7), Exception);
  EXPECT_THROW(LoadParam(Vault.DB(), Path, 7), Exception);
  EXPECT_FALSE(Vault.DB().InTransaction(1));
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from Params2"), 1);
  StoreParam(Vault.DB(), QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e"), "fits", 7);
  EXPECT_EQ(LoadParam(Vault.DB(), QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e"), 7), "fits");
}

TEST_P(ParamStoreTest, AFailedStoreLeavesNoTransactionOpen)
{
  // Name holds at most 20 bytes.
  EXPECT_THROW(StoreParam(Vault.DB(), QString(21, 'n'), "value", 0), Exception);
  EXPECT_FALSE(Vault.DB().InTransaction(1));
  StoreParam(Vault.DB(), "Good", "value", 0);
  EXPECT_EQ(LoadParam(Vault.DB(), "Good"), "value");
}

INSTANTIATE_TEST_SUITE_P(Vaults, ParamStoreTest, BothVaultKinds(), VaultKindName);
}
