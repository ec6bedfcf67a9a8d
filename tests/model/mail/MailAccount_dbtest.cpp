/*
 * Checks that mail accounts, their identities, SMTP servers and folders survive the trip from
 * object to database row and back, and that passwords can't be found in the raw column values or
 * the SQL log. A test usually fills records made by a list's AddNew, stores them, then loads them
 * again or counts rows through SQL, so that the database and not the object in memory gives the
 * answer. Accounts, identities, servers and folders have store calls of their own, and the tests
 * make each one they depend on. Every test runs against its own new vault, once for each vault
 * kind.
 */
#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "foundation/db/Database.h"
#include "foundation/db/SQLTrace.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRecord.h"
#include "model/mail/MailText.h"

// Mail accounts with their identities, servers and folders in a vault.
namespace
{
using ZelkTest::TModelTestVault;
using ZelkTest::TVaultKind;

// GoogleTest builds a new fixture object for each test and parameter, so no rows, ids or stored
// default account carry over from one test to the next.
class MailAccountTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  TDB& DB() { return Vault.DB(); }
  int64_t Count(const QString& SQL) { return DB().ReadFieldAsInt64(SQL); }

  // GetParam() can be used in a member initializer because GoogleTest sets the parameter before it
  // constructs the fixture.
  TModelTestVault Vault{GetParam()};
};

// The "ä" takes two bytes in UTF-8, so reading the password back also shows that its encoding is
// kept.
const QString Secret = QStringLiteral("s3cr3t-pässword");

