#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

#include "mail/runs/LeaveOnServer.h"

class TPOP3;

// The vault's side of a POP3 receive run: what it knows of the account's messages, and where
// the run files what it downloads.
class IReceiveStore
{
public:
  virtual ~IReceiveStore() = default;
  // No message of the account is stored yet: a first download is not announced.
  virtual bool IsFirstDownload() = 0;
  // The records of the messages left on the server.
  virtual TRetrievedMessageInfoList LoadRecords() = 0;
  // Files a downloaded message (receive rules, spam test, store); throws when it cannot.
  virtual void FileMessage(const QByteArray& Source, bool DoNotNotify) = 0;
  virtual void StoreRecord(const QString& ID, TDateTime Received) = 0;
  virtual void DeleteRecord(const QString& ID) = 0;
};

// What a receive run tells its thread as it goes (status, task title, progress); each call
// has a default that does nothing.
class IReceiveProgress
{
public:
  virtual ~IReceiveProgress() = default;
  // Before the downloads: the new messages, their summed announced size, and all messages.
  virtual void Counted(int NewCount, qint64 NewBytes, int Total) {}
  // A new message's download begins; Number counts the new messages from 1.
  virtual void Receiving(int Number) {}
  // Message Index (from 1) of the server's list is done; Bytes were downloaded for it.
  virtual void Done(int Index, qint64 Bytes) {}
};

struct TReceiveResult
{
  int New = 0;      // messages not seen before
  int Filed = 0;
  int Deleted = 0;  // deletions the server confirmed
  // Unique ids of new messages left on the server unread: refused by the server or beyond
  // the message cap.
  QStringList NotReceived;
};

// The receive run's task title: the receiving text and the count of new messages, with their
// size in kilobytes (rounded half to even, at least 1) when there are any.
QString FormatRecieveTotal(int Count, qint64 Bytes);

// The receive run on a signed-in POP3 connection: downloads and files what is new, keeps the
// leave-on-server records and deletes by LeaveMsg days (below 0: what it handled; 0: nothing;
// N: what it has known for more than N days). A message that was not stored is never deleted.
// Ends early, without QUIT, when Cancel is set; the caller quits.
TReceiveResult ReceivePOP3(TPOP3& Client, IReceiveStore& Store, int32_t LeaveMsg, qint64 MaxMessageBytes,
                           const std::atomic<bool>& Cancel, IReceiveProgress* Progress = nullptr);
