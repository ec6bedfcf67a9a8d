/*
 * Checks the sign-in's connection test and the profile that CreateCloudProfile stores. The
 * connection test runs in a thread that takes the service's address from the global
 * Params::Backup.ZCServer, so the fixture points that at its own server and puts the old value
 * back afterwards. Connected means that the test has ended, whatever came of it, and ConnectError
 * that the login was refused; ConnectError is therefore read once Connected is set.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "ApacheDavServer.h"
#include "LoopbackDavServer.h"
#include "ModelTestVault.h"
#include "ServerSuite.h"
#include "foundation/settings/Params.h"
#include "model/items/ThreadParam.h"
#include "sync/cloud/CloudAccount.h"

using namespace ZelkTest;

// Signing in to the maker's service (apache2's mod_dav standing in for it) and the profile the
// sign-in and the wizard make.
namespace
{
class CloudAccountTest : public TServerSuite<TApacheDavServer>
{
protected:
  void SetUp() override
  {
    TServerSuite::SetUp();
    FSaved = Params::Backup.ZCServer;
    Params::Backup.ZCServer = FServer->Url("/");
  }
  void TearDown() override { Params::Backup.ZCServer = FSaved; }

  static std::pair<bool, bool> Check(const QString& Password)
  {
    TCheckZELKCloudConnectThread Thread(TApacheDavServer::User(), Password);
    EXPECT_TRUE(WaitUntil([&] { return Thread.Connected.load(); }));
    return {Thread.Connected.load(), Thread.ConnectError.load()};
  }

  QString FSaved;
};
}

TEST_F(CloudAccountTest, TheConnectionTestTellsARefusedLoginFromAnUnreachableService)
{
  EXPECT_EQ(Check(TApacheDavServer::Password()), std::make_pair(true, false));
  EXPECT_EQ(Check("wrong"), std::make_pair(true, true));
  // Nothing normally listens on port 1, so the connection itself fails. The flags are then the
  // same as after a good login: ended, and not refused.
  Params::Backup.ZCServer = "http://127.0.0.1:1/";
  EXPECT_EQ(Check("any"), std::make_pair(true, false));
}

TEST_F(CloudAccountTest, AStoppedTestEndsAtOnce)
{
  // Declared before Silent, whose handler refers to it, so it is destroyed after the server.
  std::atomic<bool> Release{false};
  LoopbackDavServer Silent(
    [&](const LoopbackDavServer::TRequest&) -> LoopbackDavServer::TAnswer {
      // Holds back the answer for up to 30000, while the test below waits at most 5000, so the
      // thread can't owe its end to the 401.
      WaitUntil([&] { return Release.load(); }, 30000);
      return {"401 Unauthorized"};
    },
    true);
  Params::Backup.ZCServer = Silent.Url("/");
  {
    TCheckZELKCloudConnectThread Thread("me", "pw");
    // Waits for the request to arrive, so that Terminate meets a thread in the middle of waiting
    // for its answer.
    ASSERT_TRUE(WaitUntil([&] { return !Silent.Requests().isEmpty(); }));
    Thread.Terminate();
    EXPECT_TRUE(WaitUntil([&] { return Thread.Connected.load(); }, 5000));
    EXPECT_FALSE(Thread.ConnectError) << "a stopped test is no refusal";
  }
  EXPECT_FALSE(Release.load());
  // Lets the handler return now instead of waiting out its limit.
  Release = true;
}

TEST_F(CloudAccountTest, TheProfileRunsAsChosenAndSyncsTheKindsThisBuildOffers)
{
  const struct
  {
    const char* Name;
    bool OnStart, OnExit;
    int32_t RunEvery;
    // The run bits expected from OnStart and OnExit. RunEvery adds no bit; it is stored on its own
    // in FRunEvery, so 60 and 0 are checked separately.
    TThreadRuns Runs;
  } Cases[] = {
    {"sign-in", true, true, 60, TThreadRuns(ThreadRunBit(trOnStart) | ThreadRunBit(trOnExit))},
    {"on exit only", false, true, 0, ThreadRunBit(trOnExit)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TModelTestVault Vault;
    TCloudProfileSetup Setup;
    Setup.Login = "me";
    Setup.Password = "pw";
    Setup.OnStart = Case.OnStart;
    Setup.OnExit = Case.OnExit;
    Setup.RunEvery = Case.RunEvery;
    const int32_t id = CreateCloudProfile(Vault.DB(), Setup);
    TThreadParamList List(Vault.DB());
    List.Load(id);
    ASSERT_EQ(List.Count(), 1);
    const TThreadParam* Profile = List.Get(0);
    EXPECT_EQ(Profile->FSyncType, stZELKCloud);
    EXPECT_EQ(Profile->FName, "ZELK Cloud");
    EXPECT_EQ(Profile->FRun, Case.Runs);
    EXPECT_EQ(Profile->FRunEvery, Case.RunEvery);
    // Password entries, not nothing: a profile of no kinds would sync its templates alone.
    EXPECT_EQ(Profile->FItemTypes, ItemTypeBit(itPassEntry));
    EXPECT_EQ(Profile->FParams.Value("SyncCalendars"), "0");
  }
}
