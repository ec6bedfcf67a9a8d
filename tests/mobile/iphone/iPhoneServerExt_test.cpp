/*
 * Plays the password exchange between the server and a scripted phone, from the master password
 * check to pushes, statuses and lost connections. In a pull the server sends type 12 requests, the
 * phone answers with pages, and OnPasswordsReceived fires after the last one. In a push, items
 * flagged by Store or Delete go out as type 13 messages, and BatchStorePasswords returns once the
 * statuses are in or the phone has gone. The tests call GetPasswords before they push, since it
 * supplies the password the entries are enciphered with. Store and Delete alone send nothing; the
 * batch call does.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "TestSupport.h"
#include "phone/PhoneTestServer.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PushBatch.h"

using namespace ZelkTest;

namespace
{
const QString PhonePassword = QStringLiteral("phone-pass");

class iPhoneServerExtTest : public TPhoneServerFixture
{
protected:
  void SetUp() override
  {
    TPhoneServerFixture::SetUp();
    Pair();
    // Counts finished pulls, not pages, so a pull broken off or still waiting for a page leaves it
    // unchanged.
    Server.OnPasswordsReceived = [this](TiPhoneServer&) { ++Received; };
  }

  // The phone answers each password request with the next page.
  void AnswerRequests(const QStringList& pages)
  {
    // Kept in a member because the handler runs long after this method has returned. Once the
    // pages are used up, further requests get no answer and the pull stays open.
    Pages = pages;
    Phone.OnMessage = [this](const QString& message) {
      if (message.contains("<type>12</type>") && !Pages.isEmpty())
        Phone.Send(Pages.takeFirst());
    };
  }

  // The desktop's messages after the pairing, as the phone got them.
  QStringList Sent() const { return Phone.Received(); }

  // Entries made on the desktop, flagged for the next push.
  void NewPasswords(int count, TiPSPassGroup* group = nullptr)
  {
    for (int i = 0; i < count; ++i)
    {
      TiPSPassword* password = Server.NewPassword();
      password->SetTitle(QStringLiteral("Entry %1").arg(i));
      password->SetGroup(group);
      // Flags the entry only; it travels with the next BatchStorePasswords.
      password->Store(true);
    }
  }

  QStringList Pages;
  int Received = 0;
};

TEST_F(iPhoneServerExtTest, APasswordPullChecksTheMasterPasswordAndReadsEveryPage)
{
  // The id of a page tells whether more follow, and 0 marks the last one. Changing it to 1 turns
  // the second page into a middle page, so the server has to ask a third time and gets an empty
  // closing page.
  const QString page2 = TScriptedPhone::Fixture("passwords-page2.xml").replace("<id>0</id>", "<id>1</id>");
  AnswerRequests(
    {TScriptedPhone::Fixture("passwords-page1.xml"), page2, "<command><type>11</type><id>0</id></command>"});
  Server.GetPasswords(PhonePassword);
  ASSERT_TRUE(WaitUntil([this] { return Received == 1; }));
  // The handler has fired already; the pause lets a surplus request arrive, so that the count of
  // three means something.
  Phone.Settle();

  ASSERT_EQ(Sent().size(), 3);
  EXPECT_EQ(Sent()[0],
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>12</type>\r\n  <id>2</id>\r\n"
            "</command>");
  EXPECT_EQ(Sent()[1], TCommandMessage::ControlText(12, 0)) << "the page with the accepted check text";
  EXPECT_EQ(Sent()[2], TCommandMessage::ControlText(12, 1));
  EXPECT_TRUE(Server.MasterPasswordChecked()) << "until the next request";
  EXPECT_EQ(Received, 1);

  ASSERT_EQ(Server.PassGroupsCount(), 1);
  TiPSPassGroup* work = Server.GetPassGroup(0);
  EXPECT_EQ(work->Title(), "Work");
  ASSERT_EQ(Server.PasswordsCount(), 3);
  const TiPSPassword* mail = Server.GetPassword(0);
  EXPECT_EQ(mail->ID(), "p1");
  EXPECT_EQ(mail->Title(), "Mail");
  EXPECT_EQ(mail->Username(), "alice");
  EXPECT_EQ(mail->Password(), "s3cret!");
  EXPECT_EQ(mail->URL(), "https://mail.example.org");
  // Password notes keep the LF as it was enciphered, unlike contact and to-do notes, which are
  // read with CRLF.
  EXPECT_EQ(mail->Notes(), "Line 1\nLine 2");
  EXPECT_EQ(mail->Group(), work);
  // 09:30 UTC is 10:30 in Berlin; the phone's clock agrees with the desktop's.
  EXPECT_NEAR(mail->UpdatedTime().Value(), EncodeDateTime(2024, 3, 5, 10, 30, 0, 0).Value(), 1e-6);
  EXPECT_EQ(Server.GetPassword(1)->Group(), nullptr);
  EXPECT_EQ(Server.GetPassword(2)->Title(), "Bank");
  // This entry came with the second page, its group with the first: groups stay known for the
  // whole pull.
  EXPECT_EQ(Server.GetPassword(2)->Group(), work);
  EXPECT_EQ(Server.PasswordsCounts().Total, 3);
  EXPECT_EQ(Server.PasswordsCounts().Transfered, 3);
}

// The check text of the first page, against the desktop's master password: a phone that does
// not prove it loses the connection, unless the owner asks again.
struct TCheckCase
{
  const char* Name;
  const char* DesktopPassword;
  const char* Page;
  // Whether OnWrongMasterPassword is set at all. AskAgain has an effect only together with it, as
  // the handler is what asks.
  bool Handler;
  bool AskAgain;
  int WrongCalls;
  bool Accepted;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Without it a failure would print the raw bytes of the case.
void PrintTo(const TCheckCase& test, std::ostream* out)
{
  *out << test.Name;
}

class iPhoneServerExtCheckTest : public iPhoneServerExtTest, public ::testing::WithParamInterface<TCheckCase>
{
};

TEST_P(iPhoneServerExtCheckTest, TheCheckTextDecidesWhetherThePullGoesOn)
{
  const TCheckCase& test = GetParam();
  int wrong = 0;
  if (test.Handler)
    Server.OnWrongMasterPassword = [&](TiPhoneServer&) {
      ++wrong;
      // The new request goes out from inside the handler, this time with the right password, and
      // that keeps the connection open.
      if (test.AskAgain)
        Server.GetPasswords("phone-pass");
    };
  // Asked again, the phone sends the same first page.
  QStringList pages{TScriptedPhone::Fixture(test.Page)};
  // The second request needs a page of its own, since each answer takes one off the list.
  if (test.AskAgain)
    pages << pages.first();
  AnswerRequests(pages);
  Server.GetPasswords(test.DesktopPassword);
  // The bound is one above the number of pages the phone sends: 2 for a single page, 3 when the
  // first page is sent twice.
  ASSERT_TRUE(WaitUntil([&] { return Server.Parsed.size() >= (test.AskAgain ? 3 : 2); }));
  Phone.Settle(100);

  EXPECT_EQ(wrong, test.WrongCalls);
  // A failed check is an expected outcome and ends the connection without being reported as an
  // error.
  EXPECT_TRUE(Server.Errors.isEmpty()) << Server.Errors.join("\n").toStdString();
  EXPECT_EQ(Server.MasterPasswordChecked(), test.Accepted);
  EXPECT_EQ(Server.Session().Verified(), test.Accepted);
  if (test.Accepted)
  {
    EXPECT_TRUE(Phone.Connected());
    EXPECT_EQ(Server.PasswordsCount(), 2);
  }
  else
  {
    // The phone is told with this control message before the connection closes, and none of the
    // page's entries are kept.
    EXPECT_EQ(Sent().last(), TCommandMessage::ControlText(4, 6));
    EXPECT_TRUE(Phone.WaitForDisconnect());
    EXPECT_EQ(Server.PasswordsCount(), 0);
  }
  // Zero even for an accepted password: the server goes on to ask for the next page, which this
  // phone never sends.
  EXPECT_EQ(Received, 0);
}

// The handler is called only for a check text that does not match. In the last two cases there is
// a handler too, but the phone offers nothing to check, so it is not called and the connection
// ends without a second chance.
INSTANTIATE_TEST_SUITE_P(
  Cases, iPhoneServerExtCheckTest,
  ::testing::Values(TCheckCase{"Right", "phone-pass", "passwords-page1.xml", true, false, 0, true},
                    TCheckCase{"WrongAndAskedAgain", "another", "passwords-page1.xml", true, true, 1, true},
                    TCheckCase{"WrongAndGivenUp", "another", "passwords-page1.xml", true, false, 1, false},
                    TCheckCase{"WrongWithoutAHandler", "another", "passwords-page1.xml", false, false, 0, false},
                    TCheckCase{"EmptyOnThePhone", "phone-pass", "passwords-no-master.xml", true, false, 0, false},
                    TCheckCase{"LeftOut", "phone-pass", "passwords-page2.xml", true, false, 0, false}),
  [](const auto& info) { return std::string(info.param.Name); });

TEST_F(iPhoneServerExtTest, AMasterPasswordTheCipherCannotKeyIsRefused)
{
  // The limit counts UTF-8 bytes, not characters: 256 times "p" is one byte too many, while the
  // euro sign takes three bytes, so 85 of them just fit. The refusal comes before any request is
  // sent.
  EXPECT_THROW(Server.GetPasswords(QString(256, u'p')), Exception);
  EXPECT_TRUE(Sent().isEmpty());
  EXPECT_NO_THROW(Server.GetPasswords(QString(85, u'€')));  // 255 bytes
}

TEST_F(iPhoneServerExtTest, APushGoesInMessagesOf20EachAfterThePreviousStatuses)
{
  Server.GetPasswords(PhonePassword);
  // Lets the pull request reach the phone first, so that it is message 0 and mid(1) below holds
  // the pushes alone.
  Phone.Settle();
  NewPasswords(45);
  // Has to be set before the push, as BatchStorePasswords waits for the statuses.
  Phone.AnswerPushes();
  std::vector<std::pair<int, int>> progress;
  Server.OnPasswordsSentCount = [&](int32_t transfered, int32_t total, bool&) {
    progress.push_back({transfered, total});
  };
  int statuses = 0;
  Server.OnPasswordsStatusesReceived = [&](TiPhoneServer&) { ++statuses; };

  Server.BatchStorePasswords(true);

  // Checked without a wait, because the batch call returns only after the statuses. The event
  // comes once for the whole push, not for each message.
  EXPECT_EQ(statuses, 1);
  const QStringList pushes = Sent().mid(1);
  ASSERT_EQ(pushes.size(), 3);
  QStringList opNums;
  for (int i = 0; i < 3; ++i)
  {
    const QStringList ops = ElementTexts(pushes[i], "opNum");
    EXPECT_EQ(ops.size(), (QList<int>{20, 20, 5}[i]));
    opNums += ops;
  }
  QStringList expected;
  for (int i = 1; i <= 45; ++i)
    expected << QString::number(i);
  // Numbers run on across the messages: 1 to 20, 21 to 40, 41 to 45. A status names its operation
  // by number alone, so a restart in each message would make them ambiguous.
  EXPECT_EQ(opNums, expected);
  // The last statuses find nothing more to send and say so.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{20, 45}, {40, 45}, {45, 45}, {45, 45}}));
  // Each message left after the statuses of the one before.
  QStringList order;
  // The server's log has both directions in order, so the filtered lines show whether a push ever
  // overtook the statuses before it.
  for (const QString& line : Server.Log)
    if (line.contains("<type>13</type>"))
      order << (line.startsWith("Received:") ? "statuses" : "push");
  EXPECT_EQ(order, (QStringList{"push", "statuses", "push", "statuses", "push", "statuses"}));
  for (int i = 0; i < Server.PasswordsCount(); ++i)
  {
    // A confirmed entry loses its flag and takes the id from its status, here "r" and a number.
    EXPECT_FALSE(Server.GetPassword(i)->Updated());
    EXPECT_TRUE(Server.GetPassword(i)->ID().startsWith("r"));
  }
  EXPECT_FALSE(Server.StoringBlocked());
}

TEST_F(iPhoneServerExtTest, GroupsGoAloneFirstAndOpNumsGrowAcrossKinds)
{
  Server.GetPasswords(PhonePassword);
  Phone.Settle();
  for (int i = 0; i < 3; ++i)
  {
    TiPSPassGroup* group = Server.NewPassGroup();
    group->SetTitle(QStringLiteral("Group %1").arg(i));
    group->Store(true);
  }
  // The group has no id yet when the entries are put into it. The id has to be filled in when the
  // second message is written, which is why the groups go ahead and are confirmed first.
  NewPasswords(10, Server.GetPassGroup(0));
  Phone.AnswerPushes();
  Server.BatchStorePasswords(true);

  const QStringList pushes = Sent().mid(1);
  ASSERT_EQ(pushes.size(), 2);
  EXPECT_EQ(ElementTexts(pushes[0], "opNum"), (QStringList{"1", "2", "3"}));
  // The envelope as every message has it, the content after "id".
  EXPECT_TRUE(pushes[0].startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<command>\r\n  <type>13</type>\r\n"
                                   "  <id>0</id>\r\n  <passwordGroups>\r\n"))
    << pushes[0].toStdString();
  EXPECT_TRUE(pushes[0].contains("<passwordGroups>"));
  EXPECT_FALSE(pushes[0].contains("<passwords>"));
  EXPECT_EQ(ElementTexts(pushes[1], "opNum").size(), 10);
  EXPECT_FALSE(pushes[1].contains("<passwordGroups>"));
  // The entries name their group by the id the phone gave it.
  EXPECT_EQ(ElementTexts(pushes[1], "groupId").value(0), Server.GetPassGroup(0)->ID());

  TiPSTaskList* list = Server.NewTaskList();
  list->SetTitle("Home");
  list->Store(true);
  Server.BatchStoreTasks(true);
  ASSERT_EQ(Sent().size(), 4);
  // 3 groups and 10 entries used the numbers 1 to 13, so the list gets 14 although it belongs to
  // another kind and another batch.
  EXPECT_EQ(ElementTexts(Sent().last(), "opNum"), QStringList{"14"});
}

// One status of the phone for a new entry, and what becomes of the entry.
struct TStatusCase
{
  const char* Name;
  TScriptedPhone::TStatus Status;  // for opNum 1
  // What the entry's Error() should be afterwards; 0 stands for a confirmed operation.
  int32_t Error;
  QString ID;
};

void PrintTo(const TStatusCase& test, std::ostream* out)
{
  *out << test.Name;
}

class iPhoneServerExtStatusTest : public iPhoneServerExtTest, public ::testing::WithParamInterface<TStatusCase>
{
};

TEST_P(iPhoneServerExtStatusTest, AFailedOperationIsNotSentAgain)
{
  const TStatusCase& test = GetParam();
  Server.GetPasswords(PhonePassword);
  Phone.Settle();
  NewPasswords(2);
  Phone.OnMessage = [&](const QString& message) {
    if (!message.contains("<type>13</type>"))
      return;
    std::vector<TScriptedPhone::TStatus> statuses;
    // Only operation 1 gets the status under test. The other entry is confirmed as usual, which
    // shows that one failure does not spoil its neighbour.
    for (const QString& opNum : ElementTexts(message, "opNum"))
      if (opNum == "1")
        statuses.push_back(test.Status);
      else
        statuses.push_back({opNum, "0", "r" + opNum});
    Phone.Send(TScriptedPhone::Statuses(13, statuses));
  };
  int statuses = 0;
  Server.OnPasswordsStatusesReceived = [&](TiPhoneServer&) { ++statuses; };
  Server.BatchStorePasswords(true);

  EXPECT_EQ(statuses, 1);
  EXPECT_EQ(Sent().size(), 2) << "one push, nothing sent again";
  // The last entry goes first: opNum 1 is the second entry.
  const TiPSPassword* answered = Server.GetPassword(1);
  EXPECT_EQ(answered->Error(), test.Error);
  EXPECT_EQ(answered->ID(), test.ID);
  // A failed entry keeps its flag, so the change is still pending, yet this batch does not try it
  // again.
  EXPECT_EQ(answered->Updated(), test.Error != 0);
  EXPECT_EQ(Server.GetPassword(0)->ID(), "r2");
  if (test.Error != 0)
  {
    EXPECT_TRUE(Server.Logged(QStringLiteral("Operation #1 error %1").arg(test.Error)));
  }
}

// A missing code counts as -1, and the id sent with it is ignored. Code 0 is not enough for a new
// item either: without an id it ends as NoRecordIDError, since nothing could address the item on
// the phone later.
INSTANTIATE_TEST_SUITE_P(Cases, iPhoneServerExtStatusTest,
                         ::testing::Values(TStatusCase{"Confirmed", {"1", "0", "n1"}, 0, "n1"},
                                           TStatusCase{"WithoutCode", {"1", "", "n1"}, -1, ""},
                                           TStatusCase{"WithAnErrorCode", {"1", "17", ""}, 17, ""},
                                           TStatusCase{
                                             "ConfirmedWithoutAnIdForANewItem", {"1", "0", ""}, NoRecordIDError, ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(iPhoneServerExtTest, DeletionsReachThePhoneOnlyForItemsItHas)
{
  Server.GetPasswords(PhonePassword);
  Phone.Settle();
  TiPSPassGroup* group = Server.NewPassGroup();
  group->SetID("g1");
  TiPSPassword* known = Server.NewPassword();
  known->SetID("p1");
  known->SetGroup(group);
  TiPSPassword* neverSent = Server.NewPassword();
  neverSent->SetGroup(group);
  TiPSPassword* other = Server.NewPassword();
  other->SetID("p2");
  other->SetGroup(group);
  known->Delete(true);
  neverSent->Delete(true);
  // A group with a phone id stays until the phone confirms its deletion, and its remaining entries
  // survive it. That differs from a group the phone never had, which takes its entries along.
  group->Delete(true);
  Phone.AnswerPushes();
  Server.BatchStorePasswords(true);

  const QStringList pushes = Sent().mid(1);
  ASSERT_EQ(pushes.size(), 2);
  EXPECT_TRUE(pushes[0].contains("<passwordGroup>\r\n      <opNum>1</opNum>\r\n      <operation>2</operation>\r\n"
                                 "      <recordId>g1</recordId>"))
    << pushes[0].toStdString();
  // Neither the entry that was never sent nor "p2" goes out; losing its group does not flag "p2"
  // for sending.
  EXPECT_EQ(ElementTexts(pushes[1], "recordId"), QStringList{"p1"});
  // The confirmed group is gone and no entry points at it; the entry never sent left at once.
  EXPECT_EQ(Server.PassGroupsCount(), 0);
  ASSERT_EQ(Server.PasswordsCount(), 1);
  EXPECT_EQ(Server.GetPassword(0)->ID(), "p2");
  EXPECT_EQ(Server.GetPassword(0)->Group(), nullptr);
}

TEST_F(iPhoneServerExtTest, ThePhoneLeavingDuringAPushEndsTheWait)
{
  Server.GetPasswords(PhonePassword);
  Phone.Settle();
  NewPasswords(3);
  // The phone hangs up instead of sending statuses. The batch call below has to notice this and
  // return, or the test would hang.
  Phone.OnMessage = [this](const QString& message) {
    if (message.contains("<type>13</type>"))
      Phone.Disconnect();
  };
  Server.BatchStorePasswords(true);
  EXPECT_FALSE(Server.StoringBlocked());
  EXPECT_FALSE(Server.ClientConnected());
  // With no phone connected a new push fails right away and does not wait for statuses.
  EXPECT_THROW(Server.BatchStorePasswords(true), Exception);
}

TEST_F(iPhoneServerExtTest, EveryMessageSentIsWellFormedXML)
{
  AnswerRequests({TScriptedPhone::Fixture("passwords-page1.xml"), TScriptedPhone::Fixture("passwords-page2.xml")});
  Server.GetPasswords(PhonePassword);
  ASSERT_TRUE(WaitUntil([this] { return Received == 1; }));
  TiPSPassword* odd = Server.NewPassword();
  // Markup characters, both kinds of quotes and letters outside ASCII, to exercise escaping and
  // UTF-8 together.
  odd->SetTitle("<&> \"quoted\" ' Äß€");
  odd->SetNotes("a\r\nb");
  odd->SetGroup(Server.GetPassGroup(0));
  odd->Store(true);
  // Puts a deletion into the same push as the new entry, so that both forms of an operation are
  // checked.
  Server.GetPassword(0)->Delete(true);
  TiPSTaskList* list = Server.NewTaskList();
  list->SetTitle("<list & more>");
  TiPSTask* task = Server.NewTask();
  task->SetList(list);
  task->SetTitle("Buy <milk> & \"eggs\"");
  task->SetNotes("one\r\ntwo");
  task->SetStartDate(EncodeDate(2024, 3, 1));
  task->SetAlertTime(EncodeDateTime(2024, 3, 2, 8, 0, 0, 0));
  list->Store(true);
  task->Store(true);
  Phone.AnswerPushes();
  Server.BatchStorePasswords(true);
  Server.BatchStoreTasks(true);
  Server.SyncDone();
  // Two requests, the entries, the list, the to-do, the end.
  ASSERT_TRUE(Phone.WaitForMessages(6));
  EXPECT_EQ(Sent().last(), TCommandMessage::ControlText(4, 2));

  TempDir dir;
  int index = 0;
  for (const QString& message : Sent())
  {
    const QString path = dir.File(QStringLiteral("message%1.xml").arg(index++));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(message.toUtf8());
    // Closed before the tool starts, so that it reads the whole text and not a partly buffered
    // file.
    file.close();
    QProcess lint;
    lint.start("xmllint", {"--noout", path});
    // Also fails when xmllint is not installed, because the process then never starts.
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << message.toStdString() << lint.readAllStandardError().toStdString();
  }
}
}
