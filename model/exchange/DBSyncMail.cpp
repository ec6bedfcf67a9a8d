// The mail step of the vault-to-vault merge: identities, SMTP servers, mail accounts with their
// records of retrieved messages, folders, rules and messages with their attachments.

#include <algorithm>
#include <set>

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/exchange/DBSync.h"
#include "model/exchange/RecordMerge.h"
#include "model/exchange/SyncPairs.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int MailStatusText = /*lang*/ 1035;
constexpr int MailStatusSteps = 22;
constexpr int32_t MessageView = 7;

// Thrown when a message's folder has no counterpart, by the check ahead of the merge and again by
// CopyMessage.
const QString MessageSyncError = QStringLiteral("Message sync error.");
// Thrown when a paired identity is missing from its list, or when the account of one side has no
// pair to link the other side to.
const QString IdentitySyncError = QStringLiteral("Identity sync error.");

// A reference of 0 means none and isn't looked up. As an unpaired id also gives 0, a copied
// reference either points to the right record of the target vault or to nothing, never to a
// foreign id.
int64_t TranslateOrZero(const TSyncPairs& Pairs, int64_t id, bool ToRemote)
{
  int64_t Other = 0;
  return id != 0 && Pairs.Translate(id, ToRemote, Other) ? Other : 0;
}

// The merge links an identity to its counterpart's account: its own doing, no change of the
// identity, which keeps its time.
void TakeAccount(TMailIdentity& Identity, int32_t idAccount)
{
  // Has to be read before SetidAccount, which may stamp the identity with the present time.
  const TDateTime Time = Identity.GetLastChanged();
  Identity.SetidAccount(idAccount);
  Identity.SetLastChanged(Time);
}

// Identities pair by user name and address.
void SetIdentityMerge(TRecordMerge<TMailIdentity>& Identities, TMailIdentityList& Local, TMailIdentityList& Remote)
{
  Identities.SetLists(Local, Remote);
  Identities.Id = [](const TMailIdentity& Identity) { return int64_t(Identity.GetidIdentity()); };
  Identities.LastChanged = [](const TMailIdentity& Identity) { return Identity.GetLastChanged(); };
  // Only these two fields decide. Identities that differ in signature or reply address still pair,
  // and Copy then brings them into line.
  Identities.Equal = [](const TMailIdentity& L, const TMailIdentity& R) {
    return L.GetUserName() == R.GetUserName() && L.GetEmail() == R.GetEmail();
  };
  // The account is not copied: a new identity has none and takes its counterpart's once the
  // accounts are paired; one that has an account keeps it (clearing it would lose the link when
  // the counterpart has none).
  Identities.Copy = [](const TMailIdentity& Source, TMailIdentity& Target, bool) {
    Target.SetUserName(Source.GetUserName());
    Target.SetOrganization(Source.GetOrganization());
    Target.SetEmail(Source.GetEmail());
    Target.SetReply(Source.GetReply());
    Target.SetSignature(Source.GetSignature());
    Target.SetSignatureHTML(Source.GetSignatureHTML());
    Target.SetLastChanged(Source.GetLastChanged());
  };
  // Both lists are held by reference, so they have to outlive the merge; the caller declares them
  // before it.
  Identities.Delete = [&Local, &Remote](TMailIdentity& Identity, bool IsRemote) {
    (IsRemote ? Remote : Local).DeleteIdentity(Identity.GetidIdentity());
  };
}
}

void TDBSync::SyncMail()
{
  // The order of the steps is fixed by their references: folders belong to accounts, rules point
  // to folders, and messages need both folders and accounts. Each step translates these through
  // the pairs the earlier ones left in the members.
  StatusText(GetLangStr(MailStatusText));
  StatusProgressCount(MailStatusSteps);
  TMailAccountList LocalAccounts(FDB1), RemoteAccounts(FDB2);
  SyncMailAccounts(LocalAccounts, RemoteAccounts);
  // The steps return nothing; a cancel inside one shows only in this flag. Going on without
  // complete pairs would let the next step miss its references.
  if (FCancelled)
    return;
  StatusNextStep();
  SyncMailFolders(LocalAccounts, RemoteAccounts);
  if (FCancelled)
    return;
  StatusNextStep();
  SyncMailRules();
  if (FCancelled)
    return;
  StatusNextStep();
  SyncMessages();
}

