#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QTcpServer>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Status.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/Attachment.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "phone/ScriptedAndroid.h"
#include "phone/ScriptedPhone.h"
#include "sync/threads/SyncThreadList.h"

using namespace ZelkTest;

namespace
{
const QString PhoneUUID = QStringLiteral("ANDROID-1");
const QString Master = QStringLiteral("android-pass");
constexpr int ClientID = 77;

// The phone's entries: id, title, user name, password and the time of their last change.
struct TPhoneEntry
{
  qint64 ID;
  QString Title;
  QString User;
  QString Password;
  QDateTime Changed;
  QString Extra = QString();  // more of the full element, as the phone writes it
};

class AndroidSyncTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stAndroid);
    Profile->SetName("Android");
    Profile->SetItemTypes(ItemTypeBit(itPassEntry));
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PhoneUUID);
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profile->FParams.SetValue(PhoneProfile::ConfirmationKey, "1");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
  }

  void TearDown() override { Params::Sync.ConflictReplace = false; }

  QString Page(bool infoOnly, const QStringList& ids) const
  {
    QString text = "<command><type>11</type><id>0</id><checkText>" +
                   PhoneCipher::Encrypt(Master, TAndroidServerExt::CheckText()) + "</checkText>";
    // The groups come whole, with the information list.
    if (infoOnly)
      text += "<types>" + Types + "</types><groups>" + Groups + "</groups>";
    text += "<passwords>";
    for (const TPhoneEntry& entry : Entries)
    {
      if (!infoOnly && !ids.contains(QString::number(entry.ID)))
        continue;
      text += QStringLiteral("<password><id>%1</id><lastModified>%2</lastModified>")
                .arg(entry.ID)
                .arg(entry.Changed.toString("yyyy-MM-dd hh:mm:ss"));
      if (!infoOnly)
        text +=
          QStringLiteral("<title>%1</title><username>%2</username><password>%3</password>")
            .arg(entry.Title, PhoneCipher::Encrypt(Master, entry.User), PhoneCipher::Encrypt(Master, entry.Password)) +
          entry.Extra;
      text += "</password>";
    }
    return text + "</passwords></command>";
  }

  // The phone's attachments: the information list, or the data of the ids asked for that it has.
  QString AttachmentsPage(bool infoOnly, const QStringList& ids) const
  {
    QString text = "<command><type>25</type><id>0</id><attachments>";
    for (auto it = Attachments.begin(); it != Attachments.end(); ++it)
    {
      if (!infoOnly && (!ids.contains(it.key()) || Missing.contains(it.key())))
        continue;
      text += "<attachment><id>" + it.key() + "</id><filename>" + it.value().first + "</filename>";
      if (!infoOnly)
        text += "<data>" + QString::fromLatin1(it.value().second.toBase64()) + "</data>";
      text += "</attachment>";
    }
    return text + "</attachments></command>";
  }

  // One connection: the phone answers the info request, the requests of ids and the batches.
  QStringList Exchange(bool leaveDuringBatch = false, int syncVersion = 10)
  {
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.Server().SetAnnounceSender([](const QString&, const QByteArray&) {});
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    QStringList batches;
    phone.OnMessage = [&](const QString& message) {
      if (message.contains("<type>24</type>"))
      {
        AttachmentBatches << message;
        phone.Send(
          AndroidPhone::Statuses(ElementTexts(message, "opNum")).replace("<type>13</type>", "<type>24</type>"));
      }
      else if (message.contains("<type>23</type>"))
        phone.Send(AttachmentsPage(ElementTexts(message, "id").value(0) == "2", ElementTexts(message, "id").mid(1)));
      else if (message.contains("<type>12</type>"))
        phone.Send(Page(ElementTexts(message, "id").value(0) == "2", ElementTexts(message, "id").mid(1)));
      else if (message.contains("<type>13</type>"))
      {
        batches << message;
        if (leaveDuringBatch)
          phone.Disconnect();
        else
          phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum")));
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC())
                 .replace("<syncVersion>10<", QStringLiteral("<syncVersion>%1<").arg(syncVersion)));
    // The end of the run, a disconnect message or the end of the connection.
    WaitUntil(
      [&] {
        return phone.Received().contains(TCommandMessage::ControlText(4, 2)) ||
               phone.Received().contains(TCommandMessage::ControlText(4, 6)) || !phone.Connected();
      },
      10000);
    phone.Settle(100);
    Done = phone.Received().contains(TCommandMessage::ControlText(4, 2));
    Sent = phone.Received();
    Error = sync.Error();
    return batches;
  }

  QStringList Passwords()
  {
    TPassEntryList entries(Vault.DB());
    entries.LoadAll();
    QStringList passwords;
    for (int i = 0; i < entries.Count(); ++i)
      passwords << entries.Items(i)->GetFieldByID(801) + "=" + entries.Items(i)->GetFieldByID(803);
    passwords.sort();
    return passwords;
  }

  int Records()
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDevice=%1 and idDatabase=-7")
        .arg(ClientID));
  }

  bool Logged(const QString& prefix) const { return !Log.filter(QRegularExpression("^" + prefix)).isEmpty(); }

  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
  std::vector<TPhoneEntry> Entries;
  QString Groups;
  QString Types;
  // Phone attachments by id: file name and bytes; Missing ones are not sent when asked for.
  QMap<QString, std::pair<QString, QByteArray>> Attachments;
  QStringList Missing;
  QStringList AttachmentBatches;
  QStringList Log;
  QStringList Sent;
  QString Error;
  bool Done = false;
};

