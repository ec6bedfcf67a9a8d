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

TEST(IMAPThreadMailboxesTest, UIDsArePackedAsASortedSetWithRuns)
{
  const struct
  {
    QList<qint64> UIDs;
    const char* Packed;
  } Cases[] = {
    {{}, ""},
    {{7}, "7"},
    {{3, 1, 2}, "1:3"},
    {{5, 1, 2, 9, 3, 10, 2}, "1:3,5,9:10"},
    {{4294967295LL, 4294967294LL}, "4294967294:4294967295"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(TIMAPThread::PackUIDStr(Case.UIDs), Case.Packed) << Case.Packed;
}
