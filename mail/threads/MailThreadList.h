#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThread.h"

class TMailAccount;

// The process-wide registry of the receive and send threads (at most one per account and mode)
// and the managers (at most one per account); it owns them. Every entry point but
// FindIMAPThreadManager belongs to the main thread.
//
// Nothing starts in offline mode ([Mail] Offline) or for the reserved accounts 1 and 2.

// Starts the account's receive or send run unless one is running (a finished one is replaced
// at its place), or makes its manager (mtmIMAP). A send with an empty outbox starts nothing;
// the outbox of an IMAP or Graph account is handed to its manager to synchronise. Show
// brings the threads window up (OnShowThreads).
void AddMessageThread(TMailAccount& Account, TMailThreadMode Mode, bool Show);
// The account's send run, whatever keeps its outbox: what the synchronisation of an outbox
// the server keeps starts for the mail it finds there.
void AddSendThread(TMailAccount& Account, bool Show);
// The account's manager, made when there is none; nullptr when the registry refused.
TIMAPThreadManager* GetIMAPThreadManager(TMailAccount& Account, bool Show);
// Any thread: the registered manager of the account, or nullptr.
TIMAPThreadManager* FindIMAPThreadManager(int32_t idAccount);
// A check of the account's incoming mail: POP3 receives, IMAP and Graph synchronise their
// folder tree. Show counts only with [Mail] ShowThreadsOnCheck.
void MessageCheck(TMailAccount& Account, bool Show);
// Stops and frees every thread (on the vault's thread stop): the list is taken from the
// registry under its lock, cancelled, then waited for outside the lock while the threads'
// calls to the main thread are refused.
void DoneMessageThreads();

// Whether DoneMessageThreads is running: a thread's call to the main thread then fails at once.
bool MailThreadsShuttingDown();
// The threads registered now (main thread; the objects stay the registry's).
std::vector<TMailThread*> MailThreads();

// The maker of an account's manager; none installed: no manager is made.
using TIMAPThreadManagerFactory = std::function<std::unique_ptr<TIMAPThreadManager>(TMailAccount& Account)>;
void SetIMAPThreadManagerFactory(TIMAPThreadManagerFactory Factory);
// Shows the threads window: Show as AddMessageThread got it. Installed by the program.
inline std::function<void()> OnShowThreads;
// A receive or send thread or a manager was started (main thread, outside the registry's lock).
inline std::function<void()> OnThreadStarted;
// DoneMessageThreads begins: what shows the threads goes.
inline std::function<void()> OnThreadsDone;
