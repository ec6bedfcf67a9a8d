/*
 * Applies one stored rule to the messages already in a folder, writing the local changes at once
 * and only collecting what the server has to repeat. The rule list's callbacks feed that work into
 * a collector, which merges equal actions into batches with a joined id text. The batches travel
 * in the result from RunRuleOnFolder to QueueRuleServerActions, which loads the account anew on
 * its own connection, so nothing but ids and text passes between the two calls.
 */
#include "mail/RuleFolderRun.h"

#include <QStringList>
#include <map>
#include <tuple>

#include "mail/runs/Outbox.h"
#include "mail/threads/IMAPActions.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
// Collects the server's side per kind and folders, in the order first met.
class TServerActions
{
public:
  void Add(TRuleServerAction::TKind Kind, int32_t idSource, int32_t idTarget, const QString& Flags, bool Replace,
           int64_t idMessage)
  {
    // Flags and Replace belong to the key, so tagged messages share an entry only when their whole
    // flag text is equal. Moves of messages 11, 12 and 13 from folder 5 to folder 9 end as one
    // action with the ids 11,12,13.
    const auto Key = std::make_tuple(int(Kind), idSource, idTarget, Flags, Replace);
    auto It = FIndex.find(Key);
    if (It == FIndex.end())
    {
      // The stored index is the size before the push, so FActions and FIDs have to grow together.
      It = FIndex.emplace(Key, FActions.size()).first;
      FActions.push_back({Kind, idSource, idTarget, Flags, Replace, QString()});
      FIDs.emplace_back();
    }
    FIDs[It->second] << QString::number(idMessage);
  }
  std::vector<TRuleServerAction> Take()
  {
    for (size_t I = 0; I < FActions.size(); ++I)
      FActions[I].IDs = FIDs[I].join(u',');
    // FIndex still holds positions in the list moved out here, so nothing may be added after this
    // call.
    return std::move(FActions);
  }

private:
  std::map<std::tuple<int, int32_t, int32_t, QString, bool>, size_t> FIndex;
  std::vector<TRuleServerAction> FActions;
  std::vector<QStringList> FIDs;
};
}  // namespace

TRuleFolderRunResult RunRuleOnFolder(TDB& DB, int32_t idRule, int32_t idFolder,
                                     const std::function<void(int Done, int Count)>& Progress,
                                     const std::atomic<bool>* Cancel)
{
  TRuleFolderRunResult Result;
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  Accounts.LoadFolders();
  TMailFolder* Folder = Accounts.FindFolder(idFolder);
  TMailAccount* Account = Folder ? Folder->GetAccount() : nullptr;
  const int32_t idTrash = Account ? Account->GetSpecialFolders(mftDeletedItems) : 0;
  // A deleting rule needs a target, so without a deleted-items folder the run ends with Ran still
  // false.
  if (!Account || idTrash == 0)
    return Result;
  Result.idAccount = Account->GetidAccount();

  TMailRuleList Rules(DB);
  Rules.Load(QString::number(idRule));
  if (Rules.Count() == 0)
    return Result;
  Rules.LoadCondActions();
  // A rule switched off in the list still runs when the user asks for it.
  Rules.Get(0)->SetEnabled(true);
  Rules.Get(0)->SetModified(false);

  TServerActions Server;
  Rules.OnMoveMessage = [&Server](TMessage& Message, int32_t From, int32_t To) {
    Server.Add(TRuleServerAction::rsaMove, From, To, QString(), false, Message.GetidItem());
  };
  Rules.OnMarkRead = [&Server](TMessage& Message) {
    Server.Add(TRuleServerAction::rsaFlags, Message.GetidFolder(), 0, QStringLiteral("\\Seen"), false,
               Message.GetidItem());
  };
  Rules.OnDeleteMessage = [&Server, idTrash](TMessage& Message) {
    // The source folder is read while the message still names it; the loop below sets the
    // deleted-items folder after the rules have returned.
    Server.Add(TRuleServerAction::rsaSeenAndMove, Message.GetidFolder(), idTrash, QString(), false,
               Message.GetidItem());
  };
  Rules.OnTagMessage = [&Server](TMessage& Message) {
    // The complete flag text is sent with Replace set, whereas OnMarkRead adds one flag to the
    // server's list.
    Server.Add(TRuleServerAction::rsaFlags, Message.GetidFolder(), 0, Message.GetFlagsStr(), true,
               Message.GetidItem());
  };

  TMessageList Messages(DB);
  Messages.LoadFromFolder(idFolder, false);
  Result.Ran = true;
  Result.Messages = Messages.Count();
  for (int I = 0; I < Messages.Count(); ++I)
  {
    // Leaving by break keeps the actions of the messages already handled: Take still runs below.
    if (Cancel && *Cancel)
    {
      Result.Cancelled = true;
      break;
    }
    TMessage& Message = *Messages.Get(I);
    if (Rules.ProcessInOutMessage(Message))
    {
      ++Result.Matched;
      // A delete leaves the message changed and unstored: it goes to the deleted items.
      if (Message.GetModified())
      {
        Message.SetidFolder(idTrash);
        Message.Store(false, true, true);
      }
    }
    if (Progress)
      Progress(I + 1, Messages.Count());
  }
  Result.ServerActions = Server.Take();
  return Result;
}

void QueueRuleServerActions(TDB& DB, const TRuleFolderRunResult& Result)
{
  if (!Result.Ran)
    return;
  TMailAccountList Accounts(DB);
  Accounts.Load(Result.idAccount, true);
  TMailAccount* Account = Accounts.FindAccount(Result.idAccount);
  if (!Account)
    return;
  for (const TRuleServerAction& Action : Result.ServerActions)
  {
    switch (Action.Kind)
    {
    case TRuleServerAction::rsaMove: IMAPMoveMessages(Account, Action.idSource, Action.idTarget, Action.IDs); break;
    case TRuleServerAction::rsaSeenAndMove:
      IMAPSeenAndMoveMessages(Account, Action.idSource, Action.idTarget, Action.IDs);
      break;
    case TRuleServerAction::rsaFlags:
      IMAPChangeFlags(Account, Action.idSource, Action.IDs, Action.Flags, true, Action.Replace);
      break;
    }
    TellFolderChanged(Action.idSource);
    // Flag actions have target 0 and announce their source folder alone.
    if (Action.idTarget != 0)
      TellFolderChanged(Action.idTarget);
  }
}
