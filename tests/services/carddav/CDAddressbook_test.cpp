/*
 * Checks TCDAddressbook against loopback servers that give prepared answers, including refusals
 * and incomplete listings that a real server is hard to bring to. A test starts a server with a
 * handler that picks the answer from the request, points a client at it and calls one operation.
 * It then compares the client's state or exception, and often the list of requests the server
 * recorded: which paths were asked, in what order and with which headers. MultiStatus, Answer and
 * Discovery build the answers for the discovery tests, and Answer serves others too.
 */
#include "services/carddav/CDAddressbook.h"
#include "services/dav/DavPut.h"

#include "LoopbackRequestServer.h"
#include "TestLanguage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ZelkTest;
using TServer = LoopbackRequestServer;

namespace
{
// Answers for a single resource with one successful propstat. Both arguments go into the XML as
// they are, so they must already be well-formed; prop is a complete element.
QByteArray MultiStatus(const QByteArray& href, const QByteArray& prop)
{
  return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">"
         "<D:response><D:href>" +
         href + "</D:href><D:propstat><D:prop>" + prop +
         "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
}

// The status is the code with its reason, as in "404 Not Found". The answer is declared as XML
// even when the body is empty.
void Answer(int connection, const QByteArray& status, const QByteArray& body = {})
{
  TServer::Send(connection, TServer::Response(status, body, "Content-Type: application/xml\r\n"));
}

// A server whose root answers rootStatus; the well-known address and the principal answer as
// a CardDAV server does.
TServer::THandler Discovery(QByteArray rootStatus, QByteArray principalHref = "/principals/my user/",
                            QByteArray homeHref = "/books/my user/")
{
  // The strings are captured by value, because the handler runs long after Discovery has returned.
  return [=](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    // Only the root gives the bad status; other paths go on to the checks below. With "404" the
    // root fails while the well-known address still names the principal. With "207" the root names
    // it itself.
    if (request.Path == "/dav/" && rootStatus != "207")
      Answer(connection, rootStatus + " Status");
    else if (request.Body.contains("current-user-principal"))
      Answer(connection, "207 Multi-Status",
             MultiStatus(request.Path, "<D:current-user-principal><D:href>" + principalHref +
                                           "</D:href></D:current-user-principal>"));
    else if (request.Body.contains("addressbook-home-set"))
      Answer(connection, "207 Multi-Status",
             MultiStatus(request.Path, "<C:addressbook-home-set><D:href>" + homeHref + "</D:href></C:addressbook-home-set>"));
    else
      Answer(connection, "404 Not Found");
  };
}

TEST(CDAddressbookTest, DiscoveryFallsBackToTheWellKnownAddressOnlyWhenTheServerDidNotRefuseTheLogin)
{
  struct TCase
  {
    QByteArray RootStatus;
    bool Found;
    QStringList Paths;
  };
  // Traced for 404: the root fails, the well-known address names the principal, and the principal
  // names the home set, which makes three requests. A 401 or 403 ends it after the first, since
  // another address would not make the login any better. The space in the principal's address must
  // be sent as %20.
  const TCase cases[] = {
      {"207", true, {"/dav/", "/principals/my%20user/"}},
      {"404", true, {"/dav/", "/.well-known/carddav/", "/principals/my%20user/"}},
      {"500", true, {"/dav/", "/.well-known/carddav/", "/principals/my%20user/"}},
      {"401", false, {"/dav/"}},
      {"403", false, {"/dav/"}},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.RootStatus.toStdString());
    TServer server(Discovery(c.RootStatus));
    TCDAddressbook client;
    client.SetBaseURL(server.Url(QStringLiteral("/dav")));
    QString home;
    try
    {
      home = client.GetAddressbookHomeSet();
    }
    catch (const EDavProtocolError& e)
    {
      // Reached only when discovery fails; home then stays empty, and the status must be the
      // root's own and not that of a later attempt.
      EXPECT_EQ(e.Status(), c.RootStatus.toLong());
    }
    EXPECT_EQ(home, c.Found ? server.Url(QStringLiteral("/books/my%20user/")) : QString());
    QStringList paths;
    for (const TLoopbackRequest& request : server.Requests())
      paths += QString::fromUtf8(request.Path);
    EXPECT_EQ(paths, c.Paths);
  }
}