// ---------------------------------------------------------------------------------------------
// Identities, servers and accounts

void TDBSync::SyncMailAccounts(TMailAccountList& LocalAccounts, TMailAccountList& RemoteAccounts)
{
  // Identities and accounts refer to each other. The identities are merged first so that the
  // accounts can translate idIdentity, but they are stored last, after they have been given their
  // accounts.
  TMailIdentityList LocalIdentities(FDB1, 0), RemoteIdentities(FDB2, 0);
  LocalIdentities.LoadAll();
  RemoteIdentities.LoadAll();
  FIdentityPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::MailIdentities, FSyncType);
  TRecordMerge<TMailIdentity> Identities;
  SetIdentityMerge(Identities, LocalIdentities, RemoteIdentities);
  Identities.Progress = Progress();
  if (!Identities.Run(*FIdentityPairs, FDirection, FDeleteItems))
    return;
  // Servers come before the accounts as well, because an account's outgoing server is translated
  // through FServerPairs.
  if (!SyncSMTPServers())
    return;
  if (!SyncMailAccountList(LocalAccounts, RemoteAccounts))
    return;
  // Needs the pairs of both identities and accounts, and has to run before the identities are
  // stored, or the links would be missing from what is written.
  PairIdentityAccounts(LocalIdentities, RemoteIdentities);
  Identities.Store(LocalIdentities, RemoteIdentities);
  // The local list is enough: each remote account is found through its pair.
  SyncRetrievedMessages(LocalAccounts);
  // The pictures of the signatures; every identity of the vault's user is theirs.
  SyncAttachments(itMailIdentity, nullptr, nullptr, *FIdentityPairs);
}

bool TDBSync::SyncSMTPServers()
{
  TMailSMTPServerList LocalServers(FDB1), RemoteServers(FDB2);
  LocalServers.LoadAll();
  RemoteServers.LoadAll();
  FServerPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::SMTPServers, FSyncType);
  TRecordMerge<TMailSMTPServer> Servers;
  Servers.SetLists(LocalServers, RemoteServers);
  Servers.Id = [](const TMailSMTPServer& Server) { return int64_t(Server.GetidServer()); };
  Servers.LastChanged = [](const TMailSMTPServer& Server) { return Server.GetLastChanged(); };
  // Port, SSL and password are left out, so a server whose password was changed on one side is
  // still the same server and is updated, not doubled.
  Servers.Equal = [](const TMailSMTPServer& L, const TMailSMTPServer& R) {
    return L.GetServer() == R.GetServer() && L.GetStoredLogin() == R.GetStoredLogin();
  };
  Servers.Copy = [](const TMailSMTPServer& Source, TMailSMTPServer& Target, bool) {
    Target.SetServer(Source.GetServer());
    Target.SetPort(Source.GetPort());
    Target.SetSSL(Source.GetSSL());
    // The stored login is copied, the same value Equal compares, so that a copy matches its source
    // in a later merge.
    Target.SetLogin(Source.GetStoredLogin());
    Target.SetPass(Source.GetPass());
    Target.SetLastChanged(Source.GetLastChanged());
  };
  Servers.Delete = [&](TMailSMTPServer& Server, bool Remote) {
    (Remote ? RemoteServers : LocalServers).DeleteServer(Server.GetidServer());
  };
  Servers.Progress = Progress();
  // False ends the whole account step: the accounts would have no complete server pairs to
  // translate with.
  if (!Servers.Run(*FServerPairs, FDirection, FDeleteItems))
    return false;
  // New servers and identities have their ids now; the accounts refer to them.
  Servers.Store(LocalServers, RemoteServers);
  return true;
}

