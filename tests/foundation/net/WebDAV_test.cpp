/*
 * Checks what TWebDAV sends and how it reads answers, byte for byte where needed, against a
 * scripted server on the loopback address. Each test gives the server a function from request to
 * answer, works with the client's object tree, then inspects the recorded Requests, whose order
 * and number show when the client goes to the network. Index 0 is normally the PROPFIND for the
 * root that GetRootObject triggers. The tests of ParseMultiStatus and StatusLine call the client's
 * parsing directly and need no server.
 */
#include <gtest/gtest.h>

#include "LoopbackDavServer.h"
#include "foundation/net/WebDAV.h"

using namespace ZelkTest;
using TDav = LoopbackDavServer;

namespace
{
// A server whose every folder listing is Listing, whatever is asked.
TDav::TScript Listing(const QList<TDav::TEntry>& Entries, const QByteArray& Quota = {})
{
  // Captured by copy, because the server calls this long after the arguments, often temporaries,
  // are gone.
  return [=](const TDav::TRequest& Request) -> TDav::TAnswer {
    // Path and depth are ignored, so root and child listings get the same entries. Other methods
    // get a bare 201, enough for the client to take MKCOL, PUT, MOVE and DELETE as done.
    if (Request.Method == "PROPFIND")
      return TDav::MultiStatus(Entries, Quota);
    return {"201 Created"};
  };
}
}

// SetBaseURL sends nothing itself; GetRootObject does, and only when no tree is held. The request
// count therefore tells whether the tree was kept.
TEST(WebDAVTest, BaseURLGetsOneSlashAndKeepsItsTreeUntilItChanges)
{
  TDav Server(Listing({{"/dav/", true}}));
  TWebDAV Client;
  Client.SetBaseURL(Server.Url("/dav"));
  EXPECT_EQ(Client.BaseURL(), Server.Url("/dav/"));
  ASSERT_NE(Client.GetRootObject(), nullptr);
  // The first call gave the address without the slash. The comparison has to use the completed
  // form, or this would count as a change and drop the tree.
  Client.SetBaseURL(Server.Url("/dav/"));
  Client.GetRootObject();
  EXPECT_EQ(Server.Requests().size(), 1) << "the same address keeps the tree";
  Client.SetBaseURL(Server.Url("/other"));
  Client.GetRootObject();
  EXPECT_EQ(Server.Requests().size(), 2) << "a new address reads its root";
}

TEST(WebDAVTest, RootIsReadWithOnePropFindThatCarriesTheLoginFromTheStart)
{
  TDav Server(Listing({{"/dav/files/me/", true}}, "1000"));
  TWebDAV Client;
  Client.UserName = "me";
  Client.Password = "pw";
  Client.SetBaseURL(Server.Url("/dav/files/me"));
  TWDObject* Root = Client.GetRootObject();
  ASSERT_NE(Root, nullptr);
  // A path href gets the base's scheme and host, without its trailing slash.
  EXPECT_EQ(Root->FHRef, Server.Url("/dav/files/me"));
  EXPECT_TRUE(Root->FIsFolder);
  EXPECT_EQ(Root->FAvailableBytes, 1000);

  const TDav::TRequest Request = Server.Requests().at(0);
  EXPECT_EQ(Request.Method, "PROPFIND");
  // The request goes to the address without the slash, although BaseURL ends with one.
  EXPECT_EQ(Request.Path, "/dav/files/me");
  // Depth 0 asks for the folder alone; its children are read later, when they are needed.
  EXPECT_EQ(Request.Headers.value("depth"), "0");
  // The very first request has the login, so the client does not wait for a 401 to send it.
  EXPECT_EQ(Request.Headers.value("authorization"), "Basic " + QByteArray("me:pw").toBase64());
  EXPECT_EQ(Request.Body, TWebDAV::PropFindBody());
  // The body's exact bytes are pinned down: lines are separated by CR LF and the last one has no
  // line end.
  EXPECT_TRUE(Request.Body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<D:propfind xmlns:D=\"DAV:\">\r\n"));
  EXPECT_TRUE(Request.Body.contains("    <D:quota-used-bytes/>\r\n  </D:prop>\r\n</D:propfind>"));
  EXPECT_FALSE(Request.Body.endsWith("\r\n"));
}

