#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/core/DateTime.h"

class TDB;
class TNote;
class TNoteTab;

// What a store of one note tab writes, as plain values taken from the tab on the main thread,
// so that a worker writes them on a connection of its own: the tab's row, its per-user row
// (caret, order), its anchors, and the note's per-user row when it records another selected tab.
struct TNoteTabRecord
{
  struct TAnchorValue
  {
    int32_t idAnchor = 0;
    QString Name;
    int32_t ItemNo = 0;
    bool IsStored = false;
  };
  // The note's per-user row, all of it, as the note holds it.
  struct TNoteUserData
  {
    bool Expanded = true;
    int64_t SelectedTab = 0;
    int32_t Index = 0;
    bool Favorite = false;
    TDateTime LastViewed;
    int32_t idTree = 0;
  };

  int64_t idTab = 0;
  int64_t idNote = 0;
  bool IsStored = false;
  bool Modified = false;          // the row
  bool UserDataModified = false;  // caret and order
  QString Subject;
  QString Text;
  QByteArray FormatedText;  // item links as URLs, as the tab holds it
  uint32_t Color = 0;
  uint32_t BackColor = 0;
  int64_t ReadAccess = -1;
  int64_t WriteAccess = -1;
  int32_t idEditor = 0;
  TDateTime Created;
  TDateTime LastChanged;
  QString ResizedImages;
  int16_t Margins[4] = {-1, -1, -1, -1};
  int32_t CarPos = -1;
  int32_t Index = 0;
  // The anchors, when the tab holds a list of them.
  std::optional<std::vector<TAnchorValue>> Anchors;
  bool AnchorsModified = false;
  std::optional<TNoteUserData> Note;

  // The tab as it stands, and the note's per-user row when Note is given. Main thread.
  static TNoteTabRecord Of(TNoteTab& Tab, const TNote* Note = nullptr);
  // Nothing to write.
  bool Empty() const { return !Modified && !UserDataModified && !Note; }
  // Writes the record through DB in one write transaction of its own, rolled back when any
  // part fails (the error is raised). The tab's last change as written: it moves on when the
  // tab's item links had to be written again.
  TDateTime Write(TDB& DB) const;
};

// Writes note tabs on a worker thread with a connection of its own, so that the window that
// stores a large tab answers again before the disk has taken the pages. Writes run one after
// the other in the order they were added, each in its own transaction; Done runs on the main
// thread afterwards, in the same order, with the error of a write that failed (empty when it
// committed) and the tab's last change as written. The worker opens its connection when there
// is work and closes it when there is none left, so no connection outlives the writes.
class TNoteTabWriter
{
public:
  using TDone = std::function<void(const QString& Error, TDateTime LastChanged)>;

  // The one writer of the program. Main thread.
  static TNoteTabWriter& Instance();

  TNoteTabWriter();
  ~TNoteTabWriter();
  TNoteTabWriter(const TNoteTabWriter&) = delete;
  TNoteTabWriter& operator=(const TNoteTabWriter&) = delete;

  // Queues the record for a write to DB's vault (read here: its name, login and key).
  void Add(TDB& DB, TNoteTabRecord Record, TDone Done);
  // A write added has not had its Done call yet.
  bool Pending() const;
  // Waits for every write added, then makes the Done calls that are due, before it returns.
  void WaitAll();
  // How long a write waits for a row another connection holds before it fails, in seconds.
  static constexpr int LockTimeout = 10;

private:
  struct TLogin
  {
    QString Name;
    QStringList Params;
    QByteArray Password;
    int CryptoAlg = 0;
    bool operator==(const TLogin& Other) const = default;
  };
  struct TJob
  {
    TLogin Login;
    TNoteTabRecord Record;
    TDone Done;
    QString Error;
    TDateTime LastChanged;
  };

  void Run();
  // The Done calls of the writes that finished, in order.
  void Deliver();

  mutable std::mutex FLock;
  std::condition_variable FIdle;
  std::deque<TJob> FQueue;     // waiting and running, the running one first
  std::deque<TJob> FFinished;  // written or failed, Done not yet called
  bool FRunning = false;
  std::thread FThread;
  int FUndelivered = 0;  // added and not yet delivered
  // Lives on the main thread: the worker's queued calls to Deliver go to it.
  QPointer<QObject> FReceiver;
};