TEST(CDAddressbookTest, AbsolutePrincipalAndHomeSetAddressesAreTakenAsTheyStand)
{
  // Built first, because the answers of the second server contain its address. Asked for the home
  // set itself, it gives the path "/h/", which resolves to the same address as the absolute one
  // from the other server.
  TServer other(Discovery("207", "/p/", "/h/"));
  TServer server(Discovery("207", other.Url(QStringLiteral("/p/")).toUtf8(), other.Url(QStringLiteral("/h/")).toUtf8()));
  TCDAddressbook client;
  client.SetBaseURL(server.Url(QStringLiteral("/dav/")));
  EXPECT_EQ(client.GetUserPrincipal(), other.Url(QStringLiteral("/p/")));
  EXPECT_EQ(client.GetAddressbookHomeSet(), other.Url(QStringLiteral("/h/")));
}

TEST(CDAddressbookTest, TheiCloudBookIsTheHomeSetsCardBookFoundWithCredentialsSentAtOnce)
{
  struct TCase
  {
    const char* Name;
    QString User, Password;
    QByteArray RootStatus;
    QString Error;          // empty: found
    bool Asked;             // the server heard of it
  };
  // The servers here do not look at the password: the last case is refused because its root
  // answers 401. A user name of blanks counts as missing, like an empty one.
  const TCase cases[] = {
      {"found", "anna@example.org", "app-pass", "207", "", true},
      {"no user name", "", "app-pass", "207", "Credentials not set", false},
      {"a blank user name", "  ", "app-pass", "207", "Credentials not set", false},
      {"no password", "anna@example.org", "", "207", "Credentials not set", false},
      {"the login refused", "anna@example.org", "wrong", "401", "401", true},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // A home set given without its last "/".
    TServer server(Discovery(c.RootStatus, "/principals/my user/", "/books/my user"));
    TCDAddressbook client;
    // A recognisable earlier value that shows whether a failed lookup changed the base URL. Names
    // under .invalid never resolve.
    client.SetBaseURL(QStringLiteral("https://before.invalid/book/"));
    client.SetUserName(c.User);
    client.SetPassword(c.Password);
    // Collects either the status number of a protocol error or the message of another one, so both
    // can be compared with the Error column. It stays empty when nothing is thrown.
    QString error;
    try
    {
      client.GetiCloudAddressbookURL(server.Url(QStringLiteral("/dav/")));
    }
    catch (const EDavProtocolError& e)
    {
      error = QString::number(e.Status());
    }
    catch (const EDavError& e)
    {
      error = e.Message();
    }
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(client.GetBaseURL(), c.Error.isEmpty() ? server.Url(QStringLiteral("/books/my%20user/card/"))
                                                     : QStringLiteral("https://before.invalid/book/"))
        << "a failed lookup leaves the base URL as it was";
    // Missing credentials must be noticed before anything is sent, so the server has no request to
    // show in those cases.
    EXPECT_EQ(!server.Requests().isEmpty(), c.Asked);
    for (const TLoopbackRequest& request : server.Requests())
      EXPECT_TRUE(request.Header("Authorization").startsWith("Basic ")) << "no challenge is waited for: "
                                                                         << request.Path.toStdString();
  }
}

TEST(CDAddressbookTest, AnEmptyBaseURLIsRefused)
{
  // No base URL has been set, so there is no address to ask; the listing must raise an error and
  // not pass for an empty book.
  TCDAddressbook client;
  EXPECT_THROW(client.LoadContactsETags(), EDavError);
}

