/*
 * Turns the wizard's fields into a stored mail account. FillAccount only sets values on the new
 * list entry; StoreWizardAccount then writes the account, identity, outgoing server and, for POP3,
 * the folders inside one transaction. The entry is in the list before anything is stored, so each
 * failure has to take it out again. On success the caller gets a pointer to the account that the
 * list holds.
 */
#include "mail/setup/AccountFinish.h"

#include "mail/setup/AccountRules.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"

namespace
{
constexpr int8_t POP3Protocol = 0;
constexpr int8_t GraphProtocol = 2;
// Minutes between automatic checks of an account without IMAP IDLE.
constexpr int32_t PolledCheckMinutes = 10;

bool IsMicrosoft(TCheckResultType Kind)
{
  return Kind == crtOutlookCom || Kind == crtOffice365;
}

void FillAccount(TMailAccount& Account, const TWizardAccountFields& Fields)
{
  Account.SetName(Fields.AccountName);
  // Bit 0 alone gives POP3 or IMAP: tag 4 gives 0, tag 5 gives 1. Tag 5 becomes Graph only for a
  // Microsoft kind, so with any other provider it stays IMAP.
  int8_t Protocol = int8_t(Fields.ProtocolTag & 1);
  if (IsMicrosoft(Fields.Kind) && Fields.ProtocolTag == ExchangeProtocolTag)
    Protocol = GraphProtocol;
  Account.SetInProtocol(Protocol);
  Account.SetInServer(Fields.InServer.trimmed());
  Account.SetInSSL(int8_t(Fields.InSSL));
  // Text that is no valid port falls back to 110 whatever the protocol or security.
  Account.SetInPort(uint16_t(AccountRules::PortOf(Fields.InPort, 110)));
  Account.SetInLogin(Fields.InLogin);
  Account.SetInPass(Fields.InPass);
  if (Fields.Kind == crtYahoo || Protocol == GraphProtocol)
  {
    Account.SetUseIdle(false);
    Account.SetCheckEvery(PolledCheckMinutes);
  }
  Account.SetUseGlobalFolders(Protocol == POP3Protocol && Fields.UseGlobalFolders);

  TMailSMTPServer* Server = Account.GetOutServer();
  Server->SetServer(Fields.OutServer.trimmed());
  // Microsoft's services take mail for sending only on the submission port with STARTTLS.
  const bool Microsoft = IsMicrosoft(Fields.Kind);
  Server->SetSSL(int8_t(Microsoft ? 1 : Fields.OutSSL));
  Server->SetPort(uint16_t(Microsoft ? 587 : AccountRules::PortOf(Fields.OutPort, 25)));
  // Without authentication the login and password are stored empty, even if the fields still hold
  // text.
  Server->SetLogin(Fields.OutAuth ? Fields.OutLogin : QString());
  Server->SetPass(Fields.OutAuth ? Fields.OutPass : QString());
  if (Fields.OutAuth)
    Server->SetDisplayLogin(Fields.Email.trimmed());

  TMailIdentity* Identity = Account.GetDefIdentity();
  Identity->SetUserName(Fields.UserName.trimmed());
  Identity->SetEmail(Fields.Email.trimmed());
}
}

TMailAccount* StoreWizardAccount(TMailAccountList& Accounts, const TWizardAccountFields& Fields)
{
  TMailAccount* Account = Accounts.AddNew();
  try
  {
    // A login with "|" is refused here, before anything is written.
    FillAccount(*Account, Fields);
    // This call comes before the transaction opens, so a later rollback does not cover it.
    if (Account->GetUseGlobalFolders())
      Accounts.GetGlobalFolders();
    TWriteTransaction Transaction(Accounts.GetDB(), false);
    Account->Store(true);
    TMailIdentity* Identity = Account->GetDefIdentity();
    // The account's id is drawn again when it collided with a stored one.
    Identity->SetidAccount(Account->GetidAccount());
    Identity->Store(true);
    Account->GetOutServer()->Store(true);
    if (Account->GetInProtocol() == POP3Protocol)
    {
      Account->CreateDefaultFolders();
      Account->StoreFolders(true);
      Account->Store(true);
    }
    // An exception before this point leaves the transaction uncommitted, and the handler below
    // then removes the list entry.
    Transaction.Commit();
  }
  catch (...)
  {
    // The index is looked up by the account's current id, since the id may have changed during
    // Store.
    Accounts.DropFromList(Accounts.IndexOfAccount(Account->GetidAccount()));
    throw;
  }
  return Account;
}
