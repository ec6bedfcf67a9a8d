/*
 * Reads messages from JSON and checks that a later GetJSON holds just the members that differ from
 * what was read. Parsing sets the starting point, so the order is parse, change, write; without a
 * change the result is an empty object. A message that was never parsed is treated as new and may
 * send header lines, which a stored one does not. The last test covers the lookup between folder
 * names and types. No test calls for an answer from a server, so the client gets a loopback
 * address.
 */
#include "services/graph/OCMail.h"
#include "services/graph/OutlookCom.h"

#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace
{
// If the file cannot be opened the result is empty, so a missing fixture shows up as failed checks
// on the message's content.
QByteArray Fixture(const QString& name)
{
  QFile file(ZelkTest::FixturePath(QStringLiteral("services/graph/fixtures/") + name));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// A text that does not hold an object gives an empty one, so a lookup in it yields nulls and no
// error.
QJsonObject Object(const QByteArray& json)
{
  return QJsonDocument::fromJson(json).object();
}
}

TEST(OCMailMessageTest, AFullMessageIsReadMemberByMember)
{
  TOutlookCom client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  TOCMailMessage message(client);
  message.ParseJSON(Fixture(QStringLiteral("message_full.json")));
  EXPECT_EQ(message.ID(), "AAMkADQ1");
  EXPECT_EQ(message.Subject(), "Quarterly figures");
  EXPECT_EQ(message.Categories(), (QStringList{"Red", "Project X"}));
  EXPECT_EQ(message.Importance(), 1);
  EXPECT_EQ(message.FollowupFlagStatus(), ffsComplete);
  EXPECT_EQ(message.Size(), 48213);
  EXPECT_FALSE(message.IsDraft());
  EXPECT_TRUE(message.IsRead());
  EXPECT_EQ(message.From(), (TOCAddress{"Ann Lee", "ann@example.test"}));
  ASSERT_EQ(message.ToRecipients().size(), 2);
  EXPECT_EQ(message.ToRecipients()[1], (TOCAddress{"Carl", "carl@example.test"}));
  EXPECT_EQ(message.InternetMessageHeaders(), (QStringList{"Received: from mx.example.test", "X-Mailer: Quill 2"}));
  // The time zone is not fixed in this test, so the expected value is built in UTC and converted,
  // which holds wherever the test runs.
  EXPECT_EQ(message.ReceivedDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 0, 5), Qt::UTC).toLocalTime());
  message.SetFullyLoaded(true);
  EXPECT_EQ(message.BodyContent(), "<p>Hello</p>\r\n<p>Bye</p>");
  EXPECT_EQ(message.BodyContentType(), ocbctHTML);
  // Filling the fields by parsing does not count as changing them, otherwise the first store would
  // send the whole message back.
  EXPECT_EQ(message.ChangedFields(), 0);
  EXPECT_EQ(message.GetJSON(), "{}");
}

