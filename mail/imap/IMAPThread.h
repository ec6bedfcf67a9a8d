#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "foundation/core/DateTime.h"
#include "mail/imap/IMAP4.h"
#include "mail/threads/SyncThread.h"

class TIMAPThreadManager;
class TMailFolder;
class TMailRuleList;
class TMailSocket;
class TMessage;
class TMessageList;
class TMyOAuth2SASL;
class TSpamFilter;
class TWriteTransaction;

// The worker of an IMAP account's pool. Before each action it makes sure it is signed in to the
// account's server: it connects again when the connection dropped or the account's settings
// changed, and retries a refused connection after 5, 10 and then every 15 seconds, which a
// worker ending its work cuts short. The folder-tree sync pairs the account's folders with the
// server's mailboxes both ways and then queues a sync of every synchronised folder.
class TIMAPThread : public Mail::TSyncThread
{
public:
  TIMAPThread(TDB& DB, TIMAPThreadManager& Manager, int32_t idAccount);
  ~TIMAPThread() override;

  // How the worker waits between failed connects; tests count the waits instead.
  using TRetryWait = std::function<void(int Milliseconds)>;
  void SetRetryWait(TRetryWait Wait) { FRetryWait = std::move(Wait); }

  // The position, from the end, of the mailbox name whose path hash is idRecord; -1 when none.
  static int IndexOfItemInfo(const QStringList& List, int64_t idRecord);
  // The server's mailbox names in the order the folder-tree sync takes them: sorted as text
  // without regard to case, the names beginning with "[" (a provider's system tree) last.
  static QStringList MailboxOrder(QStringList Names);
  // A UID set of IMAP for the UIDs: sorted, each once, runs as "first:last" ("1:3,7").
  static QString PackUIDStr(QList<qint64> UIDs);
  // The index in Candidates of the local message that is the server message of these raw
  // headers, or -1: the same Message-ID (compared without its brackets and letter case) and the
  // same first sender address; a message without a Message-ID matches only one without one of
  // the same sender, Date header and, where both are known, size (ServerSize 0: not known).
  static int FindMessage(const QByteArray& Headers, int32_t ServerSize, const std::vector<TMessage*>& Candidates);
  // The source and destination UIDs of a COPYUID code ("COPYUID 7 3:4 12,15"), pair by pair in
  // the order written; false for any other code or sets of different lengths.
  static bool ParseCOPYUID(const QByteArray& Code, QList<qint64>& SourceUIDs, QList<qint64>& DestinationUIDs);
  // The new UID of an APPENDUID code of one message ("APPENDUID 7 12"); false otherwise.
  static bool ParseAPPENDUID(const QByteArray& Code, qint64& UID);

protected:
  bool Connect() override;
  void RunAction() override;
  void KeepAlive() override;
  void Disconnect() override;

private:
  // The account's stored settings are newer than those the connection was made with.
  bool AccountChanged();
  bool NeedsNewConnection();
  bool LoadAccount();
  // Signs out of a connected server and lets go of the connection.
  void IMAPFree();
  void MakeClient();
  void SignIn();
  // The OAuth mechanism the pool shares, its token fetched again when none is held or it is
  // older than an hour. A rotated refresh token is stored with the account. Throws when no
  // token can be had.
  std::shared_ptr<TMyOAuth2SASL> SharedOAuthToken();
  void ListMailBoxesOnce();
  void SyncFolders();
  // The server path of a local folder: the stored names of it and its parents joined by the
  // server's separator; empty for an unknown folder.
  QString GetFullFolderName(int64_t idFolder, QChar Separator);
  bool CreateFolder(TMailFolder& Folder, QChar Separator, bool& Changed);
  // The storage use and limit in KiB of the folder's quota root (the Inbox's for folder 0),
  // answered to the request whose id the action's Data1 holds; -1, -1 when the server has no
  // quota or the query fails.
  void GetQuota();
  // The UID set of the comma list of local message ids, through the loaded records of the
  // folder's messages; ids without a record are left out.
  QString ConvertIDToUIDStr(const QString& IDs) const;
  // Selects the action's folder and loads its message records; false when the folder is not
  // the account's, the select fails or the worker was cancelled.
  bool SelectActionFolder();
  // The local ids of the UIDs the records know, as comma text.
  QString ConvertUIDToIDStr(const QList<qint64>& UIDs) const;
  // A UID SEARCH of the folder with the criteria of ID (strings in them quoted by the caller);
  // the local ids of the hits are answered to the request of Data1, and no hit is no answer.
  void Search();
  // Removes the folder's messages flagged \Deleted from the server.
  void Expunge();
  // Renames the folder to Data1, or moves it below the folder ID (Data2: the parent it had), on
  // the server and then locally, the records of it and the folders below taking their new
  // paths' hashes.
  void Rename();
  // The client can go on idling: connected and signed in.
  bool IdleConnected() const;
  // IDLE on the Inbox until cancelled, queueing the Inbox's sync whenever the server reports
  // a change, and once more when the connection went.
  void Idle();
  // Adds ("1"), removes ("0") or replaces ("-1", Data2) the flags of Data1 on the server
  // copies of the messages.
  void ChangeFlags();

