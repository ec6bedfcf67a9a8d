#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "ImportedVault.h"
#include "SharedVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/exchange/CSVTable.h"
#include "model/exchange/KeePassImport.h"
#include "platform/core/Exception.h"

using namespace ZelkTest;

// Imports of other programs' files into a server vault by a user who is not its administrator:
// a field the user may not add is left out and named, a field the vault has takes its values,
// and an import the vault refuses writes nothing.
namespace
{
class PassImportServerTest : public TFirebirdServerSuite
{
protected:
  static QString KeePassFile() { return FixturePath("model/exchange/fixtures/keepass2.xml"); }
  // Two records with a PIN column, captions naming the title and password fields.
  static TPassImport CSVWithPin()
  {
    TCSVTable Table;
    Table.Load({"T6851,T6853,PIN", "Bank,pw1,1111", "Shop,pw2,2222"}, u',', true);
    return PassImportOfCSV(Table);
  }
  // A group the administrator made; USER2 reads it, and writes it only with Writable.
  static int64_t AddAdminGroup(TDB& Admin, const QString& Title, bool Writable)
  {
    TPassGroupList Groups(Admin);
    TPassGroup* Group = Groups.AddNew();
    Group->SetTitle(Title);
    Groups.Store(false);
    Admin.ExecWriteSQL(
      1,
      QStringLiteral("update PassGroups set ReadAccess=3,WriteAccess=%1 where idPassGroup=:P0").arg(Writable ? 3 : 1),
      Group->GetidItem(), false);
    return Group->GetidItem();
  }

  TTestLanguage Language{225, 226, 6851, 6852, 6853, 6855};
  TScopedAccessState AccessState;
};

TEST_F(PassImportServerTest, AFieldTheUserMayNotAddIsDroppedAndNamedAndOneTheVaultHasIsFilled)
{
  struct TCase
  {
    const char* Name;
    bool EditContField;
    bool VaultHasPin;
    QStringList Dropped;  // of the KeePass file; the CSV file drops PIN alone
    const char* Pin;      // of the KeePass file's "Mail & more"
  };
  const TCase Cases[] = {{"without the right", false, false, {"title", "PIN"}, ""},
                         {"without the right, the field exists", false, true, {"title"}, "4711"},
                         {"with the right", true, false, {}, "4711"}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const TScopedAccessState Rights;  // USER2's rights end with the case
    TSharedVault Vault(Case.EditContField);
    if (Case.VaultHasPin)
      Vault.AddEntryField("PIN");
    TDB& User = Vault.OpenAsUser();

    const TPassImport::TResult KeePass = PassImportKeePassXML(User, KeePassFile());
    EXPECT_EQ(KeePass.Entries, 4);
    EXPECT_EQ(KeePass.DroppedFields, Case.Dropped);
    const TPassImport::TResult CSV = CSVWithPin().Store(User);
    EXPECT_EQ(CSV.Entries, 2);
    EXPECT_EQ(CSV.DroppedFields, Case.Dropped.contains("PIN") ? QStringList({"PIN"}) : QStringList());

    TImportedVault Stored(User);
    EXPECT_EQ(Stored.EntryCount(), 6);
    EXPECT_EQ(Stored.GroupPaths(), QStringList({"Empty", "Internet", "Internet/Shops"}));
    TPassEntry& Mail = Stored.Entry("Mail & more");
    EXPECT_EQ(Mail.GetFieldByID(PassField::Password), "p<w>\"1");
    EXPECT_EQ(Stored.Field(Mail, "PIN"), Case.Pin);
    EXPECT_EQ(Stored.Attachments(Mail).size(), 4u);
    EXPECT_EQ(Stored.Entry("Bank").GetFieldByID(PassField::Password), "pw1");
    EXPECT_EQ(Stored.Field(Stored.Entry("Bank"), "PIN"), Case.Dropped.contains("PIN") ? "" : "1111");
    EXPECT_EQ(Vault.Admin().ReadFieldAsInteger("select count(*) from PassEntryFields where Name='title'"),
              Case.EditContField ? 1 : 0);
    EXPECT_EQ(Vault.Admin().ReadFieldAsInteger("select count(*) from PassEntryFields where Name='PIN'"),
              Case.EditContField || Case.VaultHasPin ? 1 : 0);
  }
}

TEST_F(PassImportServerTest, AnImportIntoAGroupTheUserMayNotChangeFailsAndWritesNothing)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TDB& User, int64_t idGroup)> Import;
  };
  // The KeePass file's "Internet" is the administrator's group of that title; the CSV file goes
  // into the group selected in the main window.
  const TCase Cases[] = {{"KeePass", [](TDB& User, int64_t) { PassImportKeePassXML(User, KeePassFile()); }},
                         {"CSV", [](TDB& User, int64_t idGroup) { CSVWithPin().Store(User, idGroup); }}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const TScopedAccessState Rights;
    TSharedVault Vault(true);
    const int64_t Internet = AddAdminGroup(Vault.Admin(), "Internet", false);
    TDB& User = Vault.OpenAsUser();

    EXPECT_THROW(Case.Import(User, Internet), Exception);
    TDB& Admin = Vault.Admin();
    EXPECT_EQ(Admin.ReadFieldAsInteger("select count(*) from PassEntries"), 0);
    EXPECT_EQ(Admin.ReadFieldAsInteger("select count(*) from PassGroups"), 1);
    EXPECT_EQ(Admin.ReadFieldAsInteger("select count(*) from Attachments"), 0);
    EXPECT_EQ(Admin.ReadFieldAsInteger("select count(*) from PassEntryFields where Name in ('PIN','title')"), 0);

    // A group the user may change takes the entries.
    Admin.ExecWriteSQL(1, "update PassGroups set WriteAccess=3", false);
    Case.Import(User, Internet);
    TImportedVault Stored(User);
    EXPECT_GT(Stored.MemberCount("Internet"), 0);
  }
}
}
