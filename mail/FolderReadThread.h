#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <mutex>

class TDB;

// A read over one folder's messages on a connection of its own, so that the window stays
// answering. Connect Finished, then start(); it arrives queued on the main thread once in every
// case (a failing or stopped read ends with what it had). Stop ends the read at once, also inside
// its statement. A subclass reads in Read and calls StopAndWait in its destructor, before its
// own members go.
class TFolderReadThread : public QThread
{
  Q_OBJECT

public:
  TFolderReadThread(TDB& DB, int32_t idFolder);
  ~TFolderReadThread() override;

  void Stop();
  int32_t idFolder() const { return FidFolder; }

signals:
  void Finished();

protected:
  // On the thread, with the read's own connection; an exception ends it like a Stop.
  virtual void Read(TDB& DB) = 0;
  bool Stopping() const { return FStop.load(); }
  void StopAndWait();
  void run() override;

private:
  TDB& FDB;
  const int32_t FidFolder;
  std::atomic<bool> FStop = false;
  // The read's own connection while it runs, for Stop to cancel its statement.
  std::mutex FLock;
  TDB* FReadDB = nullptr;
};
