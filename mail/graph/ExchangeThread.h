#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/core/DateTime.h"
#include "mail/threads/SyncThread.h"

class TIMAPThreadManager;
class TMailFolder;
class TMailRuleList;
class TMessage;
class TMessageList;
class TOCMailMessage;
class TOutlookCom;
class TSpamFilter;

// The worker of a Microsoft Graph mail account's pool. Before each action it makes sure its
// Graph client is signed in: the pool shares one access token, fetched from the refresh token
// the account keeps, again after an hour; a refused sign-in is tried again every 15 seconds.
// Local ids become Graph ids through the sync records; Graph gives a moved or uploaded message
// a new id, which its record takes.
class TExchangeThread : public Mail::TSyncThread
{
public:
  TExchangeThread(TDB& DB, TIMAPThreadManager& Manager, int32_t idAccount);
  ~TExchangeThread() override;

  // How the worker waits between failed sign-ins; tests count the waits instead.
  using TRetryWait = std::function<void(int Milliseconds)>;
  void SetRetryWait(TRetryWait Wait) { FRetryWait = std::move(Wait); }

  // The bodies of the read state and follow-up flag changes, as the service takes them.
  static const QByteArray ReadBody, UnreadBody, FlaggedBody, NotFlaggedBody;
  // The flag word of a Graph message: 16 (\Seen) when read, plus 2 (\Flagged) when flagged.
  static int GetOCMailMessageFlags(const TOCMailMessage& Message);
  // The date a Graph message names in its Date header, else when it was made, in local time.
  static TDateTime GetMessageDate(TOCMailMessage& Message);
  // Whether the local message is the Graph message: made in the same minute as the Graph
  // message's date, the same Message-ID (without brackets, letter case counting) and the same
  // sender address (letter case aside).
  static bool IsEqual(TMessage& Local, TOCMailMessage& Graph);

protected:
  bool Connect() override;
  void RunAction() override;
  void Disconnect() override;

private:
  // The client with the program's identity at the providers, the proxy and the mail log.
  void MakeClient();
  // The account loaded again; false when it is gone.
  bool LoadAccount();
  // The shared access token given to the client, fetched from the refresh token when the pool
  // holds none or it is an hour old. Under the token lock, never the queue's.
  void ShareToken();
  // The client's refresh token, when the service rotated it, kept as the account's.
  void KeepRotatedRefreshToken();
  // The Graph folder id of a local folder; empty when it has no record.
  QString GetFolderIDStr(int32_t idFolder);
  // The Graph message id of a local message, through the loaded records first.
  QString GetMessageIDStr(int64_t idMessage);
  // Loads the account's folders and finds the action's folder; sets the task, the progress
  // and the log line. False when the folder is not the account's.
  bool BeginFolderAction(const QString& LogLine);
  // Sends the PATCH body to the message's server copy.
  void PatchMessage(const QString& GraphID, const QByteArray& Body);
  // Gives the message's record the Graph id it has now, in the partition of that folder.
  void RecordNewID(int64_t idMessage, const QString& GraphID, int32_t idFolder);

  // Pairs the account's folders with the service's both ways: a folder gone on one side goes on
  // the other (a special folder stays), a new one is made on the other side, special folders
  // matched by their well-known kind; then queues a sync of every synchronised folder.
  void SyncFolders();
  // Makes the folder on the service (its parents first) and records it; false when the service
  // refused or the folder is not synchronised.
  bool CreateFolder(TMailFolder& Folder, bool& Changed);

  // Brings the action's folder and its Graph folder into agreement: a folder without records is
  // listed whole (its messages taken in while the listing arrives when the vault holds none),
  // later syncs read the changes since the delta token the folder's record keeps.
  void SyncFolder();
  // A message of the first listing, taken in as it arrives.
  void OnItemReceived(TOCMailMessage& Message);
  // A spam candidate: the filter is on, the message is small, unread and in the Inbox.
  bool SpamCandidate(const TOCMailMessage& Message) const;
  // The intake of one new Graph message: whole (its source downloaded) or as its headers, whose
  // body QueueBody asks for later; filed through the rules and the spam test, what they did
  // mirrored on the service.
  void NewMessage(TOCMailMessage& Message, bool LoadWhole, bool QueueBody);
  // The rule callbacks: what a rule did to a new message, done to its server copy.
  void OnRuleFlags(const char* Callback, TMessage& Message, const QByteArray& Body);
  // Starts the send of the account's outbox when the sync was asked for by a send.
  void SendOutbox();

  // Deletes ("\Deleted"), marks read or unread ("\Seen") or flags ("\Flagged") the messages'
  // server copies: Data2 "1" sets, anything else clears.
  void ChangeFlags();
  // Moves the messages to the folder of Data1, first sending Body (a read-state change) where
  // the stored state differs from it; each record takes the new Graph id.
  void MoveMessages(const QByteArray& Body);
  // Uploads the whole messages of the list into the folder; the old server copy of a message
  // goes only once the new one is there.
  void AppendMessage();
  // Downloads a message's source into the vault: by its record, or (Sync) by the Graph id in
  // Data1.
  void LoadMessageBody(bool Sync);
  // Renames the folder to Data1, or moves it below the folder ID, on the server and then
  // locally; the folder's record takes the server folder's id.
  void Rename();

  // The state of one folder sync.
  std::unique_ptr<TMessageList> FMessages;
  std::unique_ptr<TMailRuleList> FRules;
  std::shared_ptr<TSpamFilter> FFilter;
  int32_t FFolderSyncType = 0;

  TIMAPThreadManager& FManager;
  std::unique_ptr<TOutlookCom> FOutlookCom;
  QString FOutlookAccessToken;
  TDateTime FAccountChanged;
  TDateTime FSetUpTime;
  int FAttempts = 0;
  TRetryWait FRetryWait;
};
