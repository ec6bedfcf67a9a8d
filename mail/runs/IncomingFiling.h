#pragma once

#include <cstdint>
#include <functional>

class TMailAccount;
class TMailRuleList;
class TMessage;
class TSpamFilter;

// How a new incoming message is filed, the same for every receiving path (the POP3 run and the
// IMAP and Graph workers): the receive rules meant for before the spam test, the spam test,
// the rules meant for after it, the store, and the filter's training. The caller has set the
// message's source, folder, account, status and unread mark; what a server has to mirror
// (a move to Spam or Deleted Items) it reads from the result.
struct TIncomingFiling
{
  // The two program-wide mail switches the filing consults: no spam test for a sender found
  // in the contacts, and spam filed as read. Both off while no setting sets them.
  bool NoSpamTestForContacts = false;
  bool SpamRead = false;
  // The message's stores go into the caller's open write transaction (a batch of messages
  // committed together) instead of one of their own.
  bool InTransaction = false;
  // The mail engine's log line number of the thread (0: none).
  int32_t idThread = 0;
  // After the account's Spam folder was made for a first spam message.
  std::function<void()> OnSpamFolderCreated;
};

struct TIncomingResult
{
  bool Spam = false;
  bool RuleHandled = false;
  // A rule deleted the message: it went to Deleted Items.
  bool Deleted = false;
};

// Files Message of Account. The rules run only for a message in the account's Inbox; the spam
// test only when the account's filter is on, no rule handled the message, and it is unread and
// whole (a header-only copy is never judged). Filter may be null (no spam test, no training).
// Throws what the store throws; what was stored stays.
TIncomingResult FileIncomingMessage(TMessage& Message, TMailAccount& Account, TMailRuleList& Rules, TSpamFilter* Filter,
                                    const TIncomingFiling& Options);
