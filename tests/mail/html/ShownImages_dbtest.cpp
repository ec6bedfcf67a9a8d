/*
 * Puts HideImages through a table of switches, message ids and senders and compares each answer
 * with the expected one. The two switches and the allowed ids are global and outlive a test, so
 * the fixture resets them before and after each one; the collected contacts live in the vault's
 * database instead.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "mail/html/ShownImages.h"
#include "model/mail/MailContacts.h"
#include "model/mail/mime/MailAddress.h"

// Whether a message's remote pictures wait: the run's switches, the senders the user knows and
// the messages allowed by their ids.
namespace
{
class ShownImagesTest : public ::testing::Test
{
protected:
  void SetUp() override { ResetShownImages(); }
  void TearDown() override { ResetShownImages(); }
  ZelkTest::TModelTestVault Vault;
};

TEST_F(ShownImagesTest, PicturesWaitUntilTheUserAllowsTheMessageTheSenderOrAll)
{
  MailContacts::AddToCollected(Vault.DB(), 1, TMailAddress{"Known Sender", "known@example.org"});
  // Allowed once before the loop, so it holds for all rows; only the row that repeats this exact
  // text profits from it.
  ShowImagesAddMsgID("<allowed@x.test>");
  ShowImagesAddMsgID(QString());  // ignored
  const struct
  {
    const char* Name;
    bool Block;
    bool Contacts;
    const char* MessageID;
    const char* Sender;
    bool Hidden;
  } Cases[] = {
    {"a stranger's message at the start of a run", true, false, "<m1@x.test>", "eve@evil.test", true},
    {"a message allowed by its id", true, false, "<allowed@x.test>", "eve@evil.test", false},
    {"ids are compared with their letter case", true, false, "<ALLOWED@x.test>", "eve@evil.test", true},
    {"a known sender while contacts are not trusted", true, false, "<m1@x.test>", "known@example.org", true},
    {"a known sender once they are", true, true, "<m1@x.test>", "KNOWN@example.org", false},
    {"a stranger while contacts are trusted", true, true, "<m1@x.test>", "eve@evil.test", true},
    {"no id", true, true, "", "eve@evil.test", true},
    {"blocking off", false, false, "<m1@x.test>", "eve@evil.test", false},
  };
  for (const auto& Case : Cases)
  {
    // Both switches are written in each round, so no row inherits the setting of the one before.
    BlockRemoteImages = Case.Block;
    ShowImagesOfContacts = Case.Contacts;
    EXPECT_EQ(HideImages(Vault.DB(), QString::fromUtf8(Case.MessageID), QString::fromUtf8(Case.Sender)), Case.Hidden)
      << Case.Name;
  }
}

TEST_F(ShownImagesTest, ARunStartsBlockingWithNoMessageAllowed)
{
  ShowImagesAddMsgID("<allowed@x.test>");
  BlockRemoteImages = false;
  ResetShownImages();
  EXPECT_TRUE(BlockRemoteImages);
  EXPECT_FALSE(ShowImagesOfContacts);
  // Needs both effects of the reset: a surviving id or a switch still off would make this false.
  EXPECT_TRUE(HideImages(Vault.DB(), "<allowed@x.test>", "eve@evil.test"));
}
}
