#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "model/items/ItemTypeSet.h"

class TDB;
class TWebDAV;

// The maker's cloud service: its WebDAV root, from the host of the setting ZCServer.
QString ZELKCloudRoot();

// The kinds of data a cloud profile of this build syncs: those the cloud run has a worker for
// (password entries, notes, events, to-dos and contacts) that the settings offer.
// A kind the run does not carry is never offered, or a ticked box would sync nothing and the run
// would still report success.
TItemTypes CloudItemTypes();
// The kinds whose folders (calendars, to-do lists) the run maps to collections of their own when
// the profile does not use the program's own calendar account ("SyncCalendars" is "1"). Another
// kind whose items followed that choice but could not be synced so would have its box not offered
// without the program's own account.
inline constexpr TItemTypes CloudCollectionKinds = ItemTypeBit(itTask) | ItemTypeBit(itToDo);

// What the sign-in and the wizard make a cloud profile of.
struct TCloudProfileSetup
{
  QString Login;
  QString Password;
  TItemTypes ItemTypes = CloudItemTypes();
  bool LocalAccount = true;  // the program's own calendar account instead of the service's calendars
  bool OnStart = true;
  bool OnExit = true;
  int32_t RunEvery = 60;  // minutes; 0: no periodic run
};

// Stores a profile of the maker's service named "ZELK Cloud"; its id.
int32_t CreateCloudProfile(TDB& DB, const TCloudProfileSetup& Setup);

// Tests a login against the service on a thread of its own: Connected tells that the test has
// ended, ConnectError that the service refused the login (an unreachable service is no refusal).
class TCheckZELKCloudConnectThread
{
public:
  TCheckZELKCloudConnectThread(const QString& UserName, const QString& Password);
  // Stops the test and waits for its thread.
  ~TCheckZELKCloudConnectThread();
  TCheckZELKCloudConnectThread(const TCheckZELKCloudConnectThread&) = delete;
  TCheckZELKCloudConnectThread& operator=(const TCheckZELKCloudConnectThread&) = delete;

  // Ends a test that waits for the service, at once.
  void Terminate();

  std::atomic<bool> Connected{false};
  std::atomic<bool> ConnectError{false};

private:
  std::unique_ptr<TWebDAV> FClient;
  std::thread FThread;
};