TEST(CDAddressbookTest, ListingAcceptsOnlyContactResources)
{
  TServer server([](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
    // Five resources, three of them cards: a.vcf with a charset after its type, b with the older
    // type text/x-vcard, and c.txt, which has no ETag and is listed all the same. The book itself
    // and the calendar entry must be left out.
    const QByteArray response =
      "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
      "<D:response><D:href>/book/</D:href><D:propstat><D:prop><D:getcontenttype>httpd/unix-directory"
      "</D:getcontenttype></D:prop></D:propstat></D:response>"
      "<D:response><D:href>/book/a.vcf</D:href><D:propstat><D:prop><D:getcontenttype>text/vcard; charset=utf-8"
      "</D:getcontenttype><D:getetag>\"1\"</D:getetag></D:prop></D:propstat></D:response>"
      "<D:response><D:href>/book/b</D:href><D:propstat><D:prop><D:getcontenttype>text/x-vcard"
      "</D:getcontenttype><D:getetag>\"2\"</D:getetag></D:prop></D:propstat></D:response>"
      "<D:response><D:href>/book/c.txt</D:href><D:propstat><D:prop><D:getcontenttype>text/vcard"
      "</D:getcontenttype></D:prop></D:propstat></D:response>"
      "<D:response><D:href>/book/d.ics</D:href><D:propstat><D:prop><D:getcontenttype>text/calendar"
      "</D:getcontenttype></D:prop></D:propstat></D:response>"
      "</D:multistatus>";
    Answer(connection, "207 Multi-Status", response);
  });
  TCDAddressbook client;
  // Given without its last "/", which the client has to add, as the base URL is compared with it
  // further down.
  client.SetBaseURL(server.Url(QStringLiteral("/book")));
  client.LoadContactsETags();
  EXPECT_EQ(client.GetBaseURL(), server.Url(QStringLiteral("/book/")));
  // A card is known by its type whatever its name; the book and a calendar resource are none.
  ASSERT_EQ(client.ContactCount(), 3);
  EXPECT_EQ(client.GetContact(2)->GetID(), u"c.txt");
  EXPECT_EQ(client.GetContact(0)->FHRef, u"/book/a.vcf");
  EXPECT_EQ(client.GetContact(0)->FETag, u"\"1\"");
  EXPECT_TRUE(client.GetContact(0)->FStored);
  EXPECT_EQ(client.GetContact(1)->GetID(), u"b");
  EXPECT_EQ(client.UsedMIMEType(), u"text/vcard");
}

