#include "controls/ToolBarFit.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

// Three items, 20 pixels with the picture alone and 60 with the caption beside it, on a bar
// whose other parts take 10 pixels: with every caption it needs 190.
TEST(ToolBarFit, TheRightMostItemsLoseTheirCaptionsFirstAndTheLeftMostGetThemBackFirst)
{
  struct TCase
  {
    const char* Name;
    const char* Before;  // T: with its caption, F: its picture alone, f: alone for good
    int Available;
    const char* After;
  };
  const TCase Cases[] = {
    {"room for every caption", "TTT", 190, "TTT"},
    {"a pixel short: the last one goes", "TTT", 189, "TTF"},
    {"as many as it takes", "TTT", 149, "TFF"},
    {"too narrow even for the pictures", "TTT", 50, "FFF"},
    {"from a mixed bar, still from the right", "FTT", 100, "FFF"},
    {"exactly the pictures' width", "FFF", 70, "FFF"},
    {"a caption needs its width and the gap too", "FFF", 121, "FFF"},
    {"one caption back with its gap", "FFF", 122, "TFF"},
    {"all back on a wide bar", "FFF", 500, "TTT"},
    {"the left-most caption missing comes back first", "TFT", 300, "TTT"},
    {"an item that never widens is passed over", "fFF", 500, "fTT"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    std::vector<TToolBarFitItem> Items;
    for (const char* Look = Case.Before; *Look; ++Look)
    {
      TToolBarFitItem Item;
      Item.ImageWidth = 20;
      Item.TextWidth = 60;
      Item.WithText = *Look == 'T';
      Item.Widens = *Look != 'f';
      Items.push_back(Item);
    }
    ToolBarRisize(Items, Case.Available, 10, 12);
    QString After;
    for (const TToolBarFitItem& Item : Items)
      After += Item.WithText ? u'T' : Item.Widens ? u'F' : u'f';
    EXPECT_EQ(After.toStdString(), Case.After);
  }
}
