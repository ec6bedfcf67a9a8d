#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/settings/Params.h"
#include "mail/runs/MailRuns.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"

using namespace ZelkTest;

// The size of an IMAP account's worker pool: Yahoo, recognised by the address or by the
// incoming host of an address at a domain of the user's own, gets three; every other account
// the setting, never fewer than its minimum.
TEST(IMAPWorkerCountTest, YahooGetsThreeWorkersAndOthersTheSetting)
{
  TModelTestVault Vault;
  TMailAccountList Accounts(Vault.DB());
  const int Saved = Params::Mail.ImapWorkers;
  const struct
  {
    const char* Email;
    const char* Host;
    int Setting;
    int Workers;
  } Cases[] = {
    {"ann@yahoo.com", "imap.mail.yahoo.com", 6, 3},
    {"ann@example.test", " IMAP.mail.Yahoo.com", 6, 3},
    {"ann@gmail.com", "imap.gmail.com", 6, 6},
    {"ann@example.test", "imap.notyahoo.com", 6, 6},
    {"ann@example.test", "mail.example.test", 1, Params::TMailParams::MinImapWorkers},
    {"", "", 5, 5},
  };
  for (const auto& Case : Cases)
  {
    Params::Mail.ImapWorkers = Case.Setting;
    TMailAccount* Account = Accounts.AddNew();
    Account->SetInServer(Case.Host);
    Account->GetDefIdentity()->SetEmail(Case.Email);
    EXPECT_EQ(IMAPWorkerCount(*Account), Case.Workers) << Case.Email << " " << Case.Host;
  }
  Params::Mail.ImapWorkers = Saved;
}
