#pragma once

#include <gtest/gtest.h>

#include <QStringList>

#include "ScriptedPhone.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "mobile/iphone/iPhoneServerExt.h"

namespace ZelkTest
{
// An iPhone server on a free loopback port with a scripted phone, a pinned time zone and the
// test clock; it keeps the server's log, every message it parsed and the errors it reported.
class TPhoneTestServer : public TiPhoneServerExt
{
public:
  TPhoneTestServer();
  ~TPhoneTestServer() override;

  bool ParseData(const QString& Text) override;

  QStringList Log;
  QStringList Parsed;
  QStringList Errors;
  // Whether a log line contains the text.
  bool Logged(const QString& text) const;
};

// The desktop's local moment the tests start at: a winter noon in Berlin (UTC+1).
QDateTime PhoneTestMoment();

// A started server without Bonjour and a scripted phone connected to it.
class TPhoneServerFixture : public ::testing::Test
{
protected:
  void SetUp() override;
  // The phone's clock in UTC, the given seconds behind the desktop's.
  QDateTime PhoneNow(int secondsBehind = 0) const;
  // The phone sends its device information and the server accepts it as the paired phone.
  void Pair();
  // The paired phone proves its master password with the check text of an empty password page,
  // as it must before pages of the other kinds are taken.
  void Prove();

  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{PhoneTestMoment()};
  TPhoneTestServer Server;
  TScriptedPhone Phone;
};
}
