#pragma once

#include <QStringList>
#include <functional>
#include <memory>

class TFbDatabase;

// Firebird event alerts of one connection: the handler receives the names of the events posted
// (and committed) since the last delivery.
//
// The handler runs on a thread of this object, never on the thread that made it: hand the names
// to the thread that acts on them. The first answer of the server after queuing only reports
// the current counts, and an empty answer (cancel, lost connection) is no event; neither
// reaches the handler.
class TFbEvents
{
public:
  using THandler = std::function<void(const QStringList& Names)>;

  // Queues the names on the open connection (up to 15 per block, any number of blocks).
  TFbEvents(TFbDatabase& Database, const QStringList& Names, THandler Handler);
  // Cancels the alerts and waits until no handler runs any more.
  ~TFbEvents();
  TFbEvents(const TFbEvents&) = delete;
  TFbEvents& operator=(const TFbEvents&) = delete;

  // Stops the alerts; the connection is closing. Safe to call more than once.
  void Cancel();

private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
  TFbDatabase* FDatabase;
};
