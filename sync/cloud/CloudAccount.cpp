/*
 * Prepares and checks access to the cloud service: it builds the WebDAV root, picks the item kinds
 * that may sync, stores new profiles and tries out a login. The login test runs against that same
 * root on a thread of its own. Its outcome reaches the owner through two atomic flags.
 */
#include "sync/cloud/CloudAccount.h"

#include "foundation/net/WebDAV.h"
#include "foundation/settings/Params.h"
#include "model/items/ThreadParam.h"

QString ZELKCloudRoot()
{
  QString Host = Params::Backup.ZCServer;
  if (!Host.endsWith('/'))
    Host += '/';
  return Host + "remote.php/webdav/";
}

TItemTypes CloudItemTypes()
{
  TItemTypes Types = 0;
  for (const TItemType Type : {itNote, itPassEntry, itTask, itToDo, itContact})
    if (Params::IsItemEnabled(Type))
      Types |= ItemTypeBit(Type);
  return Types;
}

int32_t CreateCloudProfile(TDB& DB, const TCloudProfileSetup& Setup)
{
  TThreadParamList List(DB);
  TThreadParam* Profile = List.AddNew();
  Profile->SetSyncType(stZELKCloud);
  Profile->SetName(QStringLiteral("ZELK Cloud"));
  Profile->SetItemTypes(Setup.ItemTypes);
  Profile->SetLogin(Setup.Login);
  Profile->SetPassword(Setup.Password);
  Profile->SetRun(TThreadRuns((Setup.OnStart ? ThreadRunBit(trOnStart) : 0) | (Setup.OnExit ? ThreadRunBit(trOnExit) : 0)));
  Profile->SetRunEvery(Setup.RunEvery);
  // The sense is reversed: LocalAccount true stores "0", which leaves calendars unmapped.
  Profile->FParams.SetValue(QStringLiteral("SyncCalendars"), Setup.LocalAccount ? QStringLiteral("0") : QStringLiteral("1"));
  List.Store(false);
  return Profile->FidThreadParam;
}

TCheckZELKCloudConnectThread::TCheckZELKCloudConnectThread(const QString& UserName, const QString& Password)
  : FClient(std::make_unique<TWebDAV>())
{
  FClient->UserName = UserName;
  FClient->Password = Password;
  FClient->SetBaseURL(ZELKCloudRoot());
  FThread = std::thread([this] {
    try
    {
      FClient->GetRootObject();
    }
    catch (const EWebDAV& E)
    {
      // Only a 401 is a refusal; after another WebDAV error this stays false.
      ConnectError = E.Message().contains(QLatin1String("401 Unauthorized"));
    }
    // Set last, so whoever sees Connected true reads a final ConnectError.
    Connected = true;
  });
}

TCheckZELKCloudConnectThread::~TCheckZELKCloudConnectThread()
{
  // Without the abort, join would wait for the request to end by itself.
  Terminate();
  FThread.join();
}

void TCheckZELKCloudConnectThread::Terminate()
{
  FClient->Abort();
}
