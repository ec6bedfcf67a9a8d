#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/items/NotifyStringList.h"

// Lines with a change notification: what notifies, and the stored text form.
namespace
{
class NotifyStringListTest : public ::testing::Test
{
protected:
  NotifyStringListTest()
  {
    List.OnChange = [this] { ++Changes; };
  }
  TNotifyStringList List;
  int Changes = 0;
};

TEST_F(NotifyStringListTest, AssigningWhatIsThereAlreadyNotifiesNobody)
{
  List.SetValue("idCalendar", "42");
  ASSERT_EQ(Changes, 1);
  List.SetValue("idCalendar", "42");
  List.SetValue("IDCALENDAR", "42");  // names compare without case
  List.Put(0, "idCalendar=42");
  List.SetValue("Missing", "");  // removing what is not there
  EXPECT_EQ(Changes, 1);

  List.SetValue("IDCALENDAR", "43");
  EXPECT_EQ(List.Get(0), "idCalendar=43");  // the line keeps its name
  List.SetValue("idCalendar", "");
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(Changes, 3);
}

TEST_F(NotifyStringListTest, TheTextEndsEveryLineWithCRLFAndReadsAnyLineEnd)
{
  List.SetText("a=1\r\nb=2\nc=\rd=x=y\r\n");
  EXPECT_EQ(List.Lines(), QStringList({"a=1", "b=2", "c=", "d=x=y"}));
  EXPECT_EQ(List.Value("d"), "x=y");
  EXPECT_EQ(List.Value("c"), "");
  EXPECT_EQ(List.Text(), "a=1\r\nb=2\r\nc=\r\nd=x=y\r\n");
  EXPECT_EQ(Changes, 1);

  List.LoadText("e=5");  // a stored text comes in without notification
  EXPECT_EQ(List.Value("e"), "5");
  EXPECT_EQ(Changes, 1);
  List.SetText("");
  EXPECT_EQ(List.Count(), 0);
  EXPECT_EQ(List.Text(), "");
}
}
