#include <gtest/gtest.h>

#include "app/contacts/ContTagBar.h"

#include <numeric>

// The arithmetic of the contact editor's tag bar: the buttons' widths in a bar too narrow for
// them, and the tag a typed blank ends.
namespace
{
TEST(ContTagBar, ButtonsThatFitKeepTheirWidthsAndOthersShrinkInProportionToEndInside)
{
  const struct
  {
    std::vector<int> Texts;
    std::vector<int> Extras;
    int Client;
    std::vector<int> Widths;
  } Cases[] = {
    // Room enough, also to the last pixel: text + extra each.
    {{40, 60}, {27, 12}, 200, {67, 72}},
    {{40, 60}, {27, 12}, 147, {67, 72}},
    // One pixel short: the 100 text pixels get 99, split 40:60 and floored.
    {{40, 60}, {27, 12}, 146, {39 + 27, 59 + 12}},
    // Half the room: each text gets half.
    {{100, 100, 200}, {27, 27, 27}, 4 * 3 + 27 * 3 + 200, {77, 77, 127}},
    // No room at all for texts: the extras stay, so delete buttons are still there.
    {{100, 100}, {27, 27}, 10, {27, 27}},
    {{}, {}, 100, {}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Client);
    const std::vector<int> Widths = FitTagWidths(Case.Texts, Case.Extras, 4, Case.Client);
    EXPECT_EQ(Widths, Case.Widths);
    // Wherever the texts can have any room, the row ends inside the bar.
    const int End = std::accumulate(Widths.begin(), Widths.end(), 0) + 4 * int(Widths.size());
    const int Fixed = std::accumulate(Case.Extras.begin(), Case.Extras.end(), 0) + 4 * int(Widths.size());
    if (Case.Client >= Fixed)
    {
      EXPECT_LE(End, Case.Client);
    }
  }
}

TEST(ContTagBar, ATagIsAHashAndAWordAtAWordStartEndedByABlankOrAPunctuationMark)
{
  const struct
  {
    const char* Text;
    const char* Tag;
  } Cases[] = {
    {"#vip ", "vip"},
    {"call #vip,", "vip"},
    {"call #vip.", "vip"},
    {"a;#x;", "x"},
    {"#vip", ""},          // not ended yet
    {"# ", ""},            // no word
    {"mail#vip ", ""},     // not at a word start
    {"#a#b ", ""},
    {"#vip  ", ""},        // the second blank ends nothing new
    {"", ""},
  };
  for (const auto& Case : Cases)
  {
    const QString Text = QString::fromUtf8(Case.Text);
    EXPECT_EQ(TypedTag(Text, int(Text.size())), QString::fromUtf8(Case.Tag)) << Case.Text;
  }
  // The blank typed in the middle of a text.
  EXPECT_EQ(TypedTag("see #vip later", 9), "vip");
  EXPECT_EQ(TypedTag("see #vip later", 99), "");
}
}  // namespace
