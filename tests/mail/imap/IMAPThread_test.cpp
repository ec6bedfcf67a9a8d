/*
 * Exercises static helpers of TIMAPThread that take plain values and give plain results, so no
 * server, thread or connection is needed. They set the order of mailboxes, find one by its hash,
 * pack UIDs into a set and read UIDs back from UIDPLUS response codes. Most tests walk a table of
 * inputs and results and print the input when a case fails.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/crypto/ContentHash.h"
#include "mail/imap/IMAPThread.h"

namespace
{
TEST(IMAPThreadMailboxesTest, MailboxesAreTakenByNameWithAProvidersSystemTreeLast)
{
  EXPECT_EQ(TIMAPThread::MailboxOrder({"Work", "[Gmail]/Sent Mail", "INBOX", "Archive"}),
            (QStringList{"Archive", "INBOX", "Work", "[Gmail]/Sent Mail"}));
  // '[' (0x5B) stands after the capitals but before 'b' (0x62), so a plain sort by character would
  // put "[Gmail]" ahead of "b". This case therefore needs the separate rule for the system tree,
  // while the one above would pass without it.
  EXPECT_EQ(TIMAPThread::MailboxOrder({"[Gmail]/Trash", "b", "[Gmail]", "A", "[Gmail]/All Mail"}),
            (QStringList{"A", "b", "[Gmail]", "[Gmail]/All Mail", "[Gmail]/Trash"}));
}

TEST(IMAPThreadMailboxesTest, AMailboxIsFoundByTheHashOfItsPathFromTheEnd)
{
  // "INBOX" stands at 0 and at 2. The answer 2 shows that the search runs backwards.
  const QStringList Names = {"INBOX", "Work", "INBOX"};
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo(Names, GetStrHashInt64("INBOX")), 2);
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo(Names, GetStrHashInt64("Work")), 1);
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo(Names, GetStrHashInt64("work")), -1) << "paths differ by case";
  EXPECT_EQ(TIMAPThread::IndexOfItemInfo({}, GetStrHashInt64("INBOX")), -1);
}
}  // namespace

TEST(IMAPThreadMailboxesTest, UIDsArePackedAsASortedSetWithRuns)
{
  // The fourth case sorts to 1, 2, 2, 3, 5, 9, 10: the double 2 is dropped, 1 to 3 become a run, 5
  // stays alone and the pair 9, 10 is already written as a run. 4294967295 is the largest 32-bit
  // UID, which is why the lists hold qint64.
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

TEST(IMAPThreadUIDPlusTest, ACopyUIDCodeGivesTheDestinationUIDOfEachSourceUIDInOrder)
{
  // The words after COPYUID are the UIDVALIDITY, the source set and the destination set, paired by
  // position: 319:320 are the second and third sources, so they get 3957 and 3958. A reversed
  // range such as 2:1 counts as 1:2. The ranges up to 4000000000 match in length and hold valid
  // UIDs, yet are refused: expanded, each would be a list of four billion entries.
  const struct
  {
    const char* Code;
    QList<qint64> Sources, Destinations;
  } Cases[] = {
    {"COPYUID 38505 304 3956", {304}, {3956}},
    {"COPYUID 38505 304,319:320 3956:3958", {304, 319, 320}, {3956, 3957, 3958}},
    {"copyuid 1 2:1 9:10", {1, 2}, {9, 10}},
    // Sets of other lengths, other codes, words too many or too few, no numbers: nothing.
    {"COPYUID 38505 304:305 3956", {}, {}},
    {"APPENDUID 38505 3956", {}, {}},
    {"COPYUID 38505 304", {}, {}},
    {"COPYUID 38505 304 3956 4000", {}, {}},
    {"COPYUID 38505 x 3956", {}, {}},
    {"COPYUID 38505 0 3956", {}, {}},
    {"COPYUID 38505 4294967296 1", {}, {}},
    {"COPYUID 1 1:4000000000 1:4000000000", {}, {}},
    {"", {}, {}},
  };
  // Compared as standard vectors: Qt's comparison of an emptied list with an empty one hands
  // memcmp a null pointer, which the sanitizer reports.
  auto Std = [](const QList<qint64>& UIDs) { return std::vector<qint64>(UIDs.begin(), UIDs.end()); };
  for (const auto& Case : Cases)
  {
    // The 99 put in beforehand shows that a refused code empties both lists and leaves no old UIDs
    // to be used by mistake.
    QList<qint64> Sources{99}, Destinations{99};
    EXPECT_EQ(TIMAPThread::ParseCOPYUID(Case.Code, Sources, Destinations), !Case.Sources.isEmpty()) << Case.Code;
    EXPECT_EQ(Std(Sources), Std(Case.Sources)) << Case.Code;
    EXPECT_EQ(Std(Destinations), Std(Case.Destinations)) << Case.Code;
  }
}

TEST(IMAPThreadUIDPlusTest, AnAppendUIDCodeGivesTheNewUIDOfOneMessageOnly)
{
  // A UID of 0 marks a code that must be refused, which works because IMAP UIDs start at 1. The
  // range 3955:3956 is refused since it names two messages.
  const struct
  {
    const char* Code;
    qint64 UID;
  } Cases[] = {
    {"APPENDUID 38505 3955", 3955},
    {"appenduid 1 4294967295", 4294967295LL},
    {"APPENDUID 38505 3955:3956", 0},
    {"APPENDUID 38505", 0},
    {"COPYUID 38505 3955 1", 0},
    {"APPENDUID 38505 0", 0},
    {"APPENDUID 38505 4294967296", 0},
  };
  for (const auto& Case : Cases)
  {
    qint64 UID = 0;
    EXPECT_EQ(TIMAPThread::ParseAPPENDUID(Case.Code, UID), Case.UID != 0) << Case.Code;
    EXPECT_EQ(UID, Case.UID) << Case.Code;
  }
}
