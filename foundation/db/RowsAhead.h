#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/firebird/FbRows.h"

class TDB;
class TFbSQL;

// The rows of one select, read by a thread on a connection of its own from the moment this is
// made, while the caller's thread goes on with other work, then reads them as they come: at a
// vault's opening the engine's fetch of the entries and their decryption were a third of the
// window's work from the password to the list. Only the rows' bytes cross threads.
class TRowsAhead
{
public:
  // Starts reading the rows of SQLText. DB is the caller's connection, which the thread copies
  // for its own; it must outlive this object.
  TRowsAhead(TDB& DB, QString SQLText);
  // Stops the reading after the row at hand and waits for the thread.
  ~TRowsAhead();
  TRowsAhead(const TRowsAhead&) = delete;
  TRowsAhead& operator=(const TRowsAhead&) = delete;

  const QString& SQLText() const { return FSQLText; }
  // Makes Statement read the rows as they come (TFbSQL::ReadRows). False when the thread could
  // not run the select (no connection, an error before its first row) and from the second call
  // on: the caller then reads the rows itself. Statement's Next raises EFbRowsLost when the
  // thread's reading fails after its first row.
  bool Read(TFbSQL& Statement);

private:
  void Run(TDB& DB);

  const QString FSQLText;
  std::shared_ptr<TFbRows> FRows;
  std::atomic<bool> FStop{false};
  bool FTaken = false;
  std::thread FThread;
};