bool TDBSync::SyncMailAccountList(TMailAccountList& LocalAccounts, TMailAccountList& RemoteAccounts)
{
  LocalAccounts.LoadAll();
  RemoteAccounts.LoadAll();
  FMailAccountPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::MailAccounts, FSyncType);
  TRecordMerge<TMailAccount> Accounts;
  Accounts.SetLists(LocalAccounts, RemoteAccounts);
  Accounts.Id = [](const TMailAccount& Account) { return int64_t(Account.GetidAccount()); };
  Accounts.LastChanged = [](const TMailAccount& Account) { return Account.GetLastChanged(); };
  // The global folders of two vaults are one account whatever their names.
  Accounts.Equal = [](const TMailAccount& L, const TMailAccount& R) {
    // With both sides global the accounts match whatever they are called. With only one global
    // they never match, even under equal names. With neither, the name decides.
    const bool LocalGlobal = L.GetidAccount() == TMailAccount::GlobalFoldersID;
    const bool RemoteGlobal = R.GetidAccount() == TMailAccount::GlobalFoldersID;
    return LocalGlobal == RemoteGlobal && (LocalGlobal || L.GetName() == R.GetName());
  };
  Accounts.Copy = [this](const TMailAccount& Source, TMailAccount& Target, bool ToRemote) {
    Target.SetName(Source.GetName());
    // The identity was paired just before. If it has no counterpart, the account gets 0 and not
    // the number of an unrelated identity; the outgoing server below is treated alike.
    Target.SetidIdentity(int32_t(TranslateOrZero(*FIdentityPairs, Source.GetidIdentity(), ToRemote)));
    Target.SetInProtocol(Source.GetInProtocol());
    Target.SetInServer(Source.GetInServer());
    Target.SetInPort(Source.GetInPort());
    Target.SetInSSL(Source.GetInSSL());
    Target.SetInLogin(Source.GetInLogin());
    Target.SetInPass(Source.GetInPass());
    Target.SetidOutServer(int32_t(TranslateOrZero(*FServerPairs, Source.GetidOutServer(), ToRemote)));
    Target.SetCheckStartup(Source.GetCheckStartup());
    Target.SetCheckEvery(Source.GetCheckEvery());
    Target.SetLeaveMsg(Source.GetLeaveMsg());
    Target.SetUseGlobalFolders(Source.GetUseGlobalFolders());
    Target.SetInReceivingAll(Source.GetInReceivingAll());
    Target.SetExpanded(Source.GetExpanded());
    Target.SetEmptyTrashOnExit(Source.GetEmptyTrashOnExit());
    Target.SetSpamFilter(Source.GetSpamFilter());
    Target.SetSpamDeleteDays(Source.GetSpamDeleteDays());
    Target.SetLastChanged(Source.GetLastChanged());
  };
  Accounts.AddCopy = [&](const TMailAccount& Source, bool ToRemote) -> TMailAccount* {
    TMailAccountList& Target = ToRemote ? RemoteAccounts : LocalAccounts;
    // The global folders exist in every vault: a pair joins them, a copy never doubles them.
    if (Source.GetidAccount() == TMailAccount::GlobalFoldersID)
    {
      // IndexOf takes true for the local side, so !ToRemote asks about the target vault. If its
      // global folders already have a pair, there is nothing left to join.
      if (FMailAccountPairs->IndexOf(!ToRemote, TMailAccount::GlobalFoldersID) >= 0)
        return nullptr;
      // Global folders that exist but aren't paired yet take over the source's settings and are
      // returned as if new, which lets the merge pair them.
      TMailAccount* Global = Target.FindAccount(TMailAccount::GlobalFoldersID);
      if (!Global)
      {
        // A vault that never opened its mail has none yet; its folders come with the merge.
        Global = Target.AddNew();
        // The fixed id replaces the one of a new account; Equal, FindAccount and the test in
        // Delete know the global folders by this id alone.
        Global->SetidAccount(TMailAccount::GlobalFoldersID);
      }
      Accounts.Copy(Source, *Global, ToRemote);
      return Global;
    }
    TMailAccount* New = Target.AddNew();
    Accounts.Copy(Source, *New, ToRemote);
    return New;
  };
  Accounts.Delete = [&](TMailAccount& Account, bool Remote) {
    // The global folders stay on both sides, even in a merge that deletes items.
    if (Account.GetidAccount() != TMailAccount::GlobalFoldersID)
      (Remote ? RemoteAccounts : LocalAccounts).DeleteAccount(Account.GetidAccount());
  };
  Accounts.Progress = Progress();
  if (!Accounts.Run(*FMailAccountPairs, FDirection, FDeleteItems))
    return false;
  // The accounts are written before the pairs that refer to them. Folders and rules are stored in
  // the same order.
  LocalAccounts.Store();
  RemoteAccounts.Store();
  Accounts.StorePairs();
  return true;
}