  // Brings the action's folder and its mailbox into agreement by UID: what either side deleted
  // goes on the other, the server's flags come down, new server messages are taken in (whole or
  // as headers by the folder's sync type) and local-only whole messages are queued for upload.
  void SyncFolder();
  // The local messages that have an action queued or running on the account's queue; the sync
  // leaves them to that action.
  std::set<int64_t> MessagesWithActions() const;
  // What either side deleted goes on the other; the records of the server messages that stay
  // pair them with their local messages (InfoTags: 1 paired, -1 going, 0 new). False when
  // cancelled, the deletions rolled back.
  bool SyncDeletions(const TMessageInfoList& Infos, std::vector<int>& InfoTags);
  // The server's flags come down to the paired messages; the ids of whole messages changed in
  // the vault since their records go to Changed for upload.
  void SyncFlags(QStringList& Changed);
  // Takes the new server messages in through their headers, each pairing with a local message
  // or taken in whole or as headers; commits once per batch of headers fetched. False when a
  // fetch failed and the pass ended early.
  bool TakeInHeaders(QList<qint64> NewUIDs);
  void TakeInWhole(const QList<qint64>& NewUIDs);
  // The whole messages of the UIDs, announced at Sizes, in one command; those that came, by UID.
  QHash<qint64, TFetchedMessage> FetchSet(const QList<qint64>& UIDs, const QHash<qint64, qint64>& Sizes);
  // Whether a new message of these flags, size and headers comes whole into this folder.
  bool TakeWhole(const TMessageInfo& Info) const;
  // The intake of one new server message: a local message with its record, filed through the
  // rules and the spam test, what they did mirrored on the server. Prepared, when given, is the
  // message made ready with this source on other threads.
  void NewMessageProc(const QString& UID, const QByteArray& Message, const QString& FlagsStr, bool& Cancel,
                      int MsgSize, std::unique_ptr<TMessage> Prepared = nullptr);
  // Deletes the local messages of the ids from the vault, in one transaction.
  void DeleteLocal(const QList<int64_t>& IDs);
  // The rule callbacks of the intake: what a rule did to a new message, done to its server copy.
  void OnFlagMessage(TMessage& Message);
  void OnMarkRead(TMessage& Message);
  void OnMarkUnRead(TMessage& Message);
  void OnTagMessage(TMessage& Message);
  // Gives a header copy its whole source from the server, so that the rule can read it.
  void OnLoadMessage(TMessage& Message);
  // Logs the callback and adds or removes the flags on the message's server copy.
  void StoreRuleFlags(const char* Callback, const TMessage& Message, const QString& Flags, bool Add);
  // The UID of a message through the loaded records; empty when it has none.
  QString UIDOf(int64_t idMessage) const;
  // After a copy or move: the records of the moved messages take their destination UIDs and
  // the destination's partition. True when the server named every one.
  bool SetNewUIDFromCOPYUID(int32_t idDestination);
  // After an append: a record of the message with the UID the server gave it.
  bool SetNewUIDFromAPPENDUID(int64_t idMessage, int32_t idFolder);
  // Where the server gave no UID: the messages are looked for among the selected mailbox's
  // messages above the folder's last UID that have no record, by Message-ID and sender.
  void SetNewUID(int32_t idFolder, const QString& IDs);
  // The server path of a folder of the account, with the server's separator.
  QString MailboxOf(int32_t idFolder);
  // Gives each message of the comma list that has neither a body nor an attachment its body
  // from the server, so that a move takes the whole message along.
  void CheckMessageFullLoaded(const QString& IDs);
  // Moves the messages to the folder of Data1 on the server, first setting (SeenChange 1) or
  // clearing (-1) \Seen; the records follow the new UIDs, which the server tells or the
  // destination is searched for. A refused move changes nothing.
  void MoveMessages(int SeenChange);
  // Uploads the whole messages of the list; an older server copy loses \Draft and is flagged
  // \Deleted once the new copy is there, and only then.
  void AppendMessage();
  // The UID of the message id in the action's folder, looked for on the server when the
  // records know none.
  QString FindUID(const QString& ID);
  // Fetches a message's whole source and stores it in the vault.
  void LoadMessageBody();
  // Fetches a message's whole source for the request of Data1, storing nothing: the caller
  // gets the source, or an empty one when none came, unless the worker was cancelled.
  void LoadMessage();
  // Tells the views of the folder that its messages changed.
  static void FolderChanged(int32_t idFolder);

  // The state of one folder sync.
  std::unique_ptr<TMessageList> FMessages;
  std::unique_ptr<TMailRuleList> FRules;
  std::shared_ptr<TSpamFilter> FFilter;
  // The local messages not yet paired with a server message.
  std::vector<TMessage*> FUnpaired;
  int32_t FFolderSyncType = 0;
  bool FInInbox = false;
  // The write transaction of the batch being taken in; null between batches.
  std::unique_ptr<TWriteTransaction> FBatch;

  TIMAPThreadManager& FManager;
  std::unique_ptr<TMailSocket> FSocket;
  std::unique_ptr<TIMAP4> FIMAP;
  TDateTime FAccountChanged;
  TDateTime FClientMade;
  int FAttempts = 0;
  TRetryWait FRetryWait;
};
