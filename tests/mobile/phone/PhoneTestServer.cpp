/*
 * Supplies a recording phone server and the steps that bring a scripted phone into a known state
 * with it. SetUp starts the server and connects the phone, Pair gets the device accepted, and
 * Prove, which comes after it, has the master password verified.
 */
#include "PhoneTestServer.h"

#include "TestSupport.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/protocol/PhoneCipher.h"

namespace ZelkTest
{
TPhoneTestServer::TPhoneTestServer()
{
  OnLog = [this](TiPhoneServer&, const QString& text) { Log << text; };
  OnError = [this](TiPhoneServer& server, const QString& message) {
    Errors << message;
    if (server.ClientConnected())
      server.ClientDisconnect();
  };
  SetPort(0);
}

TPhoneTestServer::~TPhoneTestServer()
{
  // The handlers write to Log and Errors, which are destroyed before the base class, so they must
  // be gone by then.
  OnLog = nullptr;
  OnError = nullptr;
}

bool TPhoneTestServer::ParseData(const QString& Text)
{
  Parsed << Text;
  return TiPhoneServerExt::ParseData(Text);
}

bool TPhoneTestServer::Logged(const QString& text) const
{
  for (const QString& line : Log)
    if (line.contains(text))
      return true;
  return false;
}

QDateTime PhoneTestMoment()
{
  // Local time, so the zone must be set first: noon in Berlin is 11:00 UTC, and 30 seconds behind
  // gives 10:59:30.
  return QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0));
}

void TPhoneServerFixture::SetUp()
{
  Bonjour::Unload();
  Server.Start();
  ASSERT_TRUE(Phone.Connect(Server.Port()));
}

QDateTime TPhoneServerFixture::PhoneNow(int secondsBehind) const
{
  return Clock.CurrentDateTime().addSecs(-secondsBehind).toUTC();
}

void TPhoneServerFixture::Pair()
{
  Server.OnInfoReceived = [](TiPhoneServer& server) { server.SetDeviceAccepted(true); };
  Phone.Send(TScriptedPhone::DeviceInfo("UUID-1", PhoneNow()));
  ASSERT_TRUE(WaitUntil([this] { return Server.DeviceAccepted(); }));
}

void TPhoneServerFixture::Prove()
{
  Server.GetPasswords("master");
  Phone.Send("<command><type>11</type><id>0</id><count>0</count><checkText>" +
             PhoneCipher::Encrypt("master", PhoneCipher::CheckText()) + "</checkText><passwords></passwords></command>");
  ASSERT_TRUE(WaitUntil([this] { return Server.Session().Verified(); }));
  Phone.Settle();
}
}