void TDBSync::PairIdentityAccounts(TMailIdentityList& LocalIdentities, TMailIdentityList& RemoteIdentities)
{
  // A link is only filled in where one side has an account and the other has none. If both have
  // one, each keeps its own, even if the two accounts aren't a pair; if neither has one, there is
  // nothing to take.
  for (int I = 0; I < LocalIdentities.Count(); ++I)
  {
    TMailIdentity* Local = LocalIdentities.Get(I);
    int64_t idRemote = 0;
    // An identity that exists on one side only has no counterpart to take an account from.
    if (!FIdentityPairs->Translate(Local->GetidIdentity(), true, idRemote))
      continue;
    TMailIdentity* Remote = RemoteIdentities.FindIdentity(int32_t(idRemote));
    if (!Remote)
      throw Exception(IdentitySyncError);
    int64_t Account = 0;
    // If the remote identity belongs to account 7 and 7 is paired to local 3, the local identity
    // gets 3. The branch below does the same in the other direction.
    if (Local->GetidAccount() == 0 && Remote->GetidAccount() != 0)
    {
      // By now the accounts are merged, so a missing pair is an error. Storing 0 instead would
      // hide that the link was lost.
      if (!FMailAccountPairs->Translate(Remote->GetidAccount(), false, Account))
        throw Exception(IdentitySyncError);
      TakeAccount(*Local, int32_t(Account));
    }
    else if (Remote->GetidAccount() == 0 && Local->GetidAccount() != 0)
    {
      if (!FMailAccountPairs->Translate(Local->GetidAccount(), true, Account))
        throw Exception(IdentitySyncError);
      TakeAccount(*Remote, int32_t(Account));
    }
  }
}

void TDBSync::SyncRetrievedMessages(TMailAccountList& LocalAccounts)
{
  // Deletions are collected over all the accounts and made at the end in one transaction per
  // vault, while additions are stored at once.
  QStringList DeleteLocal, DeleteRemote;
  for (int I = 0; I < LocalAccounts.Count(); ++I)
  {
    const int32_t idLocal = LocalAccounts.Get(I)->GetidAccount();
    int64_t idRemote = 0;
    if (!FMailAccountPairs->Translate(idLocal, true, idRemote))
      continue;
    TRetrievedMessageInfoList Local, Remote;
    LoadRetrievedMessageInfo(FDB1, idLocal, Local);
    LoadRetrievedMessageInfo(FDB2, int32_t(idRemote), Remote);
    // Sets keep the two passes below quick, as an account can have a long record of messages.
    std::set<QString> LocalIDs, RemoteIDs;
    for (const auto& Info : Local)
      LocalIDs.insert(Info->ID);
    for (const auto& Info : Remote)
      RemoteIDs.insert(Info->ID);
    // Neither pass touches ids found on both sides. The sets aren't updated by the additions, so
    // both passes compare the state from before the merge.
    for (const auto& Info : Local)
      if (!RemoteIDs.count(Info->ID))
      {
        // Tested before the copy: when the local vault is to mirror the other one, a record found
        // only here is surplus. With local a, b and remote b, c, such a merge deletes a from the
        // local vault and doesn't carry it over.
        if (FDirection == DBSyncDirection::ToLocal && FDeleteItems)
          DeleteLocal << Info->ID;
        else if (Bit(DBSyncDirection::ToOther))
          StoreRetrievedMessageInfo(FDB2, int32_t(idRemote), Info->ID, Info->Date);
      }
    for (const auto& Info : Remote)
      if (!LocalIDs.count(Info->ID))
      {
        // The same rule with the sides exchanged: when the remote vault is the mirror, its surplus
        // records go.
        if (FDirection == DBSyncDirection::ToOther && FDeleteItems)
          DeleteRemote << Info->ID;
        else if (Bit(DBSyncDirection::ToLocal))
          StoreRetrievedMessageInfo(FDB1, idLocal, Info->ID, Info->Date);
      }
  }
  for (auto [DB, IDs] : {std::pair<TDB*, QStringList*>{&FDB1, &DeleteLocal}, {&FDB2, &DeleteRemote}})
  {
    // A vault with nothing to delete is spared the transaction.
    if (IDs->isEmpty())
      continue;
    TWriteTransaction Transaction(*DB, false);
    // Prepared once for each vault; the loop only changes the parameter.
    TSQL& SQL = DB->PrepareWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idMessage=:P0"));
    for (const QString& ID : *IDs)
    {
      SQL.Params(0).SetAsString(ID);
      SQL.ExecQuery();
    }
    Transaction.Commit();
  }
}