TEST_F(AndroidSyncTest, AnEmptyVaultReceivesThePhonesEntries)
{
  const QDateTime earlier = Clock.CurrentDateTime().addSecs(-3600);
  Entries = {
    {1, "Mail", "alice", "m1", earlier}, {2, "Bank", "bob", "b2", earlier}, {3, "Shop", "carol", "s3", earlier}};
  EXPECT_TRUE(Exchange().isEmpty()) << "nothing to send back";
  EXPECT_TRUE(Done);
  EXPECT_EQ(Passwords(), (QStringList{"Bank=b2", "Mail=m1", "Shop=s3"}));
  EXPECT_EQ(Records(), 3);
  EXPECT_TRUE(Logged("Copy4 "));
  // The information list first, then the three entries in full.
  EXPECT_EQ(ElementTexts(Sent.filter("<type>12</type>").value(1), "id").mid(1), (QStringList{"1", "2", "3"}));
}

TEST_F(AndroidSyncTest, GroupsTravelWithTheirMembersBothWays)
{
  {
    TPassEntryList entries(Vault.DB());
    TPassEntry* desk = entries.AddNew();
    desk->SetFieldByID(801, "Desk");
    entries.Store(false);
    TPassGroupList groups(Vault.DB());
    TPassGroup* home = groups.AddNew();
    home->SetTitle("Home");
    home->AddPassEntry(QString::number(desk->FidItem));
    groups.Store(false);
  }
  const QDateTime earlier = Clock.CurrentDateTime().addSecs(-3600);
  Entries = {
    {1, "Mail", "alice", "m1", earlier}, {2, "Bank", "bob", "b2", earlier}, {3, "Shop", "carol", "s3", earlier}};
  Groups = "<group><id>50</id><name>Work</name><passwordIDs>1,2,99</passwordIDs></group>";
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);

  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  TPassGroupList groups(Vault.DB());
  groups.LoadAll();
  QMap<QString, QStringList> members;
  for (int i = 0; i < groups.Count(); ++i)
    for (const QString& id : groups.Items(i)->GetLoadedPassEntries())
      members[groups.Items(i)->GetShortText()] << entries.FindItem(id.toLongLong())->GetShortText();
  for (QStringList& list : members)
    list.sort();
  EXPECT_EQ(members.value("Work"), (QStringList{"Bank", "Mail"})) << "an unpaired member is left out";
  EXPECT_EQ(members.value("Home"), QStringList{"Desk"});
  // The desktop's group went first, naming the desktop's entry by the id it has on the phone.
  ASSERT_EQ(batches.size(), 2);
  EXPECT_TRUE(batches[0].contains("<name>Home</name>"));
  const QString deskID = ElementTexts(batches[1], "id").value(1);
  EXPECT_EQ(ElementTexts(batches[0], "passwordIDs"), QStringList{deskID});
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(
              QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-16 and idDevice=%1")
                .arg(ClientID)),
            2);
}

