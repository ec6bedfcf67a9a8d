/*
 * Runs the mail side of the client, and its categories, calendars, to-do lists and tasks, against
 * scripted answers. A test scripts the addresses, takes a client from the mock, makes the calls
 * and then compares the client's lists with the recorded requests. Answers scripted for one
 * address are served in order, which is how a failure followed by a success is played. In scripted
 * text {base} stands for the mock's own address, so the links in an answer lead back to it. Many
 * checks compare the number of requests before and after a call to prove that nothing was sent.
 */
#include "services/graph/OutlookCom.h"

#include "MockGraph.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace
{
const QString DeltaPath = QStringLiteral("/v1.0/me/mailFolders/F/messages/delta");

// Collects the values of all Prefer lines in the order they were sent, since one request may carry
// several. Names are compared in lower case because header names are case-insensitive; the seven
// characters cut off are the name and its colon.
QList<QByteArray> Prefers(const ZelkTest::TLoopbackRequest& request)
{
  QList<QByteArray> prefers;
  for (const QByteArray& line : request.HeadLines)
    if (line.toLower().startsWith("prefer:"))
      prefers << line.mid(7).trimmed();
  return prefers;
}

// The order matters: the folder tests expect the client to read and list the folders in this
// sequence, and the failure case depends on which names come before and after junkemail.
const char* const WellKnown[] = {"inbox",
                                 "junkemail",
                                 "drafts",
                                 "sentitems",
                                 "deleteditems",
                                 "archive",
                                 "outbox",
                                 "clutter",
                                 "conversationhistory",
                                 "scheduled",
                                 "conflicts",
                                 "localfailures",
                                 "recoverableitemsdeletions",
                                 "searchfolders",
                                 "serverfailures",
                                 "syncissues"};

// A mailbox whose well-known folders all exist (empty but the Inbox) and whose root has the
// Inbox and "Projects" as children.
void ScriptFolderTree(TMockGraph& graph)
{
  for (const char* name : WellKnown)
  {
    // The Inbox comes from a fixture below, because it has a child folder and the others have
    // none.
    if (QLatin1String(name) == QLatin1String("inbox"))
      continue;
    // The id differs from the well-known name used in the address, so a test can tell whether the
    // client keeps the id from the answer: "drafts" is asked for and "AQMk_drafts" is listed.
    const QByteArray id = QByteArray("AQMk_") + name;
    graph.On("GET", "/v1.0/me/mailFolders/" + QByteArray(name), "200 OK",
             R"({"id":")" + id + R"(","displayName":")" + name +
               R"(","parentFolderId":"AQMkRoot","childFolderCount":0})");
    graph.On("GET", "/v1.0/me/mailFolders/" + id + "/childFolders", "200 OK", R"({"value":[]})");
  }
  graph.OnFixture("GET", "/v1.0/me/mailFolders/inbox", QStringLiteral("folder_inbox.json"));
  graph.OnFixture("GET", "/v1.0/me/mailFolders/AQMkInbox/childFolders", QStringLiteral("folder_inbox_children.json"));
  // The root is addressed by its well-known name, and its listing names the Inbox a second time,
  // which tests that the client does not list a folder twice.
  graph.OnFixture("GET", "/v1.0/me/mailFolders/msgfolderroot/childFolders",
                  QStringLiteral("folder_root_children.json"));
}

// Returns the ids in list order, so one comparison checks both which folders are listed and where
// each stands.
QStringList FolderIDs(const TOutlookCom& client)
{
  QStringList ids;
  for (int i = 0; i < client.MailFoldersCount(); ++i)
    ids << client.GetMailFolder(i)->ID();
  return ids;
}
}

TEST(OutlookComMailTest, ADeltaRunFromEmptyFollowsEveryLinkAndAsksTheFirstDeltaLinkOnceMore)
{
  // The token of the last delta link, however the link writes it.
  const std::vector<std::pair<QByteArray, QString>> links = {
    {"?$deltatoken=abc", "abc"}, {"?$deltatoken=abc&$select=id", "abc"}, {"?DeltaToken=abc", "abc"}, {"?$skip=1", ""}};
  // A new mock for each link keeps the recorded calls and the message list of one case out of the
  // next.
  for (const auto& [link, token] : links)
  {
    TMockGraph graph;
    graph.OnFixture("GET", DeltaPath.toUtf8(), QStringLiteral("delta_page1.json"));
    graph.OnFixture("GET", DeltaPath.toUtf8() + "?$skiptoken=p2", QStringLiteral("delta_page2.json"));
    // This is the address named by the delta link of the second page. Its answer carries one more
    // message and the link under test, whose token must become the result.
    graph.On("GET", DeltaPath.toUtf8() + "?$deltatoken=first", "200 OK",
             R"({"value":[{"id":"AAMkADQ5","subject":"Late"}],"@odata.deltaLink":"{base})" + DeltaPath.toUtf8() + link +
               "\"}");
    auto client = graph.Client();
    QStringList received;
    // The index runs on over page borders: the last message comes from the third request and still
    // gets 4, not 0.
    client->OnItemReceived = [&](TOutlookCom&, TOCMailMessage* message, int index) {
      received << QStringLiteral("%1:%2").arg(index).arg(message->ID());
    };
    EXPECT_EQ(client->LoadMailMessagesSync(QStringLiteral("F"), QString(), false, false), token) << link.constData();
    // The short field list is asked for; neither a page size nor the size expansion.
    const QString first = DeltaPath + QStringLiteral("?$select=") + QLatin1String(OCMessageShortSelect);
    // The links from the answers are followed as they are; the field list is added to the first
    // address and not to the later ones.
    EXPECT_EQ(graph.Calls(), (QStringList{"GET " + first, "GET " + DeltaPath + "?$skiptoken=p2",
                                          "GET " + DeltaPath + "?$deltatoken=first"}));
    EXPECT_EQ(received, (QStringList{"0:AAMkADQ1", "1:AAMkADQ2", "2:AAMkADQ3", "3:AAMkADQ0", "4:AAMkADQ5"}));
    ASSERT_EQ(client->MailMessagesCount(), 5);
    // The fourth entry arrives as a removal and is still listed, marked as deleted, so a caller
    // can apply it to its own store.
    EXPECT_TRUE(client->GetMailMessage(3)->IsDeleted());
    EXPECT_FALSE(client->GetMailMessage(0)->IsFullyLoaded());
    const auto requests = graph.Requests();
    // Change tracking is asked for on the first request and on the delta link, but not on the
    // skiptoken page between them. The page size goes with every request as a preference, not as
    // $top.
    EXPECT_EQ(Prefers(requests[0]), (QList<QByteArray>{"odata.track-changes", "odata.maxpagesize=1000"}));
    EXPECT_EQ(Prefers(requests[1]), (QList<QByteArray>{"odata.maxpagesize=1000"}));
    EXPECT_EQ(Prefers(requests[2]), (QList<QByteArray>{"odata.track-changes", "odata.maxpagesize=1000"}));
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer T0");
  }
}

