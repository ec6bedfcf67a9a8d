#include "foundation/ui/SyncForm.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace
{
// A view that counts the refreshes of its customised bar and can see whether the bar was
// visible when it was refreshed.
class TCountingView : public TSyncForm
{
public:
  void UpdateCustomizedPnl() override
  {
    ++Updates;
    VisibleAtUpdate = CustomBarVisible();
  }
  int Updates = 0;
  bool VisibleAtUpdate = false;
};
}

TEST(SyncForm, CustomBarVisibleWithoutABar)
{
  TCountingView view;
  EXPECT_FALSE(view.CustomBarVisible());
  view.SetCustomBarVisible(true);
  EXPECT_EQ(1, view.Updates);
  EXPECT_FALSE(view.CustomBarVisible());
}

TEST(SyncForm, CustomBarVisibleShowsAndHidesTheBarAfterRefreshingIt)
{
  TCountingView view;
  auto* bar = new QLabel("customised", &view);
  bar->setObjectName("CustomizedPnl");
  bar->hide();

  view.SetCustomBarVisible(true);
  EXPECT_TRUE(view.CustomBarVisible());
  EXPECT_FALSE(view.VisibleAtUpdate);
  view.SetCustomBarVisible(false);
  EXPECT_FALSE(view.CustomBarVisible());
  EXPECT_TRUE(view.VisibleAtUpdate);
  EXPECT_EQ(2, view.Updates);
}
