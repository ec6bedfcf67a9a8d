/*
 * Drives TWebDAV and its TWDObject tree against live servers and judges each change from two
 * sides. One Apache process serves the whole suite through FServer, and SetUp empties its store
 * before each test, so the tests share a server but no files. A test usually connects a client,
 * changes things through the objects it hands out, then compares those objects with Listing, which
 * asks the server again through a client of its own. Where it matters how many requests were sent,
 * the server's or proxy's log is read as well. The last two tests put a proxy in between.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "ApacheDavServer.h"
#include "MicrosocksServer.h"
#include "ServerSuite.h"
#include "foundation/net/WebDAV.h"

using namespace ZelkTest;

// The WebDAV client against apache2's mod_dav: what the client believes after a change is what
// a fresh listing shows. The folder "locked" refuses every PUT.
namespace
{
// Limit names PUT alone, so PROPFIND still works here: clients can find "locked" and list it, and
// only uploads into it are refused.
const QByteArray LockedFolder = "<Directory @DAV@/locked>\n  <Limit PUT>\n    Require all denied\n  </Limit>\n"
                                "</Directory>\n";

// Tests reach the server through FServer. The helpers are static because they need nothing from a
// single test, only that shared server.
class WebDAVServerTest : public TServerSuite<TApacheDavServer>
{
protected:
  static void SetUpTestSuite()
  {
    // gtest calls this once for the suite, not once per test, so files in the store outlast a test
    // and SetUp has to remove them.
    StartServer([] { return std::make_unique<TApacheDavServer>(LockedFolder); });
  }
  void SetUp() override
  {
    TServerSuite::SetUp();
    // Each test starts from an empty store.
    QDir(FServer->Root()).removeRecursively();
    // The removal took the root folder as well, and mkpath creates both levels in one call.
    QDir().mkpath(FServer->Root() + "/locked");
    // The hexadecimal digits are owner, user, group and others, each 4 + 2 + 1 for read, write and
    // enter. Without this the umask could keep a server process under another account from writing
    // to the store.
    for (const QString& Folder : {FServer->Root(), FServer->Root() + "/locked"})
      QFile::setPermissions(Folder, QFile::Permissions(0x7777));
  }
  // Path is empty for the root of the store, or a folder such as "source/" to make that folder the
  // client's root. The login has to be set before GetRootObject sends the first request.
  static void Connect(TWebDAV& Client, const QString& Path = {})
  {
    Client.UserName = TApacheDavServer::User();
    Client.Password = TApacheDavServer::Password();
    Client.SetBaseURL(FServer->DavUrl(Path));
  }
  // "name/" for folders, "name size" for files, sorted, as a fresh client lists the store.
  static QStringList Listing(const QString& Path = {})
  {
    // A new client holds no tree yet, so every name below comes from the server. The client under
    // test could answer from its own objects and hide a difference.
    TWebDAV Client;
    Connect(Client, Path);
    QStringList Names;
    TWDObject* Root = Client.GetRootObject();
    for (int I = 0; I < Root->GetChildsCount(); ++I)
    {
      TWDObject* Child = Root->GetChild(I);
      Names << (Child->FIsFolder ? Child->GetFileName() + "/" : Child->GetFileName() + " " + QString::number(Child->FSize));
    }
    // The order of a server's listing is not fixed, so it is sorted to be comparable with a
    // literal list.
    Names.sort();
    return Names;
  }
  // The buffer lives only as long as this call, so the upload must have finished reading it on
  // return. EWebDAV passes through to the caller, which the tests of refused uploads rely on.
  static TWDObject* Upload(TWDObject* Folder, const QString& Name, const QByteArray& Data)
  {
    QBuffer Stream;
    Stream.setData(Data);
    Stream.open(QIODevice::ReadOnly);
    return Folder->UploadNewFile(Name, &Stream, true);
  }
};
}

// The first client is gone before the second one connects, so the name, size and ETag checked at
// the end were read from the server and not remembered from the upload. "Ä b" has a letter outside
// ASCII and a blank, which both need encoding in the address.
TEST_F(WebDAVServerTest, AFileInAFolderWithAnAwkwardNameIsListedWithItsETagAndSize)
{
  {
    TWebDAV Client;
    Connect(Client);
    TWDObject* Folder = Client.GetRootObject()->CreateFolder("Ä b");
    // Six bytes: four for "a;b;" and two for CR LF. The size is already known from the upload,
    // without another listing.
    EXPECT_EQ(Upload(Folder, "Notes.csv", "a;b;\r\n")->FSize, 6u);
  }
  TWebDAV Client;
  Connect(Client);
  // Against the stored "Ä b", the "B" would match, but "ä" and "Ä" count as different letters, so
  // the whole name fails. The next lookup differs in the "b" alone and succeeds.
  EXPECT_EQ(Client.GetRootObject()->FindChildObject("ä B"), nullptr) << "only A to Z are compared without case";
  TWDObject* Folder = Client.GetRootObject()->FindChildObject("Ä B");
  ASSERT_NE(Folder, nullptr);
  ASSERT_EQ(Folder->GetChildsCount(), 1);
  TWDObject* File = Folder->FindChildObject("NOTES.CSV");
  ASSERT_NE(File, nullptr);
  EXPECT_EQ(File->GetFileName(), "Notes.csv");
  EXPECT_EQ(File->FSize, 6u);
  EXPECT_FALSE(File->FETag.isEmpty());
  EXPECT_EQ(Folder->GetFileName(), "Ä b");

  QBuffer Back;
  Back.open(QIODevice::ReadWrite);
  File->DownloadFile(&Back, nullptr, true, 100);
  EXPECT_EQ(Back.data(), "a;b;\r\n");
}

// Sizes differ on purpose, 5 for the moved file, 3 for the copied one and 1 for the others, so a
// listing shows which file ended up where.
TEST_F(WebDAVServerTest, MovesCopiesAndRenamesShowInAFreshListing)
{
  TWebDAV Client;
  Connect(Client);
  TWDObject* Root = Client.GetRootObject();
  TWDObject* Source = Root->CreateFolder("source");
  TWDObject* Target = Root->CreateFolder("target");
  TWDObject* Moved = Upload(Source, "moved.txt", "12345");
  TWDObject* Copied = Upload(Source, "copied.txt", "123");
  TWDObject* Renamed = Upload(Root, "old name.txt", "1");
  TWDObject* Gone = Upload(Source, "gone.txt", "1");
  TWDObject* Kept = Upload(Target, "kept.txt", "1");
  // Found before each change, found where the change left it after.
  ASSERT_EQ(Source->FindChildObject("MOVED.txt"), Moved);
  ASSERT_EQ(Source->FindChildObject("gone.txt"), Gone);
  // The miss is part of the setup: if the folder remembered it, the same lookup after MoveObject
  // would still return null.
  ASSERT_EQ(Target->FindChildObject("moved.txt"), nullptr);
  ASSERT_EQ(Target->FindChildObject("kept.txt"), Kept);
  ASSERT_EQ(Root->FindChildObject("old name.txt"), Renamed);
  Gone->Delete();
  EXPECT_EQ(Source->FindChildObject("gone.txt"), nullptr);

  // A move keeps the object and changes its address and parent, so the pointer Moved stays usable
  // and must be found in Target afterwards.
  Moved->MoveObject(Target, false);
  // A folder's FHRef carries no trailing slash, so the separator is added here.
  EXPECT_EQ(Moved->FHRef, Target->FHRef + "/moved.txt");
  EXPECT_EQ(Moved->FParentObject, Target);
  EXPECT_EQ(Source->FindChildObject("moved.txt"), nullptr);
  EXPECT_EQ(Target->FindChildObject("moved.txt"), Moved);
  // Unlike a move, a copy returns a second object. Copied must stay in Source while Copy appears
  // in Target, as the lookups below check.
  TWDObject* Copy = Copied->CopyObject(Target, false);
  EXPECT_EQ(Copy->FSize, 3u);
  Renamed->Rename("new name.txt");
  EXPECT_EQ(Renamed->GetFileName(), "new name.txt");
  EXPECT_EQ(Target->FindChildObject("copied.txt"), Copy);
  EXPECT_EQ(Source->FindChildObject("copied.txt"), Copied);
  EXPECT_EQ(Root->FindChildObject("old name.txt"), nullptr);
  EXPECT_EQ(Root->FindChildObject("new name.txt"), Renamed);

  EXPECT_EQ(Listing(), QStringList({"locked/", "new name.txt 1", "source/", "target/"}));
  EXPECT_EQ(Listing("source/"), QStringList({"copied.txt 3"}));
  EXPECT_EQ(Listing("target/"), QStringList({"copied.txt 3", "kept.txt 1", "moved.txt 5"}));
  // What the client holds agrees.
  EXPECT_EQ(Source->GetFilesCount(false), 1);
  EXPECT_EQ(Target->GetFilesCount(false), 3);
  // With subfolders: "new name.txt" in the root, one file in source and three in target make 5.
  // The 3 folders are locked, source and target, which gives 8 objects. The sizes are 1 + 3 + (3 +
  // 1 + 5) = 13.
  EXPECT_EQ(Root->GetFilesCount(true), 5);
  EXPECT_EQ(Root->GetFoldersCount(true), 3);
  EXPECT_EQ(Root->GetObjectsCount(true), 8);
  EXPECT_EQ(Root->GetFilesSize(true), 13u);
  // Target is the direct parent of Moved, so this holds only if HasParent climbs further up than
  // one level.
  EXPECT_TRUE(Moved->HasParent(Root));
  EXPECT_FALSE(Root->HasParent(Moved));
}

// The client has to refuse these calls by itself: each must raise its own message before anything
// is sent, and leave both the store and the tree as they were.
TEST_F(WebDAVServerTest, RefusedMovesCopiesAndRenamesChangeNothing)
{
  TWebDAV Client;
  Connect(Client);
  TWDObject* Root = Client.GetRootObject();
  TWDObject* Outer = Root->CreateFolder("outer");
  TWDObject* Inner = Outer->CreateFolder("inner");
  TWDObject* File = Upload(Root, "file.txt", "x");
  const QStringList Before = Listing();
  // Taken after Listing, whose own requests are in the log too.
  const qsizetype Requests = FServer->AccessLog().size();
  // Each Call runs later, in the loop, and uses the objects above by reference. The download and
  // update cases pass null streams, so the check for a folder has to come before a stream is
  // touched.
  const struct
  {
    const char* Name;
    std::function<void()> Call;
    QString Error;
  } Cases[] = {
    {"move root", [&] { Root->MoveObject(Outer, false); }, "Can not move root object"},
    {"move into a file", [&] { Outer->MoveObject(File, false); }, "Destination is not folder"},
    {"move into itself", [&] { Outer->MoveObject(Outer, false); }, "Can not move folder to itself"},
    {"move into its child", [&] { Outer->MoveObject(Inner, false); }, "Can not move folder to itself"},
    {"copy root", [&] { Root->CopyObject(Outer, false); }, "Can not copy root object"},
    {"copy into a file", [&] { Inner->CopyObject(File, false); }, "Destination is not folder"},
    {"copy into its child", [&] { Outer->CopyObject(Inner, false); }, "Can not copy folder to itself"},
    {"rename root", [&] { Root->Rename("x"); }, "Can not rename root object"},
    {"children of a file", [&] { File->GetChildsCount(); }, "Object is not collection and has no childs"},
    {"folder inside a file", [&] { File->CreateFolder("x"); }, "Object is not collection"},
    {"upload into a file", [&] { Upload(File, "x", "y"); }, "Can not upload new file to file"},
    {"download a folder", [&] { Outer->DownloadFile(nullptr, nullptr, true, 1); }, "Can not download folder"},
    {"update a folder", [&] { Outer->UpdateFile(nullptr, nullptr, true); }, "Can not update folder"},
    {"remove root", [&] { Root->RemoveLocally(); }, "Can not remove root object"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    try
    {
      Case.Call();
      // ADD_FAILURE does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    }
    catch (const EWebDAV& E)
    {
      EXPECT_EQ(E.Message(), Case.Error);
    }
  }
  // Must stay ahead of the next line, because Listing sends requests that would raise the count.
  EXPECT_EQ(FServer->AccessLog().size(), Requests) << "no request was made";
  EXPECT_EQ(Listing(), Before);
  EXPECT_EQ(Inner->FParentObject, Outer);
}

TEST_F(WebDAVServerTest, ARefusedFirstUploadRaisesTheStatusLineAndLeavesNoObject)
{
  TWebDAV Client;
  Connect(Client);
  TWDObject* Locked = Client.GetRootObject()->FindChildObject("locked");
  ASSERT_NE(Locked, nullptr);
  int DoneCalls = 0;
  // OnDone is counted to show that a refused upload reports its end too, and exactly once.
  Client.OnDone = [&DoneCalls](TWDObject*, const QString&) { ++DoneCalls; };
  try
  {
    Upload(Locked, "refused.txt", "data");
    ADD_FAILURE() << "no error";
  }
  catch (const EWebDAV& E)
  {
    EXPECT_EQ(E.Message(), "HTTP/1.1 403 Forbidden");
  }
  EXPECT_EQ(DoneCalls, 1);
  // The failed upload must not leave an object in the client's tree; the next line checks the same
  // on the server.
  EXPECT_EQ(Locked->GetChildsCount(), 0);
  EXPECT_TRUE(Listing("locked/").isEmpty());
  // The log also holds the listings, so PUTs below "locked" are picked out. A single 403 shows
  // that the client did not repeat the refused upload.
  QList<int> PutStatus;
  for (const auto& Line : FServer->AccessLog())
    if (Line.Method == "PUT" && Line.Path.startsWith("/remote.php/webdav/locked/"))
      PutStatus << Line.Status;
  EXPECT_EQ(PutStatus, QList<int>({403}));
}

TEST_F(WebDAVServerTest, ListingAndUploadWorkThroughAnHttpProxyWithLogin)
{
  // A second apache, a forward proxy that wants its own login.
  TApacheDavServer Proxy("ProxyRequests On\n<Proxy \"*\">\n  AuthType Basic\n  AuthName \"proxy\"\n"
                         "  AuthBasicProvider file\n  AuthUserFile @DAV@/../users\n  Require valid-user\n</Proxy>\n");
  TWebDAV Client;
  Connect(Client);
  // 1 selects an HTTP proxy; the SOCKS5 test below uses 3.
  Client.ProxyType = 1;
  Client.ProxyServer = "127.0.0.1";
  Client.ProxyPort = uint16_t(Proxy.Port());
  Client.ProxyUsername = TApacheDavServer::User();
  Client.ProxyPassword = TApacheDavServer::Password();
  QStringList Log;
  Client.OnLog = [&Log](TWebDAV*, const QString& Text) { Log << Text; };
  Upload(Client.GetRootObject(), "via proxy.txt", "p");
  // Listing connects without a proxy, so it proves that the file reached the real server and adds
  // nothing to the proxy's log.
  EXPECT_EQ(Listing(), QStringList({"locked/", "via proxy.txt 1"}));
  QList<QByteArray> Proxied;
  for (const auto& Line : Proxy.AccessLog())
    Proxied << Line.Method + " " + QByteArray::number(Line.Status);
  // Two workers can write their lines in either order.
  std::sort(Proxied.begin(), Proxied.end());
  // One PROPFIND for the root and one PUT, with no 407 among them: the proxy login goes out with
  // the first request instead of waiting for a challenge.
  EXPECT_EQ(Proxied, QList<QByteArray>({"PROPFIND 207", "PUT 201"}));
  // Server and proxy use the same password here, so one search covers both logins.
  EXPECT_FALSE(Log.join('\n').contains(TApacheDavServer::Password())) << "no credential in the log";
  EXPECT_TRUE(Log.join('\n').contains("Proxy-Authorization: ***"));

  // A wrong proxy login is the proxy's refusal.
  TWebDAV Refused;
  // The login for the server itself is right, so a failure can come only from the proxy.
  Connect(Refused);
  Refused.ProxyType = 1;
  Refused.ProxyServer = "127.0.0.1";
  Refused.ProxyPort = uint16_t(Proxy.Port());
  Refused.ProxyUsername = "nobody";
  Refused.ProxyPassword = "wrong";
  try
  {
    Refused.GetRootObject();
    ADD_FAILURE() << "no error";
  }
  catch (const EWebDAV& E)
  {
    EXPECT_EQ(E.Message(), "HTTP/1.1 407 Proxy Authentication Required");
  }
}

TEST_F(WebDAVServerTest, ListingAndUploadWorkThroughASocks5ProxyWithLogin)
{
  TMicrosocksServer Socks("socks-user", "socks-pw");
  TWebDAV Client;
  Connect(Client);
  Client.ProxyType = 3;
  Client.ProxyServer = "127.0.0.1";
  Client.ProxyPort = uint16_t(Socks.Port());
  Client.ProxyUsername = "socks-user";
  Client.ProxyPassword = "socks-pw";
  Upload(Client.GetRootObject(), "via socks.txt", "s");
  EXPECT_EQ(Listing(), QStringList({"locked/", "via socks.txt 1"}));
  // The listing would look the same over a direct connection. Only the proxy's log, naming the
  // server's address and port, shows that the traffic went through it.
  EXPECT_TRUE(Socks.Log().contains(QString("127.0.0.1:%1").arg(FServer->Port()).toUtf8())) << Socks.Log().toStdString();
}
