/*
 * Checks when ReportUsage sends a record and what goes into it, by reading back the bodies the
 * recorder collected. The outcome depends on Params::Options and the clock, which the tests change
 * between reports.
 */
#include "foundation/net/UsageReport.h"

#include <gtest/gtest.h>

#include "TestClock.h"
#include "UsageRecorder.h"
#include "foundation/crypto/ProtectedValues.h"
#include "foundation/settings/Params.h"

using namespace ZelkTest;

namespace
{
// Statistics against a loopback endpoint that answers every POST with 200.
class UsageReportTest : public ::testing::Test
{
protected:
  QList<QByteArray> Bodies() { return Usage.Bodies(); }

  TUsageRecorder Usage;
  TTestClock Clock;
};

TEST_F(UsageReportTest, NothingIsSentUnlessTheUserTurnedItOnAndAnEndpointIsSet)
{
  EXPECT_FALSE(Params::TOptionsParams().StoreStatistics) << "off until the user turns it on";
  EXPECT_TRUE(Params::TOptionsParams().StatisticsEndpoint.isEmpty());
  Params::Options.StoreStatistics = false;
  EXPECT_FALSE(ReportUsage("Backup"));
  Params::Options.StoreStatistics = true;
  // The switch is on by now, so the refusal that follows can come only from the missing endpoint.
  Params::Options.StatisticsEndpoint.clear();
  EXPECT_FALSE(ReportUsage("Backup"));
  EXPECT_TRUE(Bodies().isEmpty());
}

TEST_F(UsageReportTest, TheFirstReportFollowsAnInitAndEachNameAndValueGoesOnceADay)
{
  // Without an ID the first report creates one and sends an init record ahead of the event, hence
  // three bodies for two accepted reports.
  Params::Options.InstallID.clear();
  EXPECT_TRUE(ReportUsage("PasswordGenerator", "16", "Grüße"));
  EXPECT_FALSE(ReportUsage("PasswordGenerator", "16"));
  EXPECT_TRUE(ReportUsage("PasswordGenerator", "20"));
  const QList<QByteArray> Sent = Bodies();
  ASSERT_EQ(Sent.size(), 3);
  const QString ID = Params::Options.InstallID;
  EXPECT_FALSE(ID.isEmpty()) << "kept in the settings";
  EXPECT_EQ(Sent[0], UsageInitRecord(ID));
  EXPECT_TRUE(Sent[0].contains("\"name\": \"init\""));
  // Init must come first, but the two events may arrive either way round; sorting puts the one
  // with 16 in front.
  QList<QByteArray> Events = Sent.mid(1);
  std::sort(Events.begin(), Events.end());
  EXPECT_EQ(Events[0], UsageEventRecord(ID, QString(), "PasswordGenerator", "16", "Grüße"));
  EXPECT_TRUE(Events[0].contains("\"prog\": \"ZELKVault\""));
  EXPECT_TRUE(Events[0].contains("\"eventtext\": \"Gr\\u00fc\\u00dfe\"")) << Events[0].toStdString();
  for (const QByteArray& Body : Sent)
    EXPECT_FALSE(Body.contains(QByteArray::number(GetCryptKey()))) << "the key material stays home";

  // The next day the same use is reported again.
  Clock.Set(Clock.CurrentDateTime().addDays(1));
  EXPECT_TRUE(ReportUsage("PasswordGenerator", "16"));
  // Four and not five: the ID exists already, so no second init is sent.
  EXPECT_EQ(Bodies().size(), 4);
}
}