TEST(WebDAVTest, QuotaThatIsMissingOrUnlimitedReadsAsUnknown)
{
  // Without a readable number the result is -1. Numbers pass through unchanged, negative ones
  // included, so -3 stays -3, and 0 means a full store and must not be confused with unknown.
  const struct
  {
    QByteArray Quota;
    qint64 Expected;
  } Cases[] = {{"", -1}, {"-3", -3}, {"many", -1}, {"0", 0}, {"26214400", 26214400}};
  for (const auto& Case : Cases)
  {
    TDav Server(Listing({{"/dav/", true}}, Case.Quota));
    TWebDAV Client;
    Client.SetBaseURL(Server.Url("/dav/"));
    EXPECT_EQ(Client.GetRootObject()->FAvailableBytes, Case.Expected) << Case.Quota.constData();
  }
}

TEST(WebDAVTest, ChildrenSkipTheFolderItselfAndFindNamesWithoutCase)
{
  // Four entries give three children, since the first is the folder that was asked about. The rest
  // keep the server's order, which the indexes below depend on.
  TDav Server(Listing({{"/dav/", true},
                       {"/dav/Notes.csv", false, 12},
                       {"/dav/My%20Backups/", true},
                       {"/dav/Gr%C3%BC%C3%9Fe.txt", false, 3}}));
  TWebDAV Client;
  Client.SetBaseURL(Server.Url("/dav/"));
  TWDObject* Root = Client.GetRootObject();
  ASSERT_EQ(Root->GetChildsCount(), 3);
  EXPECT_EQ(Root->GetChild(0)->FSize, 12u);
  EXPECT_EQ(Root->GetChild(1)->GetFileName(), "My Backups");
  EXPECT_TRUE(Root->GetChild(1)->FIsFolder);
  // The name is decoded as UTF-8 after the percent signs are resolved: C3 BC is "ü" and C3 9F is
  // "ß".
  EXPECT_EQ(Root->GetChild(2)->GetFileName(), QString::fromUtf8("Grüße.txt"));
  EXPECT_EQ(Root->FindChildObject("NOTES.CSV"), Root->GetChild(0));
  EXPECT_EQ(Root->FindChildObject("absent"), nullptr);
  // The second request is the listing that GetChildsCount triggered; depth 1 asks for the folder
  // and its direct children.
  EXPECT_EQ(Server.Requests().at(1).Headers.value("depth"), "1");

  try
  {
    Root->GetChild(0)->GetChildsCount();
    FAIL() << "a file has no children";
  }
  catch (const EWebDAV& E)
  {
    EXPECT_EQ(E.Message(), "Object is not collection and has no childs");
  }
}

// An answer holding nothing but the folder itself is a valid empty listing, not an error.
TEST(WebDAVTest, FolderListingWithOnlyItselfIsEmpty)
{
  TDav Server(Listing({{"/dav/", true}}));
  TWebDAV Client;
  Client.SetBaseURL(Server.Url("/dav/"));
  EXPECT_EQ(Client.GetRootObject()->GetChildsCount(), 0);
}

