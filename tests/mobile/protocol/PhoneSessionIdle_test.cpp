// How long a phone connection may stay silent, on both servers, by the program's clock.
#include <gtest/gtest.h>

#include <memory>

#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "android/SilentAnnouncer.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPhoneServerExt.h"
#include "mobile/protocol/CommandMessage.h"
#include "phone/ScriptedAndroid.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// One silence to try: how far the phone got before it fell silent, for how many seconds of the
// test clock, and whether the server must then close the connection.
struct TIdleCase
{
  const char* Name;
  bool Android;
  // The phone is accepted, and then asked for a page that it does not send.
  bool Accepted;
  bool Asked;
  // A part of a message is sent before the silence.
  bool HalfMessage;
  int SilentSeconds;
  bool Closed;
};

// GoogleTest finds this by the parameter's namespace and shows the case's name in a failure
// instead of its raw bytes.
void PrintTo(const TIdleCase& test, std::ostream* out)
{
  *out << test.Name;
}

// The servers are locals of the test body, so the zone, the clock and the announcer here outlive
// them.
class PhoneSessionIdleTest : public ::testing::TestWithParam<TIdleCase>
{
protected:
  ScopedTimeZone Zone{"Europe/Berlin"};
  // Noon in Berlin on this winter day is 11:00 UTC, the time the phone reports as its own.
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TSilentAnnouncer Announcer;
};

TEST_P(PhoneSessionIdleTest, ASilentPhoneIsDroppedOnlyWhileItOwesAnAnswer)
{
  const TIdleCase& test = GetParam();
  Bonjour::Unload();
  // Only one of the two is created; the other stays null, and later steps choose the engine by
  // that.
  std::unique_ptr<TiPhoneServerExt> iPhone;
  std::unique_ptr<TAndroidServerExt> android;
  uint16_t port = 0;
  // Hides the engine's type from the wait below. It captures the server pointers by reference, so
  // it is valid only within this test body.
  std::function<bool()> accepted;
  if (test.Android)
  {
    android = std::make_unique<TAndroidServerExt>();
    android->SetPort(0);
    // Accepts the device as soon as its information arrives, with no user involved.
    android->OnInfoReceived = [](TAndroidServer& server) { server.SetDeviceAccepted(true); };
    android->Start("");
    port = android->Port();
    accepted = [&] { return android->DeviceAccepted(); };
  }
  else
  {
    iPhone = std::make_unique<TiPhoneServerExt>();
    iPhone->SetPort(0);
    iPhone->OnInfoReceived = [](TiPhoneServer& server) { server.SetDeviceAccepted(true); };
    iPhone->Start();
    port = iPhone->Port();
    accepted = [&] { return iPhone->DeviceAccepted(); };
  }
  TScriptedPhone phone;
  ASSERT_TRUE(phone.Connect(port));
  if (test.Accepted)
  {
    phone.Send(test.Android ? AndroidPhone::DeviceInfo("PHONE", 7, Clock.CurrentDateTime().toUTC())
                            : TScriptedPhone::DeviceInfo("PHONE", Clock.CurrentDateTime().toUTC()));
    // The request below must go to a phone that is already accepted, so the test stops here if
    // that does not happen.
    ASSERT_TRUE(WaitUntil(accepted));
  }
  if (test.Asked)
  {
    // Either request leaves the phone owing a page, which is what starts the longer limit to
    // count.
    if (android)
      android->GetPasswordsInfo();
    else
      iPhone->GetTasks();
  }
  // Without its end tag this is no complete message. The cases that send it are still closed at 30
  // and 120 seconds, so a part of a message does not excuse the silence.
  if (test.HalfMessage)
    phone.SendBytes("<command><type>4</type><id>1");
  // Lets the server read the bytes before the clock jumps; read afterwards, they would have no
  // silence behind them.
  phone.Settle();
  // The clock takes milliseconds, so 120 seconds are 120000. Only the test clock moves, and the
  // test itself does not wait that long.
  Clock.Advance(test.SilentSeconds * 1000LL);
  // The server looks at the clock every second.
  EXPECT_EQ(phone.WaitForDisconnect(1500), test.Closed);
  if (test.Closed)
  {
    EXPECT_TRUE(phone.Received().contains(TCommandMessage::ControlText(4, 6))) << "the phone is told to go";
    // The server listens on for the next phone.
    TScriptedPhone next;
    // Connecting to the same port shows that only the connection was closed, not the server.
    EXPECT_TRUE(next.Connect(port));
  }
}

// Both engines get the same five cases, set on either side of each limit: 30 against 29 seconds
// for a phone that has not identified itself, 120 against 119 for one that was asked. An accepted
// phone that owes nothing stays connected even after 300.
std::vector<TIdleCase> IdleCases()
{
  std::vector<TIdleCase> cases;
  for (const bool android : {false, true})
  {
    auto add = [&](const char* name, bool accepted, bool asked, bool half, int seconds, bool closed) {
      cases.push_back({name, android, accepted, asked, half, seconds, closed});
    };
    if (android)
    {
      add("AndroidUnidentifiedHalfMessageFor30Seconds", false, false, true, 30, true);
      add("AndroidUnidentifiedFor29Seconds", false, false, false, 29, false);
      add("AndroidAskedAndSilentFor120Seconds", true, true, true, 120, true);
      add("AndroidAskedAndSilentFor119Seconds", true, true, false, 119, false);
      add("AndroidOwingNothingFor300Seconds", true, false, false, 300, false);
    }
    else
    {
      add("iPhoneUnidentifiedHalfMessageFor30Seconds", false, false, true, 30, true);
      add("iPhoneUnidentifiedFor29Seconds", false, false, false, 29, false);
      add("iPhoneAskedAndSilentFor120Seconds", true, true, true, 120, true);
      add("iPhoneAskedAndSilentFor119Seconds", true, true, false, 119, false);
      add("iPhoneOwingNothingFor300Seconds", true, false, false, 300, false);
    }
  }
  return cases;
}

// The engine is part of each case name, because names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, PhoneSessionIdleTest, ::testing::ValuesIn(IdleCases()),
                         [](const auto& info) { return std::string(info.param.Name); });
}
