/*
 * Drives a listening phone server over real sockets with scripted phones and checks its callbacks,
 * its stored device data, its log and the messages it sends back. The single tests cover device
 * information, a second phone, the time an unaccepted phone may stay, and start and stop; the
 * parameterized ones cover how bytes become messages, how large a message may be and what ends a
 * connection. Time limits are reached by advancing the fixture's clock instead of waiting. An
 * expected event is awaited with WaitUntil, while Settle comes before checks that nothing more has
 * happened.
 */
#include <gtest/gtest.h>

#include <QTcpServer>

#include "TestSupport.h"
#include "phone/PhoneTestServer.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/protocol/CommandMessage.h"

using namespace ZelkTest;

namespace
{
using iPhoneServerTest = TPhoneServerFixture;

TEST_F(iPhoneServerTest, DeviceInformationSetsTheFieldsAndTheClockDifference)
{
  // Counting the callbacks also shows that one message reports its information once.
  int infos = 0;
  Server.OnInfoReceived = [&infos](TiPhoneServer&) { ++infos; };
  Phone.Send(TScriptedPhone::DeviceInfo("UUID-1", PhoneNow(3600), "Anna's phone"));
  ASSERT_TRUE(WaitUntil([&] { return infos == 1; }));

  EXPECT_EQ(Server.UUID(), "UUID-1");
  EXPECT_EQ(Server.DeviceName(), "Anna's phone");
  EXPECT_EQ(Server.iOSVersion(), "17.4");
  EXPECT_EQ(Server.SyncVersion(), 3);
  // The difference is held in days, so the 3600 seconds given to PhoneNow come out as 1.0 / 24,
  // about 0.0417.
  EXPECT_NEAR(Server.TimeDiff(), 1.0 / 24, 1e-9);
  // Time stamps from this phone are moved on by the difference.
  EXPECT_NEAR(Server.PhoneTimeToLocal(EncodeDateTime(2024, 3, 5, 10, 0, 0, 0)).Value(),
              EncodeDateTime(2024, 3, 5, 12, 0, 0, 0).Value(), 1e-9);
  EXPECT_FALSE(Server.Logged("XML Parsed")) << "a control message ends with its code";
}

TEST_F(iPhoneServerTest, DeviceInformationWithoutAWholeClockFailsAsAParseError)
{
  // The minute is no number. The UUID stands before the clock in the message, so the empty UUID
  // checked below shows that a message that fails leaves none of its earlier fields behind.
  Phone.Send(
    "<command><type>4</type><id>3</id><UUID>U</UUID><syncVersion>3</syncVersion>"
    "<NOW><hour>10</hour><minute>x</minute><second>0</second><day>5</day><month>3</month><year>2024</year></NOW>"
    "</command>");
  ASSERT_TRUE(WaitUntil([&] { return !Server.Errors.isEmpty(); }));
  EXPECT_EQ(Server.Errors.value(0), "XML Parsing error");
  EXPECT_TRUE(Server.UUID().isEmpty());
}

TEST_F(iPhoneServerTest, ASecondPhoneIsRefusedAndTheFirstKeepsWorkingWithItsDeviceData)
{
  int disconnects = 0, activations = 0;
  Server.OnClientDisconnect = [&](TiPhoneServer&) { ++disconnects; };
  Server.OnClientActivated = [&](TiPhoneServer&) { ++activations; };
  Phone.Send(TScriptedPhone::DeviceInfo("UUID-1", PhoneNow()));
  ASSERT_TRUE(WaitUntil([&] { return Server.UUID() == "UUID-1"; }));

  // The second phone connects while the first is still there. Its refusal must not look like the
  // loss of the first one, hence no disconnect callback and an unchanged UUID.
  TScriptedPhone second;
  second.Connect(Server.Port());
  EXPECT_TRUE(second.WaitForDisconnect());
  Phone.Settle();
  EXPECT_TRUE(Server.Logged("rejected because of existing connected client"));
  EXPECT_EQ(disconnects, 0);
  EXPECT_EQ(Server.UUID(), "UUID-1");
  EXPECT_TRUE(Server.ClientConnected());

  // A working round trip shows that the first connection survived: the phone's control message
  // activates the client, and SyncDone still reaches it.
  Phone.Send(TScriptedPhone::Control(1));
  EXPECT_TRUE(WaitUntil([&] { return activations == 1; }));
  Server.SyncDone();
  ASSERT_TRUE(Phone.WaitForMessages(1));
  EXPECT_EQ(Phone.Received().last(), TCommandMessage::ControlText(4, 2));

  // Only when the accepted connection itself ends is the callback due and the device data cleared,
  // so the next phone does not inherit this UUID.
  Phone.Disconnect();
  ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
  EXPECT_TRUE(Server.UUID().isEmpty());
  EXPECT_TRUE(Server.Active()) << "the server goes on listening";
}

// How the byte stream of a real socket is cut into messages.
struct TFramingCase
{
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* Name;
  std::vector<QByteArray> Writes;
  // Milliseconds the clock moves on before the last write.
  qint64 SilenceBeforeLast;
  // Sends every write in small pieces, so that a character of several bytes is spread over
  // separate reads.
  bool ByteByByte;
  QStringList Expected;
};

// Makes GoogleTest show a failing case by its name instead of dumping the bytes of the structure.
void PrintTo(const TFramingCase& test, std::ostream* out)
{
  *out << test.Name;
}

class iPhoneServerFramingTest : public iPhoneServerTest, public ::testing::WithParamInterface<TFramingCase>
{
};

const QByteArray Deactivated = "<command><type>4</type><id>0</id></command>";
const QByteArray Activated = "<command><type>4</type><id>1</id></command>";
// The two escaped bytes are one character in UTF-8. Decoding each read on its own would spoil it,
// so bytes must be joined before they are turned into text.
const QByteArray Umlaut = "<command><type>4</type><id>1</id><name>\xC3\x84</name></command>";

TEST_P(iPhoneServerFramingTest, MessagesAreHandledWholeAndInOrder)
{
  const TFramingCase& test = GetParam();
  // The silences are longer than an unaccepted phone may stay.
  Pair();
  // Drops what pairing itself left in the list, as the comparison below is with the whole list.
  Server.Parsed.clear();
  for (size_t i = 0; i < test.Writes.size(); ++i)
  {
    if (i + 1 == test.Writes.size())
      Clock.Advance(test.SilenceBeforeLast);
    if (test.ByteByByte)
      Phone.SendInPieces(test.Writes[i]);
    else
      Phone.SendBytes(test.Writes[i]);
    // Lets the server take in this write before the clock moves on; otherwise the silence would
    // not lie between two reads.
    Phone.Settle();
  }
  // Waits for at least the expected number; the exact comparison after another Settle then catches
  // a message too many.
  EXPECT_TRUE(WaitUntil([&] { return Server.Parsed.size() >= test.Expected.size(); }, 3000));
  Phone.Settle();
  EXPECT_EQ(Server.Parsed, test.Expected);
  EXPECT_TRUE(Server.Errors.isEmpty()) << Server.Errors.join("\n").toStdString();
}

// A line break between two messages is not dropped but becomes the start of the second one. The
// silence limit is exclusive: after exactly 60000 ms the partial text is still completed by the
// next write, after 61000 ms it is gone, and the new message is parsed without the old beginning
// in front.
INSTANTIATE_TEST_SUITE_P(
  Cases, iPhoneServerFramingTest,
  ::testing::Values(TFramingCase{"TwoMessagesInOneWrite",
                                 {Deactivated + "\r\n" + Activated},
                                 0,
                                 false,
                                 {QString::fromUtf8(Deactivated), "\r\n" + QString::fromUtf8(Activated)}},
                    TFramingCase{
                      "OneMessageByteByByteWithASplitCharacter", {Umlaut}, 0, true, {QString::fromUtf8(Umlaut)}},
                    TFramingCase{"APartialMessageIsDroppedAfter61SecondsOfSilence",
                                 {"<command><type>4</type><id>0", Activated},
                                 61000,
                                 false,
                                 {QString::fromUtf8(Activated)}},
                    TFramingCase{"APartialMessageIsKeptAfter60Seconds",
                                 {"<command><type>4</type><id>0</id>", "</command>"},
                                 60000,
                                 false,
                                 {QString::fromUtf8(Deactivated)}}),
  [](const auto& info) { return std::string(info.param.Name); });

// Bounds of a message: 64 KiB until the owner accepts the phone, 8 MiB after.
struct TBoundCase
{
  const char* Name;
  bool Accepted;
  // Bytes of the whole message, its tags included.
  qsizetype Size;
  bool Dropped;
};

void PrintTo(const TBoundCase& test, std::ostream* out)
{
  *out << test.Name;
}

class iPhoneServerBoundTest : public iPhoneServerTest, public ::testing::WithParamInterface<TBoundCase>
{
};

TEST_P(iPhoneServerBoundTest, AMessageOverTheBoundDropsTheConnectionWhileTheServerListens)
{
  const TBoundCase& test = GetParam();
  if (test.Accepted)
    Pair();
  Server.Parsed.clear();
  const QByteArray head = "<command><type>4</type><id>1</id><name>";
  const QByteArray tail = "</name></command>";
  // Fills the name until the message has exactly the wanted size: head and tail take 39 and 17
  // bytes, so 65536 leaves 65480 for the filling.
  Phone.SendBytes(head + QByteArray(test.Size - head.size() - tail.size(), 'x') + tail);
  if (test.Dropped)
  {
    EXPECT_TRUE(Phone.WaitForDisconnect());
    EXPECT_EQ(Server.Errors.size(), 1);
  }
  else
  {
    EXPECT_TRUE(WaitUntil([&] { return Server.Parsed.size() == 1; }));
    EXPECT_TRUE(Phone.Connected());
  }
  // The server takes one phone at a time, so the first must be gone, by either side's doing,
  // before the next one connects.
  TScriptedPhone next;
  Phone.Disconnect();
  Phone.Settle();
  ASSERT_TRUE(next.Connect(Server.Port()));
  next.Send(TScriptedPhone::DeviceInfo("UUID-2", PhoneNow()));
  EXPECT_TRUE(WaitUntil([&] { return Server.UUID() == "UUID-2"; }));
}

// The bound itself is allowed: 65536 bytes pass and 65537 do not. The 200 KiB case lies over the
// first bound and under the second, so it passes only because the phone was accepted.
INSTANTIATE_TEST_SUITE_P(Cases, iPhoneServerBoundTest,
                         ::testing::Values(TBoundCase{"UnacceptedAtTheBound", false, 64 * 1024, false},
                                           TBoundCase{"UnacceptedOverTheBound", false, 64 * 1024 + 1, true},
                                           TBoundCase{"AcceptedLarger", true, 200 * 1024, false},
                                           TBoundCase{"AcceptedOverTheBound", true, 8 * 1024 * 1024 + 1, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The limit runs from the connection and is not extended by traffic: the message after 29 seconds
// is handled, the one at 29 + 1 = 30 seconds is not.
TEST_F(iPhoneServerTest, APhoneNotAcceptedWithin30SecondsIsDropped)
{
  Clock.Advance(29000);
  Phone.Send(TScriptedPhone::Control(1));
  ASSERT_TRUE(WaitUntil([&] { return Server.Parsed.size() == 1; }));
  Clock.Advance(1000);
  Phone.Send(TScriptedPhone::Control(1));
  EXPECT_TRUE(Phone.WaitForDisconnect());
  EXPECT_EQ(Server.Parsed.size(), 1);
}

// What is no single command of the protocol ends the connection; the server listens on.
struct TNoCommandCase
{
  const char* Name;
  const char* Message;
};

void PrintTo(const TNoCommandCase& test, std::ostream* out)
{
  *out << test.Name;
}

class iPhoneServerNoCommandTest : public iPhoneServerTest, public ::testing::WithParamInterface<TNoCommandCase>
{
};

// The phone must get the closing control message before the connection ends. Each case carries
// type 4 and id 1, which would activate the client if read leniently, so the zero activations show
// that nothing was acted on.
TEST_P(iPhoneServerNoCommandTest, ClosesTheConnectionAfterTellingThePhone)
{
  int activations = 0;
  Server.OnClientActivated = [&](TiPhoneServer&) { ++activations; };
  Phone.SendBytes(GetParam().Message);
  ASSERT_TRUE(Phone.WaitForDisconnect());
  EXPECT_EQ(Phone.Received(), QStringList{TCommandMessage::ControlText(4, 6)});
  EXPECT_EQ(activations, 0);
  EXPECT_TRUE(Server.Logged("Connection closed: "));
  TScriptedPhone next;
  ASSERT_TRUE(next.Connect(Server.Port()));
  next.Send(TScriptedPhone::Control(1));
  EXPECT_TRUE(WaitUntil([&] { return activations == 1; }));
}

// The case with another root has the closing command tag inside an XML comment, so the tag's text
// is in the stream although the root is not a command.
INSTANTIATE_TEST_SUITE_P(
  Cases, iPhoneServerNoCommandTest,
  ::testing::Values(TNoCommandCase{"BrokenXML", "<command><type>4<id>1</id></command>"},
                    TNoCommandCase{"AnotherRoot", "<answer><type>4</type><id>1</id></answer><!-- </command> -->"},
                    TNoCommandCase{"TwoTypes", "<command><type>4</type><id>1</id><type>11</type></command>"},
                    TNoCommandCase{"TwoIds", "<command><type>4</type><id>1</id><id>3</id></command>"}),
  [](const auto& info) { return std::string(info.param.Name); });

TEST_F(iPhoneServerTest, StartAndStopRunOnceAndWithoutTheLibraryNothingIsAnnounced)
{
  EXPECT_TRUE(Server.Logged(QStringLiteral("Server started at port %1").arg(Server.Port())));
  EXPECT_TRUE(Server.Logged("Local IP address(es):"));
  EXPECT_FALSE(Server.Logged("Announced by Bonjour"));
  const int lines = Server.Log.size();
  // A second Start must do nothing at all; an unchanged number of log lines shows it.
  Server.Start();
  EXPECT_EQ(Server.Log.size(), lines);

  int disconnects = 0;
  Server.OnClientDisconnect = [&](TiPhoneServer&) { ++disconnects; };
  // Stopping with a phone connected reports its loss once, and the second Stop reports nothing.
  // Afterwards ClientReconnect throws, whereas SyncDone may still be called without a client.
  Server.Stop();
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(Server.Logged("Server stopped"));
  EXPECT_TRUE(Phone.WaitForDisconnect());
  Server.Stop();
  EXPECT_EQ(disconnects, 1);
  EXPECT_THROW(Server.ClientReconnect(), Exception);
  EXPECT_NO_THROW(Server.SyncDone());
}

TEST(iPhoneServer, APortInUseIsRefusedWithItsOwnError)
{
  QTcpServer other;
  // Port 0 lets the system choose a free port, which this socket then holds while the server tries
  // to take it.
  ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
  TiPhoneServer server;
  server.SetPort(other.serverPort());
  EXPECT_THROW(server.Start(), EPortInUse);
  EXPECT_FALSE(server.Active());
}

TEST(iPhoneServer, TheAddressListHasIPv4AddressesOfInterfacesThatAreUpAndNoLoopback)
{
  TiPhoneServer server;
  // On a machine without a network the list may be empty, and the test then passes without
  // checking an address.
  for (const QString& address : server.GetIPList())
  {
    EXPECT_TRUE(QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol) << address.toStdString();
    EXPECT_FALSE(QHostAddress(address).isLoopback()) << address.toStdString();
  }
}
}
