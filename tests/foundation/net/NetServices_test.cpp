/*
 * Checks the DNS server list, the time limit of a lookup and the encoding of the map link. The
 * lookup test installs its own resolver and takes it out again before letting it finish.
 */
#include "foundation/net/NetServices.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "TestSupport.h"

using namespace ZelkTest;

namespace
{
TEST(NetServicesTest, DNSServersAreTheIPv4NameserversOfTheResolverConfigurationOnce)
{
  TempDir Dir;
  WriteFile(Dir.File("resolv.conf"), "# managed\nsearch example.com\nnameserver 10.0.0.1\nnameserver  ::1\n"
                                     "nameserver 10.0.0.2 # second\nnameserver 10.0.0.1\noptions ndots:1\n");
  EXPECT_EQ(GetDNSServers(Dir.File("resolv.conf")), (QStringList{"10.0.0.1", "10.0.0.2"}));
  EXPECT_TRUE(GetDNSServers(Dir.File("missing.conf")).isEmpty());
}

TEST(NetServicesTest, ALookUpAnswersOrGivesUpAfterFiveSeconds)
{
  EXPECT_EQ(GetIPFromDomain("localhost"), "127.0.0.1");

  // A resolver that answers only after the caller has given up: its late answer goes nowhere.
  std::atomic<bool> Release{false};
  std::atomic<bool> Answered{false};
  SetResolver([&](const QString&) {
    while (!Release)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Answered = true;
    return QStringLiteral("10.9.9.9");
  });
  QElapsedTimer Timer;
  Timer.start();
  const QString Answer = GetIPFromDomain("slow.example");
  const qint64 Waited = Timer.elapsed();
  SetResolver(nullptr);
  EXPECT_EQ(Answer, "");
  // Giving up as much as 50 ms early or just under 3000 ms late still passes.
  EXPECT_GE(Waited, LookupWaitMs - 50);
  EXPECT_LT(Waited, LookupWaitMs + 3000);
  Release = true;
  // The resolver uses Release and Answered on this stack, so the test must not return before it
  // has set Answered.
  while (!Answered)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Answer, "");
}

TEST(NetServicesTest, TheMapLinkEncodesTheAddressesUTF8Bytes)
{
  EXPECT_EQ(ShowOnMapURL(""), "");
  EXPECT_EQ(ShowOnMapURL("Hohe Str. 5, Köln"),
            "https://www.google.com/maps/search/?api=1&query=Hohe%20Str.%205%2C%20K%C3%B6ln");
}
}