TEST_F(AndroidSyncTest, ACustomFieldOfANewTypeGetsItsDefinition)
{
  const QDateTime earlier = Clock.CurrentDateTime().addSecs(-3600);
  Entries = {{1, "Mail", "alice", "m1", earlier,
              "<additionalFields><additionalField><type>5001</type><value>1234</value></additionalField>"
              "</additionalFields>"}};
  Types = "<type><id>5001</id><name>PIN</name><isDate>0</isDate><section>4</section></type>";
  Exchange();
  ASSERT_TRUE(Done);
  TPassEntryFieldList fields(Vault.DB());
  const int position = fields.IndexOfFieldByName("PIN");
  ASSERT_GE(position, 0);
  const int32_t idField = fields.Items(position)->GetidField();
  EXPECT_GE(idField, 1000);
  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  ASSERT_EQ(entries.Count(), 1);
  EXPECT_EQ(entries.Items(0)->GetFieldByID(idField), "1234");
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(
              QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-18 and idDevice=%1")
                .arg(ClientID)),
            1);
}

// The answers to the prompt after a wrong stored master password.
struct TAndroidMasterCase
{
  const char* Name;
  QStringList Answers;  // in order; the prompt is cancelled after the last
  int Boxes;            // wrong-password boxes shown
  int Prompts;
  bool Synced;
};

void PrintTo(const TAndroidMasterCase& test, std::ostream* out)
{
  *out << test.Name;
}

class AndroidSyncMasterTest : public AndroidSyncTest, public ::testing::WithParamInterface<TAndroidMasterCase>
{
};