// ---------------------------------------------------------------------------------------------
// Folders and rules

void TDBSync::SyncMailFolders(TMailAccountList& LocalAccounts, TMailAccountList& RemoteAccounts)
{
  // Loaded afresh, now that the account step has stored both lists, and before the folders, which
  // are held by their accounts.
  LocalAccounts.LoadAll();
  RemoteAccounts.LoadAll();
  LocalAccounts.LoadFolders();
  RemoteAccounts.LoadFolders();
  FMailFolderPairs = std::make_unique<TSyncPairs>(FDB1, FDB2, DBSyncSet::MailFolders, FSyncType);
  TRecordMerge<TMailFolder> Folders;
  // Parents first: a folder is matched and placed through its parent's pair.
  const auto Side = [](TMailAccountList& Accounts) {
    // The folders of all accounts form one list per side, because the merge works on two flat
    // lists; Equal and AddCopy find the account through the folder.
    std::vector<TMailFolder*> All;
    for (int A = 0; A < Accounts.Count(); ++A)
    {
      TMailFolderList& List = Accounts.Get(A)->GetFolders();
      for (int F = 0; F < List.Count(); ++F)
        All.push_back(List.Get(F));
    }
    // Level 0 comes before level 1 and so on. The stable sort leaves folders of one level in the
    // order of their accounts and lists.
    std::stable_sort(All.begin(), All.end(), [](TMailFolder* A, TMailFolder* B) { return A->GetLevel() < B->GetLevel(); });
    return All;
  };
  Folders.Local = Side(LocalAccounts);
  Folders.Remote = Side(RemoteAccounts);
  // The order made by Side has to hold during the merge: a subfolder handled before its parent
  // would find no pair for it.
  Folders.Forward = true;
  Folders.Id = [](const TMailFolder& Folder) { return Folder.GetidItem(); };
  Folders.LastChanged = [](const TMailFolder& Folder) { return Folder.FLastChanged; };
  Folders.Equal = [this](const TMailFolder& L, const TMailFolder& R) {
    auto& Local = const_cast<TMailFolder&>(L);
    auto& Remote = const_cast<TMailFolder&>(R);
    // The ids of the remote account and parent are translated before they are compared. Two
    // folders called "Invoices" in different accounts, or under different paired parents,
    // therefore stay apart.
    return Local.GetName() == Remote.GetName() && Local.GetType() == Remote.GetType() &&
           TranslateOrZero(*FMailAccountPairs, Remote.GetAccount()->GetidAccount(), false) ==
             Local.GetAccount()->GetidAccount() &&
           (Remote.FidParent == 0 ? Local.FidParent == 0
                                  : TranslateOrZero(*FMailFolderPairs, Remote.FidParent, false) == Local.FidParent);
  };
  Folders.Copy = [this](const TMailFolder& From, TMailFolder& Target, bool ToRemote) {
    auto& Source = const_cast<TMailFolder&>(From);
    // Parents are handled first, so a parent that came with this merge has its pair by now.
    // Without one the copy is placed at the top level.
    Target.SetidParent(TranslateOrZero(*FMailFolderPairs, Source.FidParent, ToRemote));
    Target.SetName(Source.GetName());
    Target.SetExpanded(Source.GetExpanded());
    Target.SetSyncType(Source.GetSyncType());
    Target.SetInToday(Source.GetInToday());
    Target.SetDeleteDays(Source.GetDeleteDays());
    Target.SetIndex(Source.FIndex);
    const int Type = Source.GetType();
    if (Type >= 0)
    {
      // The account's slot of that kind names the copy: the merge's own doing, no change of the
      // account, which keeps its time.
      TMailAccount& Account = *Target.GetAccount();
      // Read before SetSpecialFolders, which may stamp the account. The time is put back only if
      // it has moved.
      const TDateTime Time = Account.GetLastChanged();
      Account.SetSpecialFolders(Type, int32_t(Target.GetidItem()));
      if (Account.GetLastChanged() != Time)
        Account.SetLastChanged(Time);
    }
    Target.FCreated = Source.FCreated;
    // Set after the other setters so that the source's time remains; otherwise the copy would look
    // newer than the folder it came from.
    Target.SetChangeState(Source.FLastChanged, true);
  };
  Folders.AddCopy = [&](const TMailFolder& Source, bool ToRemote) -> TMailFolder* {
    int64_t idAccount = 0;
    // A folder can't exist without its account. If it isn't copied, a message that should go into
    // it is caught by the check in SyncMessages.
    if (!FMailAccountPairs->Translate(Source.GetAccount()->GetidAccount(), ToRemote, idAccount))
      return nullptr;
    TMailAccount* Account = (ToRemote ? RemoteAccounts : LocalAccounts).FindAccount(int32_t(idAccount));
    if (!Account)
      return nullptr;
    TMailFolder* New = Account->GetFolders().AddNew();
    Folders.Copy(Source, *New, ToRemote);
    return New;
  };
  // Gone on the other side for good: a first delete would only move it to Deleted Items.
  Folders.Delete = [](TMailFolder& Folder, bool) {
    TMailFolderList& List = *Folder.GetFolderList();
    // Kept apart because Folder may no longer exist after the first DeleteFolder.
    const int64_t id = Folder.GetidItem();
    List.DeleteFolder(id);
    // Still in the list means that the first call only moved it; the second one removes it from
    // there. A folder that was already in Deleted Items is gone after the first.
    if (List.FindFolder(id))
      List.DeleteFolder(id);
  };
  Folders.Progress = Progress();
  // After a cancel neither folders nor accounts nor pairs are stored.
  if (!Folders.Run(*FMailFolderPairs, FDirection, FDeleteItems))
    return;
  LocalAccounts.StoreFolders();
  RemoteAccounts.StoreFolders();
  // The accounts are stored a second time because Copy may have changed their special folders,
  // which needs the folders' ids.
  LocalAccounts.Store();
  RemoteAccounts.Store();
  Folders.StorePairs();
}