TEST(OutlookComMailTest, ADeltaRunFromATokenOrWithTheStarReadsPagesAsAsked)
{
  TMockGraph graph;
  graph.OnFixture("GET", DeltaPath.toUtf8() + "?$deltatoken=abc", QStringLiteral("delta_page1.json"));
  graph.OnFixture("GET", DeltaPath.toUtf8() + "?$skiptoken=p2", QStringLiteral("delta_page2.json"));
  graph.On("GET", DeltaPath.toUtf8() + "?$deltatoken=first", "200 OK",
           R"({"value":[],"@odata.deltaLink":"{base})" + DeltaPath.toUtf8() + R"(?$deltatoken=def"})");
  auto client = graph.Client();
  // A saved token replaces the first request: the run starts at abc, follows the skiptoken page,
  // then asks the delta link "first" and returns "def". No field list is added, as the exact
  // address below shows.
  EXPECT_EQ(client->LoadMailMessagesSync(QStringLiteral("F"), QStringLiteral("abc"), true, false), "def");
  EXPECT_EQ(graph.Calls().first(), "GET " + DeltaPath + "?$deltatoken=abc");
  ASSERT_EQ(client->MailMessagesCount(), 4);
  // The third argument asks for whole messages, and the messages count as fully loaded even though
  // the address built from a token names no fields.
  EXPECT_TRUE(client->GetMailMessage(0)->IsFullyLoaded());

  // "*" walks the pages and makes nothing.
  graph.OnFixture("GET", DeltaPath.toUtf8() + "?$deltatoken=*", QStringLiteral("delta_page1.json"));
  // The four messages of the run before are gone afterwards, so the star run empties the list as
  // well as adding nothing to it.
  EXPECT_EQ(client->LoadMailMessagesSync(QStringLiteral("F"), QStringLiteral("*"), false, false), "def");
  EXPECT_EQ(client->MailMessagesCount(), 0);
  // The first run made three requests, so more than four in total means the star run went past its
  // first page.
  EXPECT_GT(graph.Calls().size(), 4);
}

TEST(OutlookComMailTest, APlainLoadSelectsAndExpandsOnceAndStopsWhenCancelled)
{
  TMockGraph graph;
  graph.On("GET", "/v1.0/me/mailFolders/F/messages", "200 OK",
           R"({"value":[{"id":"M1"}],"@odata.nextLink":"{base}/v1.0/me/mailFolders/F/messages?$skip=1"})");
  graph.On("GET", "/v1.0/me/mailFolders/F/messages?$skip=1", "200 OK", R"({"value":[{"id":"M2"}]})");
  auto client = graph.Client();
  // These two settings belong to the client and apply to the short load. The full load asks for
  // its own field list and the size expansion instead, as the address in calls[2] shows.
  client->Select = QStringLiteral("id,subject");
  client->Expand = QStringLiteral("empty");
  client->LoadMailMessages(QStringLiteral("F"), false, false);
  EXPECT_EQ(client->MailMessagesCount(), 2);
  client->LoadMailMessages(QStringLiteral("F"), true, false);
  const QStringList calls = graph.Calls();
  // Two loads of two pages each. Index 0 is therefore the first page of the short load and index 2
  // that of the full one; the assertion guards both accesses.
  ASSERT_EQ(calls.size(), 4);
  // With Expand set to "empty" the address has no $expand at all.
  EXPECT_EQ(calls[0], "GET /v1.0/me/mailFolders/F/messages?$top=1000&$select=id,subject");
  EXPECT_EQ(calls[2], QStringLiteral("GET /v1.0/me/mailFolders/F/messages?$top=1000&$select=") +
                        QLatin1String(OCMessageFullSelect) + QStringLiteral("&$expand=") +
                        QLatin1String(OCMessageSizeExpand));
  EXPECT_TRUE(Prefers(graph.Requests()[0]) == QList<QByteArray>{"odata.maxpagesize=1000"});

  // Cancelled while the first page is read: the second is never asked for.
  client->OnItemReceived = [](TOutlookCom& sender, TOCMailMessage*, int) { sender.CancelProgress(); };
  client->LoadMailMessages(QStringLiteral("F"), false, false);
  EXPECT_EQ(client->MailMessagesCount(), 1);
  EXPECT_EQ(graph.Calls().size(), 5);
}

TEST(OutlookComMailTest, AnExpiredTokenIsRenewedOnceAndTheSamePageAskedAgain)
{
  TMockGraph graph;
  // This must be scripted before the fixture for the same address: the first request gets the 401,
  // the repeated one gets the page.
  graph.OnRaw("GET", DeltaPath.toUtf8() + "?$skiptoken=p2", TMockGraph::Unauthorized());
  graph.OnFixture("GET", DeltaPath.toUtf8() + "?$skiptoken=p2", QStringLiteral("delta_page2.json"));
  graph.OnFixture("GET", DeltaPath.toUtf8(), QStringLiteral("delta_page1.json"));
  graph.On("GET", DeltaPath.toUtf8() + "?$deltatoken=first", "200 OK",
           R"({"value":[],"@odata.deltaLink":"{base})" + DeltaPath.toUtf8() + R"(?$deltatoken=n"})");
  auto client = graph.Client();
  EXPECT_EQ(client->LoadMailMessagesSync(QStringLiteral("F"), QString(), false, false), "n");
  // The page before is not read again, and the token renewal does not show up in the recorded
  // calls, so the two equal addresses follow each other directly.
  EXPECT_EQ(graph.Calls().mid(1, 2),
            (QStringList{"GET " + DeltaPath + "?$skiptoken=p2", "GET " + DeltaPath + "?$skiptoken=p2"}));
  // The mock's clients start with T0; T1 is what its token answer gives, and the client keeps it
  // for later calls.
  EXPECT_EQ(client->AccessToken(), "T1");

  // A page that fails otherwise ends the run with the service's message and no token.
  TMockGraph failing;
  failing.On("GET", DeltaPath.toUtf8(), "400 Bad Request",
             R"({"error":{"code":"SyncStateNotFound","message":"The sync state is not valid."}})");
  auto second = failing.Client();
  try
  {
    second->LoadMailMessagesSync(QStringLiteral("F"), QString(), false, false);
    // Reached when no exception came; without it a run that swallowed the error would pass the
    // test.
    FAIL() << "an error answer must fail the run";
  }
  catch (const Exception& e)
  {
    EXPECT_EQ(e.Message(), "The sync state is not valid.");
  }
}

TEST(OutlookComMailTest, TheFolderTreeReadsTheWellKnownFoldersThenTheRootsChildrenOnceEach)
{
  TMockGraph graph;
  ScriptFolderTree(graph);
  auto client = graph.Client();
  client->LoadMailFolders(QString(), true, true);
  EXPECT_TRUE(client->MailFoldersComplete());
  // Children follow their parent, so Invoices stands right behind the Inbox and before the other
  // well-known folders. Projects comes last because the root's listing alone names it.
  QStringList expected{"AQMkInbox", "AQMkInvoices"};
  for (const char* name : WellKnown)
    if (QLatin1String(name) != QLatin1String("inbox"))
      expected << QStringLiteral("AQMk_") + QLatin1String(name);
  expected << QStringLiteral("AQMkProjects");
  EXPECT_EQ(FolderIDs(*client), expected);
  const TOCMailFolder* inbox = client->GetMailFolder(QStringLiteral("AQMkInbox"));
  EXPECT_EQ(inbox->FolderType(), ocmftInbox);
  // The folder was read at the start under its well-known name; the later listing updates that
  // same entry rather than adding another, and the folder keeps its type.
  EXPECT_EQ(inbox->UnreadItemCount(), 5);  // refreshed from the root's listing
  // The type comes from the well-known name the folder was asked by, not from its position in the
  // list.
  EXPECT_EQ(client->GetMailFolder(QStringLiteral("AQMk_syncissues"))->FolderType(), ocmftSyncIssues);
  EXPECT_EQ(client->GetMailFolder(QStringLiteral("AQMkInvoices"))->Level(), 1);
  // Well-known folders are the top level, so the Inbox is 0 and its child Invoices 1.
  EXPECT_EQ(inbox->Level(), 0);
  EXPECT_EQ(graph.Calls().first(), "GET /v1.0/me/mailFolders/inbox");
  EXPECT_EQ(graph.Calls().last(), "GET /v1.0/me/mailFolders/msgfolderroot/childFolders?$top=1000");
}

