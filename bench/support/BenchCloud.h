#pragma once

#include <QString>

#include "ApacheDavServer.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/db/Database.h"
#include "model/items/ThreadParam.h"
#include "sync/cloud/OwnCloudSyncThread.h"

// The cloud runs of the benchmarks: a vault's profile of its password entries on a folder of the
// benchmark's apache2 (TApacheDavServer), and whole runs of it.

// Adds the profile for the server at Url; its id.
inline int32_t AddCloudProfile(TDatabase& DB, const QString& Url)
{
  TThreadParamList Profiles(DB);
  TThreadParam* Profile = Profiles.AddNew();
  Profile->SetSyncType(stOwnCloud);
  Profile->SetName("Cloud");
  Profile->SetURL(Url);
  Profile->SetLogin(ZelkTest::TApacheDavServer::User());
  Profile->SetPassword(ZelkTest::TApacheDavServer::Password());
  Profile->SetItemTypes(ItemTypeBit(itPassEntry));
  Profiles.Store(false);
  return Profile->FidThreadParam;
}

// One whole run of the profile; its error text.
inline QString RunCloudProfile(TDatabase& DB, int32_t id)
{
  TOwnCloudSyncThread Thread(id, &DB, false);
  Thread.Start();
  MainThreadCall::WaitServingCalls(Thread.Ended(), 3600000);
  return Thread.Error();
}