// The changes since a token, or with none every card: taken only as a whole answer with its new
// token. A cut answer of a whole listing (507 on the book) would read as cards deleted; the changes
// since a token may be told in parts, the next request going on from the token given.
TEST(CDAddressbookTest, ChangesSinceATokenOrEveryCardAreTakenOnlyFromAWholeAnswerWithItsToken)
{
  const QByteArray Card = "<D:response><D:href>/book/a.vcf</D:href><D:propstat><D:prop><D:getcontenttype>text/vcard"
                          "</D:getcontenttype><D:getetag>\"1\"</D:getetag></D:prop></D:propstat></D:response>";
  // A response with a status of its own and no properties: 404 means that the card no longer
  // exists, so its address belongs in the list of removed ones.
  const QByteArray Gone =
    "<D:response><D:href>/book/b.vcf</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>";
  const QByteArray Cut = "<D:response><D:href>/book/</D:href><D:status>HTTP/1.1 507 Insufficient Storage</D:status>"
                         "</D:response>";
  const QByteArray Token = "<D:sync-token>http://example.test/sync/2</D:sync-token>";
  struct TCase
  {
    const char* Name;
    QString Since;
    QByteArray Status, Answer;
    bool Taken;
    int Cards, Removed;
  };
  // The answer with Cut is judged by the token sent: without one it is refused and even the card
  // it contains is not taken over, with one it counts as the first part of the changes. Card +
  // Gone gives one contact and one removed address.
  const TCase Cases[] = {
    {"every card", QString(), "207 Multi-Status", Card + Token, true, 1, 0},
    {"every card, cut by the server", QString(), "207 Multi-Status", Card + Cut + Token, false, 0, 0},
    {"every card, without a token", QString(), "207 Multi-Status", Card, false, 0, 0},
    {"changes", "http://example.test/sync/1", "207 Multi-Status", Card + Gone + Token, true, 1, 1},
    {"changes, the rest told next", "http://example.test/sync/1", "207 Multi-Status", Card + Cut + Token, true, 1, 0},
    {"a refused token", "http://example.test/sync/0", "403 Forbidden", QByteArray(), false, 0, 0},
    {"no such report", QString(), "501 Not Implemented", QByteArray(), false, 0, 0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Declared before the server, whose handler writes to them by reference, so they outlive it.
    QByteArray Asked, Depth;
    TServer server([&](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
      Asked = request.Body;
      Depth = request.Header("Depth");
      Answer(connection, Case.Status,
             Case.Answer.isEmpty()
               ? QByteArray()
               : "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + Case.Answer + "</D:multistatus>");
    });
    TCDAddressbook client;
    client.SetBaseURL(server.Url(QStringLiteral("/book/")));
    QString NewToken;
    QStringList Removed;
    EXPECT_EQ(client.LoadChanges(Case.Since, NewToken, Removed), Case.Taken);
    EXPECT_EQ(Depth, "0");
    // With no token to start from, the element is still sent, but empty; this is how a client asks
    // for every card.
    EXPECT_TRUE(Asked.contains("<D:sync-token>" + Case.Since.toUtf8() + "</D:sync-token>")) << Asked.toStdString();
    EXPECT_EQ(client.ContactCount(), Case.Cards);
    EXPECT_EQ(Removed.size(), Case.Removed);
    // After a refusal the new token must be empty. A caller who saved one from an answer that was
    // not taken would miss the changes before it.
    EXPECT_EQ(NewToken, Case.Taken ? QStringLiteral("http://example.test/sync/2") : QString());
  }
}

TEST(CDAddressbookTest, ContactsNamedByTheirUIDArePercentEncodedAndAnEmptyNameStoresNothing)
{
  TServer server([](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
    Answer(connection, "201 Created");
  });
  TCDAddressbook client;
  client.SetBaseURL(server.Url(QStringLiteral("/book/")));
  TCDContact* contact = client.NewContact();
  // The contact has no formatted name yet, so the store ends without a request and without an
  // exception.
  contact->Store(false);
  EXPECT_TRUE(server.Requests().isEmpty()) << "no formatted name, nothing stored";
  contact->FFormattedName = QStringLiteral("Named");
  // With the address empty, the resource name is formed from the UID. The "/" and "?" in it have
  // to be encoded as %2F and %3F: left as they are, the one would start a new path segment and the
  // other a query.
  contact->FHRef.clear();
  contact->FUID = QStringLiteral("a b/c?d");
  contact->Store(false);
  ASSERT_EQ(server.Requests().size(), 1);
  EXPECT_EQ(server.Requests()[0].Path, "/book/a%20b%2Fc%3Fd.vcf");
  EXPECT_EQ(server.Requests()[0].Header("If-None-Match"), "*");
}

TEST(CDAddressbookTest, ObjectsByURIAreFetchedOverHttpOnlyAndWithoutTheBooksLoginElsewhere)
{
  TServer book([](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
    TServer::Send(connection, TServer::Response("200 OK", "img", "Content-Type: image/png\r\n"));
  });
  TServer elsewhere([](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
    TServer::Send(connection, TServer::Response("200 OK", QByteArray(100, 'x'), "Content-Type: image/jpeg\r\n"));
  });
  TCDAddressbook client;
  client.SetUserName(QStringLiteral("me"));
  client.SetPassword(QStringLiteral("secret"));
  client.SetBaseURL(book.Url(QStringLiteral("/book/")));
  QString type;
  // A card can name any address as the source of its photo, so a file address must be refused and
  // not read from the local disk.
  EXPECT_THROW(client.DownloadObject(QStringLiteral("file:///etc/passwd"), type), EDavError);
  EXPECT_EQ(client.DownloadObject(elsewhere.Url(QStringLiteral("/p.jpg")), type), QByteArray(100, 'x'));
  EXPECT_EQ(type, u"image/jpeg");
  // The user name and password are meant for the book's server only, so a request to another
  // server must go out without them.
  EXPECT_TRUE(elsewhere.Requests()[0].Header("Authorization").isEmpty());
}

TEST(CDAddressbookTest, ABatchStoreReportsTheFirstRefusalAndResetsTheRest)
{
  ZelkTest::TTestLanguage language({}, {{16921, "T16921 %s"}});
  TServer server([](const TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
    // Refuses a single contact, c2.vcf, and accepts the rest, so the effect of one failure on its
    // neighbours can be seen.
    TServer::Send(connection, request.Path.endsWith("/c2.vcf") ? TServer::Response("412 Precondition Failed", {})
                                                               : TServer::Response("201 Created", {}));
  });
  TCDAddressbook client;
  client.SetBaseURL(server.Url(QStringLiteral("/book/")));
  for (int i = 0; i < 5; ++i)
  {
    TCDContact* contact = client.NewContact();
    contact->FFormattedName = QStringLiteral("C%1").arg(i);
    contact->FHRef = QStringLiteral("/book/c%1.vcf").arg(i);
    contact->FETag = QStringLiteral("\"e%1\"").arg(i);
    contact->Store(true);
  }
  client.GetContact(4)->Delete(true);
  QStringList errors;
  client.FOnStoreError = [&](TCDContact*, const QString& error) { errors += error; };
  client.BatchStore(2);
  ASSERT_EQ(errors.size(), 1);
  // The ETag of the refused contact comes first, then a line break and the message with the full
  // address.
  EXPECT_EQ(errors[0], QStringLiteral("\"e2\"\r\nT16921 ") + server.Url(QStringLiteral("/book/c2.vcf")));
  // The first two were stored before the third was sent: reset; the refused one keeps its flag
  // and its error, and is not sent again by the next batch.
  EXPECT_FALSE(client.GetContact(0)->FToStore);
  EXPECT_FALSE(client.GetContact(1)->FToStore);
  EXPECT_TRUE(client.GetContact(2)->FToStore);
  EXPECT_FALSE(client.GetContact(2)->FStoreError.isEmpty());
  // Remembers the number of requests so far, so the check looks only at those of the second batch.
  const int before = server.Requests().size();
  errors.clear();
  client.BatchStore(2);
  for (const TLoopbackRequest& request : server.Requests().mid(before))
    EXPECT_FALSE(request.Path.endsWith("/c2.vcf"));
  // Flagged anew, it is sent again; refused again, and with nobody to hand the error to, the
  // batch raises the conflict as such.
  client.FOnStoreError = nullptr;
  client.GetContact(2)->Store(true);
  const int again = server.Requests().size();
  EXPECT_THROW(client.BatchStore(2), EDavStaleResource);
  // Counts how often the refused contact is sent. It must be exactly once: flagging it anew allows
  // one more attempt, and the batch does not repeat it by itself.
  int sent = 0;
  for (const TLoopbackRequest& request : server.Requests().mid(again))
    sent += request.Path.endsWith("/c2.vcf") ? 1 : 0;
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(client.GetContact(2)->FToStore);
  EXPECT_TRUE(client.GetContact(2)->FStale);
  // Left as it is, it is not sent again, and each batch reports it again as the conflict it is.
  const int reported = server.Requests().size();
  // The conflict raised here comes from the error kept on the contact, as the unchanged number of
  // requests shows. It also shows that no other contact was still waiting to be sent.
  EXPECT_THROW(client.BatchStore(2), EDavStaleResource);
  EXPECT_EQ(server.Requests().size(), reported);
}
}