TEST(OutlookComMailTest, AWellKnownFolderTheMailboxLacksIsLeftOutAndAFailedReadLeavesTheListIncomplete)
{
  struct TCase
  {
    const char* name;
    QByteArray answer;
    bool whole;  // the list complete and the root's children read
  };
  // A 404 means the mailbox has no such folder and the read goes on. A 500 says nothing about the
  // folder, so the read stops there and the list must not pass as complete.
  const std::vector<TCase> cases = {
    {"404", TMockGraph::NotFound(), true},
    {"500", TMockGraph::Json("500 Internal Server Error", R"({"error":{"code":"x","message":"Busy"}})"), false},
  };
  for (const TCase& c : cases)
  {
    TMockGraph graph;
    // Scripted before the whole tree, which scripts the same address again: the first request gets
    // this answer.
    graph.OnRaw("GET", "/v1.0/me/mailFolders/junkemail", c.answer);
    ScriptFolderTree(graph);
    auto client = graph.Client();
    // A failed read does not throw here; the caller has to look at MailFoldersComplete and
    // MailFoldersError to learn about it.
    client->LoadMailFolders(QString(), true, true);
    EXPECT_EQ(client->MailFoldersComplete(), c.whole) << c.name;
    EXPECT_EQ(client->MailFoldersError().isEmpty(), c.whole) << c.name;
    const QStringList ids = FolderIDs(*client);
    EXPECT_FALSE(ids.contains("AQMk_junkemail")) << c.name;
    // The Inbox is read before junkemail, so it is listed in both cases. Drafts comes after it and
    // is missing once the read has stopped, as is Projects from the root's listing.
    EXPECT_TRUE(ids.contains("AQMkInbox")) << c.name;
    EXPECT_EQ(ids.contains("AQMkProjects"), c.whole) << c.name;
    EXPECT_EQ(ids.contains("AQMk_drafts"), c.whole) << c.name;
    // A fresh, whole read counts as complete again.
    TMockGraph whole;
    ScriptFolderTree(whole);
    TOutlookCom again(whole.Base(), whole.Base());
    // A client built directly from the address has no token yet, unlike one taken from the mock,
    // so it is given one here.
    again.SetAccessToken(QStringLiteral("T0"));
    again.LoadMailFolders(QString(), false, true);
    EXPECT_TRUE(again.MailFoldersComplete());
  }
}

TEST(OutlookComMailTest, FoldersAreCreatedAfterTheirParentAndDeletedWithTheirBranch)
{
  TMockGraph graph;
  graph.On("GET", "/v1.0/me/mailFolders/P/childFolders", "200 OK",
           R"({"value":[{"id":"A","parentFolderId":"P"},{"id":"B","parentFolderId":"P","childFolderCount":1}]})");
  graph.On("GET", "/v1.0/me/mailFolders/B/childFolders", "200 OK", R"({"value":[{"id":"C","parentFolderId":"B"}]})");
  graph.On("GET", "/v1.0/me/mailFolders/P", "200 OK", R"({"id":"P","displayName":"Parent"})");
  graph.On("POST", "/v1.0/me/mailFolders/A/childFolders", "201 Created",
           R"({"id":"N","displayName":"New","parentFolderId":"A"})");
  graph.On("DELETE", "/v1.0/me/mailFolders/B", "204 No Content", {});
  graph.On("POST", "/v1.0/me/mailFolders/P/move", "200 OK", R"({"id":"P","parentFolderId":"X"})");
  auto client = graph.Client();
  // P has to be listed before its children are loaded: the levels checked below are counted from
  // it.
  client->LoadMailFolderByID(QStringLiteral("P"));
  client->LoadMailFolders(QStringLiteral("P"), true, false);
  // B reports one child and is followed down to C, which is listed directly behind it. A reports
  // none.
  EXPECT_EQ(FolderIDs(*client), (QStringList{"P", "A", "B", "C"}));
  const TOCMailFolder* made = client->CreateMailFolder(QStringLiteral("New"), QStringLiteral("A"));
  ASSERT_NE(made, nullptr);
  // The new folder goes behind its parent A and before A's sibling B, not to the end of the list.
  EXPECT_EQ(FolderIDs(*client), (QStringList{"P", "A", "N", "B", "C"}));
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object()["displayName"].toString(), "New");
  // P is level 0, A is 1, so a folder made in A is 2.
  EXPECT_EQ(made->Level(), 2);

  // One DELETE for B is scripted, yet C leaves the list too: what lies under a folder goes with
  // it.
  client->DeleteMailFolder(client->GetMailFolder(QStringLiteral("B")), false);
  EXPECT_EQ(FolderIDs(*client), (QStringList{"P", "A", "N"}));
  // Takes everything below P off the list and leaves P itself, unlike the call above, which
  // removes the named folder as well.
  client->DeleteMailFolderBranch(QStringLiteral("P"), false);
  EXPECT_EQ(FolderIDs(*client), (QStringList{"P"}));

  // A top-level folder moved to the root is where it is already: nothing is sent.
  const int before = graph.Calls().size();
  // An empty target stands for the root.
  client->MoveMailFolder(client->GetMailFolder(QStringLiteral("P")), QString());
  EXPECT_EQ(graph.Calls().size(), before);
  client->MoveMailFolder(client->GetMailFolder(QStringLiteral("P")), QStringLiteral("X"));
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object()["destinationId"].toString(), "X");
  // The parent id follows the move, even though no folder X is listed.
  EXPECT_EQ(client->GetMailFolder(0)->RawParentFolderID(), "X");
}

