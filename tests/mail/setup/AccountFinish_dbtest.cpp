/*
 * Fills in the fields of an account wizard, stores them with one call and loads the account again
 * through a separate list, so the checks see what reached the vault and not what is still in
 * memory. One call writes the account, its identity and its outgoing server, plus folders for a
 * POP3 account with its own. The tests change single fields of a complete IMAP or POP3 set to
 * check provider rules, failures that must leave no rows, and where an OAuth token ends up.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "ModelTestVault.h"
#include "mail/setup/AccountFinish.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

// The account wizard's Finish: what one press stores, and that a failure stores nothing.
namespace
{
using ZelkTest::TModelTestVault;
using ZelkTest::TVaultKind;

// The non-ASCII letter shows that passwords survive storing and loading with their encoding
// intact.
const QString Secret = QStringLiteral("s3cr3t-pässword");
const QString RefreshToken = QStringLiteral("1//refresh-token-of-the-provider");

// A complete set that can be stored as it is, so each test changes only what it is about. Ports
// are text, as typed; tag 1 is stored as protocol 1, IMAP.
TWizardAccountFields IMAPFields()
{
  TWizardAccountFields Fields;
  Fields.Kind = crtOther;
  Fields.ProtocolTag = 1;
  Fields.AccountName = "tester@example.test";
  Fields.UserName = "Tess Tester";
  Fields.Email = "tester@example.test";
  Fields.InServer = "imap.example.test";
  Fields.InSSL = 2;
  Fields.InPort = "993";
  Fields.InLogin = "tester";
  Fields.InPass = Secret;
  Fields.OutServer = "smtp.example.test";
  Fields.OutSSL = 2;
  Fields.OutPort = "465";
  Fields.OutLogin = "tester";
  Fields.OutPass = Secret;
  return Fields;
}

// Differs from the IMAP set only in tag, host and port; the outgoing side and the sign-in are the
// same.
TWizardAccountFields POP3Fields()
{
  TWizardAccountFields Fields = IMAPFields();
  Fields.ProtocolTag = 0;
  Fields.InServer = "pop.example.test";
  Fields.InPort = "995";
  return Fields;
}

class AccountFinishTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int64_t Count(const QString& Table) { return DB().ReadFieldAsInt64(QString("select count(*) from %1").arg(Table)); }
  // Accounts, identities and outgoing servers stored, the shared local folders left out.
  QList<int64_t> Rows()
  {
    // Ids up to 2 belong to the shared local folders, so they are left out and the first count is
    // of real accounts.
    return {DB().ReadFieldAsInt64("select count(*) from MAILACCOUNTS where idAccount>2"), Count("MAILIDENTITIES"),
            Count("MAILSMTPSERVERS")};
  }
  // Loads from the vault into the fixture's own list, apart from the one the account was stored
  // through. The result is null when no such account was stored, so tests assert on it before use.
  TMailAccount* Reloaded(int32_t idAccount)
  {
    Loaded.Load(idAccount, true);
    return Loaded.FindAccount(idAccount);
  }

  TModelTestVault Vault;
  TMailAccountList Loaded{Vault.DB()};
};

TEST_F(AccountFinishTest, StoresTheAccountItsIdentityAndItsServerTogether)
{
  TMailAccountList Accounts(DB());
  // Only the id is kept from the stored object; all later checks go through the reloaded account.
  const int32_t id = StoreWizardAccount(Accounts, IMAPFields())->GetidAccount();

  // In the order of Rows: one account, one identity, one outgoing server.
  EXPECT_EQ(Rows(), (QList<int64_t>{1, 1, 1}));
  TMailAccount* Account = Reloaded(id);
  ASSERT_NE(Account, nullptr);
  EXPECT_EQ(Account->GetName(), "tester@example.test");
  EXPECT_EQ(Account->GetInProtocol(), 1);
  EXPECT_EQ(Account->GetInServer(), "imap.example.test");
  EXPECT_EQ(Account->GetInPort(), 993);
  EXPECT_EQ(Account->GetInSSL(), 2);
  EXPECT_EQ(Account->GetInLogin(), "tester");
  EXPECT_EQ(Account->GetInPass(), Secret);
  EXPECT_TRUE(Account->GetUseIdle());
  EXPECT_FALSE(Account->GetUseGlobalFolders());
  TMailIdentity* Identity = Account->GetDefIdentity();
  EXPECT_EQ(Identity->GetUserName(), "Tess Tester");
  EXPECT_EQ(Identity->GetEmail(), "tester@example.test");
  EXPECT_EQ(Identity->GetidAccount(), id);
  TMailSMTPServer* Server = Account->GetOutServer();
  ASSERT_NE(Server, nullptr);
  EXPECT_EQ(Server->GetServer(), "smtp.example.test");
  EXPECT_EQ(Server->GetPort(), 465);
  EXPECT_EQ(Server->GetSSL(), 2);
  EXPECT_EQ(Server->GetLogin(), "tester");
  EXPECT_EQ(Server->GetPass(), Secret);
  // An IMAP account takes its folders from the server.
  EXPECT_EQ(Count("MAILFOLDERS"), 0);
}

TEST_F(AccountFinishTest, APOP3AccountGetsItsDefaultFoldersOrTheSharedOnes)
{
  TMailAccountList Accounts(DB());
  const int32_t Own = StoreWizardAccount(Accounts, POP3Fields())->GetidAccount();
  TMailAccount* Account = Reloaded(Own);
  ASSERT_NE(Account, nullptr);
  EXPECT_EQ(Account->GetInProtocol(), 0);
  Account->LoadFolders();
  for (int Type : {mftInbox, mftOutbox, mftSentItems, mftDeletedItems, mftDrafts})
  {
    const int32_t idFolder = Account->GetSpecialFolders(Type);
    // A special folder is good only if its id is set and that id leads to a folder that was
    // loaded, so both are checked.
    EXPECT_NE(idFolder, 0) << Type;
    EXPECT_NE(Account->FindFolder(idFolder), nullptr) << Type;
  }

  TWizardAccountFields Shared = POP3Fields();
  Shared.UseGlobalFolders = true;
  const int32_t SharedId = StoreWizardAccount(Accounts, Shared)->GetidAccount();
  EXPECT_TRUE(Reloaded(SharedId)->GetUseGlobalFolders());
  // Sharing needs the account row that owns the shared folders; exactly one must exist after this
  // Finish.
  EXPECT_EQ(DB().ReadFieldAsInt64(
              QString("select count(*) from MAILACCOUNTS where idAccount=%1").arg(TMailAccount::GlobalFoldersID)),
            1);

  // The shared folders are for POP3 only, whatever the box said.
  TWizardAccountFields IMAP = IMAPFields();
  IMAP.UseGlobalFolders = true;
  EXPECT_FALSE(Reloaded(StoreWizardAccount(Accounts, IMAP)->GetidAccount())->GetUseGlobalFolders());
}

TEST_F(AccountFinishTest, ProviderRulesOfTheStoredServers)
{
  // The first columns are what the wizard holds, the last four what must be stored. For the
  // Microsoft kinds the entered outgoing port and TLS value give way to 587 and 1: the first case
  // enters 465 with 2 and the second 25 with 0, and both end the same. Elsewhere the entries are
  // kept, so 465 with 2 stays.
  const struct
  {
    const char* Name;
    TCheckResultType Kind;
    int ProtocolTag;
    int OutSSL;
    // Text as typed: a value that is no number, such as smtp, is stored as port 25.
    const char* OutPort;
    // 2 is stored only when the Exchange tag comes with a Microsoft kind; with crtOther the same
    // tag gives 1, IMAP.
    int8_t Protocol;
    int SMTPPort;
    int SMTPSSL;
    bool Idle;
  } Cases[] = {
    {"Exchange item of Office 365", crtOffice365, ExchangeProtocolTag, 2, "465", 2, 587, 1, false},
    {"Exchange item of the consumer service", crtOutlookCom, ExchangeProtocolTag, 0, "25", 2, 587, 1, false},
    {"IMAP with OAuth at Microsoft", crtOutlookCom, 3, 2, "465", 1, 587, 1, true},
    {"tag 5 means nothing elsewhere", crtOther, ExchangeProtocolTag, 2, "465", 1, 465, 2, true},
    {"Yahoo polls", crtYahoo, 1, 2, "465", 1, 465, 2, false},
    {"a port that is no number", crtOther, 1, 1, "smtp", 1, 25, 1, true},
  };
  for (const auto& Case : Cases)
  {
    TWizardAccountFields Fields = IMAPFields();
    Fields.Kind = Case.Kind;
    Fields.ProtocolTag = Case.ProtocolTag;
    Fields.OutSSL = Case.OutSSL;
    Fields.OutPort = Case.OutPort;
    // The vault is shared by all the cases and gathers their accounts, which is why each is looked
    // up by its own id.
    TMailAccountList Accounts(DB());
    TMailAccount* Account = Reloaded(StoreWizardAccount(Accounts, Fields)->GetidAccount());
    ASSERT_NE(Account, nullptr) << Case.Name;
    EXPECT_EQ(Account->GetInProtocol(), Case.Protocol) << Case.Name;
    EXPECT_EQ(Account->GetOutServer()->GetPort(), Case.SMTPPort) << Case.Name;
    EXPECT_EQ(Account->GetOutServer()->GetSSL(), Case.SMTPSSL) << Case.Name;
    EXPECT_EQ(Account->GetUseIdle(), Case.Idle) << Case.Name;
    // An account that idles is not polled, so its interval is 0; the others, Exchange and Yahoo
    // here, get 10.
    EXPECT_EQ(Account->GetCheckEvery(), Case.Idle ? 0 : 10) << Case.Name;
  }
}

TEST_F(AccountFinishTest, WithoutAuthenticationTheOutgoingServerKeepsNoLogin)
{
  TWizardAccountFields Fields = IMAPFields();
  // The login and password stay filled in, so the test shows that the switch alone keeps them from
  // being stored.
  Fields.OutAuth = false;
  TMailAccountList Accounts(DB());
  TMailSMTPServer* Server = Reloaded(StoreWizardAccount(Accounts, Fields)->GetidAccount())->GetOutServer();
  EXPECT_EQ(Server->GetLogin(), "");
  EXPECT_EQ(Server->GetPass(), "");
}

TEST_F(AccountFinishTest, AFailureStoresNothingAndACorrectedFinishStoresOnce)
{
  const struct
  {
    const char* Name;
    // A plain function pointer is enough, as the lambdas below capture nothing. Each one breaks a
    // single field of an otherwise good POP3 set.
    void (*Spoil)(TWizardAccountFields&);
  } Cases[] = {
    // Longer than the column: the account and identity rows are written before it fails.
    {"outgoing host too long", [](TWizardAccountFields& F) { F.OutServer = QString(70, 'h') + ".test"; }},
    {"login with a bar", [](TWizardAccountFields& F) { F.InLogin = "tes|ter"; }},
  };
  for (const auto& Case : Cases)
  {
    // A new vault for each case, because the counts below are absolute and the mended Finish adds
    // rows.
    TModelTestVault Fresh;
    TMailAccountList Accounts(Fresh.DB());
    TWizardAccountFields Fields = POP3Fields();
    Case.Spoil(Fields);
    EXPECT_ANY_THROW(StoreWizardAccount(Accounts, Fields)) << Case.Name;
    // Counts in this case's vault; the fixture's Count would look into the other one.
    auto Stored = [&](const char* Table) {
      return Fresh.DB().ReadFieldAsInt64(QString("select count(*) from %1").arg(Table));
    };
    EXPECT_EQ(Stored("MAILACCOUNTS"), 0) << Case.Name;
    EXPECT_EQ(Stored("MAILIDENTITIES"), 0) << Case.Name;
    EXPECT_EQ(Stored("MAILSMTPSERVERS"), 0) << Case.Name;
    EXPECT_EQ(Stored("MAILFOLDERS"), 0) << Case.Name;
    // The list in memory has to drop the failed account as well, or the second Finish would leave
    // two in it.
    EXPECT_EQ(Accounts.Count(), 0) << Case.Name;

    // The user mends the field and presses Finish again.
    TMailAccount* Account = StoreWizardAccount(Accounts, POP3Fields());
    EXPECT_EQ(Stored("MAILACCOUNTS"), 1) << Case.Name;
    EXPECT_EQ(Stored("MAILIDENTITIES"), 1) << Case.Name;
    EXPECT_EQ(Stored("MAILSMTPSERVERS"), 1) << Case.Name;
    // The five default folders: Inbox, Outbox, Sent, Deleted and Drafts. Ten would mean that the
    // failed attempt had left its own behind.
    EXPECT_EQ(Stored("MAILFOLDERS"), 5) << Case.Name;
    EXPECT_EQ(Accounts.Count(), 1) << Case.Name;
    // A fresh list, so the server name is read from the vault and shows that the mended value was
    // stored.
    TMailAccountList Back(Fresh.DB());
    Back.Load(Account->GetidAccount(), true);
    ASSERT_EQ(Back.Count(), 1) << Case.Name;
    EXPECT_EQ(Back.Get(0)->GetOutServer()->GetServer(), "smtp.example.test") << Case.Name;
  }
}

// The parameter is the kind of vault, so the token check runs on each kind that BothVaultKinds
// gives.
class AccountFinishSecretsTest : public ::testing::TestWithParam<TVaultKind>
{
};

TEST_P(AccountFinishSecretsTest, AnOAuthSignInKeepsItsTokenOutOfTheFile)
{
  TModelTestVault Vault(GetParam());
  TWizardAccountFields Fields = IMAPFields();
  Fields.Kind = crtOffice365;
  Fields.ProtocolTag = ExchangeProtocolTag;
  // For OAuth the login field holds a marker instead of a user name, and the refresh token takes
  // the place of the password, on the incoming and the outgoing side alike.
  Fields.InLogin = Fields.OutLogin = "XOAUTH2";
  Fields.InPass = Fields.OutPass = RefreshToken;
  TMailAccountList Accounts(Vault.DB());
  TMailAccount* Account = StoreWizardAccount(Accounts, Fields);

  const QByteArray Token = RefreshToken.toUtf8();
  // RawValue is used to look at the stored column itself, past the loading code. The login columns
  // are checked because they are stored next to the token and must not carry it in readable form.
  EXPECT_FALSE(
    Vault.RawValue(QString("select InLogin from MAILACCOUNTS where idAccount=%1").arg(Account->GetidAccount()))
      .contains(Token));
  EXPECT_FALSE(Vault.RawValue("select Login from MAILSMTPSERVERS").contains(Token));

  TMailAccountList Loaded(Vault.DB());
  Loaded.Load(Account->GetidAccount(), true);
  TMailSMTPServer* Server = Loaded.Get(0)->GetOutServer();
  // The token must still come back whole through normal loading, otherwise keeping it out of the
  // columns would also be met by losing it.
  EXPECT_EQ(Loaded.Get(0)->GetInPass(), RefreshToken);
  EXPECT_EQ(Server->GetPass(), RefreshToken);
  // The outgoing server shows whose token it holds.
  EXPECT_EQ(Server->GetDisplayLogin(), "tester@example.test");
}

INSTANTIATE_TEST_SUITE_P(Vaults, AccountFinishSecretsTest, ZelkTest::BothVaultKinds(), ZelkTest::VaultKindName);
}
