#pragma once

#include <memory>

#include "mail/runs/IncomingFiling.h"
#include "mail/runs/POP3Receive.h"
#include "model/mail/MailRule.h"
#include "model/mail/MessageList.h"

class TDB;
class TMailAccount;
class TSpamFilter;

// The vault's side of a POP3 account's receive run, on the run's own connection: its records
// of the messages left on the server (ReceivedMessageView), and the filing of each download
// into the account's Inbox through the enabled receive rules and the spam filter. Every stored
// message is told to OnNewMessage (the new-mail tracker) unless it is a first download's.
class TVaultReceiveStore : public IReceiveStore
{
public:
  // The account stays the caller's; so does Filter (null: no spam test and no training).
  TVaultReceiveStore(TMailAccount& Account, std::shared_ptr<TSpamFilter> Filter, TIncomingFiling Options);

  bool IsFirstDownload() override;
  TRetrievedMessageInfoList LoadRecords() override;
  void FileMessage(const QByteArray& Source, bool DoNotNotify) override;
  void StoreRecord(const QString& ID, TDateTime Received) override;
  void DeleteRecord(const QString& ID) override;
  // After the run with LeaveMsg below 0: no record of the account is kept.
  void DeleteAllRecords();

  TMessageList& Messages() { return FMessages; }
  TMailRuleList& Rules() { return FRules; }
  // What the last filing did.
  const TIncomingResult& LastFiling() const { return FLast; }

private:
  TMailAccount& FAccount;
  TDB& FDB;
  std::shared_ptr<TSpamFilter> FFilter;
  TIncomingFiling FOptions;
  TMessageList FMessages;
  TMailRuleList FRules;
  bool FRulesLoaded = false;
  bool FHadRecords = false;
  TIncomingResult FLast;
};
