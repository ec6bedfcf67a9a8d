#pragma once

#include <memory>

#include "mail/threads/IMAPThreadManager.h"

// A manager of three workers of the test's making, the workers started and the manager's own
// thread not: the test hands the actions out (HandOut). Three, as a folder sync needs two free
// workers and IDLE three.
// Exchange: a Graph account's pool.
inline std::unique_ptr<TIMAPThreadManager> StartedWorkerPool(TDB& DB, int32_t idAccount,
                                                             const TIMAPThreadManager::TWorkerFactory& MakeWorker,
                                                             bool Exchange = false)
{
  auto Manager = std::make_unique<TIMAPThreadManager>(DB, idAccount, Exchange, 3, MakeWorker);
  Manager->SetSleep([](int) {});
  for (int i = 0; i < Manager->WorkerCount(); ++i)
    Manager->Worker(i).Start();
  return Manager;
}
