#pragma once

#include <QThread>
#include <utility>

class TDB;

// Base of the worker threads that act on the main database object (backup, validation).
// Run() makes one and starts it at once at the lower priority; it deletes itself after
// Execute returns (through the owner thread's event loop). FDB is the main connection: a worker
// copies what it needs from it (CreateDB) and runs its statements on a connection of its own.
class TDBThread : public QThread
{
public:
  template <typename T, typename... Args>
  static T* Run(Args&&... args)
  {
    T* thread = new T(std::forward<Args>(args)...);
    thread->Start();
    return thread;
  }

protected:
  explicit TDBThread(TDB* DB);
  virtual void Execute() = 0;

  TDB* FDB;

private:
  void Start();
  void run() final;
};
