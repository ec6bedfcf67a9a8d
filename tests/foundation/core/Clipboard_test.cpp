#include "foundation/core/Clipboard.h"

#include <gtest/gtest.h>

// A secret carries the hint that keeps it out of clipboard managers' histories; other text
// does not, and a secret copied over marked text leaves no stale hint behind.
TEST(Clipboard, SecretsAloneCarryTheClipboardManagersHint)
{
  QByteArray hint;
  ASSERT_TRUE(CopySecretToClipboard("s3cr3t"));
  EXPECT_EQ(ClipboardAsString(), "s3cr3t");
  ASSERT_TRUE(LoadFromClipboard(hint, CF_SECRET_HINT));
  EXPECT_EQ(hint, "secret");

  ASSERT_TRUE(CopyToClipboard(QString("plain"), false));
  EXPECT_EQ(ClipboardAsString(), "plain");
  EXPECT_TRUE(LoadFromClipboard(hint, CF_SECRET_HINT)) << "kept beside, as every format asked to stay";
  ASSERT_TRUE(CopyToClipboard(QString("plain")));
  EXPECT_FALSE(LoadFromClipboard(hint, CF_SECRET_HINT));
}

TEST(Clipboard, TheWatchReportsChangesOnlyWhileJoined)
{
  TClipboardWatch watch;
  struct
  {
    int n = 0;
    int count() const { return n; }
  } changes;
  QObject::connect(&watch, &TClipboardWatch::Changed, [&changes] { ++changes.n; });
  CopyToClipboard(QString("before"));
  EXPECT_EQ(changes.count(), 0);

  ASSERT_TRUE(watch.Join());
  ASSERT_TRUE(watch.Join());  // joining twice reports once
  EXPECT_TRUE(watch.Joined());
  CopyToClipboard(QString("while"));
  EXPECT_EQ(changes.count(), 1);
  ClearClipboard();
  EXPECT_EQ(changes.count(), 2);

  watch.Leave();
  EXPECT_FALSE(watch.Joined());
  CopySecretToClipboard("after");
  EXPECT_EQ(changes.count(), 2);
}
