#pragma once

#include <QHash>
#include <QList>
#include <memory>
#include <thread>
#include <vector>

#include "mail/imap/IMAP4.h"

class TMessage;
class TMessageList;

// The new messages of one fetched set made ready for their store on other threads (each source
// split into lines, parsed, its columns compressed) while the worker goes on, for instance
// filing the set before. The messages are made for the list on the calling thread but are not
// in it; until Wait returned no other thread touches them.
class TPreparedMessages
{
public:
  // UIDs: the set asked for, in its order; Fetched: what came of it.
  TPreparedMessages(TMessageList& List, QList<qint64> UIDs, QHash<qint64, TFetchedMessage> Fetched);
  // Waits for the threads.
  ~TPreparedMessages();
  TPreparedMessages(const TPreparedMessages&) = delete;
  TPreparedMessages& operator=(const TPreparedMessages&) = delete;

  void Wait();
  const QList<qint64>& UIDs() const { return FAsked; }
  // What came for UID; null when nothing did.
  const TFetchedMessage* Fetched(qint64 UID) const;
  // After Wait: the message of UID with its source set and made ready, once; null when nothing
  // came or making it ready failed (the caller then sets the source itself).
  std::unique_ptr<TMessage> Take(qint64 UID);

private:
  QList<qint64> FAsked;
  QHash<qint64, TFetchedMessage> FFetched;
  std::vector<qint64> FUIDs;
  QHash<qint64, size_t> FIndex;
  std::vector<std::unique_ptr<TMessage>> FMessages;
  std::vector<char> FReady;
  std::vector<std::thread> FThreads;
};
