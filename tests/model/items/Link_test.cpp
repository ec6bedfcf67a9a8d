/*
 * Works on link lists in memory, with an owner that counts how often it is stamped as changed. A
 * change to a link goes up through its list, which sets FModified, to the owner, which takes the
 * time and the modified state. The stream tests pin the byte layout and require a failed load to
 * leave the list as it was.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "LinkTestOwner.h"
#include "TestClock.h"
#include "TestDevices.h"
#include "TestSupport.h"
#include "model/items/MemoryStream.h"

using namespace ZelkTest;

// Link lists in memory: what flags them changed, finding links, copies and the stream form.
namespace
{
class LinkListTest : public ::testing::Test
{
protected:
  // The returned pointer belongs to the list; it remains usable while further links are added, but
  // not after the link is removed.
  TLink* Add(TLinkList& List, const QString& Text)
  {
    TLink* Link = List.AddNew();
    Link->SetLink(Text);
    return Link;
  }
  static QByteArray Streamed(const TLinkList& List)
  {
    return WrittenBytes([&](QIODevice& Stream) { List.StoreToStream(Stream); });
  }
  static void LoadStream(TLinkList& List, const QByteArray& Bytes)
  {
    TReadBuffer Stream(Bytes);
    List.LoadFromStream(Stream);
  }

  // The order matters: Owner is built on DB and Links on Owner, and they are destroyed in reverse.
  TDB DB;
  TLinkTestOwner Owner{DB, 42};
  TLinkList Links{&Owner, false};
};

TEST_F(LinkListTest, ChangesFlagTheListAndStampTheItem)
{
  // Clearing an empty list is no change, so it neither flags nor stamps.
  Links.Clear();
  EXPECT_FALSE(Links.FModified);
  EXPECT_EQ(Owner.Stamps, 0);

  TTestClock TestClock;
  TLink* Link = Add(Links, "https://example.org/");
  EXPECT_TRUE(Links.FModified);
  EXPECT_TRUE(Owner.Modified);
  EXPECT_EQ(Owner.LastChanged, TestClock.Now());
  EXPECT_GE(Link->FidLink, 0);

  const int Stamps = Owner.Stamps;
  // Setting the text a link already has must not stamp the item again.
  Link->SetLink("https://example.org/");
  EXPECT_EQ(Owner.Stamps, Stamps);
  Links.Clear();
  EXPECT_EQ(Owner.Stamps, Stamps + 1);
  EXPECT_EQ(Links.Count(), 0);

  // A detached list stamps no item.
  TLinkList Detached(nullptr, true);
  Add(Detached, "x");
  EXPECT_TRUE(Detached.FModified);
}

TEST_F(LinkListTest, LinksAreFoundByIdAndByPartOfTheirTextFromTheLast)
{
  TLink* First = Add(Links, "zelk:///v/a.zelk/passwords/12");
  Add(Links, "/home/ann/a.txt");
  TLink* Third = Add(Links, "zelk:///v/a.zelk/passwords/123");
  EXPECT_EQ(Links.IndexOfLink(First->FidLink), 0);
  EXPECT_EQ(Links.IndexOfLink(int64_t(-7)), -1);
  // The search runs from the end and matches parts of a text, so "passwords/12" is found in
  // ".../123" at index 2 before the exact link at index 0.
  EXPECT_EQ(Links.IndexOfLink(QString("passwords/12")), 2);
  EXPECT_EQ(Links.IndexOfLink(QString("a.txt")), 1);
  EXPECT_EQ(Links.IndexOfLink(QString("A.TXT")), -1);
  Links.Remove(Third);
  EXPECT_EQ(Links.IndexOfLink(QString("passwords/12")), 0);
  Links.Delete(0);
  EXPECT_EQ(Links.Count(), 1);
}

TEST_F(LinkListTest, CopiesKeepTheIdsOnlyWhenFull)
{
  TLinkTestOwner SourceOwner(DB, 7);
  TLinkList Source(&SourceOwner, false);
  Add(Source, "a");
  Add(Source, "b");
  // The additions flagged the source. Resetting its flag and giving its owner a fixed time lets
  // the full copy below show that it takes over the flag, the time and the ids, where the other
  // copy makes new ids and flags the list.
  Source.FModified = false;
  SourceOwner.SetChangeState(TDateTime(40000.5), false);

  Links.Assign(Source, false);
  ASSERT_EQ(Links.Count(), 2);
  EXPECT_EQ(Links.Get(1)->GetLink(), "b");
  EXPECT_NE(Links.Get(0)->FidLink, Source.Get(0)->FidLink);
  EXPECT_TRUE(Links.FModified);

  Links.Assign(Source, true);
  ASSERT_EQ(Links.Count(), 2);
  EXPECT_EQ(Links.Get(0)->FidLink, Source.Get(0)->FidLink);
  EXPECT_EQ(Links.Get(1)->FidLink, Source.Get(1)->FidLink);
  EXPECT_FALSE(Links.FModified);
  EXPECT_EQ(Owner.LastChanged, TDateTime(40000.5));
  EXPECT_FALSE(Owner.Modified);
}

TEST_F(LinkListTest, StreamForm)
{
  TLink* Link = Add(Links, "ab");
  Link->FidLink = 0x0102030405060708;
  const QByteArray Bytes = Streamed(Links);
  // Little-endian: a 4-byte count, then for each link an 8-byte id, a 4-byte length and the text
  // in UTF-16. The length counts characters, so "ab" has length 2 but takes 4 bytes.
  EXPECT_EQ(Bytes.toHex(), "01000000" "0807060504030201" "02000000" "61006200");

  TLinkList Copy(nullptr, false);
  LoadStream(Copy, Bytes);
  ASSERT_EQ(Copy.Count(), 1);
  EXPECT_EQ(Copy.Get(0)->FidLink, 0x0102030405060708);
  EXPECT_EQ(Copy.Get(0)->GetLink(), "ab");
  EXPECT_TRUE(Copy.FModified);

  // No links: an empty list stays unflagged, a list with links is emptied and flagged.
  TLinkTestOwner EmptyOwner(DB, 1);
  TLinkList Empty(&EmptyOwner, false);
  LoadStream(Empty, QByteArray::fromHex("00000000"));
  EXPECT_FALSE(Empty.FModified);
  EXPECT_EQ(EmptyOwner.Stamps, 0);
  LoadStream(Copy, QByteArray::fromHex("00000000"));
  EXPECT_EQ(Copy.Count(), 0);
  EXPECT_TRUE(Copy.FModified);
}

TEST_F(LinkListTest, AMalformedStreamIsRefusedAndTheLinksKept)
{
  Add(Links, "kept");
  const QByteArray Whole = Streamed(Links);
  // The whole stream has 4 + 8 + 4 + 8 = 24 bytes. A count of 16 cannot fit into the 20 that
  // follow it, as an id and a length alone take 12 bytes for each link.
  struct TCase
  {
    const char* Name;
    QByteArray Bytes;
  } Cases[] = {
    {"negative count", QByteArray::fromHex("ffffffff")},
    {"count beyond the bytes left", QByteArray::fromHex("10000000") + Whole.mid(4)},
    {"ends inside a text", Whole.left(Whole.size() - 1)},
    {"ends inside an id", Whole.left(8)},
    {"no count", QByteArray::fromHex("0100")},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    // The old links may be replaced only after the whole stream has been read.
    EXPECT_THROW(LoadStream(Links, C.Bytes), EReadError);
    ASSERT_EQ(Links.Count(), 1);
    EXPECT_EQ(Links.Get(0)->GetLink(), "kept");
  }
}
}