TEST_P(MailAccountTest, AnAccountWithIdentityAndServerKeepsItsSecretsOutOfTheFileAndTrace)
{
  TMailAccountList Accounts(DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->SetName(QString::fromUtf8("Work ✉"));
  Account->SetInProtocol(1);
  Account->SetInServer("imap.example.org");
  Account->SetInPort(993);
  Account->SetInSSL(2);
  Account->SetInLogin("ann@example.org");
  Account->SetInPass(Secret);
  Account->SetCheckEvery(10);
  Account->SetUseIdle(false);
  Account->SetSpamDeleteDays(30);
  TMailIdentity* Identity = Account->GetDefIdentity();
  Identity->SetUserName("Ann");
  Identity->SetEmail("ann@example.org");
  TMailSMTPServer* Server = Account->GetOutServer();
  Server->SetServer("smtp.gmail.com");
  Server->SetLogin("XOA2_ann@gmail.com");
  Server->SetPass(Secret);
  // Account, identities and server are stored one by one; the load further down needs the rows of
  // all three.
  Account->Store(false);
  Account->GetIdentities().Store(false);
  Server->Store(false);

  const QByteArray SecretBytes = Secret.toUtf8();
  // The password has no column of its own here: it is kept together with the login, so InLogin is
  // the column to search. The search is for the UTF-8 bytes in the raw value, before the model
  // turns it back into text.
  EXPECT_FALSE(
    Vault.RawValue(QString("select InLogin from MAILACCOUNTS where idAccount=%1").arg(Account->GetidAccount()))
      .contains(SecretBytes));
  EXPECT_FALSE(Vault.RawValue(QString("select Login from MAILSMTPSERVERS where idServer=%1").arg(Server->GetidServer()))
                 .contains(SecretBytes));
  // Read after the three stores, so the log has had the chance to record the statements that wrote
  // the password.
  EXPECT_FALSE(Data::GetSQLLogs().contains(Secret));

  // A second list on the same database has none of the objects filled above, so what it returns
  // has come from the rows.
  TMailAccountList Loaded(DB());
  Loaded.LoadAll();
  ASSERT_EQ(Loaded.Count(), 1);
  TMailAccount* Back = Loaded.Get(0);
  EXPECT_EQ(Back->GetName(), QString::fromUtf8("Work ✉"));
  EXPECT_EQ(Back->GetInLogin(), "ann@example.org");
  EXPECT_EQ(Back->GetInPass(), Secret);
  EXPECT_EQ(Back->GetCheckEvery(), 10);
  EXPECT_FALSE(Back->GetUseIdle());
  EXPECT_TRUE(Back->GetSpamFilter());
  EXPECT_EQ(Back->GetSpamDeleteDays(), 30);
  EXPECT_EQ(Back->GetInPort(), 993);
  EXPECT_EQ(Back->GetDefIdentity()->GetFromText(), "Ann <ann@example.org>");
  TMailSMTPServer* BackServer = Back->GetOutServer();
  // An assertion that ends the test, because the lines below dereference the pointer.
  ASSERT_NE(BackServer, nullptr);
  EXPECT_EQ(BackServer->GetStoredLogin(), "XOA2_ann@gmail.com");
  // With the prefix "XOA2_" in the stored login, GetLogin answers the fixed text "XOAUTH2", while
  // GetStoredLogin still gives the whole stored value with the user's address.
  EXPECT_EQ(BackServer->GetLogin(), "XOAUTH2");
  EXPECT_EQ(BackServer->GetPass(), Secret);
  EXPECT_EQ(BackServer->GetOAuthService(), mosGoogle);

  const QString File = Vault.FileName();
  // The file name and the id are fetched while the database is open; the rows are then read from
  // the file after this connection has been closed.
  const int32_t id = Account->GetidAccount();
  DB().Close();
  // Each column packs a number and a flag. An interval of 10 with idle off is stored as -(10 + 1)
  // = -11, and 30 days with the spam filter on as -(30 + 1) = -31. The added one gives zero a
  // negative form too: 0 days with the filter on is -1.
  EXPECT_EQ(
    ZelkTest::IsqlRows(File, QString("select CheckEvery, SpamFilter from MAILACCOUNTS where idAccount=%1;").arg(id)),
    QStringList({"-11 -31"}));
}

TEST_P(MailAccountTest, NewRecordsHaveTheirDefaults)
{
  TMailAccountList Accounts(DB());
  // Nothing is stored in this test, so the values are those AddNew gives a record in memory.
  const TMailAccount* Account = Accounts.AddNew();
  EXPECT_EQ(Account->GetInProtocol(), 0);
  EXPECT_EQ(Account->GetInPort(), 110);
  EXPECT_EQ(Account->GetTimeout(), 300);
  EXPECT_EQ(Account->GetLeaveMsg(), 7);
  EXPECT_TRUE(Account->GetCheckStartup());
  EXPECT_TRUE(Account->GetInReceivingAll());
  EXPECT_TRUE(Account->GetSpamFilter());
  EXPECT_EQ(Account->GetSpamDeleteDays(), 30);
  EXPECT_TRUE(Account->GetUseIdle());
  EXPECT_TRUE(Account->GetExpanded());
  // The id is there before any store, and new accounts start at 100. That keeps them apart from
  // account 1, which holds the shared folders.
  EXPECT_GE(Account->GetidAccount(), 100);
  TMailSMTPServerList Servers(DB());
  const TMailSMTPServer* Server = Servers.AddNew();
  EXPECT_EQ(Server->GetPort(), 25);
  EXPECT_EQ(Server->GetSSL(), 0);
}

TEST_P(MailAccountTest, StoredEncodingsReadBack)
{
  // The first two fields and StoredTimeout are written to the row as they stand; the others are
  // what the getters must make of them.
  struct TCase
  {
    int CheckEvery, SpamFilter;
    int Interval;
    bool Idle;
    int Days;
    bool Filter;
    // Text and not a number, because it is pasted into the SQL and one case needs the word null.
    const char* StoredTimeout;
    int Timeout;  // a row without one waits as long as a new account
  };
  // The sign means opposite things in the two columns: a negative CheckEvery turns idle off, a
  // negative SpamFilter turns the filter on. So -11 reads as 10 without idle and 10 as 10 with
  // idle, while -31 reads as 30 days with the filter and 30 as 30 days without it. A timeout of 0
  // is treated like null and gives 300.
  const TCase Cases[] = {{-11, -31, 10, false, 30, true, "45", 45},
                         {10, 30, 10, true, 30, false, "0", 300},
                         {0, -1, 0, true, 0, true, "null", 300}};
  TMailAccountList Accounts(DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->Store(false);
  for (const TCase& C : Cases)
  {
    // The update has no where clause; it hits the right row because the vault holds just the one
    // account stored above. InLogin is set to null to show that it reads back as an empty string.
    DB().ExecSQLStrings(1,
                        QString("update MAILACCOUNTS set CheckEvery=%1, SpamFilter=%2, InLogin=null, Timeout=%3")
                          .arg(C.CheckEvery)
                          .arg(C.SpamFilter)
                          .arg(C.StoredTimeout),
                        false);
    Accounts.LoadAll();
    EXPECT_EQ(Accounts.Get(0)->GetCheckEvery(), C.Interval) << C.CheckEvery;
    EXPECT_EQ(Accounts.Get(0)->GetUseIdle(), C.Idle) << C.CheckEvery;
    EXPECT_EQ(Accounts.Get(0)->GetSpamDeleteDays(), C.Days) << C.SpamFilter;
    EXPECT_EQ(Accounts.Get(0)->GetSpamFilter(), C.Filter) << C.SpamFilter;
    EXPECT_EQ(Accounts.Get(0)->GetInLogin(), "");
    EXPECT_EQ(Accounts.Get(0)->GetTimeout(), C.Timeout) << C.StoredTimeout;
  }
}

TEST_P(MailAccountTest, ALoginWithABarIsRefused)
{
  TMailAccountList Accounts(DB());
  TMailAccount* Account = Accounts.AddNew();
  // The bar separates login and password in the stored value. With "ann|x" as login, the part
  // after the bar would be read back as the start of the password, so the setter throws and leaves
  // the old login in place.
  EXPECT_THROW(Account->SetInLogin("ann|x"), EMailLoginError);
  EXPECT_EQ(Account->GetInLogin(), "");
  TMailSMTPServerList Servers(DB());
  EXPECT_THROW(Servers.AddNew()->SetLogin("a|b"), EMailLoginError);
  // The password may hold one: it is all after the first bar.
  Account->SetInLogin("ann");
  Account->SetInPass("p|q");
  Account->Store(false);
  Accounts.LoadAll();
  EXPECT_EQ(Accounts.Get(0)->GetInPass(), "p|q");
}

TEST_P(MailAccountTest, SMTPServersAndIdentities)
{
  TMailSMTPServerList Servers(DB());
  TMailSMTPServer* OAuth = Servers.AddNew();
  OAuth->SetLogin("XOA2_a@outlook.com");
  EXPECT_EQ(OAuth->GetDisplayLogin(), "a@outlook.com");
  // For an OAuth login the display form is the address without "XOA2_", and setting it puts the
  // prefix back.
  OAuth->SetDisplayLogin("b@outlook.com");
  EXPECT_EQ(OAuth->GetStoredLogin(), "XOA2_b@outlook.com");
  TMailSMTPServer* Plain = Servers.AddNew();
  Plain->SetLogin("user");
  // On a login without the prefix SetDisplayLogin changes nothing, so "user" stays.
  Plain->SetDisplayLogin("other");
  EXPECT_EQ(Plain->GetStoredLogin(), "user");

  // Hosts are compared with regard to letter case: "smtp.gmail.com" would be Google, but the same
  // name in capitals is unknown. Outlook and Office 365 hosts give different services.
  const std::pair<const char*, TMailOAuthService> Hosts[] = {
    {"smtp.mail.yahoo.co.jp", mosYahoo},   {"smtp.yandex.ru", mosYandex},        {"imap.gmail.com", mosGoogle},
    {"smtp-mail.outlook.com", mosOutlook}, {"smtp.office365.com", mosOffice365}, {"mail.example.org", mosUnknown},
    {"SMTP.GMAIL.COM", mosUnknown}};
  for (const auto& [Host, Service] : Hosts)
    EXPECT_EQ(GetOAuthServiceOfHost(Host), Service) << Host;

  TMailIdentityList Identities(DB(), 100);
  TMailIdentity* Named = Identities.AddNew();
  Named->SetUserName("Ann Lee");
  Named->SetEmail("ann@x.org");
  TMailIdentity* Bare = Identities.AddNew();
  Bare->SetEmail("bare@x.org");
  EXPECT_EQ(Bare->GetFromText(), "<bare@x.org>");
  const std::pair<const char*, int> Lookups[] = {{"Ann Lee <ann@x.org>", 0},
                                                 {"ANN@X.ORG", 0},
                                                 {"Ann Lee <other@x.org>", 0},
                                                 {"<bare@x.org>", 1},
                                                 {"Nobody <none@x.org>", -1}};
  for (const auto& [Text, Index] : Lookups)
    EXPECT_EQ(Identities.IndexOfIdentity(QString(Text)), Index) << Text;
}

// A stored account without identities: the default identity made for it stays its default once
// both are stored, and the next load makes no other one.
TEST_P(MailAccountTest, ADefaultIdentityMadeForAStoredAccountIsKeptWhenTheAccountIsStored)
{
  // The ids are kept outside the block because the first list and its records are gone when the
  // block ends.
  int32_t idAccount = 0;
  int32_t idIdentity = 0;
  {
    TMailAccountList Accounts(DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Stored first");
    Account->Store(false);
    // The flag has to be clear here, or the check after GetDefIdentity would prove nothing.
    ASSERT_FALSE(Account->GetModified());
    TMailIdentity* Identity = Account->GetDefIdentity();
    Identity->SetEmail("ann@x.org");
    // Making the default identity also changes the account, which refers to it by id. The account
    // must therefore be stored a second time, or its row would not name the new identity.
    EXPECT_TRUE(Account->GetModified());
    Account->GetIdentities().Store(false);
    Account->Store(false);
    idAccount = Account->GetidAccount();
    idIdentity = Identity->GetidIdentity();
  }
  TMailAccountList Back(DB());
  Back.Load(idAccount, true);
  ASSERT_EQ(Back.Count(), 1);
  EXPECT_EQ(Back.Get(0)->GetidIdentity(), idIdentity);
  EXPECT_EQ(Back.Get(0)->GetDefIdentity()->GetEmail(), "ann@x.org");
  // One row shows that neither the second store nor the load added another identity.
  EXPECT_EQ(Count(QString("select count(*) from MailIdentityView where idAccount=%1").arg(idAccount)), 1);
}

TEST_P(MailAccountTest, GetDefMailAccountPrefersAccountsOfTheUser)
{
  EXPECT_EQ(GetDefMailAccount(DB(), true), 0);
  TMailAccountList Accounts(DB());
  // The ids are out of order on purpose: the expected answer further down is 5, not 3, so the
  // choice follows position and not the lowest id.
  for (int32_t id : {1, 5, 3})
  {
    TMailAccount* Account = Accounts.AddNew();
    Account->SetidAccount(id);
    Account->Store(false);
  }
  // Accounts exist by now but no default has been stored, and with false the call answers 0
  // instead of picking one.
  EXPECT_EQ(GetDefMailAccount(DB(), false), 0);
  Accounts.LoadAll();
  // The first by position is account 1; the second is taken and becomes the stored choice.
  EXPECT_EQ(GetDefMailAccount(DB(), true), 5);
  EXPECT_EQ(Count("select MailDefAccount from ParamView"), 5);
  EXPECT_EQ(Accounts.GetDefAccount()->GetidAccount(), 5);
  EXPECT_TRUE(IsMailAccountPresent(DB(), true, true));
  EXPECT_FALSE(IsMailAccountPresent(DB(), false, false));
}

TEST_P(MailAccountTest, ARandomIdThatCollidesIsDrawnAgain)
{
  TMailAccountList Accounts(DB());
  TMailAccount* First = Accounts.AddNew();
  First->SetName("first");
  First->Store(false);
  TMailAccount* Second = Accounts.AddNew();
  Second->SetName("second");
  // Forces the collision that random ids would hardly ever produce. Store must then draw a new id
  // for the second account and leave the first one's row alone; the count of 2 shows that nothing
  // was overwritten.
  Second->SetidAccount(First->GetidAccount());
  Second->Store(false);
  EXPECT_NE(Second->GetidAccount(), First->GetidAccount());
  EXPECT_EQ(Count("select count(*) from MailAccountView"), 2);

  First->CreateDefaultFolders();
  First->StoreFolders(false);
  TMailFolder* Inbox = First->FindFolder(First->GetSpecialFolders(mftInbox));
  TMailFolder* Extra = First->GetFolders().AddNew();
  Extra->SetName("Extra");
  const int64_t Taken = Inbox->GetidItem();
  // The id is written straight into the field, to give the new folder the id that the stored Inbox
  // already has.
  Extra->FidItem = Taken;
  Extra->Store(false);
  EXPECT_NE(Extra->GetidItem(), Taken);
  // The Inbox row has an empty name and the new folder is called "Extra", so the name tells which
  // of them holds the old id.
  EXPECT_EQ(Count(QString("select count(*) from MailFolderView where idFolder=%1 and Name=''").arg(Taken)), 1);
  EXPECT_EQ(Count(QString("select count(*) from MailFolderView where idFolder=%1").arg(Extra->GetidItem())), 1);
}

TEST_P(MailAccountTest, DeletingAnAccountTakesItsRowsAndTheUnusedSharedFolders)
{
  TMailAccountList Accounts(DB());
  TMailAccount* Shared = Accounts.AddNew();
  // Has to come before CreateDefaultFolders, which looks at this setting to decide whose folders
  // to make.
  Shared->SetUseGlobalFolders(true);
  Shared->CreateDefaultFolders();  // makes account 1 with its own five folders
  Shared->Store(false);
  TMailAccount* Own = Accounts.AddNew();
  Own->CreateDefaultFolders();
  Own->GetDefIdentity()->SetEmail("own@x.org");
  Own->Store(false);
  Own->StoreFolders(false);
  Own->GetIdentities().Store(false);
  // StoreFolders was not called for the shared account, yet the five rows of account 1 are already
  // in the database.
  EXPECT_EQ(Count("select count(*) from MailFolderView where idAccount=1"), 5);
  EXPECT_EQ(Shared->GetSpecialFolders(mftInbox), Accounts.FindAccount(1)->GetSpecialFolders(mftInbox));

  // Copied first, because the checks need the id after the account has been deleted.
  const int32_t idOwn = Own->GetidAccount();
  Accounts.DeleteAccount(idOwn);
  EXPECT_EQ(Count(QString("select count(*) from MailFolderView where idAccount=%1").arg(idOwn)), 0);
  EXPECT_EQ(Count(QString("select count(*) from MailIdentityView where idAccount=%1").arg(idOwn)), 0);
  EXPECT_EQ(Count("select count(*) from MailAccountView where idAccount=1"), 1);  // still used
  // This was the last account using the shared folders, so account 1 and its folders go with it,
  // from the tables and from the list in memory.
  Accounts.DeleteAccount(Shared->GetidAccount());
  EXPECT_EQ(Count("select count(*) from MailAccountView"), 0);
  EXPECT_EQ(Count("select count(*) from MailFolderView"), 0);
  EXPECT_EQ(Accounts.Count(), 0);
}

// Without this line none of the TEST_P cases above would run. The last argument supplies the part
// of the test name that tells the vault kinds apart.
INSTANTIATE_TEST_SUITE_P(Vaults, MailAccountTest, ZelkTest::BothVaultKinds(), ZelkTest::VaultKindName);
}
