/*
 * Runs the Android sync engine against a scripted phone over a real socket and checks what ends up
 * in the vault, on the phone and in the pairing records. The fixture holds the phone's state as
 * plain data; Page turns it into protocol messages, and Exchange plays one whole connection with a
 * fresh TAndroidSync, returning the batches the phone was sent. What carries over between two
 * exchanges of a test is the vault, the profile, the test clock and the phone data, so tests pair
 * items in a first run, change one or both sides, and judge the second. Time moves only when a
 * test sets the clock, which makes comparisons down to a millisecond repeatable.
 */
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
#include "mobile/protocol/ServerSupport.h"
#include "model/items/Attachment.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/types/PassGroupList.h"
#include "phone/ScriptedAndroid.h"
#include "android/SilentAnnouncer.h"
#include "phone/ScriptedPhone.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/threads/SynchrThread.h"

using namespace ZelkTest;

namespace
{
const QString PhoneUUID = QStringLiteral("ANDROID-1");
const QString Master = QStringLiteral("android-pass");
// Goes out in the phone's device information and comes back as idDevice in SyncInfoView, which is
// how the record queries below find this phone's rows.
constexpr int ClientID = 77;

// The phone's entries: id, title, user name, password and the time of their last change.
struct TPhoneEntry
{
  qint64 ID;
  QString Title;
  QString User;
  QString Password;
  // Page writes this time in whole seconds. A value with milliseconds would reach the engine
  // truncated, so tests that measure small differences must put it on a full second.
  QDateTime Changed;
  // Appended unescaped and unencrypted behind the password, and only in the full element, so it
  // must be well-formed markup by itself. The information list never carries it.
  QString Extra = QString();  // more of the full element, as the phone writes it
};

// Sets up a vault with one Android profile and plays the phone's side. Tests fill Entries, Groups,
// Types and Attachments, call Exchange, then look at its result and at Done, Sent, Error and Log.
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
    // Port 0 leaves the choice of a free port to the system, so Exchange has to ask the running
    // server for the real number before it connects.
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profile->FParams.SetValue(PhoneProfile::ConfirmationKey, "1");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
  }

  // ConflictReplace is a program-wide setting that the merge cases switch on; without this reset
  // it would leak into whichever test runs next in the same process.
  void TearDown() override { Params::Sync.ConflictReplace = false; }

  // With infoOnly, each entry is listed with just its id and time and ids is ignored; otherwise
  // the requested entries are sent in full. The check text, user names and passwords are encrypted
  // with Master, while titles, Types and Groups are plain. An id the phone does not have is left
  // out without an error, as a full request for 1 and 9 would return only entry 1.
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
      // The time carries no zone and no milliseconds: 12:00:54.999 is written as 12:00:54. The
      // fixture's fixed time zone keeps its meaning the same on every machine.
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

  // One connection: the phone answers the info request, the requests of ids and the batches.
  QStringList Exchange(bool leaveDuringBatch = false, int syncVersion = 10)
  {
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    // Connected before the phone is, so that the lines of the whole exchange are caught.
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    QStringList batches;
    // Answers by message type. In requests of type 12 and 23 the first id element is the message's
    // own: "2" asks for the information list, anything else for the items whose ids follow. A
    // request with the ids 2 gets the list; one with another number and then 1, 2, 3 gets those
    // three entries in full.
    phone.OnMessage = [&](const QString& message) {
      if (message.contains("<type>24</type>"))
      {
        AttachmentBatches << message;
        // The helper builds its confirmation for type 13; attachment batches need the same content
        // under type 24, hence the replacement.
        phone.Send(
          AndroidPhone::Statuses(ElementTexts(message, "opNum")).replace("<type>13</type>", "<type>24</type>"));
      }
      else if (message.contains("<type>23</type>"))
        phone.Send(AndroidPhone::AttachmentsPage(Attachments, ElementTexts(message, "id").value(0) == "2",
                                                 ElementTexts(message, "id").mid(1), Missing));
      else if (message.contains("<type>12</type>"))
        phone.Send(Page(ElementTexts(message, "id").value(0) == "2", ElementTexts(message, "id").mid(1)));
      else if (message.contains("<type>13</type>"))
      {
        batches << message;
        // Hanging up here leaves the engine with a batch sent but no status for it, the point at
        // which nothing may have been kept yet.
        if (leaveDuringBatch)
          phone.Disconnect();
        else
          phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum")));
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    // The helper writes version 10. With the default argument the replacement changes nothing; 8
    // turns the same message into that of an old application.
    phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC())
                 .replace("<syncVersion>10<", QStringLiteral("<syncVersion>%1<").arg(syncVersion)));
    // The end of the run, a disconnect message or the end of the connection.
    WaitUntil(
      [&] {
        // Three ways to end: (4, 2) closes a completed run, (4, 6) turns away an old application,
        // and a lost connection covers the phone that hangs up. A run that reaches none of them
        // within ten seconds shows up as Done being false.
        return phone.Received().contains(TCommandMessage::ControlText(4, 2)) ||
               phone.Received().contains(TCommandMessage::ControlText(4, 6)) || !phone.Connected();
      },
      10000);
    phone.Settle(100);
    Done = phone.Received().contains(TCommandMessage::ControlText(4, 2));
    Sent = phone.Received();
    // Read while the engine still exists: it is local to this call and goes away on return,
    // closing the run for good.
    Error = sync.Error();
    return batches;
  }

  // Gives the vault's entries as sorted "title=password" texts, loaded afresh so that lists a test
  // still holds do not matter. Sorting frees the tests from the storage order; an entry without a
  // password gives "Shop=".
  QStringList Passwords()
  {
    TPassEntryList entries(Vault.DB());
    entries.LoadAll();
    QStringList passwords;
    // Throughout these tests field 801 is the title, 802 the user name and 803 the password.
    for (int i = 0; i < entries.Count(); ++i)
      passwords << entries.Items(i)->GetFieldByID(801) + "=" + entries.Items(i)->GetFieldByID(803);
    passwords.sort();
    return passwords;
  }

  // Counts this phone's pairing records for entries only. Groups, custom fields and attachments
  // are recorded in the same view under other idDatabase values, which their tests query
  // themselves.
  int Records()
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDevice=%1 and idDatabase=-7")
        .arg(ClientID));
  }

  // The prefix is a regular expression tied to the start of a line, so callers may pass
  // alternatives, in parentheses so that the anchor holds for all of them. The trailing space they
  // include matters: without it "Copy0" would also match a "Copy01" or "Copy02" line.
  bool Logged(const QString& prefix) const { return !Log.filter(QRegularExpression("^" + prefix)).isEmpty(); }

  // Members are built in this order and destroyed in reverse: zone, clock and announcer must be in
  // place before the vault and any engine use them, and Profiles must go before the vault whose
  // database it was built on.
  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  // Before any server starts: no announcement leaves the machine.
  TSilentAnnouncer Announcer;
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  // Points at the item that AddNew made in Profiles. Tests change it in place and the next engine
  // gets it by reference, so a new setting counts without being stored.
  TThreadParam* Profile = nullptr;
  std::vector<TPhoneEntry> Entries;
  QString Groups;
  QString Types;
  // Phone attachments by id: file name and bytes; Missing ones are not sent when asked for.
  AndroidPhone::TAttachments Attachments;
  QStringList Missing;
  // The type 24 messages, kept apart from the batches Exchange returns so that tests can count the
  // two kinds separately.
  QStringList AttachmentBatches;
  QStringList Log;
  QStringList Sent;
  QString Error;
  bool Done = false;
};

