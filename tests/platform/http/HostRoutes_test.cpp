/*
 * Checks the table that sends connections for one host and port to another address, both through
 * direct lookups and in the text form handed to curl. The table is global, so the fixture empties
 * it after each test to keep routes from leaking into the next.
 */
#include <gtest/gtest.h>

#include "platform/http/HostRoutes.h"

namespace
{
struct HostRoutesTest : ::testing::Test
{
  void TearDown() override { ClearHostRoutes(); }
};
}  // namespace

TEST_F(HostRoutesTest, ARouteNamesItsHostInAnyCaseAndItsPortOnly)
{
  SetHostRoute("Imap.Example.Test", 993, {"127.0.0.7", 10993});
  const auto Found = FindHostRoute("imap.example.TEST", 993);
  ASSERT_TRUE(Found);
  EXPECT_EQ(Found->Address, "127.0.0.7");
  EXPECT_EQ(Found->Port, 10993);
  EXPECT_FALSE(FindHostRoute("imap.example.test", 143));
  EXPECT_FALSE(FindHostRoute("pop.example.test", 993));
}

TEST_F(HostRoutesTest, TheCatchAllTakesWhatNoOtherRouteNamesAndComesLastForCurl)
{
  SetHostRoute("*", 0, {"127.0.0.1", 9});
  // The IPv6 address must come out in brackets, since colons also separate the fields.
  SetHostRoute("a.example.test", 443, {"::1", 8443});
  EXPECT_EQ(FindHostRoute("a.example.test", 443)->Port, 8443);
  EXPECT_EQ(FindHostRoute("b.example.test", 80)->Port, 9);
  // curl takes the first entry that matches: the catch-all must not hide the others.
  EXPECT_EQ(HostRoutesForCurl(), (QStringList{"a.example.test:443:[::1]:8443", "::127.0.0.1:9"}));
  ClearHostRoutes();
  EXPECT_FALSE(FindHostRoute("b.example.test", 80));
  EXPECT_TRUE(HostRoutesForCurl().isEmpty());
}
