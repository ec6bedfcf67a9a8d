#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/core/DateTime.h"

class TDB;
class TFbSQL;
using TSQL = TFbSQL;
class TRelatedIDs;

// A message found for an item's e-mail addresses.
struct TMessageInfo
{
  int64_t idItem = 0;
  TDateTime LastChanged;
  QString CharSet;
};

// The condition on MessageEmailView.Email for the addresses of a comma text: "Email=:P0" for
// one, "(Email=:P0 or Email=:P1 …)" for more. Parameter i takes address i as it stands.
QString MailAddressCondition(const QStringList& Emails);
// Binds the addresses to the parameters of MailAddressCondition; on an encrypted vault each is
// encrypted as the stored addresses are, so they compare exactly.
void BindMailAddresses(TDB& DB, TSQL& SQL, const QStringList& Emails);

// The number of messages carrying one of the addresses outside every deleted-items folder.
int64_t GetMessagesCount(TDB& DB, const QString& Emails);

// The messages carrying one of the addresses: with Deleted only those in a deleted-items folder,
// else only those outside. A message with several of the addresses is found once per address.
// ShouldStop is asked before the query and before each row: a search nobody waits for any longer
// ends without reading the rest. Found gets each message as it is read, so what was found stands
// when the query fails midway.
void SearchMessages(TDB& DB, const QString& Emails, bool Deleted, std::vector<TMessageInfo>& Found,
                    const std::function<bool()>& ShouldStop = {});
std::vector<TMessageInfo> SearchMessages(TDB& DB, const QString& Emails, bool Deleted,
                                         const std::function<bool()>& ShouldStop = {});

// The note ids of the related ids, ascending and once each: a note as it is, a note tab as its
// note; other ids left out.
QString GetNotesID(TDB& DB, const TRelatedIDs& IDs);

// Searches the messages of an item's addresses in the background on a connection of its own.
// The caller connects Finished and then calls start(), so the signal cannot slip past it.
// Finished is emitted once, in every case (a failing search ends with what it found), and is
// delivered queued to receivers on the main thread. Stop ends the search at once, also inside a
// long query: the request is checked before every row and cancels the statement its connection
// runs. Destroying the object stops the search and waits for that short end.
class TMailSearchThread : public QThread
{
  Q_OBJECT

public:
  TMailSearchThread(TDB& DB, bool Deleted, const QString& Emails);
  ~TMailSearchThread() override;

  void Stop();
  bool Stopping() const { return FStop; }
  // Read only after Finished.
  const std::vector<TMessageInfo>& Messages() const { return FMessageInfo; }

signals:
  void Finished();

protected:
  void run() override;

private:
  TDB& FDB;
  bool FDeleted;
  QString FEmails;
  std::atomic<bool> FStop = false;
  // The search's own connection while it runs, for Stop to cancel its statement.
  std::mutex FLock;
  TDB* FSearchDB = nullptr;
  std::vector<TMessageInfo> FMessageInfo;
};
