/*
 * Checks that procedures registered for a database event run once each, in registration order, and
 * only for that event.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/db/DBEvents.h"

namespace
{
// The registry is process-wide, so each test registers procedures of its own.

std::string LifeCycleCalls;
void OnOpenA() { LifeCycleCalls += "A"; }
void OnOpenB() { LifeCycleCalls += "B"; }
void OnCloseOrOpen() { LifeCycleCalls += "C"; }

TEST(DBEventsTest, CallsEachRegisteredPairOnceInRegistrationOrder)
{
  TDBEvents::RegisterEvent(dbeStartThreads, OnOpenB);
  // A comes after B, so "BAC" can only result from registration order.
  TDBEvents::RegisterEvent(dbeStartThreads, OnOpenA);
  TDBEvents::RegisterEvent(dbeStartThreads, OnOpenB);  // the same pair again: ignored
  TDBEvents::RegisterEvent(dbeStartThreads, OnCloseOrOpen);
  // Under another event the same procedure is a separate pair, so each event adds its own C.
  TDBEvents::RegisterEvent(dbeStopThreads, OnCloseOrOpen);
  LifeCycleCalls.clear();
  TDBEvents::DoEvent(dbeStartThreads);
  EXPECT_EQ(LifeCycleCalls, "BAC");
  LifeCycleCalls.clear();
  TDBEvents::DoEvent(dbeStopThreads);
  EXPECT_EQ(LifeCycleCalls, "C");
  LifeCycleCalls.clear();
  TDBEvents::DoEvent(dbeAfterClose);
  EXPECT_EQ(LifeCycleCalls, "");
}
}