TEST(WebDAVTest, AnHrefIsAbsoluteOnlyWhenItBeginsWithItsScheme)
{
  TWebDAV Client;
  // Nothing is sent to this address. It only supplies the scheme, host and folder that hrefs are
  // completed with.
  Client.SetBaseURL("http://127.0.0.1:1/dav/");
  const struct
  {
    const char* what;
    const char* href;
    const char* address;  // "" when the response gives no object
  } Cases[] = {
    {"a path", "/dav/a.txt", "http://127.0.0.1:1/dav/a.txt"},
    {"an address", "https://other/dav/a.txt", "https://other/dav/a.txt"},
    {"a path with an address after a question mark", "/dav/a?from=http://x/y",
     "http://127.0.0.1:1/dav/a%3Ffrom=http://x/y"},
    {"a path with an address in a name", "/dav/http://x", "http://127.0.0.1:1/dav/http://x"},
    {"a name relative to the base", "a.txt", "http://127.0.0.1:1/dav/a.txt"},
    {"a scheme with a blank", "my dav://h/a", "http://127.0.0.1:1/dav/my%20dav://h/a"},
    {"a scheme alone", "x://", ""},
  };
  for (const auto& Case : Cases)
  {
    // The first response is the base folder itself and yields no object, so a usable href gives
    // exactly one.
    const QByteArray Xml = QByteArray("<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href></D:response>"
                                      "<D:response><D:href>") +
                           Case.href +
                           "</D:href><D:propstat><D:prop/><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                           "</D:response></D:multistatus>";
    const auto Objects = Client.ParseMultiStatus(Xml, true);
    // An empty address marks the case where the href must be dropped without an error.
    if (*Case.address)
    {
      ASSERT_EQ(Objects.size(), 1u) << Case.what;
      EXPECT_EQ(Objects[0]->FHRef, Case.address) << Case.what;
    }
    else
      EXPECT_TRUE(Objects.empty()) << Case.what;
  }
}

TEST(WebDAVTest, AnswerOutside2xxRaisesTheStatusLine)
{
  // The server's own line, or the standard one where it left out the reason.
  for (const auto& [Status, Message] : {std::pair{"401 Unauthorized", "HTTP/1.1 401 Unauthorized"},
                                        std::pair{"401", "HTTP/1.1 401 Unauthorized"},
                                        std::pair{"404 Nicht gefunden", "HTTP/1.1 404 Nicht gefunden"}})
  {
    SCOPED_TRACE(Status);
    // The capture names its own copy because a structured binding cannot be captured directly
    // before C++20.
    TDav Server([Status = Status](const TDav::TRequest&) -> TDav::TAnswer { return {Status}; });
    TWebDAV Client;
    Client.SetBaseURL(Server.Url("/dav/"));
    try
    {
      Client.GetRootObject();
      FAIL() << "a refused request raises";
    }
    catch (const EWebDAV& E)
    {
      EXPECT_EQ(E.Message(), Message);
    }
  }
}

