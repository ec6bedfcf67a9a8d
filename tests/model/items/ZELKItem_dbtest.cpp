/*
 * Checks single items by the exact bytes they stream, the field values left by a change and the
 * rows left by a store. Items are made through a list, which gives them their database, their
 * parents and the events that the tests count. Many tests write fields such as FWriteAccess or
 * FidParent directly to set up a state, then call the setters, which apply the rules and raise the
 * events. Access and Params hold program-wide settings: the tests change them per case, and the
 * two tests that change Params put the old values back themselves. The link tests run once per
 * vault kind and compare three forms of a link: in the title, in the subject column and in the
 * Links table.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <optional>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestDevices.h"
#include "TestClock.h"
#include "TestItems.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/Attachment.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/LinkCaptions.h"
#include "foundation/settings/Params.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"

using namespace ZelkTest;

// The base item: its stream form, access rules, hierarchy, tags and links, over the rows of a
// vault through the smallest concrete item.
namespace
{
// Copies the text's UTF-16 units as they lie in memory, two bytes each, so 25 characters give 50
// bytes. The result matches the stream form on a little-endian machine. Lengths in the stream
// count units, not bytes.
QByteArray Utf16(const QString& Text)
{
  return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// Also serves as a fingerprint: equal bytes before and after a call mean that nothing the stream
// form carries has changed.
QByteArray StreamOf(TZELKItem& Item)
{
  return WrittenBytes([&](QIODevice& Stream) { Item.StoreToStream(Stream); });
}

void LoadStream(TZELKItem& Item, const QByteArray& Bytes)
{
  TReadBuffer Stream(Bytes);
  Item.LoadFromStream(Stream);
}

// A new attachment of the item holding Bytes.
TAttachment* AddAttachment(TZELKItem& Item, const QString& Name, const QByteArray& Bytes)
{
  TAttachment* Attachment = Item.GetAttachments().AddNew();
  Attachment->SetFileName(Name);
  TReadBuffer Content(Bytes);
  // Content ends with this function while the attachment is stored and streamed later, so the
  // bytes have to be taken over here.
  Attachment->LoadDataFromStream(Content);
  return Attachment;
}

class ZELKItemTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  // An item counting its events.
  TTestItem* NewItem(const QString& Subject = QString())
  {
    TTestItem* Item = List.AddNew();
    // Without a subject no setter is called, so tests of a new item's defaults see it just as
    // AddNew made it.
    if (!Subject.isEmpty())
      Item->SetSubjectHTML(Subject);
    return Item;
  }
  // Called on request, so a test can build its items first and count only what follows. The
  // handlers sit on the list, so changes to any of its items add up in the same counters.
  void CountEvents()
  {
    List.OnBeforeChange = [this](TZELKItem&) { ++BeforeChanges; };
    List.OnTagsChange = [this](TZELKItem&) { ++TagsChanges; };
    List.OnStore = [this](TZELKItem&) { ++Stores; };
  }

  TScopedAccessState AccessState;
  TModelTestVault Vault;
  TTestItemList List{Vault.DB()};
  int BeforeChanges = 0;
  int TagsChanges = 0;
  int Stores = 0;
};

// The item the stream fixtures were written from.
void FillStreamItem(TZELKItem& Item)
{
  // The id goes through its setter because the list finds items by it. The fields below are set
  // directly, which raises no events and derives nothing.
  Item.SetidItem(0x0A00000000000123);
  Item.FidParent = 0x0A00000000000456;
  Item.FReadAccess = -1;
  Item.FWriteAccess = 5;
  // SetSubjectHTML would derive the plain subject from the HTML; set by hand, the two have to be
  // kept in step here.
  Item.FSubject = "Bank";
  Item.FSubjectHTML = "<b>Bank</b>";
  Item.FSubjectHTMLLinksLoaded = true;
  Item.FIndex = 7;
  Item.FTags = "a,b";
}

// Row by row, as the stream form lays them out.
const QByteArray PlainItemStream = Hex("23010000 0000000A"  // id
                                       "56040000 0000000A"  // parent id
                                       "FFFFFFFFFFFFFFFF"     // read mask
                                       "0500000000000000"     // write mask
                                       "04000000 42006100 6E006B00"                                   // "Bank"
                                       "0B000000 3C006200 3E004200 61006E00 6B003C00 2F006200 3E00"  // "<b>Bank</b>"
                                       "07000000"                                                     // index
                                       "00000000"                                                     // no attachments
                                       "03000000 61002C00 6200"                                       // tags "a,b"
                                       "00000000");                                                   // no links

TEST_F(ZELKItemTest, StreamFormOfAnItemWithoutAttachmentsAndLinksIsFrozen)
{
  TTestItem* Item = NewItem();
  FillStreamItem(*Item);
  // Compared with fixed bytes, not just written and read back: a change made to writer and reader
  // alike would pass a round trip but fails here.
  ASSERT_EQ(StreamOf(*Item), PlainItemStream);

  TTestItem* Copy = NewItem();
  LoadStream(*Copy, PlainItemStream);
  EXPECT_EQ(Copy->FidItem, 0x0A00000000000123);
  EXPECT_EQ(Copy->FidParent, 0x0A00000000000456);
  EXPECT_EQ(Copy->FReadAccess, -1);
  EXPECT_EQ(Copy->FWriteAccess, 5);
  EXPECT_EQ(Copy->FSubject, "Bank");
  EXPECT_EQ(Copy->GetSubjectHTML(), "<b>Bank</b>");
  EXPECT_EQ(Copy->FIndex, 7);
  // The field keeps "a,b", while GetTags puts a space after each comma for display.
  EXPECT_EQ(Copy->GetTags(), "a, b");
  EXPECT_EQ(Copy->GetAttachments().Count(), 0);
  // The copy takes over the id from the stream but not the claim to have a row.
  EXPECT_FALSE(Copy->FIsStored);
  EXPECT_EQ(StreamOf(*Copy), PlainItemStream);
}

TEST_F(ZELKItemTest, StreamFormCarriesLoadedAttachmentBytesAndExplicitLinks)
{
  TTestItem* Item = NewItem();
  FillStreamItem(*Item);
  TAttachment* Attachment = AddAttachment(*Item, "a.txt", "hi");
  TLink* Link = Item->GetNonTextLinks().AddNew();
  // Eight different bytes make the byte order visible: the stream has to show 88 first and 11
  // last.
  Link->FidLink = 0x1122334455667788;
  // The URL has 25 characters, hence the length 19 (hexadecimal) in the expected stream.
  Link->SetLink("zelk://x.zelk/passwords/5");

  // The first 74 bytes are shared with the plain item: 32 for ids and masks, 12 for the subject,
  // 26 for its HTML and 4 for the index. From there on the counts of attachments and links differ,
  // so the rest is spelled out.
  const QByteArray Full = PlainItemStream.left(74) +
                         Hex("01000000"                          // one attachment
                             "05000000 61002E00 74007800 7400"  // "a.txt"
                             "00000000"                          // no content id
                             "02000000 6869"                     // two bytes "hi"
                             "02000000"                          // size
                             "03000000 61002C00 6200"            // tags "a,b"
                             "01000000 8877665544332211"         // one link and its id
                             "19000000") +                       // 25 units follow
                         Utf16("zelk://x.zelk/passwords/5");
  ASSERT_EQ(StreamOf(*Item), Full);

  TTestItem* Copy = NewItem();
  LoadStream(*Copy, Full);
  ASSERT_EQ(Copy->GetAttachments().Count(), 1);
  TAttachment* Read = Copy->GetAttachments().Get(0);
  EXPECT_EQ(Read->GetFileName(), "a.txt");
  EXPECT_EQ(Read->GetDataStream().data(), "hi");
  EXPECT_NE(Read->FidAttachment, Attachment->FidAttachment);  // an attachment read gets an id of its own
  // Its new id has no row yet, so the attachment has to count as changed for the next store to
  // write it.
  EXPECT_TRUE(Read->FModified);
  ASSERT_EQ(Copy->GetNonTextLinks().Count(), 1);
  // The link keeps the id from the stream. The attachment's new id is not part of the stream form,
  // so the copy still writes the same bytes.
  EXPECT_EQ(Copy->GetNonTextLinks()[0]->FidLink, 0x1122334455667788);
  EXPECT_EQ(StreamOf(*Copy), Full);
}

TEST_F(ZELKItemTest, ATruncatedOrLyingStreamRaisesAndChangesNothing)
{
  TTestItem* Source = NewItem();
  FillStreamItem(*Source);
  TTestItem* Target = NewItem("Kept");
  // Own values in the target make a partly applied stream visible: a subject or tag list taken
  // over before the error would change the bytes.
  Target->SetTags("kept");
  const QByteArray Before = StreamOf(*Target);
  // Tries each cut from no byte at all to 91 of the 92 bytes. The last one lacks a single byte of
  // the link count, after all other fields could be read, so nothing may be applied before the end
  // is reached.
  for (qsizetype Size = 0; Size < PlainItemStream.size(); ++Size)
  {
    SCOPED_TRACE(Size);
    EXPECT_THROW(LoadStream(*Target, PlainItemStream.left(Size)), EReadError);
    EXPECT_EQ(StreamOf(*Target), Before);
  }

  // The offsets follow from the fixture: the subject length comes after four 8-byte values at 32,
  // the attachment count at 74, the tag length at 78 and, after its 4 bytes and three 2-byte
  // units, the link count at 88.
  struct TCase
  {
    const char* Name;
    qsizetype Offset;  // where a count of the fixture lies
    // Lowest byte first, as in the stream: FFFFFF7F is 2147483647, FFFFFFFF is -1 and FEFFFFFF is
    // -2. Both huge and negative counts must be refused before they are used as a size.
    const char* Count;
  } Cases[] = {
    {"a subject longer than the stream", 32, "FFFFFF7F"},
    {"a negative subject length", 32, "FFFFFFFF"},
    {"more attachments than bytes", 74, "00000010"},
    {"a negative tag length", 78, "FEFFFFFF"},
    {"more links than bytes", 88, "FFFFFF7F"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    QByteArray Lying = PlainItemStream;
    // Replaces four bytes by four, so the stream keeps its length and the count is the one thing
    // wrong with it.
    Lying.replace(C.Offset, 4, Hex(C.Count));
    EXPECT_THROW(LoadStream(*Target, Lying), EReadError);
    EXPECT_EQ(StreamOf(*Target), Before);
  }
}

// ---------------------------------------------------------------------------------------------
// Access

// The list's vault as if it were reached through a server: its name gets a server part.
class TServerName
{
public:
  // FSaved takes the name before the body changes it, so the destructor can put back the one
  // without the server part. Just the name changes: the connection stays open and usable.
  explicit TServerName(TDB& DB) : FDB(DB), FSaved(DB.DatabaseName()) { FDB.DB().DatabaseName = "localhost:" + FSaved; }
  ~TServerName() { FDB.DB().DatabaseName = FSaved; }

private:
  TDB& FDB;
  QString FSaved;
};

TEST_F(ZELKItemTest, NewItemsTakeTheVaultsDefaults)
{
  // The defaults apply when the list's own vault is on a server; in the second case the program
  // has a server vault open, but the local list still gives -1, -1. A default of 6 goes into both
  // masks, unless DefStatusReadOnly sets the write mask to 0. A default of 0 makes the item
  // private and leaves the write mask at -1.
  struct TCase
  {
    const char* Name;
    bool ServerVault;  // the list's own vault
    bool Networked;    // the vault the program has open
    bool MultiUser;
    int64_t DefReadAccess;
    bool DefStatusReadOnly;
    int64_t Read, Write;
    // Follows from the read mask: -1 is public, 0 private and other values shared. With a single
    // user even 6 counts as public.
    uint8_t Status;
  } Cases[] = {
    {"a local vault", false, false, false, 0, true, -1, -1, isPublic},
    {"a local vault while a server vault is open", false, true, true, 0, true, -1, -1, isPublic},
    {"a server vault, public by default", true, true, true, -1, false, -1, -1, isPublic},
    {"a server vault, private by default", true, true, true, 0, false, 0, -1, isPrivate},
    {"a server vault, shared by default", true, true, true, 6, false, 6, 6, isShared},
    {"shared, read-only for others", true, true, true, 6, true, 6, 0, isShared},
    {"a server vault with one user shares with nobody", true, true, false, 6, false, 6, 6, isPublic},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    Access::IsNetworked = C.Networked;
    Access::MultiUser = C.MultiUser;
    Access::DefReadAccess = C.DefReadAccess;
    Access::DefStatusReadOnly = C.DefStatusReadOnly;
    TTestItem* Item = nullptr;
    {
      // The server name holds just while the item is made, which is when the defaults are taken.
      // The checks after the block run under the vault's real name.
      std::optional<TServerName> Server;
      if (C.ServerVault)
        Server.emplace(DB());
      Item = NewItem();
    }
    EXPECT_EQ(Item->FReadAccess, C.Read);
    EXPECT_EQ(Item->FWriteAccess, C.Write);
    EXPECT_EQ(Item->GetStatus(), C.Status);
    EXPECT_EQ(GetItemStatus(DB(), Item->FidItem), isPublic);  // not stored: no row to read
    // A new item counts as modified from the start, otherwise its first store would write nothing.
    EXPECT_TRUE(Item->FModified);
    EXPECT_FALSE(Item->GetIsStored());
  }
}

// An item of an ordered type (password groups), never stored.
class TOrderedItem : public TZELKItem
{
public:
  explicit TOrderedItem(TZELKItemList* List) : TZELKItem(List, itPassGroup) {}
  QString GetFullText() override { return FSubject; }
  void LoadFromSQL(TFbSQL&) override {}
  void Store(bool) override {}
};

// Hands itself and the ordered type to its items, so the rule for new positions can be tested
// without the storing code of a real group.
class TOrderedList : public TZELKItemList
{
public:
  explicit TOrderedList(TDB& DB) : TZELKItemList(DB, itPassGroup) {}
  // Add takes ownership, so the returned pointer is good as long as the list keeps the item.
  TZELKItem* AddNew() { return Add(std::make_unique<TOrderedItem>(this)); }
  void Load(const QString&) override {}
  void LoadFromSQL(TFbSQL&) override {}
};

TEST_F(ZELKItemTest, NewItemsOfOrderedTypesComeAfterTheirSiblings)
{
  TOrderedList Groups(DB());
  TZELKItem* First = Groups.AddNew();
  Groups.AddNew();
  TZELKItem* Third = Groups.AddNew();
  EXPECT_EQ(First->FIndex, 0);
  // Position 0 is what an item has anyway, so the first group needs no per-user row for it.
  EXPECT_FALSE(First->FUserDataModified);
  // The position is the user's own: it has to reach the per-user row.
  EXPECT_EQ(Third->FIndex, 2);
  EXPECT_TRUE(Third->FUserDataModified);

  // Unordered types keep no position.
  NewItem();
  // The second entry would get 1 if its type were ordered.
  EXPECT_EQ(NewItem()->FIndex, 0);
}

TEST_F(ZELKItemTest, StoredAndInMemoryStatusFollowOneRule)
{
  Access::IsNetworked = true;
  // Goes through six combinations and compares the two answers with each other, not with a table:
  // what the item works out from its fields must equal what GetItemStatus reads from the row. That
  // is why the item is stored first.
  for (bool MultiUser : {false, true})
    for (int64_t Read : {int64_t(-1), int64_t(0), int64_t(6)})
    {
      Access::MultiUser = MultiUser;
      TTestItem* Item = NewItem("x");
      Item->FReadAccess = Read;
      Item->Store(false);
      EXPECT_EQ(Item->GetStatus(), GetItemStatus(DB(), Item->FidItem)) << MultiUser << " " << Read;
    }
}

TEST_F(ZELKItemTest, ReadOnlyRules)
{
  const int32_t Me = DB().UserID();
  // On a local vault the write mask decides alone: 0 is read-only, whoever edited last. On a
  // server an item is writable with full access, with a shared bit (2 and 6 share 2; 2 and 4 share
  // none), or when the user made the last change and has write bits at all. A history copy is
  // read-only in spite of all this.
  struct TCase
  {
    const char* Name;
    bool Networked;
    int64_t WriteAccessMask;
    bool FullAccess;
    int64_t ItemWrite;
    bool EditedByMe;
    bool History;
    bool ReadOnly;
  } Cases[] = {
    {"local, writable", false, 0, false, -1, false, false, false},
    {"local, read-only for others is read-only for all", false, -1, false, 0, true, false, true},
    {"server, a shared write bit", true, 2, false, 6, false, false, false},
    {"server, no shared write bit", true, 2, false, 4, false, false, true},
    {"server, no shared bit but my own change", true, 2, false, 4, true, false, false},
    {"server, a user without write bits", true, 0, false, 4, true, false, true},
    {"server, full access", true, 0, true, 0, false, false, false},
    {"server, read-only for others, changed by me", true, 2, false, 0, true, false, false},
    {"a history copy", false, -1, true, -1, true, true, true},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    Access::IsNetworked = C.Networked;
    Access::WriteAccessMask = C.WriteAccessMask;
    Access::FullAccess = C.FullAccess;
    TTestItem* Item = NewItem("x");
    Item->FWriteAccess = C.ItemWrite;
    // Me + 7 is simply an id other than the current user's.
    Item->FidEditor = C.EditedByMe ? Me : Me + 7;
    Item->FHistory = C.History;
    EXPECT_EQ(Item->GetReadOnly(), C.ReadOnly);
    // A change the network rule refuses does nothing and says nothing.
    Item->SetStatus(isPrivate);
    // The new item starts public, with read mask -1, so private (0) appears just where the change
    // went through. SetStatus follows the network rule, which need not agree with GetReadOnly.
    EXPECT_EQ(Item->FReadAccess, Item->GetNetworkReadOnly() ? -1 : 0);
  }
}

TEST_F(ZELKItemTest, SharingStateChanges)
{
  // Bit 8 plays the user's own group, which the case of a private item made writable expects in
  // the write mask.
  Access::WriteAccessMask = 8;
  CountEvents();
  // Making an item writable gives its readers the write right too: 6, 0 becomes 6, 6. A private
  // item has no readers to copy, so the user's mask 8 is taken. SetAccess(6) sets both masks but
  // leaves a write mask of 0 alone. A call that changes nothing raises no event and leaves the
  // item unmodified.
  struct TCase
  {
    const char* Name;
    int64_t Read, Write;
    std::function<void(TZELKItem&)> Change;
    int64_t NewRead, NewWrite;
    int Events;
  } Cases[] = {
    {"private keeps the write mask", -1, -1, [](TZELKItem& I) { I.SetStatus(isPrivate); }, 0, -1, 1},
    {"public", 0, -1, [](TZELKItem& I) { I.SetStatus(isPublic); }, -1, -1, 1},
    {"the same state", -1, -1, [](TZELKItem& I) { I.SetStatus(isPublic); }, -1, -1, 0},
    {"shared is not a state to set", -1, -1, [](TZELKItem& I) { I.SetStatus(isShared); }, -1, -1, 0},
    {"read-only for others", 6, 6, [](TZELKItem& I) { I.SetStatusReadOnly(true); }, 6, 0, 1},
    {"writable again for its readers", 6, 0, [](TZELKItem& I) { I.SetStatusReadOnly(false); }, 6, 6, 1},
    {"a private item writable for my group", 0, 0, [](TZELKItem& I) { I.SetStatusReadOnly(false); }, 0, 8, 1},
    {"already writable", 6, 6, [](TZELKItem& I) { I.SetStatusReadOnly(false); }, 6, 6, 0},
    {"shared with some", -1, -1, [](TZELKItem& I) { I.SetAccess(6); }, 6, 6, 1},
    {"shared, staying read-only", -1, 0, [](TZELKItem& I) { I.SetAccess(6); }, 6, 0, 1},
    {"the same readers", 6, 6, [](TZELKItem& I) { I.SetAccess(6); }, 6, 6, 0},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    TTestItem* Item = NewItem();
    Item->FReadAccess = C.Read;
    Item->FWriteAccess = C.Write;
    // New items start modified, so the flag is cleared to show whether the change sets it.
    Item->FModified = false;
    BeforeChanges = 0;
    C.Change(*Item);
    EXPECT_EQ(Item->FReadAccess, C.NewRead);
    EXPECT_EQ(Item->FWriteAccess, C.NewWrite);
    EXPECT_EQ(BeforeChanges, C.Events);
    EXPECT_EQ(Item->FModified, C.Events > 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

TEST_F(ZELKItemTest, AParentThatWouldBeADescendantIsRefused)
{
  Access::MultiUser = true;
  TTestItem* A = NewItem("A");
  TTestItem* B = NewItem("B");
  TTestItem* C = NewItem("C");
  B->SetidParent(A->FidItem);
  C->SetidParent(B->FidItem);
  // The level is the number of ancestors, B and A here. The path names the ancestors and not the
  // item itself, so a root has just the backslash.
  EXPECT_EQ(C->GetLevel(), 2);
  EXPECT_EQ(A->GetPath(), "\\");
  EXPECT_EQ(B->GetPath(), "\\A\\");
  EXPECT_EQ(C->GetPath(), "\\A\\B\\");
  EXPECT_TRUE(C->HasParent(A->FidItem));

  CountEvents();
  // C is a grandchild and B a child of A: either would close a loop. Both calls leave the parent
  // at 0 without an event, and the counting starts after the permitted moves above.
  A->SetidParent(C->FidItem);
  A->SetidParent(B->FidItem);
  EXPECT_EQ(A->FidParent, 0);
  EXPECT_EQ(BeforeChanges, 0);

  // Under a parent that is not public the item takes its readers.
  TTestItem* Shared = NewItem("S");
  Shared->FReadAccess = 6;
  Shared->FWriteAccess = 6;
  TTestItem* Child = NewItem("D");
  Child->SetidParent(Shared->FidItem);
  EXPECT_EQ(Child->FReadAccess, 6);
  EXPECT_EQ(Child->FWriteAccess, 6);

  // A parent outside the list leaves no path.
  Child->SetidParent(CreateID(itPassEntry));
  // An empty path differs from the single backslash of a root, so an item whose parent isn't in
  // the list can be told from one without a parent.
  EXPECT_EQ(Child->GetPath(), "");
  EXPECT_EQ(Child->GetLevel(), 0);
}

TEST_F(ZELKItemTest, AChainOfAThousandAncestorsIsTakenForACycle)
{
  std::vector<TTestItem*> Chain{NewItem("0")};
  for (int I = 1; I <= 1000; ++I)
  {
    Chain.push_back(NewItem(QString::number(I)));
    // Linked through the field: SetidParent would check the chain and raise events, and it might
    // refuse what this test needs.
    Chain.back()->FidParent = Chain[I - 1]->FidItem;
  }
  // 999 ancestors are still counted. The item with 1000 passes the limit, so it gets level 0 and
  // its parent is cleared, which makes it a root for later walks.
  EXPECT_EQ(Chain[999]->GetLevel(), 999);
  EXPECT_EQ(Chain[1000]->GetLevel(), 0);
  EXPECT_EQ(Chain[1000]->FidParent, 0);

  // A real cycle ends in the same way instead of looping.
  TTestItem* X = NewItem("x");
  TTestItem* Y = NewItem("y");
  X->FidParent = Y->FidItem;
  Y->FidParent = X->FidItem;
  EXPECT_EQ(X->GetLevel(), 0);
  // The id asked for is not in the loop, so no match can end the walk; something else has to.
  EXPECT_FALSE(Y->HasParent(CreateID(itPassEntry)));
}

// ---------------------------------------------------------------------------------------------
// Tags

TEST_F(ZELKItemTest, TagsAreNormalisedAndUnchangedTagsRaiseNothing)
{
  CountEvents();
  TTestItem* Item = NewItem();
  // Cleared so that the check after the loop proves that SetTags marked the item.
  Item->FModified = false;
  // One item goes through the cases in order, so the events depend on the case before: "a,b,c"
  // raises nothing after "a,b,c", while "A,B,C" differs in case and counts as a change.
  struct TCase
  {
    QString Value;
    // Commas, semicolons and spaces all separate tags, quotes are dropped and empty parts vanish.
    // Quotes do not hold words together: "x y" in quotes gives two tags.
    QString Stored;
    int Events;  // before-change and tags-change each
  } Cases[] = {
    {"a; b,\"c\"", "a,b,c", 1}, {"a,b,c", "a,b,c", 0},  {"a b  c", "a,b,c", 0}, {"A,B,C", "A,B,C", 1},
    {"\"x y\"; z", "x,y,z", 1}, {"a;;\"\"b", "a,b", 1}, {" , ;", "", 1},        {"", "", 0},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Value.toStdString());
    BeforeChanges = TagsChanges = 0;
    Item->SetTags(C.Value);
    EXPECT_EQ(Item->FTags, C.Stored);
    EXPECT_EQ(BeforeChanges, C.Events);
    EXPECT_EQ(TagsChanges, C.Events);
  }
  EXPECT_TRUE(Item->FModified);

  Item->SetTags("one, Two");
  EXPECT_TRUE(Item->HasTag("two"));
  // Adds nothing, as "Two" is the same tag apart from case and keeps its spelling.
  Item->AddTag("TWO");
  Item->AddTag("three");
  EXPECT_EQ(Item->GetTags(), "one, Two, three");
  // The new name takes the place of the old one in the order, and the old one is found whatever
  // its case.
  Item->RenameTag("ONE", "uno");
  Item->RemoveTag("two");
  EXPECT_EQ(Item->GetTags(), "uno, three");

  // Tags shown sorted and set again as shown are no change.
  const bool SavedSort = Params::Tags.Sort;
  // The setting is program-wide, so it is saved above and put back at the end for the tests that
  // follow.
  Params::Tags.Sort = true;
  Item->SetTags("b,a");
  EXPECT_EQ(Item->GetTags(), "a, b");
  BeforeChanges = TagsChanges = 0;
  Item->SetTags(Item->GetTags());
  EXPECT_EQ(BeforeChanges + TagsChanges, 0);
  // Sorting is for display alone: the field keeps the order in which the tags were set.
  EXPECT_EQ(Item->FTags, "b,a");
  Params::Tags.Sort = SavedSort;
}

// ---------------------------------------------------------------------------------------------
// Links

class ZELKItemVaultTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  TScopedAccessState AccessState;
  TModelTestVault Vault{GetParam()};
  TTestItemList List{Vault.DB()};

  QString URLOf(int64_t ID) { return GetItemLink(Vault.DB(), itPassEntry, ID, 0); }
  // Builds the anchor exactly as an item gives it back, so whole titles can be compared as text.
  QString LinkTo(int64_t ID, const QString& Caption)
  {
    return "<a href=\"" + URLOf(ID) + "\">" + Caption + "</a>";
  }
  // The list keeps the item, so callers can go on using the pointer, for its id or for further
  // changes.
  TTestItem* Stored(const QString& SubjectHTML)
  {
    TTestItem* Item = List.AddNew();
    Item->SetSubjectHTML(SubjectHTML);
    Item->Store(false);
    return Item;
  }
};

TEST_P(ZELKItemVaultTest, ALinkInATitleIsStoredByIdAndReadsBackAsTheURL)
{
  const int64_t Target = Vault.AddEntry("Target");
  const QString Title = "see " + LinkTo(Target, "Target");
  const int64_t ID = Stored(Title)->FidItem;

  const QString Column =
    Vault.DB().ReadFieldAsUTF8String("select Subject from PassEntryEditView where idPassEntry=:P0", ID);
  // NonText=0 picks the links found in the text; links added explicitly have 1.
  const int64_t idLink =
    Vault.DB().ReadFieldAsInt64("select idLink from Links where idItem=:P0 and NonText=0", ID);
  // The column holds the link's id in place of the URL, and the Links row holds the path without
  // the vault. Reading the title has to put the two together again.
  EXPECT_EQ(Column, "see <a href=\"" + QString::number(idLink) + "\">Target</a>");
  EXPECT_EQ(Vault.DB().ReadFieldAsUTF8String("select Link from Links where idItem=:P0", ID),
            "/passwords/" + QString::number(Target));

  // A fresh list has to build the title from the rows; the first list still holds it in memory.
  TTestItemList Again(Vault.DB());
  Again.Load(QString::number(ID));
  ASSERT_EQ(Again.Count(), 1);
  EXPECT_EQ(Again.Get(0)->GetSubjectHTML(), Title);
}

TEST_P(ZELKItemVaultTest, TheSameTitleStoredByItemAfterItemGivesEachItsOwnLinks)
{
  // Items that store one title in turn (a series' occurrences) each get their own link rows,
  // and their stored text is the title with their own link ids in it, whatever the title holds.
  const int64_t A = Vault.AddEntry("A");
  const int64_t B = Vault.AddEntry("B");
  struct TCase
  {
    QString Title;
    QString Stored;  // {A}, {B}: the item's link id of that entry
  };
  // Links to the same entry share one row, so the second title has three anchors and two ids. A
  // web link keeps its URL in the text and gets no row. The numbers around a link look like ids
  // but must stay as they are, and escaped characters must neither be unescaped nor escaped twice.
  const TCase Cases[] = {
    {"see " + LinkTo(A, "A"), "see <a href=\"{A}\">A</a>"},
    {LinkTo(A, "one") + " " + LinkTo(B, "two") + " " + LinkTo(A, "three"),
     "<a href=\"{A}\">one</a> <a href=\"{B}\">two</a> <a href=\"{A}\">three</a>"},
    {LinkTo(B, "B") + " <a href=\"https://example.org/\">web</a>",
     "<a href=\"{B}\">B</a> <a href=\"https://example.org/\">web</a>"},
    {"<a href=\"https://example.org/\">web</a> " + LinkTo(B, "B"),
     "<a href=\"https://example.org/\">web</a> <a href=\"{B}\">B</a>"},
    {"4711093826 0001 " + LinkTo(A, "A") + " 47110938260000", "4711093826 0001 <a href=\"{A}\">A</a> 47110938260000"},
    {"Tom &amp; " + LinkTo(A, "A&amp;B"), "Tom &amp; <a href=\"{A}\">A&amp;B</a>"},
  };
  for (const TCase& Case : Cases)
    for (int Round = 1; Round <= 2; ++Round)
    {
      SCOPED_TRACE(Case.Title.toStdString() + ", item " + std::to_string(Round));
      const int64_t ID = Stored(Case.Title)->FidItem;
      QString Expected = Case.Stored;
      // Collected first, so the statement is closed at the end of the block before the loop below
      // runs queries of its own.
      std::vector<int64_t> LinkIDs;
      {
        TSQL& SQL = Vault.DB().PrepareReadSQL("select idLink from Links where idItem=:P0");
        TStatementCloser Closer(SQL);
        SQL.Params(0).SetAsInt64(ID);
        SQL.ExecQuery();
        for (; !SQL.Eof(); SQL.Next())
          LinkIDs.push_back(SQL.Fields(0).AsInt64());
      }
      for (const int64_t idLink : LinkIDs)
      {
        const QString Link = Vault.DB().ReadFieldAsUTF8String("select Link from Links where idLink=:P0", idLink);
        // The path of the row tells which placeholder its id belongs to. All occurrences are
        // replaced, so "one" and "three" get the same id.
        Expected.replace(Link == "/passwords/" + QString::number(A) ? "{A}" : "{B}", QString::number(idLink));
      }
      EXPECT_EQ(Vault.DB().ReadFieldAsUTF8String("select Subject from PassEntryEditView where idPassEntry=:P0", ID),
                Expected);
      // Each target counts once, however many anchors point to it, and web links do not count.
      EXPECT_EQ(Vault.DB().ReadFieldAsInteger(QString("select count(*) from Links where idItem=%1").arg(ID)),
                int(Case.Stored.contains("{A}")) + int(Case.Stored.contains("{B}")));
      TTestItemList Again(Vault.DB());
      Again.Load(QString::number(ID));
      ASSERT_EQ(Again.Count(), 1);
      EXPECT_EQ(Again.Get(0)->GetSubjectHTML(), Case.Title);
    }
}

TEST_P(ZELKItemVaultTest, ALinkIdNamesExactlyItsURL)
{
  TTestItem* Item = List.AddNew();
  // The longer URL comes first on purpose: .../1230 begins with .../123, so a search by prefix
  // would return its id for the shorter one.
  const int64_t Long = Item->AddLink(URLOf(1230));
  const int64_t Short = Item->AddLink(URLOf(123));
  EXPECT_NE(Long, Short);
  // The same URL again gives the existing id instead of a second link.
  EXPECT_EQ(Item->AddLink(URLOf(123)), Short);
  EXPECT_EQ(Item->GetLink(Short), URLOf(123));
  EXPECT_EQ(Item->GetLink(0), "");
  EXPECT_EQ(Item->GetLink(42), "");
}

TEST_P(ZELKItemVaultTest, ReferencesAreTheItemsThatLinkHere)
{
  TTestItem* Target = Stored("Target");
  const int64_t ID = Target->FidItem;
  // An id whose digits begin with the target's: another item altogether.
  const int64_t Longer = QString(QString::number(ID) + "7").toLongLong();
  // toLongLong returns 0 when the number does not fit into 64 bits, which this would catch before
  // the rest of the test rests on it.
  ASSERT_GT(Longer, ID);
  TTestItem* Texts = Stored(LinkTo(ID, "Target") + " and " + LinkTo(Longer, "other"));
  TTestItem* Explicit = List.AddNew();
  Explicit->GetNonTextLinks().AddNew()->SetLink(URLOf(ID));
  Explicit->Store(false);
  TTestItem* Elsewhere = Stored(LinkTo(Longer, "other"));
  // A link to a part of the target counts as a link to it. After the id a slash may follow, but
  // not another digit as in Longer.
  TTestItem* Part = Stored("<a href=\"" + URLOf(ID) + "/5\">Target (part)</a>");

  using R = TItemReference;
  // With true just the links in texts are returned, so Explicit is missing here and comes in with
  // false below.
  EXPECT_EQ(Target->GetReferencesItemsID(true),
            (std::vector<R>{{Texts->FidItem, rkTextLinkHere}, {Part->FidItem, rkTextLinkHere}}));
  std::vector<R> All = Target->GetReferencesItemsID(false);
  // Sorting both sides by id leaves the order of the full result open.
  std::sort(All.begin(), All.end(), [](const R& A, const R& B) { return A.idItem < B.idItem; });
  std::vector<R> Expected{{Texts->FidItem, rkTextLinkHere},
                          {Explicit->FidItem, rkNonTextLinkHere},
                          {Part->FidItem, rkTextLinkHere}};
  std::sort(Expected.begin(), Expected.end(), [](const R& A, const R& B) { return A.idItem < B.idItem; });
  EXPECT_EQ(All, Expected);
  EXPECT_TRUE(Elsewhere->GetReferencesItemsID(true).empty());
  // What the item itself links to.
  EXPECT_EQ(Texts->GetReferencesItemsID(false),
            (std::vector<R>{{ID, rkLinkedFromHere}, {Longer, rkLinkedFromHere}}));
}

TEST_P(ZELKItemVaultTest, ARenameRewritesTheCaptionsThatShowTheOldName)
{
  std::vector<TLinkCaptionRename> Renames;
  // Stands in for the program's own rewriter. It gets the ids of the linking items, loads them
  // into a list of its own and stores those whose text RewriteHTML has changed.
  SetLinkCaptionRewriter(itPassEntry, [&](TDB& DB, const QStringList& IDs, const TLinkCaptionRename& Rename) {
    Renames.push_back(Rename);
    TTestItemList Linking(DB);
    Linking.Load(IDs.join(u','));
    for (int I = 0; I < Linking.Count(); ++I)
    {
      QString Text = Linking.Get(I)->GetSubjectHTML();
      if (Rename.RewriteHTML(Text))
      {
        Linking.Get(I)->SetSubjectHTML(Text);
        Linking.Get(I)->Store(false);
      }
    }
  });
  TTestItem* Target = Stored("Bank");
  TTestItem* Same = Stored("go to " + LinkTo(Target->FidItem, "Bank"));
  // The user gave this link a caption of its own. It differs from the old name, so the rename must
  // leave it alone.
  TTestItem* Edited = Stored(LinkTo(Target->FidItem, "my bank"));

  Target->SetSubjectHTML("Savings");
  Target->Store(false);
  // The handler refers to Renames, which ends with this test, so it must not stay registered.
  SetLinkCaptionRewriter(itPassEntry, {});

  // One call serves the rename although two items link to the target, since the ids come as a
  // list.
  ASSERT_EQ(Renames.size(), 1U);
  EXPECT_EQ(Renames[0].URL, URLOf(Target->FidItem));
  EXPECT_EQ(Renames[0].OldName, "Bank");
  EXPECT_EQ(Renames[0].NewName, "Savings");
  EXPECT_EQ(Renames[0].Mode, TLinkCaptionRename::Item);
  TTestItemList Again(Vault.DB());
  Again.Load(QString::number(Same->FidItem) + "," + QString::number(Edited->FidItem));
  ASSERT_EQ(Again.Count(), 2);
  EXPECT_EQ(Again.Get(0)->GetSubjectHTML(), "go to " + LinkTo(Target->FidItem, "Savings"));
  EXPECT_EQ(Again.Get(1)->GetSubjectHTML(), LinkTo(Target->FidItem, "my bank"));

  // Storing without a new name rewrites nothing.
  Target->SetTags("x");
  Target->Store(false);
  EXPECT_EQ(Renames.size(), 1U);
}

// Runs each of the TEST_P tests above once per vault kind, with VaultKindName supplying the last
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Vaults, ZELKItemVaultTest, BothVaultKinds(), VaultKindName);

// ---------------------------------------------------------------------------------------------
// Store, assign

TEST_F(ZELKItemTest, StoreWritesOnlyModifiedItemsAndRaisesTheStoreEventFirst)
{
  CountEvents();
  TTestItem* Item = NewItem("One");
  // Differs from the empty text that a query for a missing row gives, so an event that never came
  // is noticed.
  QString StoredWhenRaised = "not raised";
  // Takes the place of the counting handler, so it has to count as well. It reads the vault during
  // the event: the empty result shows that the row is written afterwards.
  List.OnStore = [&](TZELKItem& I) {
    ++Stores;
    StoredWhenRaised = DB().ReadFieldAsString("select Subject from PassEntryEditView where idPassEntry=:P0", I.FidItem);
  };
  Item->Store(false);
  EXPECT_EQ(Stores, 1);
  EXPECT_EQ(StoredWhenRaised, "");
  EXPECT_FALSE(Item->FModified);
  EXPECT_TRUE(Item->FIsStored);
  EXPECT_EQ(Item->FSubjectOrig, "One");
  // Nothing has changed since the last store, so there is neither an event nor a write.
  Item->Store(false);
  EXPECT_EQ(Stores, 1);

  Item->SetSubjectHTML("Two");
  Item->Store(false);
  EXPECT_EQ(Stores, 2);
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select Subject from PassEntryEditView where idPassEntry=:P0", Item->FidItem),
            "Two");
  // Two writes but one row: the second store has to update, not insert.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntryEditView where idPassEntry=:P0", Item->FidItem), 1);
  EXPECT_EQ(Item->RowWrites, 2);
  EXPECT_EQ(Item->UserDataWrites, 0);

  // A new position among the siblings is per-user state: its row only, the item's row stays.
  Item->SetIndex(4);
  // The two events come from the subjects "One" and "Two".
  EXPECT_EQ(BeforeChanges, 2);  // no event for it
  Item->Store(false);
  EXPECT_EQ(Item->RowWrites, 2);
  EXPECT_EQ(Item->UserDataWrites, 1);
  // The store event comes for a per-user change as well, though the item's own row is not written.
  EXPECT_EQ(Stores, 3);
  EXPECT_FALSE(Item->FUserDataModified);
  Item->Store(false);
  EXPECT_EQ(Item->UserDataWrites, 1);
}

// A clock standing still puts every change into the millisecond of the store before it, as a
// fast disk does for changes made back to back: a change that leaves the stamp as it was is a
// change all the same, raised for undo and written by the next store.
TEST_F(ZELKItemTest, AChangeInTheMillisecondOfTheLastStoreIsStored)
{
  // The variable does not hide the program's clock: before :: the language looks only for
  // namespaces, types and templates, so Clock::Now() below still means that one.
  const TTestClock Clock;
  CountEvents();
  TTestItem* Target = NewItem("Target");
  Target->Store(false);
  TTestItem* Item = NewItem("Source");
  Item->Store(false);
  // NonText=1 counts just the explicit links, the ones changed in the cases.
  auto StoredLinks = [&] {
    return DB().ReadFieldAsInteger("select count(*) from Links where idItem=:P0 and NonText=1", Item->FidItem);
  };
  struct TCase
  {
    const char* Change;
    std::function<void(TTestItem&)> Make;
    int Links;
  };
  // The cases build on each other on one item: a link is added, changed and removed, so the
  // expected rows are 1, 1, 0 and again 0.
  const TCase Cases[] = {
    {"a link added", [&](TTestItem& I) { I.GetNonTextLinks().AddNew()->SetLink(Target->GetItemLink()); }, 1},
    {"a link's text changed", [](TTestItem& I) { I.GetNonTextLinks()[0]->SetLink("https://example.org/"); }, 1},
    {"a link removed", [](TTestItem& I) { I.GetNonTextLinks().Delete(0); }, 0},
    {"the item stamped now", [](TTestItem& I) { I.SetLastChanged(Clock::Now()); }, 0},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Change);
    ASSERT_FALSE(Item->FModified);
    const int Writes = Item->RowWrites;
    BeforeChanges = 0;
    C.Make(*Item);
    // The stamp equals the one from the last store, so comparing stamps could not reveal the
    // change; the modified flag and the event must come from the change itself.
    EXPECT_EQ(Item->GetLastChanged(), Clock.Now());
    EXPECT_TRUE(Item->FModified);
    // The number is left open because one case may consist of several changes, such as adding a
    // link and then setting its text.
    EXPECT_GT(BeforeChanges, 0) << "raised for undo";
    Item->Store(false);
    EXPECT_EQ(Item->RowWrites, Writes + 1);
    EXPECT_EQ(StoredLinks(), C.Links);
  }
}

TEST_F(ZELKItemTest, AStoreThatFailsIsDoneWholeAgainByTheNextStore)
{
  // A name too long for its column fails the store after the item's row and a first
  // attachment were written; the transaction takes them back.
  TTestItem* Item = NewItem("Item");
  AddAttachment(*Item, "fits.txt", "one");
  TAttachment* TooLong = AddAttachment(*Item, QString(500, 'n'), "two");
  EXPECT_ANY_THROW(Item->Store(false));
  // The flags may change only when the whole store has succeeded. Left modified and not stored,
  // the item is inserted by the next store instead of updating a row that was taken back.
  EXPECT_TRUE(Item->FModified);
  EXPECT_FALSE(Item->FIsStored);

  TooLong->SetFileName("fits too.txt");
  Item->Store(false);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntryEditView where idPassEntry=:P0", Item->FidItem), 1);
  // The first attachment had been written before the failure, so it too must still count as
  // unsaved, or just one of the two would arrive.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from AttachmentEditView where idParent=:P0", Item->FidItem), 2);
}

TEST_F(ZELKItemTest, AnItemGivenAnotherIdTakesItsAttachmentsAlong)
{
  // A pasted copy of a stored item gets an id of its own before it is stored.
  TTestItem* Source = NewItem("Source");
  AddAttachment(*Source, "a.txt", "hi");
  Source->Store(false);

  TTestItem* Copy = NewItem();
  // The stream brings the source's id along. Without a new id the store below would write to the
  // source's row.
  LoadStream(*Copy, StreamOf(*Source));
  EXPECT_FALSE(Copy->FIsStored);
  Copy->SetidItem(CreateID(itPassEntry));
  Copy->Store(false);
  const QString Parents = "select count(*) from AttachmentEditView where idParent=:P0";
  // One attachment for each item: the copy's points to the new id, and the source has neither lost
  // its own nor gained another.
  EXPECT_EQ(DB().ReadFieldAsInteger(Parents, Copy->FidItem), 1);
  EXPECT_EQ(DB().ReadFieldAsInteger(Parents, Source->FidItem), 1);

  // The same id again: stored is what the vault says.
  Copy->SetidItem(Copy->FidItem);
  // Setting an id clears the flag even when the id is the same. GetIsStored then asks the vault
  // and finds the row.
  EXPECT_FALSE(Copy->FIsStored);
  EXPECT_TRUE(Copy->GetIsStored());
}

TEST_F(ZELKItemTest, AssignCopiesWhatItemsShareAndAFullCopyTheIdentity)
{
  TTestItem* Source = NewItem("Source");
  Source->FReadAccess = 6;
  Source->FWriteAccess = 0;
  Source->SetTags("a,b");
  Source->FIndex = 3;
  Source->GetNonTextLinks().AddNew()->SetLink("https://example.org");
  Source->GetAttachments().AddNew()->SetFileName("f.txt");

  TTestItem* Copy = NewItem("Copy");
  // Without the full copy the item keeps its own id and position, and takes over masks, tags,
  // links and attachments.
  Copy->Assign(*Source, false);
  EXPECT_NE(Copy->FidItem, Source->FidItem);
  EXPECT_EQ(Copy->FReadAccess, 6);
  EXPECT_EQ(Copy->FWriteAccess, 0);
  EXPECT_EQ(Copy->FTags, "a,b");
  EXPECT_EQ(Copy->FIndex, 0);
  ASSERT_EQ(Copy->GetNonTextLinks().Count(), 1);
  // Each link has an id of its own, so the copy can't share the source's but gets new ones.
  EXPECT_NE(Copy->GetNonTextLinks()[0]->FidLink, Source->GetNonTextLinks()[0]->FidLink);
  ASSERT_EQ(Copy->GetAttachments().Count(), 1);
  EXPECT_EQ(Copy->GetAttachments().Get(0)->GetFileName(), "f.txt");

  // A stored item whose explicit links were never read still hands them on.
  TTestItem* Stored = NewItem("Stored");
  Stored->GetNonTextLinks().AddNew()->SetLink("https://example.org/stored");
  Stored->Store(false);
  TTestItemList Loaded(DB());
  Loaded.Load(QString::number(Stored->FidItem));
  // False means that the links have not been read yet, not that there are none. Assign has to
  // fetch them from the vault, or they would be lost without notice.
  ASSERT_FALSE(Loaded.Get(0)->HasNonTextLinks());
  TTestItem* FromLoaded = NewItem("From loaded");
  FromLoaded->Assign(*Loaded.Get(0), false);
  ASSERT_EQ(FromLoaded->GetNonTextLinks().Count(), 1);
  EXPECT_EQ(FromLoaded->GetNonTextLinks()[0]->GetLink(), "https://example.org/stored");

  TTestItem* Full = NewItem("Full");
  Full->Assign(*Source, true);
  EXPECT_EQ(Full->FidItem, Source->FidItem);
  EXPECT_EQ(Full->FIndex, 3);
  EXPECT_EQ(Full->GetNonTextLinks()[0]->FidLink, Source->GetNonTextLinks()[0]->FidLink);
  // The name the item had before the copy stays as its original subject.
  EXPECT_EQ(Full->FSubjectOrig, "Full");
  EXPECT_EQ(List.FindItem(Source->FidItem), Full);  // the newer of the two with that id
}

TEST_F(ZELKItemTest, TreeTimesAndReadOnlyChildrenComeFromTheDescendants)
{
  TTestItem* Root = NewItem("Root");
  TTestItem* Child = NewItem("Child");
  TTestItem* Grandchild = NewItem("Grandchild");
  Child->FidParent = Root->FidItem;
  Grandchild->FidParent = Child->FidItem;
  // The descendants get other times than the root, so any answer but 100 would show that they had
  // been included.
  Root->FCreated = TDateTime(100);
  Child->FCreated = TDateTime(300);
  Grandchild->FCreated = TDateTime(200);
  Grandchild->FLastChanged = TDateTime(900);
  // Password entries keep no tree: each item stands for itself.
  EXPECT_EQ(Root->CreatedForTree(), TDateTime(100));
  EXPECT_FALSE(Root->HasReadOnlyChild());
  Grandchild->FWriteAccess = 0;
  // The search goes down through all levels, so the read-only grandchild shows at the root too. An
  // item does not count as its own child, so the grandchild itself gives false.
  EXPECT_TRUE(Root->HasReadOnlyChild());
  EXPECT_TRUE(Child->HasReadOnlyChild());
  EXPECT_FALSE(Grandchild->HasReadOnlyChild());
}

TEST_F(ZELKItemTest, TheLinkFormIsTheURLAndTheSubject)
{
  TTestItem* Item = NewItem("Bank");
  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  Item->StoreLinkToStream(Buffer);
  // Back to the start, since writing left the position at the end.
  Buffer.seek(0);
  EXPECT_EQ(LoadStrFromStream(Buffer), GetItemLink(DB(), itPassEntry, Item->FidItem, 0));
  EXPECT_EQ(LoadStrFromStream(Buffer), "Bank");
  // Nothing may follow the two texts: a reader takes the URL first, then the subject, and is done.
  EXPECT_TRUE(Buffer.atEnd());
}

TEST_F(ZELKItemTest, AttachmentNamesAreReadFromTheVault)
{
  TTestItem* Item = NewItem("With files");
  TAttachmentList& Attachments = Item->GetAttachments();
  // In the middle entry the bar separates the content id from the file name: "cid:img1" goes to
  // FCID with its prefix, and "inline.png" becomes the name. An attachment with a content id is
  // listed among the names like the others.
  for (const char* Name : {"a.txt", "cid:img1|inline.png", "b.pdf"})
  {
    TAttachment* Attachment = Attachments.AddNew();
    const QString Text = Name;
    if (Text.startsWith("cid:"))
    {
      Attachment->FCID = Text.section('|', 0, 0);
      Attachment->SetFileName(Text.section('|', 1));
    }
    else
      Attachment->SetFileName(Text);
  }
  Item->Store(false);
  EXPECT_EQ(Item->GetAttachmentNames(), "a.txt, inline.png, b.pdf");
  EXPECT_EQ(Attachments.FidParent, Item->FidItem);

  TTestItemList Again(DB());
  Again.Load(QString::number(Item->FidItem));
  // Loads for the whole list what the items' rows do not carry; a fresh list shows that all three
  // attachments reached the vault.
  Again.LoadAttachments(false);
  EXPECT_EQ(Again.Get(0)->GetAttachments().Count(), 3);
}

TEST_F(ZELKItemTest, TagsAsTagTextShowTheirColours)
{
  const auto SavedColors = Params::Tags.TagColors;
  TTestItem* Item = NewItem();
  Item->SetTags("plain,red,a<b");
  // Two spaces separate the tags, and a character such as < is escaped because the result is
  // markup.
  EXPECT_EQ(Item->GetTagsHTML(), "plain  red  a&lt;b");
  Params::Tags.TagColors.SetValue("red", "255");  // $000000FF: red in the stored order
  // A coloured tag takes one space on each side into its mark, so the text keeps the same spacing
  // as without colours.
  EXPECT_EQ(Item->GetTagsHTML(), "plain <fb color=\"#ff0000\"> red </fb> a&lt;b");
  // The checks above use EXPECT, which goes on after a failure, so the program-wide colours are
  // put back even then.
  Params::Tags.TagColors = SavedColors;
}
}