void TDBSync::SyncMailRules()
{
  TMailRuleList LocalRules(FDB1), RemoteRules(FDB2);
  LocalRules.LoadAll();
  RemoteRules.LoadAll();
  // Conditions and actions are loaded apart from the rules. Copy reads them from the source, so
  // both sides need them before the merge runs.
  LocalRules.LoadCondActions();
  RemoteRules.LoadCondActions();
  // Local to this step, unlike the other pairs: no later step refers to a rule.
  TSyncPairs Pairs(FDB1, FDB2, DBSyncSet::MailRules, FSyncType);
  TRecordMerge<TMailRule> Rules;
  Rules.SetLists(LocalRules, RemoteRules);
  Rules.Id = [](const TMailRule& Rule) { return int64_t(Rule.GetidRule()); };
  Rules.LastChanged = [](const TMailRule& Rule) { return Rule.GetLastChanged(); };
  // The name alone decides, so two rules with one name but different conditions are the same rule,
  // and Copy replaces the conditions of one with those of the other.
  Rules.Equal = [](const TMailRule& L, const TMailRule& R) { return L.GetName() == R.GetName(); };
  Rules.Copy = [this](const TMailRule& Source, TMailRule& Target, bool ToRemote) {
    Target.SetName(Source.GetName());
    Target.SetEnabled(Source.GetEnabled());
    Target.SetApplyAll(Source.GetApplyAll());
    Target.SetApplyToOut(Source.GetApplyToOutMessages());
    Target.SetIndex(Source.GetIndex());
    // Emptied first, since AddNewCondition appends: a target that already has conditions would
    // otherwise end up with both sets. The actions are handled alike.
    Target.ConditionsClear();
    for (int I = 0; I < Source.ConditionsCount(); ++I)
    {
      const TMailRuleCondition* From = Source.GetCondition(I);
      TMailRuleCondition* To = Target.AddNewCondition();
      To->Field = From->Field;
      To->Check = From->Check;
      To->Text = From->Text;
    }
    // A folder the merge did not bring along is no target of the copy.
    Target.ActionsClear();
    for (int I = 0; I < Source.ActionsCount(); ++I)
    {
      TMailRuleAction* To = Target.AddNewAction();
      To->Assign(*Source.GetAction(I));
      // Assign has just brought the folder id of the source vault, which means nothing here. With
      // folder 12 paired to 40 the action gets 40, and without a pair it gets 0.
      To->idFolder = int32_t(TranslateOrZero(*FMailFolderPairs, To->idFolder, ToRemote));
    }
    Target.SetLastChanged(Source.GetLastChanged());
  };
  Rules.Delete = [&](TMailRule& Rule, bool Remote) {
    (Remote ? RemoteRules : LocalRules).DeleteRule(Rule.GetidRule(), false);
  };
  Rules.Progress = Progress();
  if (!Rules.Run(Pairs, FDirection, FDeleteItems))
    return;
  // Rules are written first, then their conditions and actions, and the pairs last, once the
  // records they name are stored.
  LocalRules.Store(false);
  RemoteRules.Store(false);
  LocalRules.StoreCondActions(false);
  RemoteRules.StoreCondActions(false);
  Rules.StorePairs();
}