TEST(OutlookComMailTest, MessagesAreImportedMovedAndReadAsMIME)
{
  TMockGraph graph;
  // Read from a fixture file. The assertion after it matters because an unreadable file would give
  // empty bytes, and the comparisons with eml would then prove little.
  const QByteArray eml = [] {
    QFile file(ZelkTest::FixturePath(QStringLiteral("services/graph/fixtures/plans.eml")));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }();
  ASSERT_FALSE(eml.isEmpty());
  graph.On("POST", "/v1.0/me/messages", "201 Created", R"({"id":"AAMkNew","subject":"Plans for Zürich"})");
  // The answer names two ids. The one in the Location header wins, cut out of messages('...'), so
  // the move below returns "AAMk=" and not "ignored".
  graph.On("POST", "/v1.0/me/messages/AAMk1/move", "201 Created", R"({"id":"ignored"})",
           "Location: {base}/v1.0/Users('u1')/messages('AAMk=')\r\n");
  // This Location points at no message and the body has no id, so the copy succeeds but returns an
  // empty id.
  graph.On("POST", "/v1.0/me/messages/AAMk2/copy", "201 Created", R"({})", "Location: {base}/v1.0/me/folders\r\n");
  graph.OnRaw("GET", "/v1.0/me/messages/AAMk1/$value",
              ZelkTest::LoopbackRequestServer::Response("200 OK", eml, "Content-Type: text/plain\r\n"));
  auto client = graph.Client();

  const TOCMailMessage* imported = client->ImportMailMessage(eml, true);
  ASSERT_NE(imported, nullptr);
  EXPECT_EQ(imported->Subject(), "Plans for Zürich");
  const auto post = graph.Requests().last();
  EXPECT_EQ(post.Header("Content-Type"), "text/plain");
  // The message goes as base64 text under the type text/plain; decoding it must give back the file
  // byte for byte.
  EXPECT_EQ(QByteArray::fromBase64(post.Body), eml);
  EXPECT_TRUE(post.Path.startsWith("/v1.0/me/messages?$select=body,categories,"));

  EXPECT_EQ(client->MoveMailMessageByID(QStringLiteral("AAMk1"), QStringLiteral("F2")), "AAMk=");
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object()["destinationId"].toString(), "F2");
  EXPECT_EQ(client->CopyMailMessageByID(QStringLiteral("AAMk2"), QString()), QString());
  // An empty target is sent as the name of the root folder, not as an empty destination.
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object()["destinationId"].toString(),
            "msgfolderroot");

  EXPECT_EQ(client->LoadMIME(QStringLiteral("AAMk1")), eml);
  const int asked = graph.Calls().size();
  // An empty id gives empty bytes without asking the service.
  EXPECT_TRUE(client->LoadMIME(QString()).isEmpty());
  EXPECT_EQ(graph.Calls().size(), asked);
}

TEST(OutlookComMailTest, ASearchPagesByTwentyFiveAndRepeatsAPageOnceAfterA401)
{
  TMockGraph graph;
  QList<int> offsets;
  std::mutex lock;
  bool refused = false;
  // Plays a mailbox with 60 hits served 25 at a time. The lock covers the list of offsets and the
  // flag, which outlive the single request.
  graph.Handle("POST", "/v1.0/search/query", [&](const ZelkTest::TLoopbackRequest& request) {
    const QJsonObject asked = QJsonDocument::fromJson(request.Body).object()["requests"].toArray()[0].toObject();
    const int from = asked["from"].toInt();
    std::lock_guard guard(lock);
    offsets << from;
    // Refuses the second page one time. The offset is noted before this check, so the refused
    // request and its repetition both appear in the list.
    if (from == 25 && !refused)
    {
      refused = true;
      return TMockGraph::Unauthorized();
    }
    QJsonArray hits;
    // The last page is short: from 50 it runs to 59 and gives ten hits.
    for (int i = from; i < std::min(from + 25, 60); ++i)
      hits.append(QJsonObject{{"hitId", i == 0 ? QStringLiteral("AA+b/c=") : QStringLiteral("H%1").arg(i)}});
    // True for the offsets 0 and 25, since 25 and 50 are below 60, and false for 50, which ends
    // the search after the third page.
    const QJsonObject container{{"hits", hits}, {"moreResultsAvailable", from + 25 < 60}};
    const QJsonObject reply{{"value", QJsonArray{QJsonObject{{"hitsContainers", QJsonArray{container}}}}}};
    return TMockGraph::Json("200 OK", QJsonDocument(reply).toJson());
  });
  auto client = graph.Client();
  const QStringList ids = client->MailSearch(QStringLiteral("plans")).split(',');
  // The repeated 25 shows that the search resumes at the refused page; starting over would give 0
  // again, and moving on would lose 25 hits.
  EXPECT_EQ(offsets, (QList<int>{0, 25, 25, 50}));
  ASSERT_EQ(ids.size(), 60);
  // The ids are rewritten for use in addresses: plus becomes an underscore and the slash a hyphen.
  // This is the reverse of the usual base64url alphabet, so a ready-made conversion would give a
  // wrong id.
  EXPECT_EQ(ids[0], "AA_b-c=");
  EXPECT_EQ(ids[59], "H59");
  const QJsonObject first =
    QJsonDocument::fromJson(graph.Requests()[0].Body).object()["requests"].toArray()[0].toObject();
  EXPECT_EQ(first["query"].toObject()["queryString"].toString(), "plans");
  EXPECT_EQ(first["size"].toInt(), 25);
  EXPECT_EQ(first["entityTypes"].toArray()[0].toString(), "message");

  // This error is replaced by a text of the client's own, unlike the failing delta run above,
  // where the service's message is passed on.
  TMockGraph personal;
  personal.On("POST", "/v1.0/search/query", "400 Bad Request",
              R"({"error":{"code":"AuthenticationError","message":"SearchRequest Invalid"}})");
  try
  {
    personal.Client()->MailSearch(QStringLiteral("x"));
    FAIL() << "a personal account cannot search";
  }
  catch (const Exception& e)
  {
    EXPECT_EQ(e.Message(),
              "This feature is not available for personal Microsoft accounts (only works on work or school accounts).");
  }
}

