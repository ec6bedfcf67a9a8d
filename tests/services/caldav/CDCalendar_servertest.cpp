/*
 * Takes calendars through finding, creating, renaming, recolouring and deleting, once against
 * Radicale and once against Xandikos. TServerKind carries what differs between the two, and the
 * fixture starts the one server asked for and hides which it is behind Url. Changes go through one
 * long-lived client, while Fresh looks at the outcome with a new one, so the checks see what the
 * server kept.
 */
#include "services/caldav/CDCalendar.h"

#include "RadicaleServer.h"
#include "XandikosServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <mutex>

namespace
{
// The same run against each server: its address, its principal and its calendar home set.
struct TServerKind
{
  // Chooses the server in the fixture's constructor, where anything but "radicale" means Xandikos,
  // and also names the test instance, so it may hold only letters, digits and underscores.
  const char* Name;
  const char* Principal;
  const char* HomeSet;
  bool KeepsComponentSet;  // lists the components a calendar was made with (else all it supports)
};

class CDCalendarServerTest : public testing::TestWithParam<TServerKind>
{
protected:
  // Sets exactly one of the two pointers; Url relies on that.
  CDCalendarServerTest()
  {
    if (QByteArray(GetParam().Name) == "radicale")
      FRadicale = std::make_unique<RadicaleServer>();
    else
      FXandikos = std::make_unique<XandikosServer>();
  }

  QString Url(const QString& path = QStringLiteral("/")) const
  {
    return FRadicale ? FRadicale->Url(path) : FXandikos->Url(path);
  }

  void Login(TCDCalendar& client)
  {
    client.SetUserName(QStringLiteral("alice"));
    client.SetPassword(QStringLiteral("wonder"));
    client.SetBaseURL(Url());
  }

  // The calendars a fresh client finds.
  std::vector<TCDCollection> Fresh()
  {
    TCDCalendar client;
    Login(client);
    std::vector<TCDCollection> found;
    // Copies the collections, since the client and its list end with this method.
    for (const auto& collection : client.GetCalendars())
      found.push_back(*collection);
    return found;
  }

  std::unique_ptr<RadicaleServer> FRadicale;
  std::unique_ptr<XandikosServer> FXandikos;
};

// The result points into list, so the caller has to keep the vector; null if no calendar has the
// name.
const TCDCollection* Named(const std::vector<TCDCollection>& list, const QString& name)
{
  for (const TCDCollection& collection : list)
    if (collection.FName == name)
      return &collection;
  return nullptr;
}

TEST_P(CDCalendarServerTest, FindsCreatesChangesAndDeletesCalendars)
{
  TCDCalendar client;
  QStringList log;
  std::mutex lock;
  client.FOnLog = [&](TCDCalendar*, const QString& text) {
    std::lock_guard guard(lock);
    log += text;
  };
  Login(client);
  EXPECT_EQ(client.GetUserPrincipal(), Url(QString::fromLatin1(GetParam().Principal)));
  EXPECT_EQ(client.GetCalendarHomeSet(), Url(QString::fromLatin1(GetParam().HomeSet)));
  EXPECT_TRUE(client.GetCalendars().empty());

  struct TCase
  {
    const char* Name;
    int Type;
    bool Events, Tasks;
  };
  // The second name holds characters that XML has to escape, and the types cover both components,
  // events alone and tasks alone.
  const TCase cases[] = {{"Brackenfold", 0, true, true}, {"Trips & <Tours>", 1, true, false}, {"Chores", 2, false, true}};
  for (const TCase& c : cases)
    client.CreateCalendar(QString::fromUtf8(c.Name), c.Type, c.Type == 1 ? 0x0080FF : clNone);
  const std::vector<TCDCollection> found = Fresh();
  ASSERT_EQ(found.size(), 3u);
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const TCDCollection* collection = Named(found, QString::fromUtf8(c.Name));
    ASSERT_NE(collection, nullptr);
    // A server that doesn't keep the set may list more than was asked for, but not less: Chores
    // may then claim events too, yet must claim tasks.
    if (GetParam().KeepsComponentSet)
    {
      EXPECT_EQ(collection->FSupportVEVENT, c.Events);
      EXPECT_EQ(collection->FSupportVTODO, c.Tasks);
    }
    else
      EXPECT_TRUE((collection->FSupportVEVENT || !c.Events) && (collection->FSupportVTODO || !c.Tasks));
    EXPECT_FALSE(collection->FCTag.isEmpty());
    EXPECT_EQ(collection->FCalendarColor, c.Type == 1 ? TColor(0x0080FF) : clNone);
  }

  const QString trips = Named(found, QStringLiteral("Trips & <Tours>"))->FURL;
  // Renaming, recolouring and deleting take no address: they act on the calendar at the base URL,
  // so this has to come first.
  client.SetBaseURL(trips);
  EXPECT_TRUE(client.BaseURLIsCalendar());
  const QString ctag = client.GetCalendarCTag();
  EXPECT_FALSE(ctag.isEmpty());
  client.RenameCalendar(QStringLiteral("Journeys"));
  client.ChangeCalendarColor(0x00FF00);
  EXPECT_EQ(client.GetCalendarDisplayName(), u"Journeys");
  const std::vector<TCDCollection> changed = Fresh();
  ASSERT_NE(Named(changed, QStringLiteral("Journeys")), nullptr);
  EXPECT_EQ(Named(changed, QStringLiteral("Journeys"))->FCalendarColor, TColor(0x00FF00));

  client.DeleteCalendar();
  const std::vector<TCDCollection> after = Fresh();
  EXPECT_EQ(after.size(), 2u);
  EXPECT_EQ(Named(after, QStringLiteral("Journeys")), nullptr);
  // The home set is a collection but no calendar, so asking for its CTag has to raise an error.
  client.SetBaseURL(Url(QString::fromLatin1(GetParam().HomeSet)));
  EXPECT_FALSE(client.BaseURLIsCalendar());
  EXPECT_THROW(client.GetCalendarCTag(), EDavError);

  // The traffic log shows the requests but no credentials.
  const QString all = log.join(QString());
  // Basic authentication sends name and password joined by a colon in Base64, so a search for the
  // plain password alone would miss them.
  EXPECT_TRUE(all.contains(QStringLiteral("PROPFIND")));
  EXPECT_FALSE(all.contains(QStringLiteral("wonder")));
  EXPECT_FALSE(all.contains(QString::fromLatin1(QByteArray("alice:wonder").toBase64())));
}

INSTANTIATE_TEST_SUITE_P(Servers, CDCalendarServerTest,
                         testing::Values(TServerKind{"radicale", "/alice/", "/alice/", true},
                                         TServerKind{"xandikos", "/user/", "/user/calendars/", false}),
                         [](const testing::TestParamInfo<TServerKind>& info) { return info.param.Name; });
}
