#include <gtest/gtest.h>

#include "mail/ui/CannedRespDialog.h"

namespace
{
// A response made from a text is named by its first line of text, cut to 27 characters.
TEST(CannedRespDialogTest, ANewResponseIsNamedByTheFirstLineOfItsText)
{
  const struct
  {
    const char* Html;
    const char* Name;
  } Cases[] = {
    {"<div>Opening hours</div>", "Opening hours"},
    {"<div>  Two lines</div><div>second line</div>", "Two lines"},
    {"First<br>Second", "First"},
    {"<div><b>Q&amp;A</b> &lt;today&gt;</div>", "Q&A <today>"},
    // 27 characters stay whole; 28 are cut with "...".
    {"<div>abcdefghijklmnopqrstuvwxyz1</div>", "abcdefghijklmnopqrstuvwxyz1"},
    {"<div>abcdefghijklmnopqrstuvwxyz12</div>", "abcdefghijklmnopqrstuvwxyz1..."},
    {"<div>&#8203;</div>", ""},
    {"<div>Prices:&nbsp;<b>cheap</b>&nbsp;</div>", "Prices: cheap"},
    {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(GetNameFromHTML(QString::fromUtf8(Case.Html)), QString::fromUtf8(Case.Name)) << Case.Html;
}
}  // namespace