// ---------------------------------------------------------------------------------------------
// Messages

void TDBSync::SyncMessages()
{
  TMessageList LocalMessages(FDB1), RemoteMessages(FDB2);
  LocalMessages.LoadAll();
  RemoteMessages.LoadAll();
  // The level matters to CopyMessage, which finds a message's parent through its pair: a reply
  // copied before its parent would lose its place in the thread.
  LocalMessages.SortByLevel(false);
  RemoteMessages.SortByLevel(false);
  TSyncPairs& Pairs = MessagePairs();
  // A message to copy into a folder the merge did not pair can go nowhere: the merge stops
  // before it changed anything.
  const auto Unplaceable = [&](TMessageList& List, bool Local) {
    for (int I = 0; I < List.Count(); ++I)
    {
      const TMessage* Message = List.Get(I);
      int64_t Folder = 0;
      // Messages that already have a pair are passed over, as they need no new place. The first
      // unpaired one without a folder on the other side settles the answer.
      if (Pairs.IndexOf(Local, Message->GetidItem()) < 0 &&
          !FMailFolderPairs->Translate(Message->GetidFolder(), Local, Folder))
        return true;
    }
    return false;
  };
  // Each side is checked only if its messages may be copied. Where the local vault mirrors the
  // other one, its surplus messages are deleted and not copied, so they need no folder over there
  // and mustn't stop the merge.
  if ((Bit(DBSyncDirection::ToLocal) && Unplaceable(RemoteMessages, false)) ||
      (Bit(DBSyncDirection::ToOther) && !(FDirection == DBSyncDirection::ToLocal && FDeleteItems) &&
       Unplaceable(LocalMessages, true)))
    throw Exception(MessageSyncError);

  TListMerge Messages;
  Messages.Local = &LocalMessages;
  Messages.Remote = &RemoteMessages;
  Messages.Pairs = &Pairs;
  // Cheap comparisons of the two times come first and rule out most candidates. The folder is part
  // of the match, so one message kept in two folders counts as two and each copy finds its own
  // counterpart.
  Messages.Equal = [this](TZELKItem& L, TZELKItem& R) {
    auto& Local = static_cast<TMessage&>(L);
    auto& Remote = static_cast<TMessage&>(R);
    return Local.FSent.ToMSecs() == Remote.FSent.ToMSecs() &&
           Local.FReceived.ToMSecs() == Remote.FReceived.ToMSecs() && Local.GetMessageID() == Remote.GetMessageID() &&
           Local.GetSubject() == Remote.GetSubject() && Local.GetFromFull() == Remote.GetFromFull() &&
           TranslateOrZero(*FMailFolderPairs, Remote.GetidFolder(), false) == Local.GetidFolder();
  };
  Messages.Copy = [this](TZELKItem& Source, TZELKItem& Target, bool ToRemote) {
    CopyMessage(static_cast<TMessage&>(Source), static_cast<TMessage&>(Target), ToRemote);
  };
  Messages.AddNew = [](TZELKItemList& List) -> TZELKItem* { return static_cast<TMessageList&>(List).AddNew(); };
  // The copies are written as they are made, in one transaction per vault that the end of the
  // merge commits: a cancel or an error leaves no message of the step behind.
  Messages.Store = [](TZELKItemList&) {};
  // Opened after the check above, so a merge that can't go through never starts writing. Both have
  // to exist before MergeList, since CopyMessage stores into them.
  TWriteTransaction LocalTransaction(FDB1, false), RemoteTransaction(FDB2, false);
  // As Store does nothing here, these commits are what makes the copied messages permanent. Both
  // vaults are committed together.
  Messages.BeforeWrite = [&] {
    LocalTransaction.Commit();
    RemoteTransaction.Commit();
  };
  if (!MergeList(Messages))
    return;
  StatusNextStep();
  // The folder pairs take the place the group pairs have in the contact view. Messages have no
  // field definitions to pair, hence the null.
  SyncViews(MessageView, &Pairs, FMailFolderPairs.get(), nullptr);
  SyncAttachments(itMessage, &LocalMessages, &RemoteMessages, Pairs, &Pairs);
}

