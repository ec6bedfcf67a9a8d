#include <gtest/gtest.h>

#include "foundation/crypto/ContentHash.h"
#include "mail/imap/IMAPThread.h"

namespace
{
TEST(IMAPThreadMailboxesTest, MailboxesAreTakenByNameWithAProvidersSystemTreeLast)
{
  EXPECT_EQ(TIMAPThread::MailboxOrder({"Work", "[Gmail]/Sent Mail", "INBOX", "Archive"}),
            (QStringList{"Archive", "INBOX", "Work", "[Gmail]/Sent Mail"}));
  EXPECT_EQ(TIMAPThread::MailboxOrder({"[Gmail]/Trash", "b", "[Gmail]", "A", "[Gmail]/All Mail"}),
            (QStringList{"A", "b", "[Gmail]", "[Gmail]/All Mail", "[Gmail]/Trash"}));
}

TEST(IMAPThreadMailboxesTest, AMailboxIsFoundByTheHashOfItsPathFromTheEnd)
{
  const QStringList Names = {"INBOX", "Work", "INBOX"};
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo(Names, GetStrHashInt64("INBOX")), 2);
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo(Names, GetStrHashInt64("Work")), 1);
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo(Names, GetStrHashInt64("work")), -1) << "paths differ by case";
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo({}, GetStrHashInt64("INBOX")), -1);
}
}  // namespace
