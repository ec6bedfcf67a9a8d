/*
 * Drives a sync profile through RunThread against a scripted phone and watches it from outside, by
 * the thread's hint, status text and progress. The fixture stores a phone profile and two password
 * entries in a test vault, and the test finds the running thread by the stored profile's id. The
 * scripted phone delivers its pages but leaves the desktop's push unanswered, which holds the
 * exchange at a known point. The stop comes there, and the vault must then look as it did before
 * the run.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Status.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "phone/ScriptedPhone.h"
#include "sync/threads/SyncThreadList.h"

using namespace ZelkTest;

// The engine in the program's own sync thread: what the threads window shows of its run, and
// its Stop button in the middle of an exchange.
namespace
{
const QString PhoneUUID = QStringLiteral("5F2C1A9E-77B1-4E0A-9C1D-3A8F00C0FFEE");

class iPhoneSyncThreadTest : public ::testing::Test
{
protected:
  iPhoneSyncThreadTest()
  {
    InstalliPhoneSync();
    SetStatusDisplay(&Display);
    TThreadParamList params(Vault.DB());
    TThreadParam* profile = params.AddNew();
    profile->SetSyncType(stiPhone);
    profile->SetName("Phone");
    profile->SetItemTypes(ItemTypeBit(itPassEntry));
    profile->FParams.SetValue(TiPhoneSync::DeviceIDKey, PhoneUUID);
    profile->FParams.SetValue(TiPhoneSync::PortKey, "0");
    profile->FParams.SetValue(TiPhoneSync::ConfirmationKey, "1");
    params.Store(false);
    TiPhoneSync::StoreMasterPass(*profile, "phone-pass");
    // Taken after the store, because the thread is later started and looked up by this id and not
    // by the object, which dies with the local list.
    ProfileID = profile->FidThreadParam;

    TPassEntryList entries(Vault.DB());
    for (const char* title : {"Bank2", "Shop"})
      entries.AddNew()->SetFieldByID(801, title);
    entries.Store(false);
  }
  ~iPhoneSyncThreadTest() override
  {
    // The threads finish first, while Vault and Display still exist. The display pointer is
    // cleared here because the member it points to is destroyed right after this body.
    ThreadsDone();
    TSynchrThread::SetSyncEntry(stiPhone, {});
    SetStatusDisplay(nullptr);
    MainThreadCall::CloseCalls(false);
  }

  // The port the thread's server listens on, from the hint the window shows.
  uint16_t ListeningPort(TBaseSynchrThread& thread)
  {
    // The profile asks for port 0, so the real number is known only once the server listens, and
    // the hint is polled until it shows digits.
    const QRegularExpression port(QStringLiteral("Port: (\\d+)"));
    EXPECT_TRUE(WaitUntil([&] { return port.match(thread.Hint()).hasMatch(); }));
    return static_cast<uint16_t>(port.match(thread.Hint()).captured(1).toUInt());
  }

  int Entries()
  {
    TPassEntryList entries(Vault.DB());
    entries.LoadAll();
    return entries.Count();
  }
  int Records() { return Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView"); }

  TModelTestVault Vault;
  TTestLanguage Language{{1036, 1914, 6306, 6307}};
  TStatusDisplay Display;
  int32_t ProfileID = 0;
};

TEST_F(iPhoneSyncThreadTest, TheWindowShowsTheRunAndStopEndsItKeepingNothing)
{
  RunThread(Vault.DB(), ProfileID);
  TBaseSynchrThread& thread = *SyncThreadList()->Find(ProfileID);
  const uint16_t port = ListeningPort(thread);
  ASSERT_TRUE(WaitUntil([&] { return thread.GetStatusText() == "Waiting for connection..."; }));
  ASSERT_NE(thread.GetStatus(), nullptr);
  EXPECT_EQ(thread.GetStatus()->Title(), "Phone");
  EXPECT_LT(thread.GetStatus()->Progress(), 0) << "no bar while no phone is connected";

  // The phone sends its passwords and then holds back the statuses of what the desktop sent.
  TScriptedPhone phone;
  // Set when the desktop's push arrives. The handler sends no statuses for it, so the engine stays
  // in the middle of the exchange until the stop.
  bool pushed = false;
  phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>12</type>") && message.contains("<id>2</id>"))
      phone.Send(TScriptedPhone::Fixture("passwords-page1.xml"));
    else if (message.contains("<type>12</type>"))
      phone.Send(TScriptedPhone::Fixture("passwords-page2.xml"));
    else if (message.contains("<type>13</type>"))
      pushed = true;
  };
  ASSERT_TRUE(phone.Connect(port));
  phone.Send(TScriptedPhone::DeviceInfo(PhoneUUID, QDateTime::currentDateTimeUtc()));
  ASSERT_TRUE(WaitUntil([&] { return pushed; }));
  EXPECT_EQ(thread.GetStatusText(), "T1036");
  EXPECT_EQ(thread.GetStatus()->Title(), "Phone") << "the entries' store inside the run kept the run's entry";
  // Received, merged and sent: two of the kind's four steps are done.
  EXPECT_DOUBLE_EQ(thread.GetStatus()->Progress(), 0.5);

  // Read before the stop and compared afterwards. Both readings must be 0, so records are neither
  // visible during the run nor left behind by it.
  const int records = Records();
  TerminateThread(ProfileID);  // the window's Stop
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(thread.Ended(), 10000));
  EXPECT_EQ(thread.GetStatusText(), "T6307");
  EXPECT_TRUE(thread.Error().isEmpty());
  // Leaves time for a late message, so that the count of one push below also rules out a second
  // one sent after the stop.
  phone.Settle(100);
  EXPECT_EQ(phone.Received().filter("<type>13</type>").size(), 1) << "the groups were not pushed";
  EXPECT_EQ(Entries(), 2) << "the phone's entries were not kept";
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(records, 0);
}
}
