#include "mail/runs/MailRuns.h"

#include "mail/threads/MailThread.h"

void InstallMailRuns()
{
  TMailThread::SetRunBody(mtmRetrieve, &Retrieve);
  TMailThread::SetRunBody(mtmSend, &Send);
}
