#pragma once

#include "foundation/net/DavConnection.h"

#include <atomic>
#include <functional>
#include <thread>

class TCDAddressbook;
class TCDContact;

// One worker thread of an address book (a multiget batch or the store of one contact) with a
// connection of its own that copies the address book's settings. The address book starts,
// cancels and joins it; a worker never outlives the call that started it.
class TCardDAVWorker
{
public:
  TCardDAVWorker(TCDAddressbook& addressbook, const TDavSettings& settings, std::function<void(TCardDAVWorker&)> work);
  ~TCardDAVWorker();
  TCardDAVWorker(const TCardDAVWorker&) = delete;
  TCardDAVWorker& operator=(const TCardDAVWorker&) = delete;

  TDavConnection& Connection() { return FHTTP; }
  bool Finished() const { return FFinished; }
  void Cancel() { FHTTP.Cancel(); }
  void Join();

  TCDContact* FItem = nullptr;  // the contact a store worker handles

private:
  TCDAddressbook& FAddressbook;
  TDavConnection FHTTP;
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};