TEST_F(AndroidSyncTest, TheServerAnnouncesThroughTheSilentSenderFromItsStart)
{
  // The engine starts its server in its constructor: the fixture's sender is already in place.
  ASSERT_TRUE(TASAnnounceThread::DefaultSender());
  TAndroidSync sync(Vault.DB(), *Profile, nullptr);
  // A machine without a private address announces nothing at all.
  if (!PhoneServer::LocalIPv4Addresses().isEmpty())
  {
    EXPECT_TRUE(WaitUntil([&] { return Announcer.Announcements() > 0; }));
  }
}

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
    // The block ends the lists' lives before the exchange; what the engine stored is read back
    // through new ones.
    TPassEntryList entries(Vault.DB());
    TPassEntry* desk = entries.AddNew();
    desk->SetFieldByID(801, "Desk");
    entries.Store(false);
    TPassGroupList groups(Vault.DB());
    TPassGroup* home = groups.AddNew();
    home->SetTitle("Home");
    // In the vault a group names its member by the entry's local id. The exchange has to turn that
    // into the id the phone knows, which the checks at the end follow.
    home->AddPassEntry(QString::number(desk->FidItem));
    groups.Store(false);
  }
  const QDateTime earlier = Clock.CurrentDateTime().addSecs(-3600);
  Entries = {
    {1, "Mail", "alice", "m1", earlier}, {2, "Bank", "bob", "b2", earlier}, {3, "Shop", "carol", "s3", earlier}};
  // Entry 99 does not exist on the phone, so it can have no partner in the vault and has to drop
  // out of the group's members.
  Groups = "<group><id>50</id><name>Work</name><passwordIDs>1,2,99</passwordIDs></group>";
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);

  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  TPassGroupList groups(Vault.DB());
  groups.LoadAll();
  // Members are translated from local ids to titles per group, then sorted, since neither the ids
  // nor their order is what this test is about.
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
  // The first id in a batch belongs to the message, the second to its first item. The group's
  // batch goes out earlier yet already names this id, so the entry's id on the phone has to be
  // settled before either batch is sent.
  const QString deskID = ElementTexts(batches[1], "id").value(1);
  EXPECT_EQ(ElementTexts(batches[0], "passwordIDs"), QStringList{deskID});
  // One record for the group that came from the phone and one for the group that went to it.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(
              QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDatabase=-16 and idDevice=%1")
                .arg(ClientID)),
            2);
}