void TDBSync::CopyMessage(TMessage& Source, TMessage& Target, bool ToRemote)
{
  int64_t Folder = 0;
  // The check in SyncMessages skips messages that are already paired, so one whose folder has lost
  // its counterpart is caught only here. Throwing before the first setter leaves the target as it
  // was.
  if (!FMailFolderPairs->Translate(Source.GetidFolder(), ToRemote, Folder))
    throw Exception(MessageSyncError);
  // The result isn't used: the call is there to have the message's source at hand before Assign
  // copies from it.
  Source.GetSource();
  // Assign comes first because it also brings ids of the source vault; the lines below replace
  // folder, account, parent and category with those of the target.
  Target.Assign(Source);
  Target.FReceived = Source.FReceived;
  Target.SetidFolder(int32_t(Folder));
  Target.SetidAccount(int32_t(TranslateOrZero(*FMailAccountPairs, Source.GetidAccount(), ToRemote)));
  const int64_t Parent = Source.FidParent;
  // Only positive ids name a message. A parent 50 paired to 81 becomes 81, and one without a pair
  // becomes -1; 0 and negative values are taken over as they are.
  if (Parent > 0)
  {
    int64_t Other = 0;
    Target.FidParent = MessagePairs().Translate(Parent, ToRemote, Other) ? Other : -1;
  }
  else
    Target.FidParent = Parent;
  // The category has a time of its own, which is copied along with the translated id so that
  // assigning it here doesn't count as a newer change.
  Target.GetCategory().SetidCategory(TranslateCategory(Source.GetCategory().FidCategory, ToRemote));
  Target.GetCategory().FLastChanged = Source.GetCategory().FLastChanged;
  Target.FCreated = Source.FCreated;
  Target.SetChangeState(Source.FLastChanged, true);
  // Written at once and not at the end of the merge, so that only one message at a time has its
  // content in memory. It becomes permanent with the commits in SyncMessages.
  Target.Store(true, true, false);
  (ToRemote ? FCopiedLocal : FCopiedRemote) << QString::number(Source.GetidItem());
  // Handled: neither side's content stays in memory.
  Source.Reset();
  // Has to follow Store, which needs the content that is dropped here.
  Target.Reset();
}
