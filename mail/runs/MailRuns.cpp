/*
 * Connects the mail threads to the code they run. InstallMailRuns registers the receive and send
 * bodies and a factory that builds an account's worker pool, and the factory calls IMAPWorkerCount
 * to size an IMAP pool. It has to be called before a thread or a pool can use them.
 */
#include "mail/runs/MailRuns.h"

#include <algorithm>

#include "foundation/settings/Params.h"
#include "mail/graph/ExchangeThread.h"
#include "mail/imap/IMAPThread.h"
#include "mail/setup/MailParams.h"
#include "mail/setup/ProviderDetection.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"

int IMAPWorkerCount(TMailAccount& Account)
{
  const TMailIdentity* Identity = Account.GetDefIdentity();
  // An account without a default identity gives an empty address, which leaves the incoming host
  // to tell the provider.
  const QString Email = Identity ? Identity->GetEmail() : QString();
  TCheckResultType Kind = KindOfMailDomain(Email);
  if (Kind == crtNone)
    Kind = ProviderByMX(GetDomainName(Email), Account.GetInServer().trimmed().toLower());
  // A setting below the minimum is raised to it first; the provider's own limit is applied to the
  // raised number.
  return ImapWorkerCountFor(Kind, std::max(Params::Mail.ImapWorkers, Params::TMailParams::MinImapWorkers));
}

void InstallMailRuns()
{
  TMailThread::SetRunBody(mtmRetrieve, &Retrieve);
  // The protocol is read when a run starts, so the choice between Graph and SMTP follows the
  // account as it is then.
  TMailThread::SetRunBody(mtmSend, [](TMailThread& Thread) {
    if (Thread.FAccount->GetInProtocol() == 2)
      ExchangeSend(Thread);
    else
      Send(Thread);
  });
  SetIMAPThreadManagerFactory([](TMailAccount& Account) -> std::unique_ptr<TIMAPThreadManager> {
    // The worker makers below keep a reference to the database and the account's id, not the
    // account itself, so the database must outlive the pool.
    TDB& DB = Account.GetDB();
    const int32_t idAccount = Account.GetidAccount();
    // A Graph pool takes the worker count of the settings whoever the provider is.
    if (Account.GetInProtocol() == 2)
      return std::make_unique<TIMAPThreadManager>(
        DB, idAccount, true, std::max(Params::Mail.ImapWorkers, Params::TMailParams::MinImapWorkers),
        [&DB, idAccount](TIMAPThreadManager& Manager, int) {
          return std::make_unique<TExchangeThread>(DB, Manager, idAccount);
        });
    // Protocols other than 1 and 2 get no pool; callers must expect null.
    if (Account.GetInProtocol() != 1)
      return nullptr;
    return std::make_unique<TIMAPThreadManager>(DB, idAccount, false, IMAPWorkerCount(Account),
                                                [&DB, idAccount](TIMAPThreadManager& Manager, int) {
                                                  return std::make_unique<TIMAPThread>(DB, Manager, idAccount);
                                                });
  });
}
