/*
 * Runs the Android server against a scripted phone on a real connection and checks both the
 * messages sent and the items left afterwards. The fixture starts the server and connects the
 * phone; a test then calls Pair(), mostly Prove() too, and sets Phone.OnMessage before the request
 * or batch it is to answer. Each kind of item has a message type for pages from the phone, one for
 * requests and one for batches with their statuses: 11, 12 and 13 for passwords, 8, 9 and 10 for
 * to-dos. A page with id 0 is the last of its request, another id asks for an acknowledgement
 * carrying that id.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>

#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "android/ProvingPage.h"
#include "phone/ScriptedAndroid.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
const QString Master = QStringLiteral("android-pass");

// Holds a started server and a connected phone for one test. Callbacks write to Log, Errors and
// Received, which the tests read after waiting, and FirstSent marks where the messages of the test
// itself begin.
class AndroidServerExtTest : public ::testing::Test
{
protected:
  // Handlers, port and announcer are set before Start(), so nothing happens unobserved. The phone
  // connects last because port 0 leaves the choice to the system, and Port() tells the real number
  // only once the server listens.
  void SetUp() override
  {
    Server.OnLog = [this](TAndroidServer&, const QString& text) { Log << text; };
    Server.OnError = [this](TAndroidServer&, const QString& message) { Errors << message; };
    // Accepts every device at once. A test that replaces this handler gets a connection that stays
    // unaccepted, with the small size limit that goes with it.
    Server.OnInfoReceived = [](TAndroidServer& server) { server.SetDeviceAccepted(true); };
    Server.OnPasswordsReceived = [this](TAndroidServer&) { ++Received; };
    // An empty sender keeps the announcements of these tests off the network.
    Server.SetAnnounceSender([](const QString&, const QByteArray&) {});
    Server.SetPort(0);
    Server.SetZELKWinVersion("7.2.1");
    Server.Start("");
    Server.SetMasterPassword(Master);
    ASSERT_TRUE(Phone.Connect(Server.Port()));
  }

  // Introduces the phone with the same clock as the server, so the two agree on the time. The
  // message waited for is the server information, the one that FirstSent = 1 skips.
  void Pair()
  {
    Phone.Send(AndroidPhone::DeviceInfo("DEV-1", 77, Clock.CurrentDateTime().toUTC()));
    ASSERT_TRUE(Phone.WaitForMessages(1));
  }

  // The phone proves its master password with a password page without entries, as it must
  // before the server takes anything else of it; Sent() then starts after that exchange.
  void Prove()
  {
    Phone.OnMessage = [this](const QString& message) {
      // value(0) gives an empty string for a message without a type, so such a message is ignored
      // instead of failing an index check.
      if (ElementTexts(message, "type").value(0) == "12")
        Phone.Send(AndroidPhone::ProvingPage(Master));
    };
    Server.GetPasswordsInfo();
    ASSERT_TRUE(WaitUntil([this] { return Received == 1; }));
    ASSERT_TRUE(Server.Session().Verified());
    Phone.OnMessage = nullptr;
    // Tests wait for Received == 1, so the page that proved the password must not count. The
    // handler is removed too, or it would answer the test's own requests with another proving
    // page.
    Received = 0;
    FirstSent = Phone.Received().size();
  }

  // Enciphers with Master whatever password the server holds at the moment, which is how a test
  // makes the two sides disagree.
  QString Check() const { return PhoneCipher::Encrypt(Master, TAndroidServerExt::CheckText()); }

  bool Logged(const QString& text) const
  {
    return std::any_of(Log.begin(), Log.end(), [&](const QString& line) { return line.contains(text); });
  }

  // The phone's messages after the server information, or after the proof.
  QStringList Sent() const { return Phone.Received().mid(FirstSent); }

  // Members are built from the top down, so the time zone is in place before the clock's local
  // noon is made. In Berlin on 5 March that noon is 11:00 UTC.
  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TAndroidServerExt Server;
  TScriptedPhone Phone;
  QStringList Log;
  QStringList Errors;
  int Received = 0;
  qsizetype FirstSent = 1;
};

// The server information answers the device information.
struct TInfoCase
{
  // Becomes the last part of the test's name, so it may hold letters, digits and underscores only
  // and must be unique among the cases.
  const char* Name;
  bool DontSyncAttachments;
  // The text expected in the message, the inverse of the flag above: not syncing is sent as "0".
  const char* SyncAttachments;
};

class AndroidServerInfoTest : public AndroidServerExtTest, public ::testing::WithParamInterface<TInfoCase>
{
};

TEST_P(AndroidServerInfoTest, TheDeviceInformationIsAnsweredWithTheServerInformation)
{
  Server.SetDontSyncAttachments(GetParam().DontSyncAttachments);
  // The phone's clock is an hour and a quarter second behind.
  Phone.Send(AndroidPhone::DeviceInfo("DEV-1", 77, Clock.CurrentDateTime().addMSecs(-3600250).toUTC()));
  ASSERT_TRUE(Phone.WaitForMessages(1));
  const QString info = Phone.Received().first();
  EXPECT_EQ(ElementTexts(info, "type"), QStringList{"4"});
  EXPECT_EQ(ElementTexts(info, "id"), QStringList{"7"});
  EXPECT_EQ(ElementTexts(info, "zelkWinVersion"), QStringList{"7.2.1"});
  EXPECT_EQ(ElementTexts(info, "syncAttachments"), QStringList{GetParam().SyncAttachments});
  EXPECT_EQ(Server.UUID(), "DEV-1");
  EXPECT_EQ(Server.ClientID(), 77);
  EXPECT_EQ(Server.Model(), "A1");
  EXPECT_EQ(Server.SyncVersion(), 10);
  // TimeDiff() is a fraction of a day and positive when the phone is behind. An hour and 250 ms
  // make 3600250 ms; the half millisecond allows for rounding in the floating-point day.
  EXPECT_NEAR(Server.TimeDiff() * TDateTime::MSecsPerDay, 3600250.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, AndroidServerInfoTest,
                         ::testing::Values(TInfoCase{"AttachmentsSynced", false, "1"},
                                           TInfoCase{"AttachmentsNotSynced", true, "0"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AndroidServerExtTest, ManyIdsAreRequestedFiftyAtATimeAndTheKindEndsAfterTheLastAnswer)
{
  Pair();
  QStringList ids;
  for (int i = 1; i <= 120; ++i)
    ids << QString::number(i);
  // Answers each request with exactly the entries it names. The first id is dropped because it
  // belongs to the envelope, and page id 0 ends the answer, upon which the server asks for the
  // next fifty.
  Phone.OnMessage = [&](const QString& message) {
    if (!message.contains("<type>12</type>"))
      return;
    std::vector<AndroidPhone::TEntry> entries;
    for (const QString& id : ElementTexts(message, "id").mid(1))
      entries.push_back({id.toLongLong(), "Entry " + id, "", ""});
    Phone.Send(AndroidPhone::PasswordsPage(0, Check(), {}, entries));
  };
  Server.GetPasswords(ids.join(','));
  // Three answers give one notification: the handler is called after the last portion and not
  // after each. 120 ids make portions of 50, 50 and 20.
  ASSERT_TRUE(WaitUntil([this] { return Received == 1; }));
  ASSERT_EQ(Sent().size(), 3);
  // The envelope's "id" comes first, then one per entry.
  EXPECT_EQ(ElementTexts(Sent()[0], "id").size(), 51);
  EXPECT_EQ(ElementTexts(Sent()[1], "id").size(), 51);
  EXPECT_EQ(ElementTexts(Sent()[2], "id").size(), 21);
  EXPECT_TRUE(Sent()[0].contains("<groups/>"));
  EXPECT_EQ(Server.PasswordsCount(), 120);
  EXPECT_EQ(Server.PasswordWithID(120)->Title(), "Entry 120");
}

TEST_F(AndroidServerExtTest, APageWithMoreToFollowIsAcknowledgedAndNoneEmptiesTheKind)
{
  Pair();
  // The script tells the request from the acknowledgement by the envelope's id, 0 or 1. The
  // entries asked for are therefore 9 and 10: an entry with id 0 or 1 would match the wrong
  // branch.
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>12</type>") && message.contains("<id>0</id>"))
      Phone.Send(AndroidPhone::PasswordsPage(1, Check(), {"5:Work"}, {{9, "Mail", "", ""}}, 2));
    else if (message.contains("<type>12</type>") && message.contains("<id>1</id>"))
      Phone.Send(AndroidPhone::PasswordsPage(0, QString(), {}, {{10, "Bank", "", ""}}));
  };
  Server.GetPasswords("9,10");
  ASSERT_TRUE(WaitUntil([this] { return Received == 1; }));
  ASSERT_EQ(Sent().size(), 2);
  EXPECT_EQ(Sent()[1], TCommandMessage::ControlText(12, 1));
  EXPECT_EQ(Server.PasswordsCount(), 2);
  EXPECT_EQ(Server.PassGroupsCount(), 1);

  // Without a handler the phone leaves the next request unanswered, so the lists below are emptied
  // by the request itself and not by a page.
  Phone.OnMessage = nullptr;
  Server.GetPasswords("none");
  // Four in all: the server information, the request, the acknowledgement and the request for
  // "none".
  ASSERT_TRUE(Phone.WaitForMessages(4));
  EXPECT_EQ(Phone.Received().last(), TCommandMessage::ControlText(12, 0));
  EXPECT_EQ(Server.PasswordsCount(), 0);
  EXPECT_EQ(Server.PassGroupsCount(), 0);
}

// The check text of a page, and what the server makes of the page.
struct TCheckCase
{
  const char* Name;
  int Kind;  // 0 right, 1 empty, 2 wrong with a handler that gives up, 3 wrong and the handler finds it
  // False when the log must hold a parsing error, which is how a page with a check text the server
  // cannot confirm ends.
  bool Parsed;
  // How many entries the server keeps. The page offers one, so this is 0 or 1.
  int Entries;
  // A phone that cannot prove itself is told to go, and the connection closes.
  bool Closed = false;
};

class AndroidServerCheckTest : public AndroidServerExtTest, public ::testing::WithParamInterface<TCheckCase>
{
};

TEST_P(AndroidServerCheckTest, TheCheckTextGuardsTheEntriesAfterIt)
{
  const TCheckCase& test = GetParam();
  Pair();
  int asked = 0;
  // The handler must leave some password behind: the right one lets the same page be read on, an
  // empty one gives up. It is asked once per page in both cases.
  Server.OnWrongMasterPassword = [&](TAndroidServer&) {
    ++asked;
    Server.SetMasterPassword(test.Kind == 3 ? Master : "");
  };
  // Set after pairing and before the request, so the page is the first thing to show the mismatch.
  if (test.Kind >= 2)
    Server.SetMasterPassword("wrong");
  const QString check = test.Kind == 1 ? QString("") : Check();
  Server.GetPasswords("1");
  // Page id 1 announces more to follow, so a page that is read whole has to be acknowledged. That
  // makes the count of sent messages show whether reading got to the end.
  Phone.Send(AndroidPhone::PasswordsPage(1, check, {}, {{1, "Mail", PhoneCipher::Encrypt(Master, "alice"), ""}}));
  // Some cases end with nothing sent and no handler called, so there is no event to wait for and
  // the test lets a fixed time pass.
  Phone.Settle(200);

  EXPECT_EQ(asked, test.Kind >= 2 ? 1 : 0);
  EXPECT_EQ(Server.PasswordsCount(), test.Entries);
  EXPECT_EQ(Logged("XML Parsing error"), !test.Parsed);
  EXPECT_EQ(Server.NotSetMasterPass(), test.Kind == 1);
  EXPECT_EQ(Server.MasterPasswordChecked(), test.Kind == 0 || test.Kind == 3);
  // Only a page that was read whole is acknowledged.
  EXPECT_EQ(Sent().size(), test.Entries == 1 || test.Closed ? 2 : 1) << Sent().join("\n").toStdString();
  EXPECT_EQ(Sent().contains(TCommandMessage::ControlText(4, 6)), test.Closed);
  if (test.Closed)
  {
    EXPECT_TRUE(Phone.WaitForDisconnect());
  }
  if (test.Entries == 1)
  {
    EXPECT_EQ(Server.GetPassword(0)->Username(), "alice");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AndroidServerCheckTest,
                         ::testing::Values(TCheckCase{"Right", 0, true, 1}, TCheckCase{"Empty", 1, true, 0, true},
                                           TCheckCase{"WrongAndGivenUp", 2, false, 0},
                                           TCheckCase{"WrongThenRight", 3, true, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AndroidServerExtTest, ABatchSendsTheGroupsAloneThenFiftyEntriesAMessage)
{
  Pair();
  Prove();
  // Store(true) only marks an item for the next batch; nothing goes out before
  // BatchStorePasswords().
  for (int i = 0; i < 3; ++i)
    Server.NewPassGroup()->Store(true);
  for (int i = 0; i < 120; ++i)
  {
    TAnSPassword* password = Server.NewPassword();
    password->SetTitle(QStringLiteral("Entry %1").arg(i));
    password->SetPassword("secret");
    password->Store(true);
  }
  // The phone confirms only the first operation; the end of its statuses confirms the rest.
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>13</type>"))
      Phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum").mid(0, 1)));
  };
  int statuses = 0;
  Server.OnPasswordsStatusesReceived = [&](TAndroidServer&) { ++statuses; };
  // Returns when the whole exchange is over, so the checks below need no waiting.
  Server.BatchStorePasswords(true);

  EXPECT_EQ(statuses, 1);
  const QStringList batches = Sent();
  ASSERT_EQ(batches.size(), 4);
  // The groups travel alone even though they would fit beside entries; 120 entries then make 50,
  // 50 and 20.
  const QList<int> sizes{3, 50, 50, 20};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ElementTexts(batches[i], "opNum").size(), sizes[i]) << i;
  EXPECT_TRUE(batches[0].contains("<groups>"));
  EXPECT_FALSE(batches[0].contains("<passwords>"));
  EXPECT_FALSE(batches[1].contains("<groups>"));
  // "opNum" and "operation" stand first; a new entry is an add.
  EXPECT_TRUE(batches[1].contains("<password>\r\n      <opNum>4</opNum>\r\n      <operation>0</operation>\r\n"
                                  "      <id>"))
    << batches[1].toStdString();
  // Covers the entries without a status too: they end up stored and no longer marked, just like
  // the confirmed ones.
  for (int i = 0; i < Server.PasswordsCount(); ++i)
  {
    EXPECT_TRUE(Server.GetPassword(i)->Stored());
    EXPECT_FALSE(Server.GetPassword(i)->Updated());
  }
}

TEST_F(AndroidServerExtTest, ADeletedEntryLeavesItsGroupsWhichGoInTheNextBatch)
{
  Pair();
  Prove();
  TAnSPassGroup* group = Server.NewPassGroup();
  // SetStored(true) makes an item count as known to the phone, so that deleting it has to be sent.
  group->SetStored(true);
  TAnSPassword* kept = Server.NewPassword();
  kept->SetStored(true);
  TAnSPassword* gone = Server.NewPassword();
  gone->SetStored(true);
  const int64_t goneID = gone->ID();  // the push frees the deleted entry
  kept->AddToGroup(*group);
  gone->AddToGroup(*group);
  // Joining the group marked it as updated. Clearing the mark leaves the deletion as the one
  // reason for the group to be sent.
  group->SetUpdated(false);
  // This entry was not stored on the phone, so deleting it sends nothing, and its id must not turn
  // up in the batch.
  TAnSPassword* neverSent = Server.NewPassword();
  neverSent->Delete(true);
  gone->Delete(true);
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>13</type>"))
      Phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum")));
  };
  Server.BatchStorePasswords(true);

  ASSERT_EQ(Sent().size(), 2);
  EXPECT_TRUE(Sent()[0].contains("<operation>2</operation>"));
  EXPECT_EQ(ElementTexts(Sent()[0], "id"), (QStringList{"0", QString::number(goneID)}))
    << "the envelope, then the one entry the phone had";
  // The group follows in a message of its own, with the deleted entry already gone from its
  // members.
  EXPECT_EQ(ElementTexts(Sent()[1], "passwordIDs"), QStringList{QString::number(kept->ID())});
  EXPECT_EQ(Server.PasswordsCount(), 1);
}

TEST_F(AndroidServerExtTest, AnEntrysOwnPasswordFieldIsReadAsTheField)
{
  Pair();
  Server.GetPasswords("1");
  // The element "password" occurs at two levels, as the entry and as the secret inside it. Reading
  // must go by the level: a search by name alone could take the whole entry for its password.
  Phone.Send("<command><type>11</type><id>0</id><checkText>" + Check() +
             "</checkText><passwords><password><id>1</id><title>Mail</title><password>" +
             PhoneCipher::Encrypt(Master, "s3cret") +
             "</password><additionalFields><additionalField><type>1001</type><value>PIN 12</value>"
             "</additionalField></additionalFields><lastModified>2024-03-05 10:00:00</lastModified></password>"
             "</passwords></command>");
  ASSERT_TRUE(WaitUntil([this] { return Received == 1; }));
  ASSERT_EQ(Server.PasswordsCount(), 1);
  const TAnSPassword* entry = Server.GetPassword(0);
  EXPECT_EQ(entry->Password(), "s3cret");
  ASSERT_EQ(entry->AdditionalFieldsCount(), 1);
  EXPECT_EQ(entry->GetAdditionalField(0).FieldType, 1001);
  EXPECT_EQ(entry->GetAdditionalField(0).Value, "PIN 12");
  // Both values count days, so 1e-6 allows a little under a tenth of a second (86400 s * 1e-6 =
  // 0.086 s).
  EXPECT_NEAR(entry->UpdatedTime().Value(), EncodeDateTime(2024, 3, 5, 10, 0, 0, 0).Value(), 1e-6)
    << "taken as desktop time, the clocks agreeing";
}

TEST_F(AndroidServerExtTest, MessagesAreFramedWholeAndBounded)
{
  int infos = 0;
  // Takes the place of the accepting handler, so this device stays unaccepted to the end of the
  // test and the lower size limit applies.
  Server.OnInfoReceived = [&](TAndroidServer&) { ++infos; };
  const QByteArray activated = "<command><type>4</type><id>1</id></command>";
  int activations = 0;
  Server.OnClientActivated = [&](TAndroidServer&) { ++activations; };
  // Two messages in one write must still be taken as two, so the server has to look for the end of
  // each and not treat a read as a message.
  Phone.SendBytes(activated + activated);
  ASSERT_TRUE(WaitUntil([&] { return activations == 2; }));
  // A device name with a character split over the writes.
  Phone.SendInPieces(AndroidPhone::DeviceInfo("DEV-Ä", 1, Clock.CurrentDateTime().toUTC()).toUtf8());
  ASSERT_TRUE(WaitUntil([&] { return infos == 1; }));
  EXPECT_EQ(Server.UUID(), "DEV-Ä");
  // Not accepted: 64 KiB at most.
  Phone.SendBytes("<command>" + QByteArray(64 * 1024, 'x'));
  EXPECT_TRUE(Phone.WaitForDisconnect());
  EXPECT_TRUE(Server.Active());
}

TEST_F(AndroidServerExtTest, AMasterPasswordTheCipherCannotUseIsRefused)
{
  EXPECT_THROW(Server.SetMasterPassword(QString(256, u'x')), Exception);
  // An empty password is accepted here, but the batch throws before its first message, so no entry
  // leaves without a password to encipher it.
  Server.SetMasterPassword("");
  Pair();
  Server.NewPassword()->Store(true);
  EXPECT_THROW(Server.BatchStorePasswords(true), Exception);
  EXPECT_EQ(Sent().size(), 0);
}
}

namespace
{
TEST_F(AndroidServerExtTest, DeletingAToDoListFreesItsToDosAndSendsTheListAlone)
{
  Pair();
  Prove();
  TAnSTaskList* list = Server.NewTaskList();
  list->SetStored(true);
  TAnSTaskList* other = Server.NewTaskList();
  // These three are stored on the phone and marked as changed, so they would go out if they
  // outlived their list.
  for (int i = 0; i < 3; ++i)
  {
    TAnSTask* task = Server.NewTask();
    task->SetListID(list->ID());
    task->SetStored(true);
    task->Store(true);
  }
  TAnSTask* kept = Server.NewTask();
  kept->SetListID(other->ID());
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>10</type>"))
      Phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 10));
  };
  int statuses = 0;
  Server.OnTasksStatusesReceived = [&](TAndroidServer&) { ++statuses; };
  // Read before the deletion, because the list must not be used once the batch has confirmed it.
  const int64_t listID = list->ID();
  list->Delete(true);
  // The to-dos go at once with Delete(), before any message; the one in the other list stays.
  EXPECT_EQ(Server.TasksCount(), 1);
  Server.BatchStoreTasks(true);

  EXPECT_EQ(statuses, 1);
  ASSERT_EQ(Sent().size(), 1);
  const QString batch = Sent()[0];
  // A single operation, the deletion of the list. No deletions are sent for its to-dos, and
  // nothing for the second list, which was not marked.
  EXPECT_EQ(ElementTexts(batch, "operation"), QStringList{"2"});
  EXPECT_EQ(ElementTexts(batch, "id").mid(1), QStringList{QString::number(listID)});
  EXPECT_FALSE(batch.contains("<tasks>"));
  EXPECT_EQ(Server.TaskListsCount(), 1);
  EXPECT_EQ(Server.TasksCount(), 1);
}

TEST_F(AndroidServerExtTest, ToDosGoAfterTheirListsAndEachElementIsWellFormed)
{
  Pair();
  Prove();
  TAnSTaskList* list = Server.NewTaskList();
  list->SetTitle("Home & <garden>");
  list->Store(true);
  TAnSTask* task = Server.NewTask();
  task->SetListID(list->ID());
  // XML 1.0 does not allow this control character, so it must be gone from the message. The space
  // after it matters in the source as well: "b" is a hexadecimal digit and would become part of
  // the escape.
  task->SetTitle("Dig \x01 beds");
  task->SetNotes("a\nb");
  task->SetDueTime(EncodeDateTime(2024, 5, 11, 0, 0, 0, 0));
  // The to-do takes over the repeat information through the unique_ptr.
  task->SetRepeatInfo(std::make_unique<TAnSRepeatInfo>());
  task->Store(true);
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>10</type>"))
      Phone.Send(AndroidPhone::Statuses({}, "0", 10));
  };
  int sent = 0;
  Server.OnTasksSentCount = [&](int transfered, int total, bool&) {
    sent = transfered;
    // The total counts to-dos alone: the list sent in the first message is not part of it.
    EXPECT_EQ(total, 1);
  };
  Server.BatchStoreTasks(true);

  ASSERT_EQ(Sent().size(), 2);
  EXPECT_TRUE(Sent()[0].contains("<taskLists>"));
  EXPECT_FALSE(Sent()[0].contains("<tasks>"));
  EXPECT_TRUE(Sent()[1].contains("<tasks>"));
  // A due time at midnight is sent as the day before: the start of 11 May becomes 10 May.
  EXPECT_EQ(ElementTexts(Sent()[1], "dueTime"), QStringList{"2024-05-10"});
  EXPECT_EQ(sent, 1);
  EXPECT_FALSE(task->Updated());
  for (const QString& message : Sent())
  {
    // A new directory for each message, removed with its file at the end of the round.
    QTemporaryDir dir;
    const QString path = dir.filePath("batch.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(message.toUtf8());
    file.close();
    QProcess lint;
    // The xmllint program must be installed. It reads the message as a separate parser would, and
    // --noout keeps it from printing the document; exit code 0 means well formed.
    lint.start("xmllint", {"--noout", path});
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << message.toStdString() << lint.readAllStandardError().toStdString();
  }
}

TEST_F(AndroidServerExtTest, AToDoPageIsReadWithParentsBeforeChildren)
{
  Pair();
  Prove();
  int received = 0;
  Server.OnTasksReceived = [&](TAndroidServer&) { ++received; };
  // The page lists the to-dos in reverse, 12 under 11 under 10, so the order checked below can
  // only come from sorting.
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>9</type>"))
      Phone.Send("<command><type>8</type><id>0</id><count>3</count>"
                 "<types><type><id>1001</id><name>Room</name></type></types>"
                 "<taskLists><taskList><id>3</id><title>Home</title></taskList></taskLists>"
                 "<tasks><task><id>12</id><parentId>11</parentId><listId>3</listId></task>"
                 "<task><id>11</id><parentId>10</parentId><listId>3</listId></task>"
                 "<task><id>10</id><listId>3</listId></task></tasks></command>");
  };
  Server.GetTasks("none");
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  EXPECT_EQ(Sent().first(), TCommandMessage::ControlText(9, 0));
  ASSERT_EQ(Server.TasksCount(), 3);
  EXPECT_EQ(Server.GetTask(0)->ID(), 10);
  EXPECT_EQ(Server.GetTask(1)->ID(), 11);
  EXPECT_EQ(Server.GetTask(2)->ID(), 12);
  EXPECT_EQ(Server.TaskListsCount(), 1);
  EXPECT_EQ(Server.TaskFieldTypesCount(), 1);
  EXPECT_EQ(Server.TasksCounts().Transfered, 3);
  EXPECT_EQ(Server.TaskListWithID(3)->Title(), "Home");

  // A confirmed deletion of a list flags the to-dos still in it.
  TAnSTaskList* list = Server.TaskListWithID(3);
  // The script tells the deletion of the list from the later message by its taskLists element. A
  // to-do made between the two stands for one that arrives while the deletion is on its way.
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>10</type>") && message.contains("<taskLists>"))
    {
      Server.NewTask()->SetListID(3);  // one the phone sent meanwhile
      Phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 10));
    }
    else if (message.contains("<type>10</type>"))
      Phone.Send(AndroidPhone::Statuses({}, "0", 10));
  };
  // With false the deletion is sent right away and the call returns after the answers, so no batch
  // call follows. The late to-do then goes in a message of its own, and both counts end at 0.
  list->Delete(false);
  EXPECT_EQ(Server.TaskListsCount(), 0);
  EXPECT_EQ(Server.TasksCount(), 0);
}
}

namespace
{
TEST_F(AndroidServerExtTest, PasswordGroupsAreSortedParentsFirst)
{
  Pair();
  // Each group comes before its parent in the page, and the top one has no parentId at all. The
  // expected order is thus the exact reverse of the one received.
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>12</type>"))
      Phone.Send("<command><type>11</type><id>0</id><checkText>" + Check() +
                 "</checkText><groups>"
                 "<group><id>3</id><name>Child</name><parentId>2</parentId></group>"
                 "<group><id>2</id><name>Middle</name><parentId>1</parentId></group>"
                 "<group><id>1</id><name>Top</name></group></groups><passwords/></command>");
  };
  Server.GetPasswords("none");
  ASSERT_TRUE(WaitUntil([this] { return Received == 1; }));
  ASSERT_EQ(Server.PassGroupsCount(), 3);
  EXPECT_EQ(Server.GetPassGroup(0)->Title(), "Top");
  EXPECT_EQ(Server.GetPassGroup(1)->Title(), "Middle");
  EXPECT_EQ(Server.GetPassGroup(2)->Title(), "Child");
}
}

namespace
{
TEST_F(AndroidServerExtTest, CalendarBatchesSendCategoriesThenEventsMarkedAsTheirSeries)
{
  Pair();
  Prove();
  TAnSZELKCategory* category = Server.NewZELKCategory();
  category->SetStored(true);
  TAnSZELKEvent* series = Server.NewZELKEvent();
  series->SetTitle("Weekly");
  series->SetRecurrenceType(1);
  series->SetCategoryID(category->ID());
  // The series counts as stored but is not marked for sending. It goes along only because its
  // category is deleted.
  series->SetStored(true);
  TAnSZELKEvent* exception = Server.NewZELKEvent();
  exception->SetTitle("Moved");
  // The exception gets no recurrence of its own, so the series it names is what makes it count as
  // repeating.
  exception->SetParentID(series->ID());
  exception->Store(true);
  TAnSZELKEvent* single = Server.NewZELKEvent();
  single->SetTitle("Once");
  single->Store(true);
  category->Delete(true);
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>19</type>"))
      Phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 19));
  };
  int statuses = 0;
  Server.OnZELKCalendarStatusesReceived = [&](TAndroidServer&) { ++statuses; };
  Server.BatchStoreZELKCalendar(true);

  EXPECT_EQ(statuses, 1);
  ASSERT_EQ(Sent().size(), 2);
  EXPECT_TRUE(Sent()[0].contains("<categories>"));
  EXPECT_EQ(ElementTexts(Sent()[0], "operation"), QStringList{"2"});
  // The category's deletion, once confirmed, takes it off its events, which go along.
  const QString events = Sent()[1];
  EXPECT_EQ(ElementTexts(events, "subject").size(), 3);
  // In order of creation: the series, its exception, the single event. The exception's "1" is
  // taken from its parent.
  EXPECT_EQ(ElementTexts(events, "repeating"), (QStringList{"1", "1", "0"}));
  EXPECT_FALSE(events.contains("<categoryId>"));
  // -1 stands for no category, and an event in that state is sent without the categoryId element.
  EXPECT_EQ(series->CategoryID(), -1);
  EXPECT_EQ(Server.ZELKCategoriesCount(), 0);
}

TEST_F(AndroidServerExtTest, ACategoriesOnlyPageIsNeverContinued)
{
  Pair();
  Prove();
  int received = 0;
  Server.OnZELKCalendarReceived = [&](TAndroidServer&) { ++received; };
  // Id 1 says that more is to follow. The same page serves both halves of the test: a request for
  // categories only ignores that id, a full request answers it.
  const QString page = "<command><type>17</type><id>1</id><categories><category><id>4</id><text>Work</text>"
                       "<color>255:0:0</color></category></categories><zelkEvents><zelkEvent><id>9</id>"
                       "<subject>Meet</subject><categoryId>4</categoryId></zelkEvent></zelkEvents></command>";
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>18</type>") && message.contains("<id>0</id>"))
      Phone.Send(page);
  };
  Server.GetZELKCalendar(true, "none");
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  EXPECT_EQ(Sent(), QStringList{TCommandMessage::ControlText(18, 0)});
  EXPECT_EQ(Server.ZELKCategoriesCount(), 1);
  EXPECT_EQ(Server.ZELKEventWithID(9)->CategoryID(), 4);

  // A page of a full request with more to follow is acknowledged.
  Server.GetZELKCalendar(false, "9");
  ASSERT_TRUE(Phone.WaitForMessages(4));
  EXPECT_TRUE(Sent()[1].contains("<categories/>"));
  EXPECT_EQ(Sent()[2], TCommandMessage::ControlText(18, 1));
  EXPECT_EQ(received, 1);
  EXPECT_EQ(Server.ZELKEventsCount(), 1);
}
}

namespace
{
TEST_F(AndroidServerExtTest, ContactBatchesSendFieldTypesParentsFirstThenContactsThenGroups)
{
  Pair();
  Prove();
  TAnSZELKContFieldType* child = Server.NewZELKContFieldType();
  child->SetTitle("Street 2");
  // Created first and given a parent id, so it would lead the batch if the order of creation
  // counted.
  child->SetParentID(77);
  child->Store(true);
  TAnSZELKContFieldType* parent = Server.NewZELKContFieldType();
  parent->SetTitle("Extra address");
  parent->SetParentID(-1);
  parent->Store(true);
  TAnSZELKContFieldType* gone = Server.NewZELKContFieldType();
  gone->SetStored(true);
  // The section has to be known at deletion, since the message that deletes a field type carries
  // it.
  gone->SetSection(3);
  gone->Delete(true);
  TAnSZELKContGroup* group = Server.NewZELKContGroup();
  group->SetStored(true);
  TAnSZELKContact* leaving = Server.NewZELKContact();
  leaving->SetStored(true);
  leaving->AddToGroup(*group);
  // Clears the mark that joining left, so the group is sent because of the contact's deletion
  // alone.
  group->SetUpdated(false);
  leaving->Delete(true);
  TAnSZELKContact* added = Server.NewZELKContact();
  added->SetFirstName("Ada");
  added->Store(true);
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>22</type>"))
      Phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 22));
  };
  QList<int> progress;
  Server.OnZELKContactsSentCount = [&](int transfered, int, bool&) { progress << transfered; };
  Server.BatchStoreZELKContacts(true);

  ASSERT_EQ(Sent().size(), 3);
  EXPECT_TRUE(Sent()[0].contains("<types>"));
  EXPECT_EQ(ElementTexts(Sent()[0], "name"), (QStringList{"Extra address", "Street 2"}));
  // A deleted field type names its section.
  EXPECT_EQ(ElementTexts(Sent()[0], "section").last(), "3");
  EXPECT_TRUE(Sent()[1].contains("<contacts>"));
  // The deletion and the new contact share one message, in the order in which the contacts were
  // made.
  EXPECT_EQ(ElementTexts(Sent()[1], "operation"), (QStringList{"2", "0"}));
  // The deleted contact left its group, which goes last.
  EXPECT_TRUE(Sent()[2].contains("<groups>"));
  EXPECT_TRUE(Sent()[2].contains("<contactIDs/>")) << Sent()[2].toStdString();
  // Progress is told from the groups on (their batch and the closing empty one), with the
  // contacts already counted.
  EXPECT_EQ(progress, (QList<int>{2, 2}));
  EXPECT_EQ(Server.ZELKContactsCount(), 1);
}

TEST_F(AndroidServerExtTest, AContactsPageIsReadWithGroupsParentsFirst)
{
  Pair();
  Prove();
  int received = 0;
  Server.OnZELKContactsReceived = [&](TAndroidServer&) { ++received; };
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>21</type>"))
      Phone.Send("<command><type>20</type><id>0</id><count>1</count>"
                 "<types><type><id>1004</id><name>Colour</name><section>2</section></type></types>"
                 "<groups><group><id>6</id><name>Inner</name><parentId>5</parentId></group>"
                 "<group><id>5</id><name>Outer</name><contactIDs>7</contactIDs></group></groups>"
                 "<contacts><contact><id>7</id><firstName>Ada</firstName></contact></contacts></command>");
  };
  Server.GetZELKContacts("7");
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  EXPECT_TRUE(Sent()[0].contains("<groups/>"));
  ASSERT_EQ(Server.ZELKContGroupsCount(), 2);
  // The page has Inner first; Outer moves ahead as its parent.
  EXPECT_EQ(Server.GetZELKContGroup(0)->Title(), "Outer");
  EXPECT_EQ(Server.ZELKContFieldTypesCount(), 1);
  EXPECT_EQ(Server.GetZELKContFieldType(0)->Section(), 2);
  EXPECT_EQ(Server.ZELKContactWithID(7)->GetTitle(), "Ada");
  EXPECT_TRUE(Server.ZELKContactWithID(7)->IsInGroup(*Server.GetZELKContGroup(0)));
}
}

namespace
{
TEST_F(AndroidServerExtTest, SheetsAreSentInBatchesBoundedBySizeAndADeletedOneLeavesItsNote)
{
  Pair();
  Prove();
  TAnSNote* note = Server.NewNote();
  note->SetStored(true);
  // Three of these come to no more than the batch size, since the division rounds down, and a
  // fourth goes over it.
  const QString third(TAndroidServerExt::SheetsBatchSize / 3, u'x');
  // One sheet larger than a whole batch, four of a third each and a small one.
  note->CreateSheet(-1, "Large", QString(TAndroidServerExt::SheetsBatchSize + 10, u'y'));
  for (int i = 0; i < 4; ++i)
    note->CreateSheet(-1, QStringLiteral("Third %1").arg(i), third);
  note->CreateSheet(-1, "Small", "s");
  for (int i = 0; i < note->SheetsCount(); ++i)
    note->GetSheet(i)->SetOperation(1);
  TAnSNoteSheet* deleted = note->GetSheet(1);
  note->DeleteSheet(1);
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>16</type>"))
      Phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 16));
  };
  int statuses = 0;
  Server.OnNotesStatusesReceived = [&](TAndroidServer&) { ++statuses; };
  Server.BatchStoreNotes(true);

  EXPECT_EQ(statuses, 1);
  QList<QStringList> batches;
  for (const QString& message : Sent())
    batches << ElementTexts(message, "title");
  // The deleted sheet went to the end and carries no title.
  ASSERT_EQ(batches.size(), 3);
  // A sheet is not split: one above the limit gets a message to itself.
  EXPECT_EQ(batches[0], (QStringList{"Large"}));
  // "Third 0" had index 1 and is the deleted one, which leaves three thirds to fill this batch
  // exactly.
  EXPECT_EQ(batches[1], (QStringList{"Third 1", "Third 2", "Third 3"}));
  EXPECT_EQ(batches[2], (QStringList{"Small"}));
  EXPECT_EQ(ElementTexts(Sent()[2], "operation"), (QStringList{"1", "2"}));
  EXPECT_EQ(ElementTexts(Sent()[2], "id").last(), QString::number(deleted->ID()));
  EXPECT_EQ(note->SheetsCount(), 5);
  for (int i = 0; i < note->SheetsCount(); ++i)
    EXPECT_EQ(note->GetSheet(i)->Operation(), TAnSNoteSheet::OperationNone);
}

TEST_F(AndroidServerExtTest, NoteRequestsAskForNoteIdsFirstThenSheetIds)
{
  Pair();
  Prove();
  int received = 0;
  Server.OnNotesReceived = [&](TAndroidServer&) { ++received; };
  Phone.OnMessage = [&](const QString& message) {
    if (!message.contains("<type>15</type>"))
      return;
    // Requests for notes hold a "note" element and those for sheets do not. The first answer gives
    // sheet 51 a title only, and the second brings its full title and text.
    if (message.contains("<note>"))
      Phone.Send("<command><type>14</type><id>0</id><noteTrees><noteTree><id>2</id><title>Book</title></noteTree>"
                 "</noteTrees><notes><note><id>5</id><parentId>4</parentId><treeId>2</treeId><sheet><id>51</id>"
                 "<title>S</title></sheet></note><note><id>4</id><treeId>2</treeId></note></notes></command>");
    else
      Phone.Send("<command><type>14</type><id>0</id><sheets><sheet><id>51</id><title>Full</title>"
                 "<plainText>body</plainText></sheet></sheets></command>");
  };
  Server.GetNotes("4,5", "51");
  // One notification for both steps, after the sheets: a handler told after the notes would find
  // sheets without text.
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  ASSERT_EQ(Sent().size(), 2);
  EXPECT_EQ(ElementTexts(Sent()[0], "id").mid(1), (QStringList{"4", "5"}));
  EXPECT_FALSE(Sent()[0].contains("<sheet>"));
  EXPECT_TRUE(Sent()[1].contains("<sheets>"));
  EXPECT_EQ(ElementTexts(Sent()[1], "id").mid(1), QStringList{"51"});
  ASSERT_EQ(Server.NotesCount(), 2);
  EXPECT_EQ(Server.GetNote(0)->ID(), 4);  // parents first
  EXPECT_EQ(Server.NoteWithID(5)->GetSheet(0)->Title(), "Full");
  EXPECT_EQ(Server.NoteWithID(5)->GetSheet(0)->PlainText(), "body");
  EXPECT_EQ(Server.NoteTreesCount(), 1);

  Phone.OnMessage = nullptr;
  Server.GetNotes("none", "none");
  // Two requests came before, so the third message is the one for "none". Both kinds of id are
  // covered by that single message, and the notes are emptied without an answer.
  ASSERT_TRUE(Phone.WaitForMessages(static_cast<int>(FirstSent) + 3));
  EXPECT_EQ(Phone.Received().last(), TCommandMessage::ControlText(15, 0));
  EXPECT_EQ(Server.NotesCount(), 0);
}
}

namespace
{
// Builds a page from contacts written as "id:contactId"; "10:100" is raw contact 10 of aggregated
// contact 100, with "10" as its first name too. A negative count leaves the element out, as on a
// page that follows the first.
QString ContactsPage(int id, int count, const QStringList& contacts)
{
  QString text = QStringLiteral("<command><type>1</type><id>%1</id>").arg(id);
  if (count >= 0)
    text += QStringLiteral("<count>%1</count>").arg(count);
  text += "<groups><group><id>1</id><name>My Contacts</name><systemId>Contacts</systemId></group></groups><contacts>";
  for (const QString& contact : contacts)
    text += QStringLiteral("<contact><id>%1</id><contactId>%2</contactId><firstName>%1</firstName></contact>")
              .arg(contact.section(':', 0, 0), contact.section(':', 1));
  return text + "</contacts></command>";
}

TEST_F(AndroidServerExtTest, ContactPagesKeepTheFirstRawContactAndCheckTheCount)
{
  Pair();
  Prove();
  int received = 0;
  Server.OnContactsReceived = [&](TAndroidServer&) { ++received; };
  // Compares whole messages, so the first request (id 0) gets the first page and its
  // acknowledgement (id 1) the last one.
  Phone.OnMessage = [&](const QString& message) {
    if (message == TCommandMessage::ControlText(2, 0))
      Phone.Send(ContactsPage(1, 2, {"10:100", "11:100"}));
    else if (message == TCommandMessage::ControlText(2, 1))
      Phone.Send(ContactsPage(0, -1, {"12:101"}));
  };
  Server.GetContacts();
  ASSERT_TRUE(WaitUntil([&] { return received == 1; }));
  // The second raw contact of aggregated contact 100 is dropped and not counted.
  ASSERT_EQ(Server.ContactsCount(), 2);
  EXPECT_EQ(Server.GetContact(0)->ID(), 10);
  EXPECT_EQ(Server.GetContact(1)->ID(), 12);
  // Three raw contacts arrive but two are announced: 10 and 12 count, 11 does not. Counting 11
  // would make the check at the last page fail.
  EXPECT_EQ(Server.ContactsCounts().Transfered, 2);
  EXPECT_TRUE(Errors.isEmpty());

  // A last page short of the announced count is an error, and nothing is announced as received.
  Phone.OnMessage = [&](const QString& message) {
    // Page id 0 ends the transfer with two of the three announced contacts.
    if (message == TCommandMessage::ControlText(2, 0))
      Phone.Send(ContactsPage(0, 3, {"20:200", "21:201"}));
  };
  Server.GetContacts();
  ASSERT_TRUE(WaitUntil([&] { return !Errors.isEmpty(); }));
  EXPECT_EQ(Errors.last(), "Transfered and received numbers of items do not match!");
  EXPECT_EQ(received, 1);
}

TEST_F(AndroidServerExtTest, AContactBatchSendsTheGroupsAloneThenFiftyContactsAMessage)
{
  Pair();
  Prove();
  for (int i = 0; i < 3; ++i)
    Server.NewContGroup()->Store(true);
  for (int i = 0; i < 120; ++i)
  {
    TAnSContact* contact = Server.NewContact();
    contact->FirstName = QStringLiteral("C%1").arg(i);
    contact->Store(true);
  }
  TAnSContact* refused = Server.NewContact();
  // An id of its own makes this contact an edit and lets the script recognise its message. The ids
  // handed out start at 1000, so none of them can be 77.
  refused->SetID(77);
  refused->Store(true);
  int nextID = 1000;
  Phone.OnMessage = [&](const QString& message) {
    if (!message.contains("<type>3</type>"))
      return;
    QString reply = "<command><type>3</type><id>0</id><statuses>";
    const bool refusing = message.contains("<id>77</id>");
    for (const QString& opNum : ElementTexts(message, "opNum"))
      reply += QStringLiteral("<status><opNum>%1</opNum><code>%2</code><id>%3</id><contactId>%3</contactId></status>")
                 .arg(opNum, refusing && opNum == ElementTexts(message, "opNum").first() ? "5" : "0")
                 .arg(nextID++);
    Phone.Send(reply + "</statuses></command>");
  };
  int statuses = 0;
  Server.OnContactStatusesReceived = [&](TAndroidServer&) { ++statuses; };
  Server.BatchStoreContacts(true);

  EXPECT_EQ(statuses, 1);
  const QStringList batches = Sent();
  ASSERT_EQ(batches.size(), 4);
  // 121 contacts after the three groups: 50, 50 and 21.
  const QList<int> sizes{3, 50, 50, 21};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ElementTexts(batches[i], "opNum").size(), sizes[i]) << i;
  EXPECT_FALSE(batches[0].contains("<contacts>"));
  EXPECT_FALSE(batches[1].contains("<groups>"));
  // "operation" comes before "opNum"; the last contact goes first.
  EXPECT_TRUE(batches[1].contains("<contact>\r\n      <operation>1</operation>\r\n      <opNum>4</opNum>"))
    << batches[1].toStdString();
  EXPECT_EQ(refused->Error(), 5);
  // A refused contact keeps its mark besides the error code, while the confirmed ones lose theirs
  // and take the id from their status.
  EXPECT_TRUE(refused->Updated());
  for (int i = 0; i < 120; ++i)
  {
    EXPECT_NE(Server.GetContact(i)->ID(), 0);
    EXPECT_FALSE(Server.GetContact(i)->Updated());
  }
}

TEST_F(AndroidServerExtTest, ANewItemConfirmedWithoutAnIdIsNotSentAgain)
{
  Pair();
  Prove();
  TAnSEvent* event = Server.NewEvent();
  event->Title = "Meet";
  event->Store(true);
  Phone.OnMessage = [&](const QString& message) {
    if (message.contains("<type>7</type>"))
      Phone.Send(QStringLiteral("<command><type>7</type><id>0</id><status><opNum>%1</opNum><code>0</code></status>"
                                "</command>")
                   .arg(ElementTexts(message, "opNum").first()));
  };
  Server.BatchStoreCalendars(true);
  EXPECT_EQ(Sent().size(), 1);
  EXPECT_EQ(event->Error(), NoRecordIDError);
}
}

// The announcement names the paired phone: a paused server stops announcing the moment it
// stops listening, and announces again once it listens again.
TEST(AndroidServerPauseTest, APausedServerAnnouncesNothingUntilItListensAgain)
{
  // Atomic because the sender runs on the announcer's thread. It is declared before the server, so
  // it is still there while the server is being destroyed.
  std::atomic<int> Sent{0};
  TAndroidServerExt Server;
  ASSERT_FALSE(Server.GetIPList().isEmpty()) << "the announcement needs an address of this computer";
  Server.SetAnnounceSender([&](const QString&, const QByteArray& Text) {
    // The id given to Start() goes out with each announcement even though no phone has connected.
    EXPECT_TRUE(Text.contains("$UUID$PAIRED-1"));
    ++Sent;
  });
  Server.SetPort(0);
  Server.Start("PAIRED-1");
  ASSERT_TRUE(ZelkTest::WaitUntil([&] { return Sent > 0; }, 10000));

  EXPECT_FALSE(Server.SetPaused(true));
  // Taken after the pause, so rounds that ended before it are not held against the paused server.
  const int BeforeResume = Sent;
  // The announcer runs on real time, one round every three seconds: a round more than that
  // after the pause would be one the pause let through.
  EXPECT_FALSE(ZelkTest::WaitUntil([&] { return Sent > BeforeResume; }, 3 * 1000 + 1000))
    << "the announcer stopped with the listening socket";

  EXPECT_TRUE(Server.SetPaused(false));
  EXPECT_TRUE(ZelkTest::WaitUntil([&] { return Sent > BeforeResume; }, 10000));
  Server.Stop();
}
