/*
 * Runs a table of links through OpenTextLink with the shell's open call replaced by a recorder and
 * the message prompt by scripted answers. For each link it checks together the returned result,
 * whether a question was asked, and which names reached the shell.
 */
#include "relations/links/TextLinks.h"

#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"

#include <gtest/gtest.h>

// Links in an item's text: which open at once and which ask first, and what the answer does.
TEST(TextLinks, WebMailPhoneAndItemLinksOpenAtOnceAnythingElseAsksFirst)
{
  ZelkTest::TTestLanguage Language{{82}, {{16837, "This link may open a file:|%s|Open it?"}}};
  ZelkTest::TTestPrompt Prompt;
  QStringList Opened;
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  const struct
  {
    QString Url;
    int Answer;  // 0: not asked
    bool Opens;
  } cases[] = {
    {"https://example.org/a", 0, true},
    {"HTTP://example.org", 0, true},
    {"mailto:bo@example.org", 0, true},
    {"tel:+49 30 123", 0, true},
    {"zelk://item/42", 0, true},
    {"file:///home/bo/.ssh/id_rsa", IDNO, false},
    {"file:///home/bo/photo.jpg", IDYES, true},
    {"/home/bo", IDNO, false},
    {"smb://server/share", IDNO, false},
    {"ftp://files.example.org", IDYES, true},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Url.toStdString());
    Opened.clear();
    Prompt.Messages.clear();
    // A link that should not ask still queues its 0; the size check below is what proves that no
    // message was shown.
    Prompt.MessageAnswers = {c.Answer};
    EXPECT_EQ(OpenTextLink(c.Url), c.Opens);
    EXPECT_EQ(Prompt.Messages.size(), c.Answer ? 1 : 0);
    if (c.Answer)
    {
      EXPECT_TRUE(Prompt.Messages.value(0).contains(c.Url));
    }
    EXPECT_EQ(Opened, c.Opens ? QStringList{c.Url} : QStringList{});
  }
  // The hook holds a reference to the local Opened, so it has to go before the test returns.
  SetShellOpenHook({});
}
