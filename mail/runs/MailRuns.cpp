#include "mail/runs/MailRuns.h"

#include <algorithm>

#include "foundation/settings/Params.h"
#include "mail/imap/IMAPThread.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"

void InstallMailRuns()
{
  TMailThread::SetRunBody(mtmRetrieve, &Retrieve);
  TMailThread::SetRunBody(mtmSend, [](TMailThread& Thread) {
    if (Thread.FAccount->GetInProtocol() == 2)
      ExchangeSend(Thread);
    else
      Send(Thread);
  });
  SetIMAPThreadManagerFactory([](TMailAccount& Account) -> std::unique_ptr<TIMAPThreadManager> {
    // A Graph account's workers are another kind.
    if (Account.GetInProtocol() != 1)
      return nullptr;
    TDB& DB = Account.GetDB();
    const int32_t idAccount = Account.GetidAccount();
    return std::make_unique<TIMAPThreadManager>(DB, idAccount, false,
                                                std::max(Params::Mail.ImapWorkers, Params::TMailParams::MinImapWorkers),
                                                [&DB, idAccount](TIMAPThreadManager& Manager, int) {
                                                  return std::make_unique<TIMAPThread>(DB, Manager, idAccount);
                                                });
  });
}
