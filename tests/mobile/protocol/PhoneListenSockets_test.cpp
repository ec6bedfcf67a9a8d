// The listening sockets of a phone server: loopback always, this computer's private addresses,
// never a public one, so that a host from elsewhere does not reach the port at all.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include "TestSupport.h"
#include "mobile/protocol/PhoneListenSockets.h"
#include "mobile/protocol/ServerSupport.h"

using namespace ZelkTest;

namespace
{
QStringList Texts(const QList<QHostAddress>& Addresses)
{
  QStringList texts;
  for (const QHostAddress& address : Addresses)
    texts << address.toString();
  return texts;
}

QList<QHostAddress> Addresses(const QStringList& Texts)
{
  QList<QHostAddress> addresses;
  for (const QString& text : Texts)
    addresses << QHostAddress(text);
  return addresses;
}

// Whether a connection to the address and port is taken within a second.
bool Reaches(const QHostAddress& Address, uint16_t Port)
{
  QTcpSocket socket;
  socket.connectToHost(Address, Port);
  // The system completes the handshake for a listening port before the server accepts, so success
  // shows that the port listens there, not that the server has taken the connection.
  return socket.waitForConnected(1000);
}

// Own is the computer's address list as given to BindAddresses. Name becomes part of the test's
// name, so it must be unique and hold only letters, digits or underscores.
struct TBindCase
{
  const char* Name;
  QStringList Own;
  QStringList Expected;
};

class PhoneListenAddressesTest : public ::testing::TestWithParam<TBindCase>
{
};

TEST_P(PhoneListenAddressesTest, LoopbackFirstThenThePrivateAddressesOnce)
{
  // Comparing whole lists checks the order and the absence of repeats as well as the choice of
  // addresses.
  EXPECT_EQ(Texts(TPhoneListenSockets::BindAddresses(Addresses(GetParam().Own))), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
  Cases, PhoneListenAddressesTest,
  ::testing::Values(TBindCase{"NoAddressAtAll", {}, {"127.0.0.1", "::1"}},
                    TBindCase{"PublicOnly", {"192.0.2.2", "2001:db8::7", "8.8.8.8"}, {"127.0.0.1", "::1"}},
                    TBindCase{"PrivateRanges",
                              {"10.1.2.3", "172.16.0.9", "192.168.1.5", "169.254.3.3", "fd00::5", "fe80::1%1"},
                              {"127.0.0.1", "::1", "10.1.2.3", "172.16.0.9", "192.168.1.5", "169.254.3.3", "fd00::5",
                               "fe80::1%1"}},
                    TBindCase{"MixedAndRepeated",
                              {"127.0.0.1", "192.0.2.2", "10.0.0.4", "::1", "10.0.0.4", "100.64.0.1"},
                              {"127.0.0.1", "::1", "10.0.0.4"}},
                    TBindCase{"LinkLocalOnTwoInterfaces", {"fe80::1%1", "fe80::1%2"}, {"127.0.0.1", "::1", "fe80::1%1", "fe80::1%2"}},
                    TBindCase{"Unspecified", {"0.0.0.0", "::"}, {"127.0.0.1", "::1"}}),
  [](const auto& info) { return std::string(info.param.Name); });

TEST(PhoneListenSockets, ListensOnLoopbackAndTheGivenPrivateAddressOnOnePort)
{
  int connections = 0;
  // Counts the calls of the callback; the total is compared with the connections made below.
  TPhoneListenSockets sockets([&] { ++connections; });
  // 127.0.0.2 stands for a private interface: every machine can bind it, and no peer but this
  // computer reaches it.
  ASSERT_TRUE(sockets.Listen(0, Addresses({"127.0.0.2", "192.0.2.2"})));
  // Port 0 lets the system choose a free port, so the real number has to be read back before
  // anyone can connect.
  ASSERT_NE(sockets.Port(), 0);
  const QStringList bound = sockets.Addresses();
  EXPECT_TRUE(bound.contains("127.0.0.1"));
  EXPECT_TRUE(bound.contains("127.0.0.2"));
  EXPECT_FALSE(bound.contains("192.0.2.2")) << "a public address is never bound";
  for (const QString& address : bound)
    EXPECT_TRUE(PhoneServer::IsPrivateAddress(QHostAddress(address))) << address.toStdString();

  for (const char* address : {"127.0.0.1", "127.0.0.2"})
  {
    EXPECT_TRUE(Reaches(QHostAddress(QString::fromLatin1(address)), sockets.Port())) << address;
    QTcpSocket* taken = nullptr;
    // Once a socket is taken, the first half of the condition stops further calls, which could
    // otherwise replace it with null. Taking each connection before the next one is made ties it
    // to its address.
    ASSERT_TRUE(WaitUntil([&] { return taken || (taken = sockets.NextPendingConnection()) != nullptr; })) << address;
  }
  EXPECT_EQ(connections, 2);
  EXPECT_FALSE(Reaches(QHostAddress("127.0.0.3"), sockets.Port())) << "an address not listened on refuses";

  sockets.Close();
  EXPECT_FALSE(sockets.IsListening());
  EXPECT_TRUE(sockets.Addresses().isEmpty());
  EXPECT_FALSE(Reaches(QHostAddress::LocalHost, sockets.Port()));
}

TEST(PhoneListenSockets, ThisComputersPublicAddressesDoNotReachThePort)
{
  TPhoneListenSockets sockets([] {});
  ASSERT_TRUE(sockets.Listen(0));
  EXPECT_TRUE(Reaches(QHostAddress::LocalHost, sockets.Port()));
  // The result depends on the machine: with no public address the loop checks nothing, and each
  // public one can cost up to the full second that Reaches waits.
  for (const QHostAddress& address : QNetworkInterface::allAddresses())
  {
    if (!PhoneServer::IsPrivateAddress(address))
    {
      EXPECT_FALSE(sockets.Addresses().contains(address.toString())) << address.toString().toStdString();
      EXPECT_FALSE(Reaches(address, sockets.Port())) << address.toString().toStdString();
    }
  }
}

TEST(PhoneListenSockets, ATakenLoopbackPortListensNowhereAndSaysWhy)
{
  QTcpServer other;
  // Listening on any address occupies the port on loopback too, so the attempt below must fail as
  // a whole, although it also names 127.0.0.2.
  ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
  TPhoneListenSockets sockets([] {});
  EXPECT_FALSE(sockets.Listen(other.serverPort(), Addresses({"127.0.0.2"})));
  EXPECT_FALSE(sockets.IsListening());
  EXPECT_EQ(sockets.Error(), QAbstractSocket::AddressInUseError);
  EXPECT_FALSE(sockets.ErrorString().isEmpty());
}

TEST(PhoneListenSockets, AConnectionTakenOutlivesTheClosedSockets)
{
  TPhoneListenSockets sockets([] {});
  // With an empty list only loopback is left to bind, as in the NoAddressAtAll case.
  ASSERT_TRUE(sockets.Listen(0, {}));
  QTcpSocket phone;
  phone.connectToHost(QHostAddress::LocalHost, sockets.Port());
  ASSERT_TRUE(phone.waitForConnected(1000));
  QTcpSocket* taken = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return taken || (taken = sockets.NextPendingConnection()) != nullptr; }));
  // The listening sockets close after the connection was taken but before any data is sent, so the
  // bytes below can only arrive through the taken socket itself.
  sockets.Close();
  phone.write("hello");
  // TCP may deliver the text in parts, so the wait is for all five bytes before reading.
  ASSERT_TRUE(WaitUntil([&] { return taken->bytesAvailable() >= 5; }));
  EXPECT_EQ(taken->readAll(), "hello");
  EXPECT_EQ(taken->state(), QAbstractSocket::ConnectedState);
}
}
