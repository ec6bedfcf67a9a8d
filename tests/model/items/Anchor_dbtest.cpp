/*
 * Runs TAnchorList and TAnchor against a real test vault. AnchorTest builds a small note tree with
 * one tab, fills lists through Add, writes them in a committed transaction through Store, and
 * compares what a list reads back from the table. AnchorRenameTest writes rows into Links by hand
 * instead and registers a caption rewriter that records what it is given; CheckLinks then leads
 * from the renamed anchor through those rows to that callback. The rewriter is registered outside
 * the fixture's own objects, so it has to be taken back when a test ends.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "model/items/Anchor.h"
#include "model/items/ItemURL.h"
#include "model/items/LinkCaptions.h"
#include "model/items/MemoryStream.h"
#include "model/items/WriteTransaction.h"

using namespace ZelkTest;

// Anchors of note tabs: stored and read with their tab, pasted through their stream form,
// placed in the note tree, and followed by the captions of the links to them when renamed.
namespace
{
class AnchorTest : public ::testing::Test
{
protected:
  // The body already uses DB(), which works because Vault is a member and so is built before it
  // runs. The markup in the title of Projects serves the path test, which expects the path without
  // the tags.
  AnchorTest()
  {
    Tree = AddNoteTree(DB());
    Projects = AddNote(DB(), Tree, "<b>Projects</b>");
    Garden = AddNote(DB(), Tree, "Garden", "", 0, Projects);
    Plan = AddNoteTab(DB(), Garden, "Plan");
  }

  TDB& DB() { return Vault.DB(); }
  // The tests pass true for a tab's first store and false once it has rows. If List.Store throws,
  // Commit is not reached.
  void Store(TAnchorList& List, bool NewTab)
  {
    TWriteTransaction Transaction(DB(), false);
    List.Store(NewTab);
    Transaction.Commit();
  }
  static QStringList Names(const TAnchorList& List)
  {
    QStringList Result;
    for (int i = 0; i < List.Count(); ++i)
      Result << List.Get(i)->FName;
    return Result;
  }
  // Returns the new anchor, which already stands in the list, so a test can go on changing it
  // there.
  TAnchor* Add(TAnchorList& List, const QString& Name, int ItemNo = 0)
  {
    TAnchor* Anchor = List.AddNew();
    Anchor->SetName(Name);
    Anchor->FItemNo = ItemNo;
    return Anchor;
  }

  TTestLanguage Language{3423};
  TModelTestVault Vault;
  int32_t Tree;
  int64_t Projects, Garden, Plan;
};

TEST_F(AnchorTest, AnchorsAreStoredWithTheirTabAndReadBack)
{
  TAnchorList List(DB(), Plan);
  TAnchor* Intro = Add(List, "Intro", 3);
  Add(List, QString::fromUtf8("Z\u00fcge"), 9);
  EXPECT_EQ(GetItemType(Intro->FidAnchor), itAnchor);
  EXPECT_EQ(Intro->FidParent, Plan);
  Store(List, true);

  TAnchorList Read(DB(), Plan);
  Read.Load();
  EXPECT_FALSE(Read.FModified);
  // The parentheses keep the macro from splitting the braced list at its comma.
  ASSERT_EQ(Names(Read), (QStringList{"Intro", QString::fromUtf8("Z\u00fcge")}));
  EXPECT_EQ(Read.Get(0)->FidAnchor, Intro->FidAnchor);
  EXPECT_EQ(Read.Get(0)->FItemNo, 3);
  EXPECT_TRUE(Read.Get(1)->FIsStored);
  EXPECT_EQ(Read.IndexOfAnchor(Intro->FidAnchor), 0);
  // The lookup by name minds case: the anchor is called "Intro".
  EXPECT_EQ(Read.IndexOfAnchor(QString("intro")), -1);

  // Deleting writes at once; storing a changed list replaces the tab's rows.
  Read.DeleteAnchor(Intro->FidAnchor, false);
  // No anchor of the list has the id 5; such a call leaves the list as it is.
  Read.DeleteAnchor(5, false);
  Add(Read, "Outro");
  Store(Read, false);
  List.Load();
  // Load replaces what List held, so "Intro" is gone. The order does not follow the item numbers:
  // "Outro" has 0 and still comes after the anchor with 9.
  EXPECT_EQ(Names(List), (QStringList{QString::fromUtf8("Z\u00fcge"), "Outro"}));

  // Every live tab's anchors: a tab of a note in the trash has none.
  const int64_t Trashed = AddNoteTab(DB(), AddNote(DB(), Tree, "old", "", 1), "t");
  TAnchorList Old(DB(), Trashed);
  Add(Old, "Gone");
  Store(Old, true);
  DB().ExecSQLStrings(1, QString("update NoteTabs set Status=1 where idNoteTab=%1").arg(Trashed), false);
  TAnchorList All(DB(), 0);
  All.LoadAll();
  EXPECT_EQ(Names(All), (QStringList{QString::fromUtf8("Z\u00fcge"), "Outro"}));
}

TEST_F(AnchorTest, ANameTooLongForTheTableIsRefusedAndTheStoredOnesKept)
{
  TAnchorList List(DB(), Plan);
  Add(List, "Intro");
  Store(List, true);
  // One character more than the 200 that fit.
  Add(List, QString(201, 'x'));
  try
  {
    Store(List, false);
    FAIL() << "no error";
  }
  catch (const EAnchorError& E)
  {
    EXPECT_EQ(E.Message(), "T3423");
  }
  // Storing replaces the tab's rows, so "Intro" survives the failed attempt only if the removal of
  // the old rows is undone together with it.
  TAnchorList Read(DB(), Plan);
  Read.Load();
  EXPECT_EQ(Names(Read), QStringList{"Intro"});
}

TEST_F(AnchorTest, PastedAnchorsKeepTheirIdsUnlessTheyAreTaken)
{
  TAnchorList Stored(DB(), Plan);
  TAnchor* Taken = Add(Stored, "Taken", 1);
  Store(Stored, true);
  TAnchorList Copied(DB(), Plan);
  // The full copy takes over the ids, so "Taken" goes into the stream with an id that already has
  // a row in the table.
  Copied.Assign(Stored, true);
  TAnchor* Free = Add(Copied, "Free", 2);
  // A fresh id without a row in the table, which the paste can therefore keep.
  Free->SetidAnchor(static_cast<int32_t>(CreateID(itAnchor)));

  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  Copied.StoreToStream(Buffer);
  const QByteArray Bytes = Buffer.data();
  EXPECT_EQ(Bytes.left(4).toHex(), "02000000");
  // After the four-byte count, an anchor takes three four-byte fields and its name in two-byte
  // units: 22 bytes for "Taken" (5 units) and 20 for "Free" (4 units), 46 in all.
  EXPECT_EQ(Bytes.size(), 4 + (4 + 4 + 10 + 4) + (4 + 4 + 8 + 4));

  const int64_t Other = AddNoteTab(DB(), Garden, "Other");
  TAnchorList Pasted(DB(), Other);
  Buffer.seek(0);
  Pasted.LoadFromStream(Buffer);
  ASSERT_EQ(Names(Pasted), (QStringList{"Taken", "Free"}));
  EXPECT_NE(Pasted.Get(0)->FidAnchor, Taken->FidAnchor);
  EXPECT_EQ(Pasted.Get(1)->FidAnchor, Free->FidAnchor);
  EXPECT_EQ(Pasted.Get(1)->FItemNo, 2);
  EXPECT_EQ(Pasted.Get(1)->FidParent, Other);
  EXPECT_TRUE(Pasted.FModified);
  Store(Pasted, true);

  // A malformed stream leaves the anchors as they were.
  for (const QByteArray& Bad : {QByteArray::fromHex("03000000") + Bytes.mid(4), Bytes.left(Bytes.size() - 2)})
  {
    // QBuffer works on the array it is pointed to and needs one that is not const, so the copy
    // must outlive it. One input announces three anchors but holds two; the other ends two bytes
    // early, inside the last anchor.
    QByteArray Copy = Bad;
    QBuffer In(&Copy);
    In.open(QIODevice::ReadOnly);
    EXPECT_THROW(Pasted.LoadFromStream(In), EReadError);
    EXPECT_EQ(Names(Pasted), (QStringList{"Taken", "Free"}));
  }
}

TEST_F(AnchorTest, AnAnchorKnowsItsPathAndTreeAmongTheLiveNotes)
{
  // The anchors here are not stored: path and tree come from the tab and the notes above it.
  TAnchorList List(DB(), Plan);
  TAnchor* Anchor = Add(List, "Intro");
  EXPECT_EQ(Anchor->GetPath(), "\\Projects\\Garden\\Plan\\");
  EXPECT_EQ(Anchor->GetidTree(), Tree);

  const int64_t Trashed = AddNoteTab(DB(), AddNote(DB(), Tree, "old", "", 1), "t");
  TAnchorList Old(DB(), Trashed);
  TAnchor* Lost = Add(Old, "Gone");
  EXPECT_EQ(Lost->GetPath(), "");
  EXPECT_EQ(Lost->GetidTree(), 0);
}

TEST_F(AnchorTest, ClearingCopyingAndRenamingFlagTheList)
{
  TAnchorList List(DB(), Plan);
  List.Clear();
  EXPECT_FALSE(List.FModified);
  TAnchor* Anchor = Add(List, "a");
  // Adding has flagged the list, so the flag is reset to show that setting the same name leaves it
  // alone.
  List.FModified = false;
  Anchor->SetName("a");
  EXPECT_FALSE(List.FModified);
  Anchor->SetName("b");
  EXPECT_TRUE(List.FModified);

  TAnchorList Copy(DB(), Plan);
  Copy.Assign(List, false);
  EXPECT_EQ(Copy.Get(0)->FidAnchor, Anchor->FidAnchor);
  // The full copy of an unflagged list is unflagged too, so the flag expected at the end can come
  // from Clear alone.
  List.FModified = false;
  Copy.Assign(List, true);
  EXPECT_FALSE(Copy.FModified);
  Copy.Clear();
  EXPECT_TRUE(Copy.FModified);
}

// Renaming, on vaults without and with each kind of cipher block: the links into the anchor's
// note are found in the (encrypted) Links table and handed to the rewriter of their type.
class AnchorRenameTest : public ::testing::TestWithParam<int>
{
protected:
  // The rewriter notes the ids of each call and applies RewriteHTML to a sample link whose caption
  // is the old name.
  AnchorRenameTest()
  {
    SetLinkCaptionRewriter(itPassEntry, [this](TDB&, const QStringList& IDs, const TLinkCaptionRename& Rename) {
      Calls << IDs.join(',');
      QString Text = "<a href=\"" + Rename.URL + "\">" + Rename.OldName + "</a>";
      Rename.RewriteHTML(Text);
      Texts << Text;
    });
  }
  // The lambda holds this, so it must not stay registered after the fixture is gone.
  ~AnchorRenameTest() override { SetLinkCaptionRewriter(itPassEntry, nullptr); }

  TDB& DB() { return Vault.DB(); }
  void AddLink(int64_t idItem, const QString& Link, int NonText)
  {
    WriteRow(DB(), "insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,:P2,:P3)", [&](TSQL& SQL) {
      SQL.Params(0).SetAsInt64(CreateID(itPassEntry));
      SQL.Params(1).SetAsInt64(idItem);
      SQL.Params(2).SetAsInteger(NonText);
      SQL.Params(3).SetAsUTF8String(Link);
    });
  }

  // Cipher choice -1: no master password.
  TModelTestVault Vault{GetParam() >= 0 ? TModelTestVault::EncryptedPassword : QString(), std::max(GetParam(), 0)};
  QStringList Calls, Texts;
};

TEST_P(AnchorRenameTest, LinksToTheRenamedAnchorGetTheNewCaption)
{
  const int32_t Tree = AddNoteTree(DB());
  const int64_t Note = AddNote(DB(), Tree, "Guide");
  const int64_t Tab = AddNoteTab(DB(), Note, "Plan");
  const int64_t OtherNote = AddNote(DB(), Tree, "Other");
  TAnchorList List(DB(), Tab);
  TAnchor* Anchor = List.AddNew();
  Anchor->SetName("Intro");

  const int64_t Linking = CreateID(itPassEntry);
  const int64_t AlsoLinking = CreateID(itPassEntry);
  const QString Short = LinkToShortLink(DB(), Anchor->GetLink());
  ASSERT_TRUE(Short.startsWith("/notes/"));
  // This item has two links into the note but must be handed over once. The next item links just
  // to the tab and is still expected: the search covers the whole note, and the rewriter is left
  // to pick out the anchor's own links.
  AddLink(Linking, Short, 0);
  AddLink(Linking, "/notes/" + QString::number(Note), 0);
  AddLink(AlsoLinking, "/notes/" + QString::number(Note) + "/" + QString::number(Tab), 0);
  AddLink(CreateID(itPassEntry), Short, 1);                                 // attached, not in a text
  AddLink(CreateID(itPassEntry), "/notes/" + QString::number(OtherNote), 0);  // another note

  // CheckLinks takes the old name. With a name that has not changed, or an empty one, there is
  // nothing to rewrite.
  Anchor->CheckLinks("Intro");
  Anchor->CheckLinks("");
  EXPECT_TRUE(Calls.isEmpty());

  Anchor->SetName("Start");
  Anchor->CheckLinks("Intro");
  ASSERT_EQ(Calls.size(), 1);
  QStringList IDs = Calls[0].split(',');
  // The order of the ids is left open, so both lists are sorted as text before they are compared.
  IDs.sort();
  QStringList Expected{QString::number(Linking), QString::number(AlsoLinking)};
  Expected.sort();
  EXPECT_EQ(IDs, Expected);
  EXPECT_EQ(Texts[0], "<a href=\"" + Anchor->GetLink() + "\">Start</a>");
}

// No master password; Rijndael-128 (16-byte blocks); triple DES; Blowfish (8-byte blocks).
INSTANTIATE_TEST_SUITE_P(Ciphers, AnchorRenameTest, ::testing::Values(-1, 0, 3, 4));
}
