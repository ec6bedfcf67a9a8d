#include <gtest/gtest.h>

#include "model/exchange/PassEntrySpool.h"

namespace
{
using TEntry = TPassImport::TEntry;

TEntry FullEntry()
{
  TEntry Entry;
  Entry.Group = 7;
  Entry.OtherGroups = {0, 12};
  Entry.Values = {{801, QStringLiteral("T\u00eete \u6f22\u5b57 \U0001F511")}, {899, QStringLiteral("a\r\nb\r\n")}};
  Entry.NamedValues = {{QStringLiteral("PIN"), QStringLiteral("0042")},
                       {QStringLiteral("Z\u00e4hler"), QStringLiteral("x")}};
  Entry.MaskedNames = {QStringLiteral("PIN")};
  Entry.Tags = QStringLiteral("finance, online_banking");
  Entry.Created = TDateTime(45123.5);
  // Bytes that are no UTF-8 and hold a zero stay as they are.
  Entry.Attachments = {{QStringLiteral("key.bin"), QByteArray("\xff\x00\xfe", 3)}, {QStringLiteral("empty"), {}}};
  return Entry;
}

// Every part of an entry as lines, so that two entries compare part by part in one check.
QStringList Described(const TEntry& Entry)
{
  QStringList Lines{QString::number(Entry.Group), QString::number(Entry.Created.Value(), 'g', 17), Entry.Tags};
  for (const int Group : Entry.OtherGroups)
    Lines << "other group " + QString::number(Group);
  for (const auto& [idField, Value] : Entry.Values)
    Lines << QString::number(idField) + '=' + Value;
  for (const auto& [Name, Value] : Entry.NamedValues)
    Lines << Name + '=' + Value;
  Lines << "masked " + Entry.MaskedNames.join('|');
  for (const TPassImport::TAttachment& Attachment : Entry.Attachments)
    Lines << Attachment.FileName + ':' + QString::fromLatin1(Attachment.Data.toHex());
  return Lines;
}

// The spool gives back every entry of Put, whole, each once and at its position.
void ExpectGivenBackInOrder(const TPassEntrySpool& Spool, const std::vector<TEntry>& Put)
{
  size_t Next = 0;
  Spool.ForEach([&](TEntry&& Entry, size_t Index) {
    ASSERT_EQ(Index, Next++);
    EXPECT_EQ(Described(Entry), Described(Put[Index]));
  });
  EXPECT_EQ(Next, Put.size());
}

// Entries come back whole and in order, each with its position: a full one, an empty one (no
// group, nothing set) and a full one again right after it.
TEST(PassEntrySpoolTest, EntriesComeBackWholeInTheirOrder)
{
  const std::vector<TEntry> Put = {FullEntry(), TEntry(), FullEntry()};
  TPassEntrySpool Spool(1024 * 1024);
  for (const TEntry& Entry : Put)
    EXPECT_TRUE(Spool.Put(Entry));
  EXPECT_TRUE(Spool.Holds());
  EXPECT_EQ(Spool.Count(), 3u);
  std::vector<size_t> Positions;
  Spool.ForEach([&](TEntry&& Entry, size_t Index) {
    Positions.push_back(Index);
    ASSERT_LT(Index, Put.size());
    EXPECT_EQ(Described(Entry), Described(Put[Index]));
  });
  EXPECT_EQ(Positions, (std::vector<size_t>{0, 1, 2}));
}

// Entries larger than the pieces the spool packs into, and many small ones after them, still
// come back whole and in order: none is cut where a piece ends.
TEST(PassEntrySpoolTest, EntriesAcrossItsPiecesComeBackWholeInTheirOrder)
{
  std::vector<TEntry> Put;
  for (int I = 0; I < 3; ++I)
  {
    Put.push_back(FullEntry());
    Put.back().Attachments.push_back({QStringLiteral("large%1").arg(I), QByteArray(700 * 1024, char('a' + I))});
  }
  for (int I = 0; I < 20000; ++I)
  {
    Put.push_back(FullEntry());
    Put.back().Group = I;
  }
  TPassEntrySpool Spool(64 * 1024 * 1024);
  for (const TEntry& Entry : Put)
    ASSERT_TRUE(Spool.Put(Entry));
  ExpectGivenBackInOrder(Spool, Put);
}

// The bound counts the full pieces compressed, also one whose compression is still under way
// when the next entry comes: entries whose packed texts would pass it as they are, but not
// compressed, are all held and come back whole.
TEST(PassEntrySpoolTest, ItsBoundCountsTheFullPiecesCompressed)
{
  std::vector<TEntry> Put;
  for (int I = 0; I < 40; ++I)
  {
    Put.push_back(FullEntry());
    Put.back().Values.emplace_back(802, QString(100 * 1024, QChar(u'a' + I % 26)));
  }
  // About 4 MB packed, a few kilobytes compressed; a piece in the making is up to 1.25 MB.
  TPassEntrySpool Spool(1536 * 1024);
  for (const TEntry& Entry : Put)
    ASSERT_TRUE(Spool.Put(Entry));
  EXPECT_TRUE(Spool.Holds());
  EXPECT_LT(Spool.Bytes(), 1536 * 1024);
  ExpectGivenBackInOrder(Spool, Put);
}

// Up to half its bound the spool holds its pieces as they are and compresses the later ones:
// entries from both kinds of piece, and from the piece where the kinds change, come back whole
// and in order, and what it holds stays within the bound though the entries' packed bytes pass it.
TEST(PassEntrySpoolTest, EntriesFromWholeAndCompressedPiecesComeBackWholeInTheirOrder)
{
  std::vector<TEntry> Put;
  for (int I = 0; I < 80; ++I)
  {
    Put.push_back(FullEntry());
    Put.back().Group = I;
    Put.back().Values.emplace_back(802, QString(50 * 1024, QChar(u'a' + I % 26)));
  }
  // About 4 MB packed in pieces of a megabyte: the first fits in half the bound, the later full
  // ones do not; the last is held as it is.
  const qsizetype Bound = 5 * 1024 * 1024 / 2;
  TPassEntrySpool Spool(Bound);
  for (const TEntry& Entry : Put)
    ASSERT_TRUE(Spool.Put(Entry));
  EXPECT_GT(Spool.Bytes(), Bound / 2);
  EXPECT_LE(Spool.Bytes(), Bound);
  ExpectGivenBackInOrder(Spool, Put);
}

// At its bound the spool lets go of everything and takes nothing more: no entry is given back,
// rather than only some, so that the caller reads them all again. An entry that fits exactly
// still counts as held.
TEST(PassEntrySpoolTest, PastItsBoundItHoldsNothing)
{
  TPassEntrySpool Measure(1024 * 1024);
  Measure.Put(FullEntry());
  const qsizetype One = Measure.Bytes();

  TPassEntrySpool Exact(2 * One);
  EXPECT_TRUE(Exact.Put(FullEntry()));
  EXPECT_TRUE(Exact.Put(FullEntry()));
  EXPECT_TRUE(Exact.Holds());

  TPassEntrySpool Spool(2 * One);
  EXPECT_TRUE(Spool.Put(FullEntry()));
  EXPECT_TRUE(Spool.Put(FullEntry()));
  EXPECT_FALSE(Spool.Put(TEntry()));
  EXPECT_FALSE(Spool.Holds());
  EXPECT_EQ(Spool.Bytes(), 0);
  EXPECT_FALSE(Spool.Put(TEntry()));
  int Given = 0;
  Spool.ForEach([&](TEntry&&, size_t) { ++Given; });
  EXPECT_EQ(Given, 0);
}
}
