/*
 * Pins down which peers the phone server lets in. A table of address texts, each with its expected
 * answer, runs through IsPrivateAddress, and a separate test asks MayConnect about this computer's
 * own addresses, the loopback address and one outside address.
 */
#include <gtest/gtest.h>

#include <QHostAddress>

#include "mobile/protocol/ServerSupport.h"

namespace
{
struct TAddressCase
{
  const char* Address;
  bool Private;
};

class ServerSupportAddressTest : public ::testing::TestWithParam<TAddressCase>
{
};

TEST_P(ServerSupportAddressTest, OnlyLoopbackAndPrivateNetworksMaySync)
{
  const TAddressCase& test = GetParam();
  EXPECT_EQ(PhoneServer::IsPrivateAddress(QHostAddress(QString::fromLatin1(test.Address))), test.Private)
    << test.Address;
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerSupportAddressTest,
                         ::testing::Values(TAddressCase{"127.0.0.1", true}, TAddressCase{"10.1.2.3", true},
                                           TAddressCase{"172.16.0.1", true}, TAddressCase{"172.31.255.254", true},
                                           TAddressCase{"172.32.0.1", false}, TAddressCase{"172.15.255.255", false},
                                           TAddressCase{"192.168.1.20", true}, TAddressCase{"192.169.1.20", false},
                                           TAddressCase{"169.254.7.7", true}, TAddressCase{"8.8.8.8", false},
                                           TAddressCase{"100.64.0.1", false}, TAddressCase{"::1", true},
                                           TAddressCase{"fe80::1", true}, TAddressCase{"fd12:3456::1", true},
                                           TAddressCase{"fc00::1", true}, TAddressCase{"2001:db8::1", false},
                                           TAddressCase{"::ffff:192.168.0.5", true},
                                           TAddressCase{"::ffff:1.2.3.4", false}));

TEST(ServerSupport, ThisComputerMayConnectByItsOwnAddresses)
{
  for (const QString& address : PhoneServer::LocalIPv4Addresses())
    EXPECT_TRUE(PhoneServer::MayConnect(QHostAddress(address))) << address.toStdString();
  EXPECT_TRUE(PhoneServer::MayConnect(QHostAddress::LocalHost));
  EXPECT_FALSE(PhoneServer::MayConnect(QHostAddress("198.51.100.7")));
}
}
