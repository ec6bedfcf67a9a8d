/*
 * Checks OpenSingleCollection against real CalDAV servers. The fixture tests log a client in at
 * the root of a Radicale server, open the collection and compare whether it was created, its URL
 * and its CTag between runs. The last test goes through the cloud server's front instead: a Python
 * client works there first, then this program's client opens its own collection beside the one the
 * script left.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "CloudServer.h"
#include "RadicaleServer.h"
#include "TestSupport.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CloudCollections.h"

using namespace CloudCollections;

// The one collection of a profile's events and to-dos on a Radicale server the test starts.
namespace
{
class CloudCollectionsTest : public ::testing::Test
{
protected:
  void Login(TCDCalendar& Client)
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(Server.Url());
  }
  // Each call logs in with a new client at the server's root, so two calls behave like two
  // separate runs that share only what the server keeps.
  TOpenedCollection Open(QStringList* Log = nullptr)
  {
    TCDCalendar Root;
    Login(Root);
    TOpenedCollection Opened = OpenSingleCollection(Root, [Log](const QString& Line) {
      if (Log)
        *Log << Line;
    });
    EXPECT_EQ(Root.GetBaseURL(), Opened.URL) << "the client now stands in the collection";
    return Opened;
  }

  // GoogleTest builds a new fixture for each test, so every test has its own server object; the
  // expectations of Created count on no collection being left from another test.
  RadicaleServer Server;
};
}

TEST_F(CloudCollectionsTest, TheFirstRunMakesTheCollectionAndLaterRunsFindItWithTheSameCTag)
{
  QStringList Log;
  const TOpenedCollection First = Open(&Log);
  EXPECT_TRUE(First.Created);
  EXPECT_EQ(Log, QStringList{"CreateCalendar"});
  EXPECT_FALSE(First.CTag.isEmpty());

  Log.clear();
  const TOpenedCollection Again = Open(&Log);
  EXPECT_FALSE(Again.Created) << "found, so its listing is evidence again";
  EXPECT_TRUE(Log.isEmpty());
  EXPECT_EQ(Again.URL, First.URL);
  EXPECT_EQ(Again.CTag, First.CTag);

  TCDCalendar Root;
  Login(Root);
  ASSERT_EQ(Root.GetCalendars().size(), 1u) << "one collection, not one a run";
  EXPECT_EQ(Root.GetCalendars()[0]->FName, SingleCollectionName);
}

TEST_F(CloudCollectionsTest, OnlyTheExactNameCountsAndAnotherClientsStoreChangesTheCTag)
{
  {
    // Neither of these near matches may be taken for the collection, so the open below must still
    // create one.
    TCDCalendar Other;
    Login(Other);
    Other.CreateCalendar(QStringLiteral("brackenfold"), 0, clNone);
    Other.CreateCalendar(QStringLiteral("Brackenfold 2"), 1, clNone);
  }
  const TOpenedCollection Opened = Open();
  EXPECT_TRUE(Opened.Created);

  TCDCalendar Peer;
  Login(Peer);
  // This has to follow Login, which sets the address to the server's root; the event must be
  // stored inside the opened collection to change its CTag.
  Peer.SetBaseURL(Opened.URL);
  TCDEvent* Event = Peer.NewEvent();
  Event->SetTitle(QStringLiteral("From a peer"));
  Event->Store(false);
  const TOpenedCollection Later = Open();
  EXPECT_FALSE(Later.Created);
  EXPECT_EQ(Later.URL, Opened.URL);
  EXPECT_NE(Later.CTag, Opened.CTag) << "another client's store shows at the next run";
}

// The own server's front: apache passes /remote.php/dav/ on to Radicale, which another CalDAV
// client and this program's both use from the profile's address.
TEST(CloudServerFrontTest, AnotherClientAndOursFindStoreAndAreRefusedAStaleStoreThroughIt)
{
  ZelkTest::TCloudServer Server;
  QProcess Python;
  Python.start("/usr/bin/python3", {ZelkTest::FixturePath("sync/cloud/fixtures/caldav_front.py"), Server.ProfileUrl(),
                                    ZelkTest::TApacheDavServer::User(), ZelkTest::TApacheDavServer::Password()});
  ASSERT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  ASSERT_TRUE(Python.waitForFinished(60000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  // Skipping empty parts drops the piece after the final line break, so the count below is of
  // printed lines only.
  const QStringList Lines = QString::fromUtf8(Python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  const QString Home = "/remote.php/dav/" + ZelkTest::TApacheDavServer::User() + "/";
  ASSERT_EQ(Lines.size(), 5) << Lines.join('|').toStdString();
  EXPECT_EQ(Lines[0], "principal " + Home) << "found from the profile's address";
  EXPECT_TRUE(Lines[1].startsWith("calendar " + Home)) << Lines[1].toStdString();
  EXPECT_EQ(Lines[2], "stored 1 True");
  // 412 is HTTP's Precondition Failed, the answer to a store whose condition no longer holds.
  EXPECT_EQ(Lines[3], "stale 412");
  EXPECT_EQ(Lines[4], "wellknown 301 /remote.php/dav/");

  TCDCalendar Root;
  Root.SetUserName(ZelkTest::TApacheDavServer::User());
  Root.SetPassword(ZelkTest::TApacheDavServer::Password());
  Root.SetBaseURL(Server.ProfileUrl());
  const TOpenedCollection Opened = OpenSingleCollection(Root);
  EXPECT_TRUE(Opened.Created);
  EXPECT_TRUE(Opened.URL.startsWith(Server.Url(Home))) << Opened.URL.toStdString();
  EXPECT_FALSE(Opened.CTag.isEmpty());
  // The client stands in the opened collection by now, so an item listed here would mean it had
  // taken the script's calendar.
  Root.LoadAllItemsETags();
  EXPECT_TRUE(Root.Items().empty()) << "the peer's calendar is another collection";
}
