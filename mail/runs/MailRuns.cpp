#include "mail/runs/MailRuns.h"

#include "mail/threads/MailThread.h"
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
}