TEST_F(AndroidSyncTest, ACustomFieldOfANewTypeGetsItsDefinition)
{
  const QDateTime earlier = Clock.CurrentDateTime().addSecs(-3600);
  // The entry refers to its extra value by the phone's type 5001; the name for that number comes
  // separately, through Types in the information list.
  Entries = {{1, "Mail", "alice", "m1", earlier,
              "<additionalFields><additionalField><type>5001</type><value>1234</value></additionalField>"
              "</additionalFields>"}};
  Types = "<type><id>5001</id><name>PIN</name><isDate>0</isDate><section>4</section></type>";
  Exchange();
  ASSERT_TRUE(Done);
  // Unlike the entry list, this one is used without a LoadAll.
  TPassEntryFieldList fields(Vault.DB());
  // Looked up by name, because the vault gives the field its own id: the phone's 5001 is no guide
  // to it.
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
  // Also serves as the test's name in gtest, so it may hold only letters, digits and underscores
  // and must be unique among the cases.
  const char* Name;
  QStringList Answers;  // in order; the prompt is cancelled after the last
  int Boxes;            // wrong-password boxes shown
  int Prompts;
  // Whether the phone's entry reached the vault and the right password was stored. The run ends
  // normally either way.
  bool Synced;
};

// gtest finds this overload through the argument's namespace, so it has to stay next to the type.
// Without it a failed case would be reported as raw bytes.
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
  // Kept in its stored form, so that after a cancelled prompt the test can tell that not even a
  // rewrite of the same password took place if that would change the text.
  const QString stored = Profile->FParams.Value(PhoneProfile::MasterPassKey);
  TTestPrompt prompt;
  for (const QString& answer : test.Answers)
    prompt.PasswordAnswers.push_back(answer);
  Entries = {{1, "Mail", "alice", "m1", Clock.CurrentDateTime().addSecs(-60)}};
  Exchange();
  // Holds for the cancelled case too: the phone still gets the closing message of a completed run,
  // only without any entry having been taken over.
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

