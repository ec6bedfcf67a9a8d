/*
 * Takes one message through stages where each result decides the next: the first rules, the spam
 * test, the second rules, the store and the filter's training. Result carries that state, so a
 * message the first rules handled is neither tested nor offered to the second, and spam skips the
 * second too. Spam is stored as soon as it is found, a message no rule handled is stored near the
 * end, and one a rule handled is stored here only if it is still marked as modified.
 */
#include "mail/runs/IncomingFiling.h"

#include "mail/NamedLog.h"
#include "mail/spam/SpamFilter.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailContacts.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"

TIncomingResult FileIncomingMessage(TMessage& Message, TMailAccount& Account, TMailRuleList& Rules, TSpamFilter* Filter,
                                    const TIncomingFiling& Options)
{
  TIncomingResult Result;
  const bool InInbox = Message.GetidFolder() == Account.GetSpecialFolders(mftInbox);
  if (InInbox)
    Result.RuleHandled = Rules.ProcessMessage(Message, false, false);
  // The contacts lookup stands last, so it is made only when the other conditions already hold.
  if (!Result.RuleHandled && InInbox && Filter && Account.GetSpamFilter() && Message.GetUnread() &&
      Message.FullLoaded() &&
      !(Options.NoSpamTestForContacts && MailContacts::EmailIsInContacts(Message.GetDB(), Message.GetFromAddress())))
  {
    Result.Spam = IsSpamScore(Filter->TestMessage(Message));
    if (Result.Spam)
    {
      MailLogAdd(Options.idThread, "Spam " + Message.GetMessageID());
      if (Account.GetSpecialFolders(mftSpam) == 0)
      {
        Account.CreateSpamFolder();
        if (Options.OnSpamFolderCreated)
          Options.OnSpamFolderCreated();
      }
      // The folder id is read from the account again because it may have been created just above.
      Message.SetidFolder(Account.GetSpecialFolders(mftSpam));
      if (Options.SpamRead)
        Message.SetUnread(false);
      Message.Store(Options.InTransaction, true, true);
    }
  }
  // The rules meant for after the spam test run also where no test was made.
  if (!Result.RuleHandled && !Result.Spam && InInbox)
    Result.RuleHandled = Rules.ProcessMessage(Message, true, false);
  if (Result.RuleHandled)
  {
    MailLogAdd(Options.idThread, "Rule " + Message.GetMessageID());
    // A rule's deletion leaves the message changed and unstored.
    if (Message.GetModified())
    {
      Result.Deleted = true;
      Message.SetidFolder(Account.GetSpecialFolders(mftDeletedItems));
      Message.Store(Options.InTransaction, true, true);
    }
  }
  else if (!Result.Spam)
    Message.Store(Options.InTransaction, true, true);
  // Training follows the stores, so the message already carries the folder it was filed in. A
  // message that skipped the test is passed with Spam false.
  if (Filter)
    Filter->AddMessage(Message, Account, Result.Spam);
  return Result;
}