TEST(OutlookComMailTest, AttachmentsGoInOnePostOrThroughAnUploadSessionInPieces)
{
  TMockGraph graph;
  QByteArray received;
  QList<QByteArray> ranges;
  QList<QByteArray> authorizations;
  std::mutex lock;
  // The session answer gives a separate upload address. Only the PUT handler below knows it, so
  // the pieces must go there and not to the attachments address.
  graph.On(
    "POST", "/v1.0/me/messages/M/attachments/createUploadSession", "200 OK",
    R"({"uploadUrl":"{base}/upload/s1","expirationDateTime":"2030-01-01T00:00:00Z","nextExpectedRanges":["0-"]})");
  graph.Handle("PUT", "/upload/s1", [&](const ZelkTest::TLoopbackRequest& request) {
    std::lock_guard guard(lock);
    ranges << request.Header("Content-Range");
    authorizations << request.Header("Authorization");
    // Pieces are appended in order of arrival, so comparing the sum with the source checks both
    // their content and their order.
    received += request.Body;
    // Until all 5000000 bytes are there the answer names the next offset; after the last piece it
    // is a 201 whose Location leads to the finished attachment. The client reads A9 from that
    // address.
    if (received.size() < 5000000)
      return TMockGraph::Json("200 OK",
                              R"({"nextExpectedRanges":[")" + QByteArray::number(received.size()) + R"(-"]})");
    return TMockGraph::Json("201 Created", "{}",
                            "Location: " + graph.Base().toUtf8() + "/v1.0/me/messages/M/attachments/A9\r\n");
  });
  graph.On("GET", "/v1.0/me/messages/M/attachments/A9", "200 OK",
           R"({"id":"A9","name":"big.bin","contentType":"application/octet-stream","size":5000000})");
  graph.Handle("POST", "/v1.0/me/messages/M/attachments", [&](const ZelkTest::TLoopbackRequest& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.Body).object();
    std::lock_guard guard(lock);
    // Replaces what the upload before it collected, so the comparison for the small file sees its
    // bytes alone.
    received = QByteArray::fromBase64(body["contentBytes"].toString().toLatin1());
    return TMockGraph::Json("201 Created",
                            R"({"id":"A1","name":")" + body["name"].toString().toUtf8() + R"(","size":3145728})");
  });
  auto client = graph.Client();
  graph.On("GET", "/v1.0/me/messages/M", "200 OK", R"({"id":"M"})");
  TOCMailMessage* message = client->LoadMailMessage(QStringLiteral("M"), false);
  ASSERT_NE(message, nullptr);

  QByteArray big(5000000, '\0');
  for (int i = 0; i < big.size(); ++i)
    big[i] = char((i * 7919) >> 3);
  const TOCAttachment* uploaded = message->UploadAttachment(big, QStringLiteral("big.bin"));
  ASSERT_NE(uploaded, nullptr);
  EXPECT_EQ(uploaded->ID(), "A9");
  // The range includes both ends, so the first piece is 4194305 bytes and the second the remaining
  // 805695, together 5000000.
  EXPECT_EQ(ranges, (QList<QByteArray>{"bytes 0-4194304/5000000", "bytes 4194305-4999999/5000000"}));
  // The upload address is used without the access token, so both pieces arrive with no
  // Authorization header.
  EXPECT_EQ(authorizations, (QList<QByteArray>{"", ""}));
  EXPECT_TRUE(received == big);

  // This is 3 times 1024 times 1024 bytes, a size that still goes in one POST as base64 inside
  // JSON.
  const QByteArray small = big.left(3145728);
  const TOCAttachment* posted = message->UploadAttachment(small, QStringLiteral("small.bin"));
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->Name(), "small.bin");
  EXPECT_TRUE(received == small);
  EXPECT_EQ(message->AttachmentsCount(), 2);
  // One session in total, the one for the big file: the small one did not open another.
  EXPECT_EQ(graph.Calls().filter("createUploadSession").size(), 1);
}

TEST(OutlookComMailTest, TheTrafficLogOfMailOperationsHoldsNoToken)
{
  // The mock's token answer is set here so that each secret has a text that can be searched for in
  // the log.
  TMockGraph graph(R"({"access_token":"secret-access-1","refresh_token":"secret-refresh-1"})");
  // The 401 forces a renewal, so the old token, the new one and the refresh token all take part in
  // the logged calls.
  graph.OnRaw("GET", "/v1.0/me/mailFolders/inbox", TMockGraph::Unauthorized());
  graph.OnFixture("GET", "/v1.0/me/mailFolders/inbox", QStringLiteral("folder_inbox.json"));
  graph.On("GET", "/v1.0/me/mailFolders/AQMkInbox/messages", "200 OK", R"({"value":[{"id":"M1"}]})");
  auto client = graph.Client();
  client->SetAccessToken(QStringLiteral("secret-access-0"));
  QStringList log;
  client->SetLog([&](const QString& line) { log << line; });
  ASSERT_NE(client->LoadMailFolderByID(QStringLiteral("inbox")), nullptr);
  client->LoadMailMessages(QStringLiteral("AQMkInbox"), false, false);
  const QString all = log.join('\n');
  // Guards the checks below: an empty log would hold no token either and would pass them.
  EXPECT_TRUE(all.contains("Authorization")) << "the traffic is logged";
  EXPECT_FALSE(all.contains("secret-access-0"));
  EXPECT_FALSE(all.contains("secret-access-1"));
  EXPECT_FALSE(all.contains("secret-refresh-1"));
  EXPECT_EQ(client->MailMessagesCount(), 1);
  // The renewed token is in use, so its absence from the log is not because the renewal did not
  // happen.
  EXPECT_EQ(client->AccessToken(), "secret-access-1");
}

TEST(OutlookComMailTest, AStoredMessageSendsItsChangesAndKeepsThemWhenTheStoreFails)
{
  TMockGraph graph;
  graph.On("GET", "/v1.0/me/messages/AAMkADQ1", "200 OK", graph.Fixture(QStringLiteral("message_full.json")));
  // The two PATCH answers are used up in order: the first Store meets the 503, the second the 200.
  graph.On("PATCH", "/v1.0/me/messages/AAMkADQ1", "503 Service Unavailable",
           R"({"error":{"code":"ErrorServerBusy","message":"The server is busy."}})");
  graph.On("PATCH", "/v1.0/me/messages/AAMkADQ1", "200 OK",
           R"({"id":"AAMkADQ1","subject":"Figures","isRead":false,"categories":["Red","Project X"]})");
  auto client = graph.Client();
  TOCMailMessage* message = client->LoadMailMessage(QStringLiteral("AAMkADQ1"), false);
  ASSERT_NE(message, nullptr);
  // The same fixture answers the short and the full read, so this state depends on what was asked
  // for, not on what the answer held.
  EXPECT_FALSE(message->IsFullyLoaded());
  // The body is not part of a short read: asking for it reads the whole message once.
  EXPECT_EQ(message->BodyContent(), "<p>Hello</p>\r\n<p>Bye</p>");
  EXPECT_TRUE(message->IsFullyLoaded());
  message->BodyContent();
  // One short read and one full read; the second call for the body is answered from memory.
  EXPECT_EQ(graph.Calls().size(), 2);

  message->SetSubject(QStringLiteral("Figures"));
  message->SetIsRead(false);
  EXPECT_THROW(message->Store(), Exception);
  // The failed store keeps the marks of both fields, so calling Store again sends the same changes
  // without setting them once more. They are cleared after the store that succeeds.
  EXPECT_EQ(message->ChangedFields(), mmfSubject | mmfIsRead);
  EXPECT_EQ(message->InternetMessageHeaders().size(), 2);
  message->Store();
  const auto patch = graph.Requests().last();
  EXPECT_EQ(patch.Method, "PATCH");
  EXPECT_TRUE(patch.Path.startsWith("/v1.0/me/messages/AAMkADQ1?$select=body,categories,"));
  // The body holds the changed fields and nothing else, so a store does not overwrite what others
  // changed in the remaining ones.
  EXPECT_EQ(QJsonDocument::fromJson(patch.Body).object(), (QJsonObject{{"subject", "Figures"}, {"isRead", false}}));
  EXPECT_EQ(message->ChangedFields(), 0);
  EXPECT_EQ(message->Subject(), "Figures");
  // The reply has no header lines; those of the message stay.
  EXPECT_EQ(message->InternetMessageHeaders().size(), 2);

  // The second argument puts the new message in front. The pointer to the loaded message is still
  // used afterwards, so inserting must not move the objects themselves.
  TOCMailMessage* draft = client->NewMailMessage(QStringLiteral("Drafts1"), true);
  EXPECT_EQ(client->GetMailMessage(0), draft);
  // The draft has no id yet, so there is nothing to ask for; the calls throw instead of returning
  // quietly. The same goes for a missing attachment or stream below.
  EXPECT_THROW(draft->ReloadMessage(), Exception);
  EXPECT_THROW(draft->LoadAttachments(), Exception);
  EXPECT_THROW(message->DownloadAttachment(nullptr, nullptr), Exception);
  EXPECT_THROW(message->DeleteAttachment(nullptr), Exception);
}

