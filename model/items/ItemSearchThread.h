#pragma once

#include <QString>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <set>
#include <cstdint>
#include <vector>

#include "model/items/ItemSearch.h"

class TDB;

// The quick item search for a list that follows typing, on a connection of its own, so that a
// letter typed never waits for the search of the word before it. Search hands over the latest
// word; a search still running for an older word ends at its next row, and only a search that
// ran to its end is reported. Found is emitted for each such search and is delivered queued to
// receivers on the main thread; TakeResult then gives its hits. The thread waits for words
// until it is destroyed, which stops a running search (its statement is cancelled) and waits
// for that short end.
class TItemSearchThread : public QThread
{
  Q_OBJECT

public:
  // One hit of a finished search, with the picture of its type in lists.
  struct THit
  {
    TZELKSearchInfo Info;
    int Image = -1;
  };
  struct TResult
  {
    QString Text;  // lower-cased, as searched
    std::vector<THit> Hits;
  };

  // DB is the main connection, copied on the thread; it must outlive this object.
  explicit TItemSearchThread(TDB& DB);
  ~TItemSearchThread() override;

  // Searches Text (lower-cased here) in place of any word asked for before.
  void Search(const QString& Text);
  // The result of the last search reported by Found, and no longer kept here.
  TResult TakeResult();

signals:
  void Found();

protected:
  void run() override;

private:
  bool Superseded(uint64_t Request);

  TDB& FDB;
  std::set<TItemType> FSearched;
  std::mutex FLock;
  std::condition_variable FWake;
  QString FText;            // the word asked for last
  uint64_t FRequest = 0;    // counts the words asked for
  bool FQuit = false;
  TDB* FSearchDB = nullptr;  // the thread's connection while it is open, for a cancel
  TResult FResult;
};
