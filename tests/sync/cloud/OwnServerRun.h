#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "CloudServer.h"
#include "ModelTestVault.h"
#include "SyncTestProfiles.h"
#include "foundation/core/MainThreadCall.h"
#include "model/items/ThreadParam.h"
#include "sync/cloud/OwnCloudSyncThread.h"

#include <gtest/gtest.h>

namespace ZelkTest
{
// A profile of In for Server's own cloud, syncing Kinds and carrying deletions; its id.
inline int32_t OwnServerProfile(TModelTestVault& In, TCloudServer& Server, TItemTypes Kinds)
{
  const int32_t id = AddSyncProfile(In.DB(), stOwnCloud, "Cloud");
  TThreadParamList List(In.DB());
  List.Load(id);
  TThreadParam& Profile = *List.Get(0);
  Profile.SetURL(Server.ProfileUrl());
  Profile.SetLogin(TApacheDavServer::User());
  Profile.SetPassword(TApacheDavServer::Password());
  Profile.SetItemTypes(Kinds);
  Profile.SetDeleteItems(true);
  List.Store(false);
  return id;
}

// Runs the profile to its end; its error text.
inline QString RunProfile(int32_t id, TModelTestVault& In)
{
  TOwnCloudSyncThread Thread(id, &In.DB(), false);
  Thread.Start();
  EXPECT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), 60000));
  return Thread.Error();
}

// Runs the profiles of two vaults at the same moment to their ends; their errors texts joined.
inline QString RunAtOnce(int32_t InA, TModelTestVault& A, int32_t InB, TModelTestVault& B)
{
  TOwnCloudSyncThread First(InA, &A.DB(), false), Second(InB, &B.DB(), false);
  First.Start();
  Second.Start();
  EXPECT_TRUE(MainThreadCall::WaitServingCalls(First.Ended(), 120000));
  EXPECT_TRUE(MainThreadCall::WaitServingCalls(Second.Ended(), 120000));
  return First.Error() + Second.Error();
}

// Runs each vault's profile after the other's, twice over: every change of either reaches the
// other.
inline void Settle(int32_t InA, TModelTestVault& A, int32_t InB, TModelTestVault& B)
{
  for (int Turn = 0; Turn < 2; ++Turn)
  {
    EXPECT_EQ(RunProfile(InA, A), "");
    EXPECT_EQ(RunProfile(InB, B), "");
  }
}

// The requests to the server's CalDAV and CardDAV service since Mark, "METHOD path".
inline QStringList DavRequests(TCloudServer& Server, qsizetype Mark)
{
  QStringList Result;
  for (const auto& Line : Server.Files().AccessLog().mid(Mark))
    if (Line.Path.startsWith(QStringLiteral("/remote.php/dav/")))
      Result << QString::fromLatin1(Line.Method) + u' ' + Line.Path;
  return Result;
}
}