TEST(OutlookComMailTest, AttachmentsAreListedPageByPageDownloadedAndDeleted)
{
  TMockGraph graph;
  // The first page mixes a file with an attached item. The item I1 is left out of the list, so two
  // pages with three entries give two attachments.
  graph.On(
    "GET", "/v1.0/me/messages/M/attachments", "200 OK",
    R"({"value":[{"@odata.type":"#microsoft.graph.fileAttachment","id":"A1","name":"a.pdf","size":10,"isInline":false},)"
    R"({"@odata.type":"#microsoft.graph.itemAttachment","id":"I1","name":"forwarded"}],)"
    R"("@odata.nextLink":"{base}/v1.0/me/messages/M/attachments?$skip=2"})");
  graph.On(
    "GET", "/v1.0/me/messages/M/attachments?$skip=2", "200 OK",
    R"({"value":[{"@odata.type":"#microsoft.graph.fileAttachment","id":"A2","name":"logo.png","isInline":true}]})");
  // The explicit length of 10 is needed because the content has a zero byte: eight characters,
  // then 0x00 and 0xff. Without it the array would end at the zero.
  graph.OnRaw("GET", "/v1.0/me/messages/M/attachments/A1/$value",
              ZelkTest::LoopbackRequestServer::Response("200 OK", QByteArray("%PDF-1.4\x00\xff", 10),
                                                        "Content-Type: application/octet-stream\r\n"));
  graph.OnRaw("DELETE", "/v1.0/me/messages/M/attachments/A2",
              ZelkTest::LoopbackRequestServer::Response("204 No Content", {}));
  graph.On("GET", "/v1.0/me/messages/M", "200 OK", R"({"id":"M"})");
  auto client = graph.Client();
  TOCMailMessage* message = client->LoadMailMessage(QStringLiteral("M"), true);
  ASSERT_NE(message, nullptr);
  message->LoadAttachments();
  ASSERT_EQ(message->AttachmentsCount(), 2);
  EXPECT_EQ(message->Attachments(0)->Size(), 10);
  // Index 1 is A2 from the second page, so this also shows that the next link was followed.
  EXPECT_TRUE(message->Attachments(1)->IsInline());
  QBuffer stream;
  stream.open(QIODevice::WriteOnly);
  message->DownloadAttachment(message->Attachments(0), &stream);
  // Compares all ten bytes, so a download that stopped at the zero byte or converted the content
  // as text would fail.
  EXPECT_EQ(stream.data(), QByteArray("%PDF-1.4\x00\xff", 10));
  // The entry leaves the list once the service has confirmed, and the one before it keeps its
  // index.
  message->DeleteAttachment(message->Attachments(1));
  ASSERT_EQ(message->AttachmentsCount(), 1);
  EXPECT_EQ(message->Attachments(0)->ID(), "A1");
}

TEST(OutlookComMailTest, MasterCategoriesAreListedCreatedRecolouredAndDeleted)
{
  TMockGraph graph;
  graph.OnFixture("GET", "/v1.0/me/outlook/masterCategories", QStringLiteral("categories.json"));
  graph.On("POST", "/v1.0/me/outlook/masterCategories", "201 Created",
           R"({"id":"new-1","displayName":"Büro","color":"preset24"})");
  graph.On("PATCH", "/v1.0/me/outlook/masterCategories/7b1c2e3f-0000-4a00-9000-000000000002", "200 OK",
           R"({"id":"7b1c2e3f-0000-4a00-9000-000000000002","displayName":"Travel","color":"preset3"})");
  graph.OnRaw("DELETE", "/v1.0/me/outlook/masterCategories/new-1",
              ZelkTest::LoopbackRequestServer::Response("204 No Content", {}));
  auto client = graph.Client();
  client->LoadCategories();
  ASSERT_EQ(client->CategoriesCount(), 3);
  EXPECT_EQ(client->GetCategory(0)->Color(), occpPreset0);
  EXPECT_EQ(client->GetCategory(1)->Color(), occpPreset7);
  // A category without a colour is a regular value of its own and is not mapped to the first
  // preset.
  EXPECT_EQ(client->GetCategory(2)->Color(), occpNone);
  EXPECT_EQ(graph.Calls().last(), "GET /v1.0/me/outlook/masterCategories?$top=1000");

  TOCCategory* made = client->NewCategory(QStringLiteral("Büro"), occpPreset24);
  // Creating the object sends nothing; the single call so far is the listing. Store makes the
  // POST, because there is no id yet.
  EXPECT_EQ(graph.Calls().size(), 1);
  made->Store();
  // Parsing turns the escapes back into the letter, so this comparison alone would not show how it
  // was sent; the check on the raw bytes does. C3 BC is ü in UTF-8.
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object(),
            (QJsonObject{{"displayName", QStringLiteral("Büro")}, {"color", "preset24"}}));
  EXPECT_FALSE(graph.Requests().last().Body.contains("\xc3\xbc")) << "non-ASCII goes as escapes";
  EXPECT_EQ(made->ID(), "new-1");

  TOCCategory* travel = client->GetCategory(1);
  travel->SetColor(occpPreset3);
  travel->Store();
  // A stored category is sent with PATCH and the changed colour alone, without its name.
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object(), (QJsonObject{{"color", "preset3"}}));
  EXPECT_EQ(travel->Color(), occpPreset3);

  client->DeleteCategory(made, false);
  EXPECT_EQ(graph.Calls().last(), "DELETE /v1.0/me/outlook/masterCategories/new-1");
  EXPECT_EQ(client->CategoriesCount(), 3);
  const int asked = graph.Calls().size();
  // The new category was not stored, so it has no id and is dropped from the list without a
  // request.
  client->DeleteCategory(client->NewCategory(QStringLiteral("Local"), occpNone), false);
  EXPECT_EQ(graph.Calls().size(), asked);
  EXPECT_EQ(client->CategoriesCount(), 3);
}

