/*
 * Checks which addresses in a recipient list CheckAddress rejects and what it shows the user about
 * them. TTestPrompt records the messages in place of a dialog.
 */
#include <gtest/gtest.h>

#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "mail/RecipientCheck.h"

using namespace ZelkTest;

namespace
{
TEST(RecipientCheckTest, ListsTheAddressesThatAreNoEmailAddresses)
{
  TTestLanguage Language({}, {{6211, "Invalid: %s"}});
  // Several invalid entries share one message, joined by a comma, and valid ones are left out. An
  // entry with a name but no address is listed by its name. An empty list counts as valid.
  const struct
  {
    const char* Name;
    QString Text;
    // Empty when every address is valid.
    QString Listed;
  } Cases[] = {
    {"no dot after the at sign", "x@y", "Invalid: x@y"},
    {"valid with names and groups", "Ann <ann@x.org>, \"Doe, Bob\" <b@y.org>, team: c@z.org;", ""},
    {"empty list", "", ""},
    {"only the invalid ones, joined", "a@b.org, nobody, c@d", "Invalid: nobody, c@d"},
    {"name without address", "Ann <>", "Invalid: Ann"},
    {"a quoted name holding angle brackets", "\"<b>Boss</b>\" <boss@x.example>", ""},
  };
  for (const auto& Case : Cases)
  {
    // A new prompt for each case, so that it holds only that case's messages.
    TTestPrompt Prompt;
    EXPECT_EQ(CheckAddress(Case.Text, true), Case.Listed.isEmpty()) << Case.Name;
    EXPECT_EQ(Prompt.Messages, Case.Listed.isEmpty() ? QStringList() : QStringList{Case.Listed}) << Case.Name;
    if (!Case.Listed.isEmpty())
    {
      EXPECT_EQ(Prompt.MessageCaptions.value(0), GetLangStr(80)) << Case.Name;
      // Masked, as the flags may hold other bits as well.
      EXPECT_EQ(Prompt.MessageFlags.value(0) & MB_ICONERROR, MB_ICONERROR) << Case.Name;
    }
  }
}

TEST(RecipientCheckTest, WithoutReportNothingIsShown)
{
  TTestPrompt Prompt;
  EXPECT_FALSE(CheckAddress("x@y", false));
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}
}
