/*
 * Runs the phone engine directly, without a sync thread, against a scripted phone that holds three
 * password entries and one group. The fixture prepares a vault and a profile, the phone connects
 * to the port of the engine's server and introduces itself, and a control message from the desktop
 * marks the end of the exchange. The tests then compare entries, groups and sync records with what
 * both sides had at the start. They cover a full first exchange, a foreign phone, a missing
 * confirmation, master passwords and a lost connection.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "ModelTestVault.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
const QString PhoneUUID = QStringLiteral("5F2C1A9E-77B1-4E0A-9C1D-3A8F00C0FFEE");
const QString PhonePassword = QStringLiteral("phone-pass");

class iPhoneSyncTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Profile points into this list, so the list is a member and lives as long as the test.
    Params = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Params->AddNew();
    Profile->SetSyncType(stiPhone);
    Profile->SetName("Phone");
    Profile->SetItemTypes(ItemTypeBit(itPassEntry));
    Profile->FParams.SetValue(TiPhoneSync::DeviceIDKey, PhoneUUID);
    // Port 0 leaves the choice to the system, and Connect asks the engine's server for the real
    // number.
    Profile->FParams.SetValue(TiPhoneSync::PortKey, "0");
    Profile->FParams.SetValue(TiPhoneSync::ConfirmationKey, "1");
    Params->Store(false);
    TiPhoneSync::StoreMasterPass(*Profile, PhonePassword);
  }

  // The other two fields are derived from the title: "Shop" gets "shop" in 802 and "pw-Shop" in
  // 803.
  void AddEntries(const QStringList& titles)
  {
    TPassEntryList entries(Vault.DB());
    for (const QString& title : titles)
    {
      TPassEntry* entry = entries.AddNew();
      entry->SetFieldByID(801, title);
      entry->SetFieldByID(802, title.toLower());
      entry->SetFieldByID(803, "pw-" + title);
    }
    entries.Store(false);
  }

  // The phone answers requests with the transcript's pages and pushes with new ids.
  static void ScriptThePhone(TScriptedPhone& phone)
  {
    phone.OnMessage = [&phone](const QString& message) {
      // The password request with id 2 gets the first page and a request with another id gets the
      // second, so the engine has to ask twice to see all entries.
      if (message.contains("<type>12</type>") && message.contains("<id>2</id>"))
        phone.Send(TScriptedPhone::Fixture("passwords-page1.xml"));
      else if (message.contains("<type>12</type>"))
        phone.Send(TScriptedPhone::Fixture("passwords-page2.xml"));
      else if (message.contains("<type>13</type>"))
      {
        std::vector<TScriptedPhone::TStatus> statuses;
        // Each operation is answered with code 0 and an id made from its number, so opNum 3 is
        // given "new-3".
        for (const QString& opNum : ElementTexts(message, "opNum"))
          statuses.push_back({opNum, "0", "new-" + opNum});
        phone.Send(TScriptedPhone::Statuses(13, statuses));
      }
    };
  }
  void ScriptThePhone() { ScriptThePhone(Phone); }

  // A failed assertion here leaves this helper but not the calling test, which then fails at its
  // own wait.
  void Connect(TiPhoneSync& sync, const QString& uuid = PhoneUUID)
  {
    ASSERT_TRUE(Phone.Connect(sync.Server().Port()));
    Phone.Send(TScriptedPhone::DeviceInfo(uuid, QDateTime::currentDateTimeUtc()));
  }

  bool SyncDoneSent() const { return Phone.Received().contains(TCommandMessage::ControlText(4, 2)); }

  int Records(int32_t idDevice, int32_t kind)
  {
    // The kind is matched against idDatabase, so entries and groups of one phone are counted
    // apart.
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=20 and idDevice=%1 and idDatabase=%2")
        .arg(idDevice)
        .arg(kind));
  }

  int Entries()
  {
    TPassEntryList entries(Vault.DB());
    entries.LoadAll();
    return entries.Count();
  }

  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Params;
  TThreadParam* Profile = nullptr;
  TScriptedPhone Phone;
};

TEST_F(iPhoneSyncTest, AFirstExchangeBringsBothSidesTogether)
{
  AddEntries({"Bank2", "Shop"});
  ScriptThePhone();
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  QStringList log;
  sync.OnLog = [&log](const QString& line) { log << line; };
  Connect(sync);
  ASSERT_TRUE(WaitUntil([this] { return SyncDoneSent(); }, 5000)) << log.join("\n").toStdString();

  // Two desktop entries and the phone's three. "Bank2" must not be taken for the phone's "Bank".
  EXPECT_EQ(Entries(), 5);
  // The two desktop entries went to the phone as new, enciphered with its master password.
  QStringList titles;
  for (const QString& message : Phone.Received())
    if (message.contains("<type>13</type>"))
    {
      // The comparison is made for each push, so both new entries have to arrive in a single
      // message.
      EXPECT_EQ(ElementTexts(message, "operation"), (QStringList{"0", "0"}));
      for (const QString& title : ElementTexts(message, "title"))
        titles << PhoneCipher::Decrypt(PhonePassword, title);
    }
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Bank2", "Shop"}));

  // The device id as an independent computation gives it: MD5 of the UTF-16LE text, the first
  // eight bytes little-endian, the low 32 bits as a signed number.
  QProcess python;
  python.start("python3", {"-c",
                           "import hashlib,struct,sys; d=hashlib.md5(sys.argv[1].encode('utf-16-le')).digest();"
                           "print(struct.unpack('<i', d[:4])[0])",
                           PhoneUUID});
  // The test needs python3 on the path, and a failed start ends it here instead of comparing with
  // 0.
  ASSERT_TRUE(python.waitForFinished(20000));
  const int32_t idDevice = python.readAllStandardOutput().trimmed().toInt();
  EXPECT_EQ(sync.idDevice(), idDevice);
  // One record for each entry, whichever side it came from.
  EXPECT_EQ(Records(idDevice, TiPhoneSync::PassEntriesKind), 5);

  // The phone's group came with its two members.
  TPassGroupList groups(Vault.DB());
  groups.LoadAll();
  ASSERT_EQ(groups.Count(), 1);
  EXPECT_EQ(groups.Items(0)->GetShortText(), "Work");
  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  QStringList members;
  // The group holds its members as text ids of desktop entries, so they are looked up in the
  // freshly loaded list. The titles are sorted because their order carries no meaning here.
  for (const QString& id : groups.Items(0)->GetLoadedPassEntries())
    members << entries.FindItem(id.toLongLong())->GetShortText();
  members.sort();
  EXPECT_EQ(members, (QStringList{"Bank", "Mail"}));
  EXPECT_EQ(Records(idDevice, TiPhoneSync::PassGroupsKind), 1);
}

TEST_F(iPhoneSyncTest, AnotherPhoneIsDisconnectedAndNothingChanges)
{
  AddEntries({"Shop"});
  ScriptThePhone();
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  Connect(sync, "ANOTHER-PHONE");
  ASSERT_TRUE(Phone.WaitForMessages(1));
  // The first message alone would not show that nothing follows it, so the phone waits a little
  // before the whole list is compared.
  Phone.Settle(100);
  EXPECT_EQ(Phone.Received(), QStringList{TCommandMessage::ControlText(4, 6)});
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(Records(sync.idDevice(), TiPhoneSync::PassEntriesKind), 0);
}

TEST_F(iPhoneSyncTest, AProfileWithoutTheConfirmationSkipsThePasswords)
{
  // Changed in the object without a store, which is enough because the engine is given this very
  // object.
  Profile->FParams.SetValue(TiPhoneSync::ConfirmationKey, "");
  ScriptThePhone();
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  QStringList log;
  sync.OnLog = [&log](const QString& line) { log << line; };
  Connect(sync);
  ASSERT_TRUE(WaitUntil([this] { return SyncDoneSent(); }));
  EXPECT_EQ(Phone.Received(), QStringList{TCommandMessage::ControlText(4, 2)}) << "no password request";
  EXPECT_TRUE(log.filter("not confirmed").size() == 1);
  EXPECT_EQ(Entries(), 0);
}

// The answer to the prompt after a wrong stored master password.
struct TMasterCase
{
  const char* Name;
  const char* Answer;  // nullptr: the prompt is cancelled
  int Entries;
};

class iPhoneSyncMasterTest : public iPhoneSyncTest, public ::testing::WithParamInterface<TMasterCase>
{
};

TEST_P(iPhoneSyncMasterTest, AWrongStoredMasterPasswordIsAskedFor)
{
  TiPhoneSync::StoreMasterPass(*Profile, "stale");
  // Kept in its stored form, to show below that a cancelled prompt leaves the old value untouched.
  const QString stored = Profile->FParams.Value(TiPhoneSync::MasterPassKey);
  TTestPrompt prompt;
  // The cancelled case queues no answer.
  if (GetParam().Answer)
    prompt.PasswordAnswers.push_back(GetParam().Answer);
  ScriptThePhone();
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  Connect(sync);
  ASSERT_TRUE(WaitUntil([this] { return SyncDoneSent(); }));

  EXPECT_EQ(prompt.Messages.size(), 1) << "the wrong password, before the prompt";
  EXPECT_EQ(prompt.PasswordPrompts, 1);
  EXPECT_EQ(Entries(), GetParam().Entries);
  if (GetParam().Answer)
  {
    // The right answer replaces the stale password. It is read back in clear through
    // LoadMasterPass, while the parameter itself must not contain it.
    EXPECT_EQ(TiPhoneSync::LoadMasterPass(*Profile), GetParam().Answer);
    EXPECT_FALSE(Profile->FParams.Value(TiPhoneSync::MasterPassKey).contains(GetParam().Answer)) << "kept protected";
  }
  else
  {
    EXPECT_EQ(Profile->FParams.Value(TiPhoneSync::MasterPassKey), stored);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, iPhoneSyncMasterTest,
                         ::testing::Values(TMasterCase{"TheRightOne", "phone-pass", 3},
                                           TMasterCase{"Cancelled", nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(iPhoneSyncTest, ALegacyClearMasterPasswordIsReadOnceAndKeptProtected)
{
  // Written straight into the parameter, past StoreMasterPass, to get an unprotected value. The
  // first load returns it and rewrites it protected, and the second load proves that the new form
  // still gives the same text.
  Profile->FParams.SetValue(TiPhoneSync::MasterPassKey, "clear-text");
  EXPECT_EQ(TiPhoneSync::LoadMasterPass(*Profile), "clear-text");
  EXPECT_FALSE(Profile->FParams.Value(TiPhoneSync::MasterPassKey).contains("clear-text"));
  EXPECT_EQ(TiPhoneSync::LoadMasterPass(*Profile), "clear-text");
}

TEST_F(iPhoneSyncTest, ThePhoneLeavingDuringTheStatusesKeepsNothingAndTheNextConnectionCompletes)
{
  AddEntries({"Shop"});
  ScriptThePhone();
  // A copy of the scripted handler, taken before it is replaced, so that the new one can pass on
  // everything except the push.
  auto answer = Phone.OnMessage;
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>13</type>"))
      Phone.Disconnect();
    else
      answer(message);
  };
  {
    TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
    Connect(sync);
    ASSERT_TRUE(Phone.WaitForDisconnect());
    Phone.Settle(200);
    // The phone's three entries had already been received when the connection broke, so a count of
    // 1 shows that they were dropped again.
    EXPECT_EQ(Entries(), 1) << "the phone's entries were not kept";
    EXPECT_EQ(Records(sync.idDevice(), TiPhoneSync::PassEntriesKind), 0);
  }
  TScriptedPhone again;
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  ScriptThePhone(again);
  ASSERT_TRUE(again.Connect(sync.Server().Port()));
  again.Send(TScriptedPhone::DeviceInfo(PhoneUUID, QDateTime::currentDateTimeUtc()));
  ASSERT_TRUE(WaitUntil([&] { return again.Received().contains(TCommandMessage::ControlText(4, 2)); }));
  // The desktop's one entry and the phone's three, each with its record. Leftovers of the broken
  // run would raise these counts.
  EXPECT_EQ(Entries(), 4);
  EXPECT_EQ(Records(sync.idDevice(), TiPhoneSync::PassEntriesKind), 4);
}
}