TEST(OutlookComMailTest, CalendarsAreListedWithTheirColoursAndChangedByWhatDiffers)
{
  TMockGraph graph;
  graph.OnFixture("GET", "/v1.0/me/calendars", QStringLiteral("calendars.json"));
  graph.On("PATCH", "/v1.0/me/calendars/AAMkCal2", "200 OK",
           R"({"id":"AAMkCal2","name":"Holidays","color":"lightTeal","canEdit":false})");
  graph.On("POST", "/v1.0/me/calendars", "201 Created", R"({"id":"AAMkNew","name":"Team"})");
  graph.On("GET", "/v1.0/me/calendars/AAMkNew", "200 OK",
           R"({"id":"AAMkNew","name":"Team","color":"lightGreen","hexColor":"#00ff00"})");
  graph.OnRaw("DELETE", "/v1.0/me/calendars/AAMkCal3", ZelkTest::LoopbackRequestServer::Response("204 No Content", {}));
  auto client = graph.Client();
  client->LoadCalendars();
  ASSERT_EQ(client->CalendarsCount(), 3);
  // Colours are numbers in the client and names in the service. A name it does not know becomes
  // occcUnknown instead of failing the load.
  EXPECT_EQ(client->GetCalendar(0)->Color(), -1);
  EXPECT_EQ(client->GetCalendar(1)->Color(), 8);
  EXPECT_FALSE(client->GetCalendar(1)->CanEdit());
  EXPECT_EQ(client->GetCalendar(2)->Color(), occcUnknown);
  const auto list = graph.Requests().first();
  EXPECT_EQ(list.Path, "/v1.0/me/calendars?$top=1000&$select=id,name,canEdit,changeKey,color,hexColor");
  EXPECT_EQ(Prefers(list), QList<QByteArray>{"odata.maxpagesize=1000"});

  TOCCalendar* holidays = client->GetCalendar(QStringLiteral("AAMkCal2"));
  const int asked = graph.Calls().size();
  // The calendar already has this name and colour 8, so there is nothing to send. In the next call
  // occcNoColor means that the colour is to be left alone, not removed.
  client->ChangeCalendar(holidays, QStringLiteral("Holidays"), 8);
  client->ChangeCalendar(holidays, QStringLiteral("Holidays"), occcNoColor);
  EXPECT_EQ(graph.Calls().size(), asked);
  client->ChangeCalendar(holidays, QStringLiteral("Holidays"), 5);
  // The unchanged name stays out of the request, and 5 is sent as "lightTeal".
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object(), (QJsonObject{{"color", "lightTeal"}}));
  EXPECT_EQ(holidays->Color(), 5);

  const TOCCalendar* made = client->CreateCalendar(QStringLiteral("Team"), occcNoColor);
  ASSERT_NE(made, nullptr);
  const auto requests = graph.Requests();
  // Creating takes two requests: the POST with the name and a read of the new calendar. The POST
  // is therefore the second from the end; its answer had no colour, which comes from the read.
  EXPECT_EQ(QJsonDocument::fromJson(requests[requests.size() - 2].Body).object(), (QJsonObject{{"name", "Team"}}));
  EXPECT_EQ(made->Color(), 1);
  EXPECT_EQ(made->HexColor(), "#00ff00");

  client->DeleteCalendar(client->GetCalendar(QStringLiteral("AAMkCal3")), false);
  // Three listed, one created, one deleted. Looking up the deleted id gives null.
  EXPECT_EQ(client->CalendarsCount(), 3);
  EXPECT_EQ(client->GetCalendar(QStringLiteral("AAMkCal3")), nullptr);
}

TEST(OutlookComMailTest, ToDoListsAndContactFoldersAreListedAndListsChanged)
{
  TMockGraph graph;
  graph.OnFixture("GET", "/v1.0/me/todo/lists", QStringLiteral("todo_lists.json"));
  graph.On("POST", "/v1.0/me/todo/lists", "201 Created",
           R"({"id":"AAMkList4","displayName":"Trip","wellknownListName":"none"})");
  graph.On("PATCH", "/v1.0/me/todo/lists/AAMkList3", "200 OK", R"({"id":"AAMkList3","displayName":"Groceries"})");
  graph.OnRaw("DELETE", "/v1.0/me/todo/lists/AAMkList4",
              ZelkTest::LoopbackRequestServer::Response("204 No Content", {}));
  graph.OnFixture("GET", "/v1.0/me/contactFolders", QStringLiteral("contact_folders.json"));
  // The next link in the fixture leads here, so the third contact folder checks that paging works
  // for this list too.
  graph.On("GET", "/v1.0/me/contactFolders?$skip=2", "200 OK", R"({"value":[{"id":"AAMkCF3","displayName":"Club"}]})");
  auto client = graph.Client();

  client->LoadTaskFolders();
  ASSERT_EQ(client->TaskFoldersCount(), 3);
  EXPECT_TRUE(client->GetTaskFolder(0)->IsDefaultFolder());
  EXPECT_FALSE(client->GetTaskFolder(1)->IsDefaultFolder());
  // The list of flagged mails is recognised as such and must not be taken for the default list.
  EXPECT_TRUE(client->GetTaskFolder(1)->IsFlaggedEmailsFolder());
  EXPECT_FALSE(client->GetTaskFolder(2)->IsDefaultFolder() || client->GetTaskFolder(2)->IsFlaggedEmailsFolder());
  EXPECT_EQ(graph.Calls().last(), "GET /v1.0/me/todo/lists?$top=1000");

  TOCTaskFolder* trip = client->CreateTaskFolder(QStringLiteral("Trip"));
  ASSERT_NE(trip, nullptr);
  EXPECT_EQ(trip->ID(), "AAMkList4");
  TOCTaskFolder* shopping = client->GetTaskFolder(QStringLiteral("AAMkList3"));
  const int asked = graph.Calls().size();
  // The name is the one the list already has, so no request follows.
  client->RenameTaskFolder(shopping, QStringLiteral("Shopping"));
  EXPECT_EQ(graph.Calls().size(), asked);
  client->RenameTaskFolder(shopping, QStringLiteral("Groceries"));
  EXPECT_EQ(QJsonDocument::fromJson(graph.Requests().last().Body).object(),
            (QJsonObject{{"displayName", "Groceries"}}));
  EXPECT_EQ(shopping->Name(), "Groceries");
  client->DeleteTaskFolder(trip, false);
  EXPECT_EQ(client->TaskFoldersCount(), 3);
  EXPECT_EQ(graph.Calls().last(), "DELETE /v1.0/me/todo/lists/AAMkList4");

  client->LoadContactFolders();
  ASSERT_EQ(client->ContactFoldersCount(), 3);
  EXPECT_EQ(client->GetContactFolder(QStringLiteral("AAMkCF2"))->DisplayName(), "Suppliers");
  EXPECT_EQ(client->GetContactFolder(0)->ParentFolderID(), "AAMkContacts");
  // An answer without a parent id gives an empty string, while the folders of the first page keep
  // theirs.
  EXPECT_EQ(client->GetContactFolder(QStringLiteral("AAMkCF3"))->ParentFolderID(), QString());
}