TEST(OCMailMessageTest, RemovedEntriesAndBrokenTextsLeaveAnEmptyChangeSet)
{
  TOutlookCom client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  TOCMailMessage message(client);
  message.ParseJSON(
    R"x({"@odata.type":"#microsoft.graph.message","id":"Messages('AAMk=')","@removed":{"reason":"deleted"}})x");
  EXPECT_TRUE(message.IsDeleted());
  EXPECT_EQ(message.ID(), "AAMk=");
  EXPECT_TRUE(message.Subject().isEmpty());

  // The three texts fail at different depths: no JSON, JSON that is not an object, and an object
  // whose members have the wrong types. The first pass also follows the removed entry above, so it
  // shows that the deleted mark is taken back by the next parse.
  for (const QByteArray& text :
       {QByteArray("not json"), QByteArray("[1,2]"), QByteArray(R"({"subject":7,"toRecipients":"x"})")})
  {
    // Makes a pending change first, so that a count of zero afterwards proves the parse cleared
    // it.
    message.SetSubject(QStringLiteral("changed"));
    message.ParseJSON(text);
    EXPECT_FALSE(message.IsDeleted()) << text.constData();
    EXPECT_EQ(message.ChangedFields(), 0) << text.constData();
    EXPECT_TRUE(message.ToRecipients().isEmpty()) << text.constData();
  }
}

// What a store sends after each kind of change of a read message.
TEST(OCMailMessageTest, AStoreSendsOnlyWhatChanged)
{
  struct TCase
  {
    const char* name;
    std::function<void(TOCMailMessage&)> change;
    // Names of the members expected at the top level, in sorted order, since the sent keys are
    // sorted before they are compared.
    QStringList members;
  };
  // Setting an equal subject is no change. Recipients are edited through the reference the getter
  // returns, and a new name alone does not count there, while a new address does.
  const std::vector<TCase> cases = {
    {"same subject", [](TOCMailMessage& m) { m.SetSubject(QStringLiteral("Quarterly figures")); }, {}},
    {"new subject", [](TOCMailMessage& m) { m.SetSubject(QString()); }, {"subject"}},
    {"one more To",
     [](TOCMailMessage& m) {
       // The quotes keep the comma inside the name; without them Lee, Dee could be split into two
       // recipients.
       m.ToRecipients() << OCAddressesFromText(QStringLiteral("\"Lee, Dee\" <dee@example.test>"));
     },
     {"toRecipients"}},
    {"To renamed only", [](TOCMailMessage& m) { m.ToRecipients()[0].Name = QStringLiteral("Robert"); }, {}},
    {"categories cleared and put back",
     [](TOCMailMessage& m) {
       // Clearing counts as a change, and putting the same list back does not undo it, so the
       // member is sent with both categories.
       m.SetCategories({});
       m.SetCategories({"Red", "Project X"});
     },
     {"categories"}},
    {"read and flag",
     [](TOCMailMessage& m) {
       m.SetIsRead(false);
       m.SetFollowupFlagStatus(ffsFlagged);
     },
     {"flag", "isRead"}},
    {"sender changed", [](TOCMailMessage& m) { m.Sender().Address = QStringLiteral("boss@example.test"); }, {"sender"}},
    {"headers of a stored message",
     [](TOCMailMessage& m) { m.InternetMessageHeaders() << QStringLiteral("X-A: 1"); },
     {}},
  };
  TOutlookCom client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  for (const TCase& c : cases)
  {
    // Each case starts from a freshly parsed message, so no change carries over to the next one.
    TOCMailMessage message(client);
    message.ParseJSON(Fixture(QStringLiteral("message_full.json")));
    c.change(message);
    const QJsonObject sent = Object(message.GetJSON());
    QStringList keys = sent.keys();
    keys.sort();
    EXPECT_EQ(keys, c.members) << c.name;
    if (sent.contains("toRecipients"))
    {
      const QJsonArray to = sent["toRecipients"].toArray();
      // A changed list is sent whole: the two recipients of the fixture in their old order, then
      // the new one. The assertion stops the test before a shorter list is indexed.
      ASSERT_EQ(to.size(), 3) << c.name;
      EXPECT_EQ(to[2].toObject()["emailAddress"].toObject()["address"].toString(), "dee@example.test");
      EXPECT_EQ(to[2].toObject()["emailAddress"].toObject()["name"].toString(), "Lee, Dee");
      EXPECT_EQ(to[0].toObject()["emailAddress"].toObject()["address"].toString(), "bob@example.test");
    }
    if (sent.contains("categories"))
    {
      EXPECT_EQ(sent["categories"].toArray().size(), 2);
    }
    if (sent.contains("flag"))
    {
      EXPECT_EQ(sent["flag"].toObject()["flagStatus"].toString(), "flagged");
    }
  }
}

TEST(OCMailMessageTest, ANewMessageSendsItsWellFormedHeaderLinesOnly)
{
  TOutlookCom client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
  TOCMailMessage message(client);
  // A line is sent if it has a colon and a value after it. Of these four, the one without a colon
  // and X-Empty with its blank value are dropped, leaving two in their original order.
  message.InternetMessageHeaders() << QStringLiteral("X-A: 1") << QStringLiteral("no colon here")
                                   << QStringLiteral("X-Empty: ") << QStringLiteral("X-B: 2");
  const QJsonArray headers = Object(message.GetJSON())["internetMessageHeaders"].toArray();
  ASSERT_EQ(headers.size(), 2);
  EXPECT_EQ(headers[0].toObject()["name"].toString(), "X-A");
  EXPECT_EQ(headers[0].toObject()["value"].toString(), "1");
  EXPECT_EQ(headers[1].toObject()["name"].toString(), "X-B");
  EXPECT_EQ(headers[1].toObject()["value"].toString(), "2");

  // When no line is left the member itself is missing, rather than sent as an empty list.
  TOCMailMessage bare(client);
  bare.InternetMessageHeaders() << QStringLiteral("only junk");
  EXPECT_EQ(bare.GetJSON(), "{}");
}

TEST(OCMailFolderTest, WellKnownNamesGiveTheirTypesInAnyCase)
{
  EXPECT_EQ(OCMailFolderTypeByName(QStringLiteral("INBOX")), ocmftInbox);
  EXPECT_EQ(OCMailFolderTypeByName(QStringLiteral("syncissues")), ocmftSyncIssues);
  EXPECT_EQ(OCMailFolderTypeByName(QStringLiteral("MsgFolderRoot")), ocmftMsgFolderRoot);
  // The whole name has to match, so a longer word that begins with a known name has no type.
  EXPECT_EQ(OCMailFolderTypeByName(QStringLiteral("inboxes")), ocmftNoType);
  EXPECT_EQ(OCMailFolderTypeByName(QString()), ocmftNoType);
  // The way back gives the name in lower case.
  EXPECT_EQ(OCMailFolderName(ocmftJunkEmail), "junkemail");
  EXPECT_TRUE(OCMailFolderName(ocmftNoType).isEmpty());
}
