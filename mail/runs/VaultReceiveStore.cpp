/*
 * Feeds a mail receive run from the database and files what it downloads. The run's record calls
 * read, add and remove rows for one account. Each downloaded source becomes a temporary message in
 * the store's own list, passes through FileIncomingMessage with the rules and filter, and leaves
 * the list again. LoadRecords also remembers whether any rows existed, and DeleteAllRecords
 * depends on that.
 */
#include "mail/runs/VaultReceiveStore.h"

#include "foundation/db/DB.h"
#include "mail/NamedLog.h"
#include "mail/spam/SpamFilter.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"

TVaultReceiveStore::TVaultReceiveStore(TMailAccount& Account, std::shared_ptr<TSpamFilter> Filter,
                                       TIncomingFiling Options)
  : FAccount(Account), FDB(Account.GetDB()), FFilter(std::move(Filter)), FOptions(std::move(Options)), FMessages(FDB),
    FRules(FDB)
{
}

bool TVaultReceiveStore::IsFirstDownload()
{
  return !AccountHasMessages(FDB, FAccount.GetidAccount());
}

TRetrievedMessageInfoList TVaultReceiveStore::LoadRecords()
{
  TRetrievedMessageInfoList Result;
  LoadRetrievedMessageInfo(FDB, FAccount.GetidAccount(), Result);
  FHadRecords = !Result.empty();
  return Result;
}

void TVaultReceiveStore::FileMessage(const QByteArray& Source, bool DoNotNotify)
{
  // Rules are read once, at the first message filed, so a run that downloads nothing never loads
  // them, and rules changed during a run are not picked up.
  if (!FRulesLoaded)
  {
    FRules.LoadEnabled();
    FRules.LoadCondActions();
    FRulesLoaded = true;
  }
  TMessage* Message = FMessages.AddNew();
  const int Index = FMessages.Count() - 1;
  try
  {
    Message->SetidFolder(FAccount.GetSpecialFolders(mftInbox));
    Message->SetidAccount(FAccount.GetidAccount());
    Message->SetMessageStatus(msNew);
    Message->SetUnread(true);
    Message->FDoNotNotify = DoNotNotify;
    Message->SetSourceText(Source);
    MailLogAdd(FOptions.idThread, "Load OK");
    FLast = FileIncomingMessage(*Message, FAccount, FRules, FFilter.get(), FOptions);
    MailLogAdd(FOptions.idThread, "OK");
  }
  catch (...)
  {
    FMessages.DropFromList(Index);
    throw;
  }
  // The entry is dropped on success as well as on failure, so the list does not grow with each
  // download.
  FMessages.DropFromList(Index);
}

void TVaultReceiveStore::StoreRecord(const QString& ID, TDateTime Received)
{
  StoreRetrievedMessageInfo(FDB, FAccount.GetidAccount(), ID, Received);
}

void TVaultReceiveStore::DeleteRecord(const QString& ID)
{
  DeleteRetrievedMessageInfo(FDB, FAccount.GetidAccount(), ID);
}

void TVaultReceiveStore::DeleteAllRecords()
{
  // Without an earlier LoadRecords that found rows the flag is false and no SQL runs.
  if (FHadRecords)
    FDB.ExecWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idAccount=:P0"), FAccount.GetidAccount(),
                     false);
}