TEST(WebDAVTest, StatusLinesWithoutAReasonGetTheStandardOne)
{
  // HTTP/2 answers carry no reason phrase; callers compare "403 Forbidden" and the like.
  const struct
  {
    // The code decides which standard reason is filled in, and is all there is to go by when
    // Received is empty, as with 500.
    long Status;
    // May lack the reason, end in a blank or have two blanks before the reason, as in "409
    // Conflict".
    const char* Received;
    // Starts with HTTP/1.1 whatever version was received, so callers can compare one form. A code
    // without a standard reason, such as 599, ends right after the number, with no blank.
    const char* Line;
  } Cases[] = {
    {403, "HTTP/2 403", "HTTP/1.1 403 Forbidden"},
    {401, "HTTP/2 401 ", "HTTP/1.1 401 Unauthorized"},
    {507, "HTTP/1.1 507", "HTTP/1.1 507 Insufficient Storage"},
    {599, "HTTP/2 599", "HTTP/1.1 599"},
    {409, "HTTP/1.1 409  Conflict", "HTTP/1.1 409 Conflict"},
    {500, "", "HTTP/1.1 500 Internal Server Error"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TWebDAV::StatusLine(Case.Status, Case.Received), Case.Line) << Case.Received;
}

TEST(WebDAVTest, ChangesGoToTheEncodedChildAddress)
{
  TDav Server(Listing({{"/dav/", true}}));
  TWebDAV Client;
  Client.SetBaseURL(Server.Url("/dav/"));
  TWDObject* Root = Client.GetRootObject();
  TWDObject* Folder = Root->CreateFolder("New Folder");
  EXPECT_TRUE(Folder->FIsFolder);
  EXPECT_EQ(Folder->GetFileName(), "New Folder");
  TWDObject* File = Folder->UploadNewFile(QString::fromUtf8("ä b.bin"), "12345");
  EXPECT_EQ(File->FSize, 5u);
  // Move works on addresses alone and leaves the object as it was, so the Delete that follows
  // still goes to the file's old address.
  Client.Move(File->FHRef, Server.Url("/dav/x%20y"), true, "infinity");
  File->Delete();
  EXPECT_EQ(Folder->GetChildsCount(), 0);

  const QList<TDav::TRequest> Requests = Server.Requests();
  // The root's PROPFIND, the four changes in the order they were made, and last the listing that
  // GetChildsCount asks for.
  ASSERT_EQ(Requests.size(), 6);
  // A new folder's address ends with a slash, a file's does not. Blanks become %20 and "ä" its two
  // UTF-8 bytes, %C3%A4.
  EXPECT_EQ(Requests[1].Method + " " + Requests[1].Path, "MKCOL /dav/New%20Folder/");
  EXPECT_EQ(Requests[2].Method + " " + Requests[2].Path, "PUT /dav/New%20Folder/%C3%A4%20b.bin");
  EXPECT_EQ(Requests[2].Body, "12345");
  EXPECT_EQ(Requests[3].Method, "MOVE");
  EXPECT_EQ(Requests[3].Headers.value("destination"), Server.Url("/dav/x%20y").toUtf8());
  EXPECT_EQ(Requests[3].Headers.value("overwrite"), "T");
  EXPECT_EQ(Requests[3].Headers.value("depth"), "infinity");
  EXPECT_EQ(Requests[4].Method + " " + Requests[4].Path, "DELETE /dav/New%20Folder/%C3%A4%20b.bin");
}

TEST(WebDAVTest, ProgressCanStopAnUpload)
{
  TDav Server(Listing({{"/dav/", true}}));
  TWebDAV Client;
  Client.SetBaseURL(Server.Url("/dav/"));
  TWDObject* Root = Client.GetRootObject();
  // Cancel is passed by reference; setting it ends the transfer, which the caller sees as EWebDAV.
  Client.OnProgress = [](TWDObject*, int64_t, int64_t, bool& Cancel) { Cancel = true; };
  // 4 MiB, so that the upload is still under way when progress is reported.
  EXPECT_THROW(Root->UploadNewFile("big.bin", QByteArray(4 * 1024 * 1024, 'x')), EWebDAV);
  // Cleared first, so that the callback cannot stop the listing request of the next line as well.
  Client.OnProgress = nullptr;
  EXPECT_EQ(Root->GetChildsCount(), 0) << "a failed upload adds no child";
}

TEST(WebDAVTest, LogHidesLongBodiesWhenAsked)
{
  TDav Server(Listing({{"/dav/", true}}));
  TWebDAV Client;
  QStringList Lines;
  Client.OnLog = [&Lines](TWebDAV*, const QString& Text) { Lines << Text; };
  Client.HideBinaryData = true;
  Client.SetBaseURL(Server.Url("/dav/"));
  Client.GetRootObject()->UploadNewFile("f.bin", QByteArray(6000, '\x01'));
  // QStringList::contains compares whole entries, so the placeholder must be a log text of its own
  // with the exact byte count.
  EXPECT_TRUE(Lines.contains("(6000 bytes of binary data)")) << Lines.join("\n").toStdString();
  // The entries are joined without a separator, so a run of 100 body bytes would be found even if
  // it were split over several entries.
  EXPECT_FALSE(Lines.join("").contains(QString(100, QChar(1))));
}
