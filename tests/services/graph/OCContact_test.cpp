/*
 * Parses contact JSON into one contact object and checks the fields, then writes the contact and
 * inspects the resulting object. Moments are UTC in the JSON and local time in the contact, with
 * Berlin as the fixed zone. A second parse into the same contact replaces its lists, which the
 * removal test relies on.
 */
#include "services/graph/OCContact.h"

#include "ScopedTimeZone.h"
#include "services/graph/OutlookCom.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// Graph contacts to and from the service's JSON, with no service.
namespace
{
class OCContactTest : public ::testing::Test
{
protected:
  QJsonObject Written() { return QJsonDocument::fromJson(Contact.GetJSON()).object(); }

  ZelkTest::ScopedTimeZone Zone{"Europe/Berlin"};
  TOutlookCom Client{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9")};
  TOCContact Contact{Client};
};

TEST_F(OCContactTest, AContactReadsAndWritesItsFieldsListsAndAddresses)
{
  Contact.ParseJSON(R"({"id":"C1","displayName":"Ann Lee","givenName":"Ann","birthday":null,
    "personalNotes":"line 1\nline 2","emailAddresses":[{"name":"Ann","address":"ann@x.test"},{"name":"Work"}],
    "businessPhones":["+1 555"],"homeAddress":{"city":"Oslo","street":"Main 1"},"otherAddress":null,
    "createdDateTime":"2024-03-01T10:00:00Z"})");
  EXPECT_EQ(Contact.ID(), "C1");
  EXPECT_FALSE(Contact.Birthday.isValid());
  EXPECT_EQ(Contact.PersonalNotes, "line 1\r\nline 2");
  ASSERT_EQ(Contact.EMailAddressesCount(), 2);
  // An entry with a name but no address still takes its place in the list, with an empty address.
  EXPECT_EQ(Contact.GetEMailAddress(1).Address, "");
  ASSERT_NE(Contact.HomeAddress, nullptr);
  EXPECT_EQ(Contact.HomeAddress->City, "Oslo");
  EXPECT_EQ(Contact.OtherAddress, nullptr);
  // Berlin is one hour ahead of UTC on 1 March, so 10:00 is read as 11:00.
  EXPECT_EQ(Contact.CreatedDateTime(), QDateTime(QDate(2024, 3, 1), QTime(11, 0)));

  const QJsonObject Out = Written();
  EXPECT_TRUE(Out["birthday"].isNull());
  EXPECT_TRUE(Out["surname"].isNull()) << "an empty text is sent as null";
  EXPECT_EQ(Out["personalNotes"].toString(), "line 1\nline 2");
  EXPECT_EQ(Out["homeAddress"].toObject()["street"].toString(), "Main 1");
  EXPECT_FALSE(Out.contains("otherAddress")) << "an absent address is left out";
  EXPECT_TRUE(Out["children"].isArray());
  EXPECT_FALSE(Out.contains("id"));

  Contact.Birthday = QDateTime(QDate(1990, 6, 15), QTime(0, 0));
  // A birthday is sent as an instant: local midnight on 15 June, two hours ahead of UTC, is 22:00
  // on the 14th.
  EXPECT_EQ(Written()["birthday"].toString(), "1990-06-14T22:00:00Z");
}

TEST_F(OCContactTest, AFourthAddressIsRefusedAndARemovedEntryKeepsItsBareId)
{
  for (int I = 0; I < TOCContact::MaxEMailAddresses; ++I)
    Contact.NewEmailAddress().Address = QString("a%1@x.test").arg(I);
  EXPECT_THROW(Contact.NewEmailAddress(), Exception);
  EXPECT_EQ(Contact.EMailAddressesCount(), 3);

  // The raw string needs the delimiter j because the id contains a bracket followed by a quote,
  // which would end a plain one. The id is cut down to the part in single quotes, and the three
  // addresses added above are gone.
  Contact.ParseJSON(R"j({"@removed":{"reason":"deleted"},"id":"Contacts('XyZ')"})j");
  EXPECT_TRUE(Contact.IsDeleted());
  EXPECT_EQ(Contact.ID(), "XyZ");
  EXPECT_EQ(Contact.EMailAddressesCount(), 0);
}
}