// Each answer uses up one prompt and each wrong one brings a box. "WrongThenRight" thus counts two
// prompts and one box, "RightAtOnce" one prompt and no box; with no answers the first prompt is
// cancelled, which is not a wrong password and shows no box.
INSTANTIATE_TEST_SUITE_P(Cases, AndroidSyncMasterTest,
                         ::testing::Values(TAndroidMasterCase{"RightAtOnce", {"android-pass"}, 0, 1, true},
                                           TAndroidMasterCase{"WrongThenRight", {"wrong", "android-pass"}, 1, 2, true},
                                           TAndroidMasterCase{"Cancelled", {}, 0, 1, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AndroidSyncTest, AttachmentsComeWithTheirBytesUnderASafeName)
{
  const QByteArray bytes = PatternBytes(2048, 7);
  // File names with path parts, as a phone could send them. Only the last part may survive in the
  // vault: "../../x" becomes "x" and "/etc/passwd" becomes "passwd".
  Attachments["700"] = {"../../x", bytes};
  Attachments["701"] = {"/etc/passwd", "root"};
  Attachments["702"] = {"lost.txt", "gone"};
  // The entry lists 702 among its attachments, but the phone leaves it out of its answer. The run
  // has to finish all the same, with the other two stored.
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
  // QMap keeps its keys sorted, so the comparison of the names does not depend on the order of
  // loading.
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
  // The inner query sorts before list joins the ids, which makes the result one text that can be
  // compared: "700,701".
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
    // Ties the attachment to the entry made above, whose id is used both here and for the list.
    attachment->FidParent = desk->FidItem;
    attachment->SetFileName("a.txt");
    attachments.Store(false, false);
    QBuffer data;
    // The content must be set before the buffer is opened: QBuffer ignores setData while it is
    // open.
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
  // The id under which the attachment went to the phone. The same id must then appear in the
  // entry's own element and in the pairing record, or the phone's entry would point at nothing.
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
    // Gives the new field's position in the list, not its id; the id the entry needs is fetched
    // through Items below.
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
  // The second id is that of the field type, after the message's own. The entry's batch has to use
  // it, as the vault's field id means nothing to the phone.
  const QString type = ElementTexts(batches[0], "id").value(1);
  EXPECT_TRUE(batches[1].contains("<type>" + type + "</type>")) << batches[1].toStdString();
  EXPECT_EQ(ElementTexts(batches[1], "value"), QStringList{"A-17"});
}

TEST_F(AndroidSyncTest, AnOldPhoneApplicationIsAskedToUpdateAndDisconnected)
{
  TTestPrompt prompt;
  Entries = {{1, "Mail", "alice", "m1", Clock.CurrentDateTime()}};
  // Version 8 is turned away before any entry is exchanged: the phone gets (4, 6) instead of (4,
  // 2), the user sees one message, and the phone's entry does not reach the vault.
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

  // The batch did go out, but the connection ended before its status came back. By then the
  // phone's entry had been requested, yet the vault must look as it did before the run.
  EXPECT_EQ(Exchange(true).size(), 1);
  EXPECT_EQ(Passwords(), QStringList{"Desk=d0"});
  EXPECT_EQ(Records(), 0);
  EXPECT_EQ(Error, GetLangStr(4292));

  const QStringList batches = Exchange();
  EXPECT_TRUE(Done);
  ASSERT_EQ(batches.size(), 1);
  // As the broken run left no record, the second one starts from the beginning: "Desk" is sent as
  // new again and "Mail" is fetched again, which gives two records.
  EXPECT_EQ(ElementTexts(batches[0], "operation"), QStringList{"0"}) << "the desktop's entry, new on the phone";
  EXPECT_EQ(Passwords(), (QStringList{"Desk=d0", "Mail=m1"}));
  EXPECT_EQ(Records(), 2);
}

TEST_F(AndroidSyncTest, APortInUseIsReportedAndNothingListens)
{
  // Stays listening until the end of the test; if it were closed earlier, the engine could get the
  // port after all.
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
  Profile->FParams.SetValue(PhoneProfile::PortKey, QString::number(taken.serverPort()));
  TAndroidSync sync(Vault.DB(), *Profile, nullptr);
  // The error is there as soon as the constructor returns; no phone has to connect for it.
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
  // Runs at the end of the test and also when an ASSERT leaves it early. It is declared after the
  // display, so it stops the threads and detaches the display while that object still exists.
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
  // The phone of this test answers only requests of type 12 and 13. With attachments switched on,
  // the run could wait for an answer that does not come.
  Profile->FParams.SetValue("SyncAttachm", "0");
  // RunThread gets only the database and the profile's id, so the changed setting is stored before
  // the start.
  Profiles->Store(false);
  TPassEntryList entries(Vault.DB());
  for (const char* title : {"Bank2", "Shop"})
    entries.AddNew()->SetFieldByID(801, title);
  entries.Store(false);
  Entries = {{1, "Mail", "alice", "m1", Clock.CurrentDateTime().addSecs(-60)}};

  RunThread(Vault.DB(), Profile->FidThreadParam);
  TBaseSynchrThread& thread = *SyncThreadList()->Find(Profile->FidThreadParam);
  // The engine lives inside the thread here, out of the test's reach; the thread's hint is where
  // the test learns the port.
  const QRegularExpression portHint(QStringLiteral("Port: (\\d+)"));
  ASSERT_TRUE(WaitUntil([&] { return portHint.match(thread.Hint()).hasMatch() && thread.GetStatus(); }));
  EXPECT_EQ(thread.GetStatus()->Title(), "Android");
  EXPECT_TRUE(thread.GetStatus()->Finished) << "idle while no phone is connected";

  TScriptedPhone phone;
  // Set by the first batch. As no status follows, the run stays in the middle of the exchange,
  // long enough to look at the window's values and to stop it there.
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
  // A stop by the user shows as a status text and does not count as an error.
  EXPECT_TRUE(thread.Error().isEmpty());
  EXPECT_EQ(Passwords(), (QStringList{"Bank2=", "Shop="})) << "the phone's entry was not kept";
  EXPECT_EQ(Records(), 0);
}

// One line of the merge rules: the profile, whether a first exchange paired the entry "Mail", what
// changed on each side since, and what the log, the vault, the phone and the records end with.
struct TAndroidMergeCase
{
  const char* Name;
  // Applied only after the pairing exchange, together with the next two settings, so every paired
  // case starts from the same first run.
  TSyncDirection Direction;
  bool DeleteItems;
  bool ConflictReplace;
  bool Paired;
  int PhoneMs;  // the phone's change after the pairing, in ms; 0: none; -1: not on the phone
  int LocalMs;  // the desktop's change after the pairing, in ms; 0: none; -1: not in the vault
  const char* Log;        // the decision's prefix; nullptr: no decision logged
  const char* Password;   // the vault's password afterwards; nullptr: no entry
  const char* Operation;  // the phone's operation; nullptr: nothing sent
  // Pairing records for entries after the judged run: 1 where the pair exists or was kept, 0 where
  // it was removed or never made.
  int Records;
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
  // The order of steps is fixed: pair at the record's time, make the local change, set the rules,
  // then move the clock past both changes and run the exchange that is judged.
  const TAndroidMergeCase& test = GetParam();
  // The phone's times are whole seconds: the pairing is placed so that the phone's change lands
  // on one, the given milliseconds after the record.
  const QDateTime phoneTime = Clock.CurrentDateTime().addSecs(60);
  // With PhoneMs 5001 the phone's time is 12:01:00.000 and the pairing falls on 12:00:54.999, so
  // no part of the difference is lost in the phone's whole seconds. For 0 and -1 the pairing falls
  // on the phone's time itself.
  const QDateTime paired = phoneTime.addMSecs(-std::max(test.PhoneMs, 0));
  Clock.Set(paired);
  if (test.Paired)
  {
    Entries = {{1, "Mail", "alice", "old", paired.addSecs(-60)}};
    Exchange();
    ASSERT_EQ(Records(), 1);
  }
  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  // A positive LocalMs edits the paired entry or, in an unpaired case, adds a new one. A negative
  // value deletes whatever the pairing brought into the vault; a paired case with 0 leaves it
  // alone.
  if (test.LocalMs > 0 || (!test.Paired && test.LocalMs == 0))
  {
    // The store takes its time of change from the test clock: LocalMs 1 dates the edit one
    // millisecond after the pairing.
    Clock.Set(paired.addMSecs(test.LocalMs));
    TPassEntry* entry = test.Paired ? entries.Items(0) : entries.AddNew();
    entry->SetFieldByID(801, "Mail");
    entry->SetFieldByID(802, "alice");
    entry->SetFieldByID(803, "desk");
    entries.Store(false);
  }
  else if (test.LocalMs < 0 && entries.Count() > 0)
    entries.DeleteItem(entries.Items(0), false, nullptr, false);

  Params::Sync.ConflictReplace = test.ConflictReplace;
  Profile->SetDirection(test.Direction);
  Profile->SetDeleteItems(test.DeleteItems);
  // A minute after the phone's time, which is later than both sides' changes in every case, so no
  // change lies in the future during the run.
  Clock.Set(phoneTime.addSecs(60));
  Entries.clear();
  // An unchanged phone repeats the version and time of the pairing; one with -1 has an empty list,
  // which to the engine means that the entry is gone.
  if (test.PhoneMs >= 0)
    Entries = {{1, "Mail", "alice", test.PhoneMs > 0 ? "phone" : "old", test.PhoneMs > 0 ? phoneTime : paired.addSecs(-60)}};
  Log.clear();
  // The one entry of the vault is the whole kind: its deletion by the phone is asked about.
  TTestPrompt prompt;
  prompt.MessageAnswers = {IDYES};
  const QStringList batches = Exchange();
  EXPECT_TRUE(Done);
  if (test.Log)
  {
    EXPECT_TRUE(Logged(test.Log)) << Log.join("\n").toStdString();
  }
  else
  {
    EXPECT_FALSE(Logged("(Copy|Delete|Add)[0-9]+ ")) << Log.join("\n").toStdString();
  }
  EXPECT_EQ(Passwords(), test.Password ? QStringList{QString("Mail=") + test.Password} : QStringList());
  // The operations of all batches in one list, so that an unexpected second operation fails the
  // comparison too. In the cases "0" sends a new entry, "1" a changed one and "2" a deletion.
  QStringList operations;
  for (const QString& batch : batches)
    operations << ElementTexts(batch, "operation");
  EXPECT_EQ(operations, test.Operation ? QStringList{test.Operation} : QStringList());
  EXPECT_EQ(Records(), test.Records);
}

// Short names for the table: To is towards the vault, From is towards the phone.
constexpr TSyncDirection To = sdToZELK, From = sdFromZELK, Both = sd2Way;

// Columns are name, direction, DeleteItems, ConflictReplace, paired, the two changes in ms, then
// log, password, operation and records. The second row reads: the phone changed 5001 ms after the
// pairing and the desktop did not, so "Copy5" brings "phone" into the vault, nothing is sent and
// the one record stays. At exactly 5000 ms the change does not count. The desktop's side has no
// such tolerance, where 1 ms is enough.
INSTANTIATE_TEST_SUITE_P(
  Cases, AndroidSyncMergeTest,
  ::testing::Values(
    // Paired, present on both sides: the 5-s tolerance of the phone's change, any local change.
    TAndroidMergeCase{"PhoneFiveSecondsLaterIsUnchanged", Both, false, false, true, 5000, 0, nullptr, "old", nullptr, 1},
    TAndroidMergeCase{"PhoneLaterByOneMillisecondMoreWins", Both, false, false, true, 5001, 0, "Copy5 ", "phone", nullptr, 1},
    TAndroidMergeCase{"PhoneSixSecondsLaterWins", Both, false, false, true, 6000, 0, "Copy5 ", "phone", nullptr, 1},
    TAndroidMergeCase{"DesktopOneMillisecondLaterGoesToThePhone", Both, false, false, true, 0, 1, "Copy3 ", "desk", "1", 1},
    TAndroidMergeCase{"DesktopChangeGoesToThePhone", Both, false, false, true, 5000, 10000, "Copy3 ", "desk", "1", 1},
    TAndroidMergeCase{"BothChangedThePhoneIsNewer", Both, false, true, true, 30000, 10000, "Copy02 ", "phone", nullptr, 1},
    TAndroidMergeCase{"BothChangedTheDesktopIsNewer", Both, false, true, true, 10000, 30000, "Copy01 ", "desk", "1", 1},
    TAndroidMergeCase{"BothChangedWithoutReplaceBothStay", Both, false, false, true, 30000, 10000, "Copy0 ", "desk", nullptr, 1},
    TAndroidMergeCase{"TowardsTheVaultTheDesktopChangeIsUndone", To, false, false, true, 0, 1, "Copy5 ", "old", nullptr, 1},
    TAndroidMergeCase{"TowardsTheVaultThePhoneWins", To, false, false, true, 6000, 10000, "Copy5 ", "phone", nullptr, 1},
    TAndroidMergeCase{"TowardsThePhoneItsChangeIsUndone", From, false, false, true, 6000, 0, "Copy2 ", "old", "1", 1},
    TAndroidMergeCase{"TowardsThePhoneTheDesktopWins", From, false, false, true, 6000, 10000, "Copy2 ", "desk", "1", 1},
    // Paired, gone from one side.
    TAndroidMergeCase{"GoneFromThePhoneIsDeleted", Both, true, false, true, -1, 0, "Delete2 ", nullptr, nullptr, 0},
    TAndroidMergeCase{"GoneFromThePhoneStaysWithoutDeleting", Both, false, false, true, -1, 0, nullptr, "old", nullptr, 1},
    TAndroidMergeCase{"GoneFromThePhoneGoesBackTowardsIt", From, true, false, true, -1, 0, "Copy6 ", "old", "0", 1},
    TAndroidMergeCase{"GoneFromTheVaultIsDeletedOnThePhone", Both, true, false, true, 0, -1, "Delete3 ", nullptr, "2", 0},
    TAndroidMergeCase{"GoneFromTheVaultStaysOnThePhone", Both, false, false, true, 0, -1, nullptr, nullptr, nullptr, 1},
    TAndroidMergeCase{"GoneFromTheVaultComesBackTowardsIt", To, true, false, true, 0, -1, "Copy4 ", "old", nullptr, 1},
    // Unpaired: equal entries pair by title and user name; the others are new on one side.
    TAndroidMergeCase{"EqualEntriesPairWithThePhoneNewer", Both, false, false, false, 6000, 1, "Add12 ", "phone", nullptr, 1},
    TAndroidMergeCase{"EqualEntriesPairWithTheDesktopNewer", Both, false, false, false, 6000, 7000, "Add11 ", "desk", "1", 1},
    // Towards the phone, its unpaired entries take no part: the vault's goes to it as new.
    TAndroidMergeCase{"EqualEntriesTowardsThePhoneDoNotPair", From, false, false, false, 6000, 1, "Copy6 ", "desk", "0", 1},
    TAndroidMergeCase{"NewOnThePhoneComesToTheVault", Both, false, false, false, 6000, -1, "Copy4 ", "phone", nullptr, 1},
    TAndroidMergeCase{"NewOnThePhoneIsDeletedTowardsIt", From, true, false, false, 6000, -1, "Delete1 ", nullptr, "2", 0},
    TAndroidMergeCase{"NewOnThePhoneIsLeftTowardsIt", From, false, false, false, 6000, -1, nullptr, nullptr, nullptr, 0},
    TAndroidMergeCase{"NewInTheVaultGoesToThePhone", Both, false, false, false, -1, 1, "Copy6 ", "desk", "0", 1},
    TAndroidMergeCase{"NewInTheVaultIsDeletedTowardsIt", To, true, false, false, -1, 1, "Delete4 ", nullptr, nullptr, 0},
    TAndroidMergeCase{"NewInTheVaultIsLeftTowardsIt", To, false, false, false, -1, 1, nullptr, "desk", nullptr, 0}),
  [](const auto& info) { return std::string(info.param.Name); });

// Two equal unpaired entries in the vault: the phone's pairs with the one nearest the end.
TEST_F(AndroidSyncTest, OfTwoEqualCandidatesTheOneNearestTheEndPairs)
{
  TPassEntryList entries(Vault.DB());
  for (const char* password : {"first", "last"})
  {
    TPassEntry* entry = entries.AddNew();
    entry->SetFieldByID(801, "Mail");
    entry->SetFieldByID(802, "alice");
    entry->SetFieldByID(803, password);
  }
  entries.Store(false);
  // The phone's version is a minute newer than both candidates, so whichever one pairs takes its
  // password. That makes the choice visible: "last" turns into "phone" while "first" is untouched.
  Entries = {{1, "Mail", "alice", "phone", Clock.CurrentDateTime().addSecs(60)}};
  Clock.Set(Clock.CurrentDateTime().addSecs(120));
  const QStringList batches = Exchange();
  EXPECT_TRUE(Done);
  EXPECT_TRUE(Logged("Add12 ")) << Log.join("\n").toStdString();
  EXPECT_EQ(Passwords(), (QStringList{"Mail=first", "Mail=phone"}));
  // The other goes to the phone as new.
  ASSERT_EQ(batches.size(), 1);
  EXPECT_EQ(ElementTexts(batches[0], "operation"), QStringList{"0"});
  EXPECT_EQ(Records(), 2);
}
}

namespace
{
// Both sides changed, without "ConflictReplace": the reviewer sees the phone's version once and
// its choice is applied; a skipped pair keeps the entry, the phone and the record as they were.
struct TAndroidConflictCase
{
  const char* Name;
  // Written to each item's Direction by the handler: 0 takes the desktop's version, 1 the phone's,
  // 2 skips the pair.
  int Choice;
  const char* Password;  // the vault's afterwards
  // Only the desktop's version has to travel; choosing the phone's or skipping leaves the phone
  // with nothing to receive.
  bool Sent;
};

class AndroidSyncConflictTest : public AndroidSyncTest, public ::testing::WithParamInterface<TAndroidConflictCase>
{
protected:
  // The handler is shared by the whole process and captures locals of the test by reference. It
  // has to be removed before another test runs, also when an ASSERT ended this one early.
  ~AndroidSyncConflictTest() override { TSynchrThread::SetSynchrItemsHandler(nullptr); }
};

TEST_P(AndroidSyncConflictTest, TheReviewerSeesThePhoneVersionAndItsChoiceIsApplied)
{
  const TAndroidConflictCase& test = GetParam();
  const QDateTime paired = Clock.CurrentDateTime();
  Entries = {{1, "Mail", "alice", "old", paired.addSecs(-60)}};
  Exchange();
  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  // Counted from the pairing, the desktop changes after 10 s, the phone after 30 s, and the
  // exchange runs after 60 s. Both changes lie past the record and the phone's exceeds its 5 s
  // tolerance, so this is a true conflict.
  Clock.Set(paired.addSecs(10));
  entries.Items(0)->SetFieldByID(803, "desk");
  entries.Store(false);
  // Time and field data joined in one text, to show after a skip that the entry was not stored
  // again, not even with the same password.
  const QString entrySQL = QStringLiteral("select LastChanged || '/' || coalesce(FieldsData, '') from PassEntries");
  const QString entryBefore = Vault.DB().ReadFieldAsString(entrySQL);
  const QString recordSQL = QStringLiteral(
    "select LastChanged || '/' || idRecord || '/' || idLocalRecord from SyncInfoView where SyncType=21 and idDatabase=-7");
  const QString recordBefore = Vault.DB().ReadFieldAsString(recordSQL);

  std::vector<TSyncItems> seen;
  TSynchrThread::SetSynchrItemsHandler([&](std::vector<TSyncItems>& items, const QString&, const QString&) {
    // Copied before the choices are filled in, so the test sees the items as the engine offered
    // them.
    seen = items;
    for (TSyncItems& item : items)
      item.Direction = test.Choice;
    return true;
  });
  Clock.Set(paired.addSecs(60));
  Entries = {{1, "Mail", "alice", "phone", paired.addSecs(30)}};
  const QStringList batches = Exchange();

  EXPECT_TRUE(Done);
  ASSERT_EQ(seen.size(), 1);
  // The members ending in 2 describe the phone's side: its title, and its time 30 s after the
  // pairing rather than the desktop's 10 s.
  EXPECT_EQ(seen[0].Title2, "Mail");
  EXPECT_EQ(seen[0].LastChanged2.ToQDateTime(), paired.addSecs(30));
  EXPECT_EQ(Passwords(), QStringList{QString("Mail=") + test.Password});
  EXPECT_EQ(batches.size(), test.Sent ? 1 : 0);
  // A skipped pair must leave the record as it was, time included, so that both changes still
  // count as later than the record. With either choice the record has to change.
  if (test.Choice == 2)
  {
    EXPECT_EQ(Vault.DB().ReadFieldAsString(entrySQL), entryBefore);
    EXPECT_EQ(Vault.DB().ReadFieldAsString(recordSQL), recordBefore);
  }
  else
  {
    EXPECT_NE(Vault.DB().ReadFieldAsString(recordSQL), recordBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AndroidSyncConflictTest,
                         ::testing::Values(TAndroidConflictCase{"TheDesktopVersion", 0, "desk", true},
                                           TAndroidConflictCase{"ThePhoneVersion", 1, "phone", false},
                                           TAndroidConflictCase{"Skipped", 2, "desk", false}),
                         [](const auto& info) { return std::string(info.param.Name); });
}

TEST_F(AndroidSyncTest, AnEditInTheMillisecondOfTheRecordsGoesToThePhoneAndWhatWasSentDoesNotComeBack)
{
  // Flattens the operations of all batches, so an empty list means that nothing was sent.
  const auto operations = [](const QStringList& batches) {
    QStringList result;
    for (const QString& batch : batches)
      result << ElementTexts(batch, "operation");
    return result;
  };
  TPassEntryList entries(Vault.DB());
  TPassEntry* entry = entries.AddNew();
  entry->SetFieldByID(801, "Mail");
  entry->SetFieldByID(802, "alice");
  entry->SetFieldByID(803, "old");
  entries.Store(false);
  Entries = {{1, "Mail", "alice", "old", Clock.CurrentDateTime().addSecs(-60)}};
  Clock.Advance(1000);
  // The moment of the pairing, 12:00:01. The edit below and the phone's version in the second run
  // both carry exactly this time.
  const QDateTime paired = Clock.CurrentDateTime();
  // The vault's entry is newer: it goes to the phone and the two pair.
  EXPECT_EQ(operations(Exchange()), QStringList{"1"});
  ASSERT_EQ(Records(), 1);
  // The clock has not moved: the edit has the moment the pair's record was stored.
  entries.LoadAll();
  entries.Items(0)->SetFieldByID(803, "desk");
  entries.Store(false);

  Clock.Advance(60 * 1000);
  Entries = {{1, "Mail", "alice", "old", paired}};
  const QStringList batches = Exchange();
  // The edit and the record have equal times, so a test for "later than the record" alone would
  // miss the edit and the new password would never reach the phone.
  ASSERT_EQ(operations(batches), QStringList{"1"}) << Log.join("\n").toStdString();
  // Comparing encrypted texts works because the same password and key give the same text each
  // time.
  EXPECT_TRUE(batches[0].contains(PhoneCipher::Encrypt(Master, "desk"))) << batches[0].toStdString();

  // The phone stored what it was sent at that moment: neither side changed since.
  Entries = {{1, "Mail", "alice", "desk", Clock.CurrentDateTime()}};
  Clock.Advance(60 * 1000);
  Log.clear();
  EXPECT_EQ(operations(Exchange()), QStringList{});
  EXPECT_FALSE(Logged("(Copy|Delete|Add)[0-9]+ ")) << Log.join("\n").toStdString();
  EXPECT_EQ(Passwords(), QStringList{"Mail=desk"});
}

TEST_F(AndroidSyncTest, AGroupRenamedInTheMillisecondOfThePairingGoesToThePhone)
{
  {
    TPassGroupList groups(Vault.DB());
    groups.AddNew()->SetTitle("Home");
    groups.Store(false);
  }
  Clock.Advance(1000);
  // Has the name of the vault's group, so the two pair up instead of standing side by side.
  Groups = "<group><id>50</id><name>Home</name></group>";
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // The clock has not moved: the rename has the moment the pair's record was stored.
  {
    TPassGroupList groups(Vault.DB());
    groups.LoadAll();
    // A single group shows that the phone's one paired by its name; had it been added, there would
    // be two.
    ASSERT_EQ(groups.Count(), 1);
    groups.Items(0)->SetTitle("Home 2");
    groups.Store(false);
  }
  Clock.Advance(60 * 1000);
  Log.clear();
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  ASSERT_EQ(batches.size(), 1) << Log.join("\n").toStdString();
  // The rename has the same time as the record, so it too would go unnoticed if only later times
  // counted.
  EXPECT_TRUE(batches[0].contains("<name>Home 2</name>")) << batches[0].toStdString();
}

TEST_F(AndroidSyncTest, AFieldRenamedInTheMillisecondOfThePairingGoesToThePhone)
{
  {
    TPassEntryFieldList fields(Vault.DB());
    ASSERT_GE(fields.AddNewField("Code"), 0);
    fields.Store(false);
  }
  Clock.Advance(1000);
  // The phone's type 700 meets the vault's field of the same name and is paired with it; from then
  // on the pair no longer depends on the name.
  Types = "<type><id>700</id><name>Code</name></type>";
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // The clock has not moved: the rename has the moment the pair's record was stored.
  {
    TPassEntryFieldList fields(Vault.DB());
    const int position = fields.IndexOfFieldByName("Code");
    ASSERT_GE(position, 0);
    fields.Items(position)->SetName("PIN");
    fields.Store(false);
  }
  Clock.Advance(60 * 1000);
  Log.clear();
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  ASSERT_EQ(batches.size(), 1) << Log.join("\n").toStdString();
  // Exactly one batch with the new name: the field's definition is sent even though no entry uses
  // it.
  EXPECT_EQ(ElementTexts(batches[0], "name"), QStringList{"PIN"}) << batches[0].toStdString();
}