TEST_P(AndroidSyncMasterTest, AWrongStoredMasterPasswordBringsThePrompt)
{
  const TAndroidMasterCase& test = GetParam();
  PhoneProfile::StoreMasterPass(*Profile, "stale");
  const QString stored = Profile->FParams.Value(PhoneProfile::MasterPassKey);
  TTestPrompt prompt;
  for (const QString& answer : test.Answers)
    prompt.PasswordAnswers.push_back(answer);
  Entries = {{1, "Mail", "alice", "m1", Clock.CurrentDateTime().addSecs(-60)}};
  Exchange();
  EXPECT_TRUE(Done);
  EXPECT_EQ(prompt.Messages.size(), test.Boxes);
  EXPECT_EQ(prompt.PasswordPrompts, test.Prompts);
  EXPECT_EQ(Passwords().size(), test.Synced ? 1 : 0);
  if (test.Synced)
  {
    EXPECT_EQ(PhoneProfile::LoadMasterPass(*Profile), Master);
  }
  else
  {
    EXPECT_EQ(Profile->FParams.Value(PhoneProfile::MasterPassKey), stored);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AndroidSyncMasterTest,
                         ::testing::Values(TAndroidMasterCase{"RightAtOnce", {"android-pass"}, 0, 1, true},
                                           TAndroidMasterCase{"WrongThenRight", {"wrong", "android-pass"}, 1, 2, true},
                                           TAndroidMasterCase{"Cancelled", {}, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AndroidSyncTest, AttachmentsComeWithTheirBytesUnderASafeName)
{
  const QByteArray bytes = PatternBytes(2048, 7);
  Attachments["700"] = {"../../x", bytes};
  Attachments["701"] = {"/etc/passwd", "root"};
  Attachments["702"] = {"lost.txt", "gone"};
  Missing = QStringList{"702"};
  const QDateTime earlier = Clock.CurrentDateTime().addSecs(-3600);
  Entries = {{1, "Mail", "alice", "m1", earlier, "<attachmentIDs>700,701,702</attachmentIDs>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  ASSERT_EQ(entries.Count(), 1);
  TAttachmentList attachments(Vault.DB(), entries.Items(0)->FidItem);
  attachments.Load(true);
  QMap<QString, QByteArray> stored;
  for (int i = 0; i < attachments.Count(); ++i)
  {
    QBuffer data;
    data.open(QIODevice::ReadWrite);
    attachments.Get(i)->LoadDataToStream(data);
    stored[attachments.Get(i)->GetFileName()] = data.data();
  }
  EXPECT_EQ(stored.keys(), (QStringList{"passwd", "x"}));
  EXPECT_EQ(stored.value("x"), bytes);
  EXPECT_EQ(stored.value("passwd"), QByteArray("root"));
  EXPECT_EQ(
    Vault.DB().ReadFieldAsString(QStringLiteral(
      "select list(IDStr) from (select IDStr from SyncInfoView where SyncType=21 and idDatabase=110 order by IDStr)")),
    "700,701")
    << "the attachment the phone did not send has no record";
}

TEST_F(AndroidSyncTest, ADesktopEntrysAttachmentGoesToThePhoneBeforeTheEntry)
{
  {
    TPassEntryList entries(Vault.DB());
    TPassEntry* desk = entries.AddNew();
    desk->SetFieldByID(801, "Desk");
    entries.Store(false);
    TAttachmentList attachments(Vault.DB(), desk->FidItem);
    TAttachment* attachment = attachments.AddNew();
    attachment->FidParent = desk->FidItem;
    attachment->SetFileName("a.txt");
    attachments.Store(false, false);
    QBuffer data;
    data.setData("hello");
    data.open(QIODevice::ReadOnly);
    attachment->StoreDataFromStream(data, false);
  }
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  ASSERT_EQ(AttachmentBatches.size(), 1) << Log.join("\n").toStdString();
  EXPECT_EQ(ElementTexts(AttachmentBatches[0], "filename"), QStringList{"a.txt"});
  EXPECT_EQ(ElementTexts(AttachmentBatches[0], "data"),
            QStringList{QString::fromLatin1(QByteArray("hello").toBase64())});
  const QString phoneID = ElementTexts(AttachmentBatches[0], "id").value(1);
  ASSERT_EQ(batches.size(), 1);
  EXPECT_EQ(ElementTexts(batches[0], "attachmentIDs"), QStringList{phoneID});
  EXPECT_EQ(Vault.DB().ReadFieldAsString("select IDStr from SyncInfoView where SyncType=21 and idDatabase=110"),
            phoneID);
}

TEST_F(AndroidSyncTest, ADesktopCustomFieldGoesToThePhoneWithItsType)
{
  {
    TPassEntryFieldList fields(Vault.DB());
    const int position = fields.AddNewField("Code");
    ASSERT_GE(position, 0);
    fields.Store(false);
    TPassEntryList entries(Vault.DB());
    TPassEntry* desk = entries.AddNew();
    desk->SetFieldByID(801, "Desk");
    desk->SetFieldByID(fields.Items(position)->GetidField(), "A-17");
    entries.Store(false);
  }
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  // The field type goes alone first, then the entry naming it.
  ASSERT_EQ(batches.size(), 2);
  EXPECT_EQ(ElementTexts(batches[0], "name"), QStringList{"Code"});
  const QString type = ElementTexts(batches[0], "id").value(1);
  EXPECT_TRUE(batches[1].contains("<type>" + type + "</type>")) << batches[1].toStdString();
  EXPECT_EQ(ElementTexts(batches[1], "value"), QStringList{"A-17"});
}

TEST_F(AndroidSyncTest, AnOldPhoneApplicationIsAskedToUpdateAndDisconnected)
{
  TTestPrompt prompt;
  Entries = {{1, "Mail", "alice", "m1", Clock.CurrentDateTime()}};
  Exchange(false, 8);
  EXPECT_FALSE(Done);
  EXPECT_TRUE(Sent.contains(TCommandMessage::ControlText(4, 6)));
  EXPECT_EQ(Error, GetLangStr(4250));
  EXPECT_EQ(prompt.Messages.size(), 1);
  EXPECT_TRUE(Passwords().isEmpty());
}

TEST_F(AndroidSyncTest, ThePhoneLeavingDuringTheBatchKeepsNothingAndTheNextConnectionCompletes)
{
  TPassEntryList entries(Vault.DB());
  TPassEntry* entry = entries.AddNew();
  entry->SetFieldByID(801, "Desk");
  entry->SetFieldByID(803, "d0");
  entries.Store(false);
  Entries = {{1, "Mail", "alice", "m1", Clock.CurrentDateTime().addSecs(-60)}};

  EXPECT_EQ(Exchange(true).size(), 1);
  EXPECT_EQ(Passwords(), QStringList{"Desk=d0"});
  EXPECT_EQ(Records(), 0);
  EXPECT_EQ(Error, GetLangStr(4292));

  const QStringList batches = Exchange();
  EXPECT_TRUE(Done);
  ASSERT_EQ(batches.size(), 1);
  EXPECT_EQ(ElementTexts(batches[0], "operation"), QStringList{"0"}) << "the desktop's entry, new on the phone";
  EXPECT_EQ(Passwords(), (QStringList{"Desk=d0", "Mail=m1"}));
  EXPECT_EQ(Records(), 2);
}

TEST_F(AndroidSyncTest, APortInUseIsReportedAndNothingListens)
{
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
  Profile->FParams.SetValue(PhoneProfile::PortKey, QString::number(taken.serverPort()));
  TAndroidSync sync(Vault.DB(), *Profile, nullptr);
  EXPECT_EQ(sync.Error(), GetLangStr(4254));
  EXPECT_FALSE(sync.Server().Active());
}

// The engine in the program's own sync thread: between phones the threads window shows it as
// idle; during an exchange it shows the kind and its progress, and its Stop ends the exchange
// keeping nothing of it.
TEST_F(AndroidSyncTest, TheWindowShowsTheRunAndStopEndsItKeepingNothing)
{
  InstallAndroidSync();
  TStatusDisplay display;
  SetStatusDisplay(&display);
  struct TCleanUp
  {
    ~TCleanUp()
    {
      ThreadsDone();
      TSynchrThread::SetSyncEntry(stAndroid, {});
      SetStatusDisplay(nullptr);
      MainThreadCall::CloseCalls(false);
    }
  } cleanUp;
  Profile->FParams.SetValue("SyncAttachm", "0");
  Profiles->Store(false);
  TPassEntryList entries(Vault.DB());
  for (const QString& title : {"Bank2", "Shop"})
    entries.AddNew()->SetFieldByID(801, title);
  entries.Store(false);
  Entries = {{1, "Mail", "alice", "m1", Clock.CurrentDateTime().addSecs(-60)}};

  RunThread(Vault.DB(), Profile->FidThreadParam);
  TBaseSynchrThread& thread = *SyncThreadList()->Find(Profile->FidThreadParam);
  const QRegularExpression portHint(QStringLiteral("Port: (\\d+)"));
  ASSERT_TRUE(WaitUntil([&] { return portHint.match(thread.Hint()).hasMatch() && thread.GetStatus(); }));
  EXPECT_EQ(thread.GetStatus()->Title(), "Android");
  EXPECT_TRUE(thread.GetStatus()->Finished) << "idle while no phone is connected";

  TScriptedPhone phone;
  bool pushed = false;
  phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>12</type>"))
      phone.Send(Page(ElementTexts(message, "id").value(0) == "2", ElementTexts(message, "id").mid(1)));
    else if (message.contains("<type>13</type>"))
      pushed = true;  // its statuses are held back
  };
  ASSERT_TRUE(phone.Connect(static_cast<uint16_t>(portHint.match(thread.Hint()).captured(1).toUInt())));
  phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC()));
  ASSERT_TRUE(WaitUntil([&] { return pushed; }));
  EXPECT_FALSE(thread.GetStatus()->Finished);
  EXPECT_EQ(thread.GetStatusText(), GetLangStr(1036));
  EXPECT_EQ(thread.GetStatus()->Title(), "Android") << "the entries' store inside the run kept the run's entry";
  // The last of the kind's three steps, its entries all sent.
  EXPECT_DOUBLE_EQ(thread.GetStatus()->Progress(), 1.0);

  TerminateThread(Profile->FidThreadParam);  // the window's Stop
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(thread.Ended(), 10000));
  EXPECT_EQ(thread.GetStatusText(), GetLangStr(6307));
  EXPECT_TRUE(thread.Error().isEmpty());
  EXPECT_EQ(Passwords(), (QStringList{"Bank2=", "Shop="})) << "the phone's entry was not kept";
  EXPECT_EQ(Records(), 0);
}

// After a first exchange has paired the entry: what changed since, and what follows.
struct TAndroidMergeCase
{
  const char* Name;
  int PhoneSeconds;  // the phone's change after the pairing
  int LocalSeconds;  // the desktop's change after the pairing; 0: none
  bool ConflictReplace;
  const char* Log;       // the decision's prefix
  const char* Password;  // the vault's password afterwards
  bool Sent;             // the entry goes to the phone
};

void PrintTo(const TAndroidMergeCase& test, std::ostream* out)
{
  *out << test.Name;
}

class AndroidSyncMergeTest : public AndroidSyncTest, public ::testing::WithParamInterface<TAndroidMergeCase>
{
};

TEST_P(AndroidSyncMergeTest, TheRulesDecideWhichSideWins)
{
  const TAndroidMergeCase& test = GetParam();
  Params::Sync.ConflictReplace = test.ConflictReplace;
  const QDateTime paired = Clock.CurrentDateTime();
  Entries = {{1, "Mail", "alice", "old", paired.addSecs(-60)}};
  Exchange();
  ASSERT_EQ(Records(), 1);
  if (test.LocalSeconds > 0)
  {
    Clock.Set(paired.addSecs(test.LocalSeconds));
    TPassEntryList entries(Vault.DB());
    entries.LoadAll();
    entries.Items(0)->SetFieldByID(803, "desk");
    entries.Store(false);
  }
  Clock.Set(paired.addSecs(60));
  Entries = {{1, "Mail", "alice", "phone", paired.addSecs(test.PhoneSeconds)}};
  Log.clear();
  const QStringList batches = Exchange();
  EXPECT_TRUE(Done);
  if (test.Log)
  {
    EXPECT_TRUE(Logged(test.Log)) << Log.join("\n").toStdString();
  }
  EXPECT_EQ(Passwords(), QStringList{QString("Mail=") + test.Password});
  EXPECT_EQ(batches.size(), test.Sent ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
  Cases, AndroidSyncMergeTest,
  ::testing::Values(TAndroidMergeCase{"PhoneFiveSecondsLaterIsUnchanged", 5, 0, false, nullptr, "old", false},
                    TAndroidMergeCase{"PhoneSixSecondsLaterWins", 6, 0, false, "Copy5 ", "phone", false},
                    TAndroidMergeCase{"DesktopChangeGoesToThePhone", 5, 10, false, "Copy3 ", "desk", true},
                    TAndroidMergeCase{"BothChangedThePhoneIsNewer", 30, 10, true, "Copy02 ", "phone", false},
                    TAndroidMergeCase{"BothChangedTheDesktopIsNewer", 10, 30, true, "Copy01 ", "desk", true},
                    TAndroidMergeCase{"BothChangedWithoutReplaceBothStay", 30, 10, false, "Copy0 ", "desk", false}),
  [](const auto& info) { return std::string(info.param.Name); });
}
