/*
 * Checks the mapping between colour names and numbers in both directions: lookup ignores case, a
 * name outside the set gives occcUnknown, and the values for no colour and unknown colour have an
 * empty name.
 */
#include "services/graph/OCCalendar.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

TEST(OCCalendarTest, ColourNamesReadInAnyCaseAndUnknownNamesStayApart)
{
  const std::vector<std::pair<QString, TOCCalendarColor>> names = {
    {"auto", -1}, {"lightBlue", 0}, {"LIGHTRED", 8}, {"lightred", 8}, {"maxColor", occcUnknown}, {"", occcUnknown}};
  for (const auto& [name, color] : names)
    EXPECT_EQ(OCCalendarColorByName(name), color) << name.toStdString();
  EXPECT_EQ(OCCalendarColorName(8), "lightRed");
  EXPECT_TRUE(OCCalendarColorName(occcNoColor).isEmpty());
  EXPECT_TRUE(OCCalendarColorName(occcUnknown).isEmpty());
}
