#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/core/DateTime.h"
#include "mail/threads/SyncThread.h"

class TIMAP4;
class TIMAPThreadManager;
class TMailFolder;
class TMailSocket;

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

  TIMAPThreadManager& FManager;
  std::unique_ptr<TMailSocket> FSocket;
  std::unique_ptr<TIMAP4> FIMAP;
  TDateTime FAccountChanged;
  TDateTime FClientMade;
  int FAttempts = 0;
  TRetryWait FRetryWait;
};