TEST(OutlookComMailTest, MessagesAreSentCopiedAndDeletedAndAFolderCopiedWithItsSubtree)
{
  TMockGraph graph;
  graph.OnRaw("POST", "/v1.0/me/messages/M1/send", ZelkTest::LoopbackRequestServer::Response("202 Accepted", {}));
  graph.OnRaw("POST", "/v1.0/me/sendMail", ZelkTest::LoopbackRequestServer::Response("202 Accepted", {}));
  graph.On("POST", "/v1.0/me/messages/M1/copy", "201 Created", R"({"id":"M1copy","parentFolderId":"F2"})");
  graph.On("POST", "/v1.0/me/messages/M1/move", "201 Created", R"({"id":"M1moved","parentFolderId":"F2"})");
  graph.OnRaw("DELETE", "/v1.0/me/messages/M1copy", ZelkTest::LoopbackRequestServer::Response("204 No Content", {}));
  graph.On("GET", "/v1.0/me/messages/M1", "200 OK", R"({"id":"M1","parentFolderId":"F1"})");
  graph.On("GET", "/v1.0/me/mailFolders/A", "200 OK", R"({"id":"A","displayName":"A"})");
  graph.On("POST", "/v1.0/me/mailFolders/A/copy", "201 Created",
           R"({"id":"A2","displayName":"A","childFolderCount":1})");
  graph.On("GET", "/v1.0/me/mailFolders/A2/childFolders", "200 OK",
           R"({"value":[{"id":"A2c","parentFolderId":"A2"}]})");
  auto client = graph.Client();

  TOCMailMessage* stored = client->LoadMailMessage(QStringLiteral("M1"), true);
  ASSERT_NE(stored, nullptr);
  // A message the service already stores is sent by its id, so the request has no body. A new one
  // below goes whole, in the JSON of sendMail.
  stored->Send();
  EXPECT_EQ(graph.Calls().last(), "POST /v1.0/me/messages/M1/send");
  EXPECT_TRUE(graph.Requests().last().Body.isEmpty());

  TOCMailMessage* fresh = client->NewMailMessage(QString(), false);
  fresh->SetSubject(QStringLiteral("Hi"));
  // The display form with a name and an address in angle brackets is parsed into one recipient.
  fresh->ToRecipients() << OCAddressesFromText(QStringLiteral("Bob <bob@example.test>"));
  fresh->Send();
  const QJsonObject sent = QJsonDocument::fromJson(graph.Requests().last().Body).object();
  // Asked for by default: the test sets nothing for it before sending.
  EXPECT_TRUE(sent["saveToSentItems"].toBool());
  EXPECT_EQ(sent["message"].toObject()["subject"].toString(), "Hi");
  EXPECT_EQ(sent["message"].toObject()["toRecipients"].toArray().size(), 1);

  TOCMailMessage* copy = client->CopyMailMessage(stored, QStringLiteral("F2"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ID(), "M1copy");
  const int before = graph.Calls().size();
  // M1 says its parent folder is F1, so this target makes no difference and no request is sent.
  client->MoveMailMessage(stored, QStringLiteral("F1"));  // where it is already
  EXPECT_EQ(graph.Calls().size(), before);
  client->MoveMailMessage(stored, QStringLiteral("F2"));
  // A move gives the message a new id, and the same object takes it over. Code that holds ids
  // rather than objects must expect the old one to be void.
  EXPECT_EQ(stored->ID(), "M1moved");
  client->DeleteMailMessageByID(QStringLiteral("M1copy"), false);
  EXPECT_EQ(graph.Calls().last(), "DELETE /v1.0/me/messages/M1copy");
  // The loaded message, the new one and the copy make three; the deletion by id takes the copy off
  // the list, so the pointer to it is not used after this.
  EXPECT_EQ(client->MailMessagesCount(), 2);

  TOCMailFolder* folder = client->LoadMailFolderByID(QStringLiteral("A"));
  // The answer reports one child, so the client reads the children of A2 as well and lists A2c
  // behind it.
  const TOCMailFolder* folderCopy = client->CopyMailFolder(folder, QStringLiteral("B"));
  ASSERT_NE(folderCopy, nullptr);
  EXPECT_EQ(folderCopy->ID(), "A2");
  EXPECT_EQ(FolderIDs(*client), (QStringList{"A", "A2", "A2c"}));
}

TEST(OutlookComMailTest, TasksOfAListAreLoadedStoredAndCompleted)
{
  TMockGraph graph;
  graph.On(
    "GET", "/v1.0/me/todo/lists/L1/tasks", "200 OK",
    R"({"value":[{"id":"T1","title":"Call Ann","status":"notStarted","importance":"high","isReminderOn":true,)"
    R"("body":{"contentType":"text","content":"line 1\nline 2"},"categories":["Home"],)"
    R"("dueDateTime":{"dateTime":"2025-03-14T00:00:00.0000000","timeZone":"UTC"},)"
    R"("recurrence":{"pattern":{"type":"daily","interval":1},"range":{"type":"noEnd","startDate":"2025-03-14"}}}]})");
  graph.On("PATCH", "/v1.0/me/todo/lists/L1/tasks/T1", "200 OK",
           R"({"id":"T1","title":"Call Ann today","status":"inProgress"})");
  graph.On("POST", "/v1.0/me/tasks('T1')/complete", "200 OK", R"({})");
  graph.On("POST", "/v1.0/me/todo/lists/L1/tasks", "201 Created", R"({"id":"T2","title":"New"})");
  auto client = graph.Client();
  client->LoadTasks(QStringLiteral("L1"));
  ASSERT_EQ(client->TasksCount(), 1);
  TOCTask* task = client->GetTask(0);
  EXPECT_EQ(task->ParentFolderID(), "L1");
  // Line ends are widened on reading, from a line feed alone to carriage return and line feed.
  EXPECT_EQ(task->BodyContent(), "line 1\r\nline 2");
  EXPECT_EQ(task->Importance(), 1);
  EXPECT_EQ(task->Recurrence().PatternType, orptDaily);
  // Midnight in UTC stands for a day without a time and becomes local midnight of the same date;
  // converting it by time zone could move the task to another day.
  EXPECT_EQ(task->DueDateTime(), QDateTime(QDate(2025, 3, 14), QTime(0, 0)));

  task->SetSubject(QStringLiteral("Call Ann today"));
  task->SetStatus(otsInProgress);
  task->Store();
  const QJsonObject sent = QJsonDocument::fromJson(graph.Requests().last().Body).object();
  EXPECT_EQ(sent["title"].toString(), "Call Ann today");
  EXPECT_EQ(sent["status"].toString(), "inProgress");
  // The recurrence was not touched and goes along all the same, so a task is not sent as its
  // changes alone, as a message is.
  EXPECT_EQ(sent["recurrence"].toObject()["pattern"].toObject()["type"].toString(), "daily");
  EXPECT_EQ(task->Status(), otsInProgress);

  task->Complete();
  EXPECT_EQ(graph.Calls().last(), "POST /v1.0/me/tasks('T1')/complete");
  // The answer to the completion is an empty object, so both the status and the date are set by
  // the client itself.
  EXPECT_EQ(task->Status(), otsCompleted);
  EXPECT_TRUE(task->CompletedDateTime().isValid());

  TOCTask* fresh = client->NewTask(QStringLiteral("L1"));
  fresh->SetSubject(QStringLiteral("New"));
  fresh->Store();
  EXPECT_EQ(graph.Calls().last(), "POST /v1.0/me/todo/lists/L1/tasks");
  // The id comes from the answer to the POST; before the store the task had none, which is why
  // Store creates instead of changing.
  EXPECT_EQ(fresh->ID(), "T2");

  // One task read again lands in its listed object; a delete by id drops it.
  graph.On("GET", "/v1.0/me/todo/lists/L1/tasks/T2", "200 OK", R"({"id":"T2","title":"Renamed"})");
  graph.OnRaw("DELETE", "/v1.0/me/todo/lists/L1/tasks/T2",
              ZelkTest::LoopbackRequestServer::Response("204 No Content", {}));
  // The id was taken over by the stored task, so the read finds that object and returns the same
  // pointer; the count stays at 2.
  EXPECT_EQ(client->LoadTask(QStringLiteral("L1"), QStringLiteral("T2")), fresh);
  EXPECT_EQ(fresh->Subject(), "Renamed");
  EXPECT_EQ(client->TasksCount(), 2);
  // After this the pointer fresh is not used again, since its task has left the list.
  client->DeleteTaskByID(QStringLiteral("L1"), QStringLiteral("T2"));
  EXPECT_EQ(graph.Calls().last(), "DELETE /v1.0/me/todo/lists/L1/tasks/T2");
  EXPECT_EQ(client->TasksCount(), 1);
}
