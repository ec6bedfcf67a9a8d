#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class TDB;

// Running one stored mail rule over the messages already in a folder, as the rule editor's
// "run now" does. The rule runs on a connection of the caller's (a worker's): the local side
// is written there, and what the mail server has to repeat is collected, to be queued on the
// account's server queue afterwards on the main thread, never awaited by the run.

// A change the server has to repeat for messages of one folder.
struct TRuleServerAction
{
  enum TKind
  {
    // Move to idTarget.
    rsaMove,
    // Mark seen, then move to idTarget (the deleted-items folder).
    rsaSeenAndMove,
    // Set the flag text Flags (Replace: the whole flag list) on the messages.
    rsaFlags,
  };
  TKind Kind = rsaMove;
  int32_t idSource = 0;
  int32_t idTarget = 0;
  QString Flags;
  bool Replace = false;
  // Comma text of message ids.
  QString IDs;
};

struct TRuleFolderRunResult
{
  // The folder was found and its account has a deleted-items folder: the rule ran.
  bool Ran = false;
  int32_t idAccount = 0;
  int Messages = 0;
  int Matched = 0;
  bool Cancelled = false;
  // Actions of one kind and folders are merged into one entry.
  std::vector<TRuleServerAction> ServerActions;
};

// Progress: messages done and their count, after each message. Cancel is read between
// messages. Throws what storing throws; what was stored before stays.
TRuleFolderRunResult RunRuleOnFolder(TDB& DB, int32_t idRule, int32_t idFolder,
                                     const std::function<void(int Done, int Count)>& Progress,
                                     const std::atomic<bool>* Cancel);

// Main thread: queues the collected server actions on the account's queue (each does nothing
// for a folder the server does not synchronise, so a POP3 account keeps its local result).
void QueueRuleServerActions(TDB& DB, const TRuleFolderRunResult& Result);
