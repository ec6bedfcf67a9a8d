#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDB;

// Mail folder ids shared by the rebuild threads: each takes the next one under the lock.
class TFolderQueue
{
public:
  explicit TFolderQueue(std::deque<int32_t> Folders) : FFolders(std::move(Folders)) {}
  // False once every folder has been taken.
  bool Take(int32_t& idFolder);

private:
  std::mutex FLock;
  std::deque<int32_t> FFolders;
};

// Rebuilds, for the messages of the folders it takes, the Message-ID, the conversation (thread)
// id, the parent message and the index of the addresses a message names. It works on a
// connection of its own, one folder per write transaction, and starts at once; the creator
// waits for FFinished (set also after an error) and then destroys it.
class TUpdateMessagesThread
{
public:
  TUpdateMessagesThread(TDB& DB, TFolderQueue& Folders);
  ~TUpdateMessagesThread();
  TUpdateMessagesThread(const TUpdateMessagesThread&) = delete;
  TUpdateMessagesThread& operator=(const TUpdateMessagesThread&) = delete;

  // Messages done so far.
  int TotalCount() const { return FTotalCount; }
  bool Finished() const { return FFinished; }
  // Why the thread ended early; empty when it did all it took. Read after Finished.
  QString Error() const;

  // Adds every non-empty address of an address list, lower-cased, with EmailType, unless the
  // address is listed already (it keeps the type of its first occurrence).
  static void GetEmails(const QByteArray& Value, QMap<QByteArray, int>& List, int EmailType);

  // The longest Message-ID (and thread id) and address the columns hold, in bytes.
  static constexpr int MaxIdLength = 255;
  static constexpr int MaxEmailLength = 60;

private:
  void Execute();
  void UpdateFolder(TDB& DB, int32_t idFolder);
  // The id of this folder's message read so far with that Message-ID (or thread id): 0 for an
  // empty text, -1 when none was read yet.
  int64_t GetIdMessage(const QByteArray& Text) const;
  int64_t GetidMessageThread(const QByteArray& Text) const;

  std::unique_ptr<TDB> FDB;
  TFolderQueue& FFolders;
  std::atomic<int> FTotalCount{0};
  std::atomic<bool> FFinished{false};
  mutable std::mutex FErrorLock;
  QString FError;

  // The current folder's messages in reading order, and the positions of their ids.
  std::vector<int64_t> FMessages;
  QMap<QByteArray, int> FMessageIndex;
  QMap<QByteArray, int> FThreadIndex;

  std::thread FThread;
};

namespace Data
{
// Rebuilds every stored mail message's Message-ID, thread id, parent and address rows with two
// worker threads on connections of their own, the message triggers and indexes switched off
// meanwhile. Raises the error that ended a thread early. The program installs it as the
// schema upgrade's rebuild (Data::SetUpdateMessages, foundation/db/SchemaUpgrade.h).
void UpdateMessages(TDB& DB);
}
