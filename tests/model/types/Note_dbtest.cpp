/*
 * Runs TNote and TNoteList against a vault database that the fixture sets up anew for each test,
 * with one note tree in it. Tests that check stored values read them back through a second
 * TNoteList, so what they see has passed through the database and not through shared objects.
 * Notes and their tabs are stored by separate calls, and tabs are loaded by a call of their own
 * after the tree. The paste tests send notes through a byte stream instead, where the ids still
 * present in the vault decide whether a note keeps its id.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "model/types/Note.h"

using namespace ZelkTest;

// Notes in the vault: their rows and per-user rows, trees, tabs, copy and paste.
namespace
{
class NoteTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  // A stored note in Tree with that many tabs, named "tab 1", "tab 2", …
  TNote* AddNote(TNoteList& Notes, int32_t Tree, int Tabs = 0, int64_t Parent = 0)
  {
    TNote* Note = Notes.AddNew();
    Note->SetidTree(Tree);
    Note->SetidParent(Parent);
    for (int I = 0; I < Tabs; ++I)
    {
      TNoteTab* Tab = Note->GetTabs().AddNew();
      Tab->SetSubject(QString("tab %1").arg(I + 1));
      Tab->SetText(QString("text %1").arg(I + 1));
    }
    // The note and its tabs are two stores: a caller that changes tabs later has to store the tab
    // list again, as the tests below do.
    Note->Store(false);
    Note->GetTabs().Store(false);
    return Note;
  }
  QByteArray Copy(TNoteList& Notes)
  {
    QBuffer Stream;
    Stream.open(QIODevice::WriteOnly);
    Notes.StoreToStream(Stream);
    return Stream.data();
  }
  void Paste(TNoteList& Notes, QByteArray Data)
  {
    // The buffer reads straight from the by-value parameter, which lives until the function ends,
    // so a caller can paste the same bytes more than once.
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    Notes.LoadFromStream(Stream);
  }

  // Each listed text id reads as "T" and its number, so the tests can expect "T410" whatever the
  // real wording is.
  TTestLanguage Language{{410, 419, 1926, 1966}};
  TModelTestVault Vault;
  // Must stay below Vault: members are initialised in order of declaration, and this one already
  // writes to the vault's database.
  int32_t Tree = AddNoteTree(Vault.DB());
};

TEST_F(NoteTest, ANoteAndItsPerUserStateComeBackAsStored)
{
  TNoteList Notes(DB());
  TNote* Note = Notes.AddNew();
  // A new note starts with a language text as its subject and is expanded, so the stored state
  // below has to differ from these defaults to prove anything.
  EXPECT_EQ(Note->FSubject, "T410");
  EXPECT_TRUE(Note->GetExpanded());
  Note->SetidTree(Tree);
  Note->SetTitleHTML("<b>Plan</b> B");
  Note->SetIconIndex(7);
  Note->SetFavorite(true);
  Note->SetExpanded(false);
  Note->SetTags("work");
  TNoteTab* Tab = Note->GetTabs().AddNew();
  // The selection is a tab's id, not its position. The id exists as soon as the tab is added,
  // before anything is stored.
  Note->SetSelectedTab(Tab->GetidItem());
  Note->Store(false);
  Note->GetTabs().Store(false);

  TNoteList Loaded(DB());
  Loaded.LoadTree(Tree);
  ASSERT_EQ(Loaded.Count(), 1);
  TNote* Read = Loaded.Items(0);
  // Only the HTML title was set; the plain subject is derived from it by dropping the tags.
  EXPECT_EQ(Read->FSubject, "Plan B");
  EXPECT_EQ(Read->GetSubjectHTML(), "<b>Plan</b> B");
  EXPECT_EQ(Read->GetIconIndex(), 7);
  EXPECT_TRUE(Read->GetFavorite());
  EXPECT_FALSE(Read->GetExpanded());
  EXPECT_EQ(Read->GetSelectedTab(), Tab->GetidItem());
  EXPECT_EQ(Read->GetTags(), "work");
  EXPECT_FALSE(Read->IsSticky());
  Read->LoadTabs(false);
  // The tab was given neither subject nor text, so it appears as "T419 1:" with an empty line
  // after it. The tags end the text.
  EXPECT_EQ(Read->GetFullText(), "Plan B\r\nT1966: \\\r\nT419 1:\r\n\r\nwork");
}

TEST_F(NoteTest, ANoteWithoutTreeGoesToTheFirstWritableTreeOrANewOne)
{
  // Only a read-only tree: a new tree is made, named with the stem and the next number.
  WriteRow(DB(), "update NoteTreeEditView set WriteAccess=0,Name='T1926 4',idAccount=1", [](TSQL&) {});
  TNoteList Notes(DB());
  TNote* Note = Notes.AddNew();
  Note->Store(false);
  const int32_t Made = Note->GetidTree();
  EXPECT_NE(Made, 0);
  EXPECT_NE(Made, Tree);
  EXPECT_EQ(DB().ReadFieldAsUTF8String("select Name from NoteTreeEditView where idNoteTree=:P0", Made), "T1926 5");

  // A separate list shows that the tree made above is found through the vault: it is writable, so
  // no further tree is made.
  TNoteList Others(DB());
  TNote* Second = Others.AddNew();
  Second->Store(false);
  EXPECT_EQ(Second->GetidTree(), Made);
}

TEST_F(NoteTest, ANoteMovedUnderANoteOfAnotherTreeTakesThatTreeAndItsReaders)
{
  const int32_t Shared = AddNoteTree(DB());
  WriteRow(DB(), "update NoteTreeEditView set ReadAccess=6 where idNoteTree=:P0",
           [&](TSQL& SQL) { SQL.Params(0).SetAsInteger(Shared); });
  TNoteList Notes(DB());
  TNote* Parent = AddNote(Notes, Shared);
  TNote* Child = AddNote(Notes, Tree);

  // Setting the parent is enough: tree and access change on the object at once, with no store or
  // reload in between.
  Child->SetidParent(Parent->GetidItem());
  EXPECT_EQ(Child->GetidTree(), Shared);
  EXPECT_EQ(Child->FReadAccess, 6);
  EXPECT_EQ(Child->FWriteAccess, 6);
}

TEST_F(NoteTest, TabsWithLongFormattedTextsCanBeLeftOut)
{
  TNoteList Notes(DB());
  TNote* Note = AddNote(Notes, Tree, 2);
  // Text that does not compress: its stored size is its size.
  QByteArray Noise(1500, 0);
  QRandomGenerator Random(17);
  // 1500 / 4 = 375 words of 32 bits fill the buffer exactly, so the size has to stay a multiple of
  // 4. The fixed seed gives the same bytes on each run.
  Random.fillRange(reinterpret_cast<quint32*>(Noise.data()), Noise.size() / 4);
  Note->GetTabs().Items(1)->GetFormatedText().buffer() = Noise;
  Note->GetTabs().Items(1)->SetColor(1);
  Note->GetTabs().Store(false);

  // The second tab holds 1500 bytes: a bound of 1000 leaves it out, 2000 keeps it, and 0 means no
  // bound. The first tab has no formatted text and comes back in each case.
  const struct
  {
    int32_t MaxSize;
    int Tabs;
  } Cases[] = {{1000, 1}, {2000, 2}, {0, 2}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.MaxSize);
    TNoteList Loaded(DB());
    Loaded.LoadTree(Tree);
    Loaded.LoadTabs(true, Case.MaxSize);
    EXPECT_EQ(Loaded.Items(0)->GetTabs().Count(), Case.Tabs);
  }
}

// Each note of a list, a large one or a small one, gets its own tabs in their order, and the size
// bound on formatted texts holds.
TEST_F(NoteTest, ManyNotesGetTheirOwnTabsInTheirOrderAsFewDo)
{
  TNoteList Notes(DB());
  const int32_t Small = AddNoteTree(DB());
  // Tab counts run 0, 1, 2, 3, 0, …, so notes without tabs stand between notes that have some, and
  // a tab given to the wrong neighbour shows up.
  for (int I = 0; I < 210; ++I)
    AddNote(Notes, Tree, I % 4);
  for (int I = 0; I < 5; ++I)
    AddNote(Notes, Small, 2);
  // One tab with a formatted text over the bound, in each tree.
  QByteArray Noise(1500, 0);
  QRandomGenerator Random(5);
  Random.fillRange(reinterpret_cast<quint32*>(Noise.data()), Noise.size() / 4);
  // Item 1 has one tab (1 % 4) and item 211 is the second note of the small tree, with two. Item 0
  // would not do, as it has no tab. With the bound, the first is left with no tabs and the other
  // with "tab 2".
  for (TNote* Note : {Notes.Items(1), Notes.Items(211)})
  {
    Note->GetTabs().Items(0)->GetFormatedText().buffer() = Noise;
    // The colour also marks the oversized tab: the expected list below leaves out tabs of colour 1
    // when a bound is set.
    Note->GetTabs().Items(0)->SetColor(1);
    Note->GetTabs().Store(false);
  }
  const struct
  {
    const char* Name;
    int32_t Tree;
    int32_t MaxSize;
  } Cases[] = {{"many notes", Tree, 0}, {"many notes, bounded", Tree, 1000}, {"few notes", Small, 0},
               {"few notes, bounded", Small, 1000}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TNoteList Loaded(DB());
    Loaded.LoadTree(Case.Tree);
    Loaded.LoadTabs(Case.MaxSize > 0, Case.MaxSize);
    ASSERT_EQ(Loaded.Count(), Case.Tree == Tree ? 210 : 5);
    for (int I = 0; I < Loaded.Count(); ++I)
    {
      TNote* Note = Loaded.Items(I);
      // Matched by id, so the test does not depend on the order in which the notes of a tree are
      // loaded.
      TNote* Stored = Notes.FindItem(Note->FidItem) ? static_cast<TNote*>(Notes.FindItem(Note->FidItem)) : nullptr;
      ASSERT_TRUE(Stored);
      QStringList Expected, Got;
      for (int T = 0; T < Stored->GetTabs().Count(); ++T)
        if (!(Case.MaxSize > 0 && Stored->GetTabs().Items(T)->FColor == 1))
          Expected << Stored->GetTabs().Items(T)->FSubject;
      for (int T = 0; T < Note->GetTabs().Count(); ++T)
      {
        Got << Note->GetTabs().Items(T)->FSubject;
        EXPECT_EQ(Note->GetTabs().Items(T)->GetNote(), Note);
      }
      EXPECT_EQ(Got, Expected) << I;
    }
  }
}

TEST_F(NoteTest, APastedNoteSelectsTheSameTabAndItsInlineImagesPointToTheirTabs)
{
  TNoteList Notes(DB());
  TNote* Note = AddNote(Notes, Tree, 3);
  const TNoteTabList& Tabs = Note->GetTabs();
  Note->SetSelectedTab(Tabs.Items(1)->GetidItem());
  TAttachment* Image = Note->GetAttachments().AddNew();
  Image->SetFileName("image.png");
  // An inline image names its tab by "cid:" and the tab's id, so this link breaks on paste unless
  // it is rewritten along with the tab ids.
  const QString ThirdTab = "cid:" + QString::number(Tabs.Items(2)->GetidItem());
  Image->FCID = ThirdTab;
  TAttachment* File = Note->GetAttachments().AddNew();
  File->SetFileName("plain.txt");
  Note->Store(false);

  const QByteArray Data = Copy(Notes);
  // Writing leaves the source as it was.
  EXPECT_EQ(Image->FCID, ThirdTab);
  EXPECT_TRUE(File->FCID.isEmpty());

  TNoteList Pasted(DB());
  Paste(Pasted, Data);
  ASSERT_EQ(Pasted.Count(), 1);
  // From here on Copy is this note and hides the fixture's Copy() until the test ends.
  TNote* Copy = Pasted.Items(0);
  EXPECT_NE(Copy->GetidItem(), Note->GetidItem());
  const TNoteTabList& New = Copy->GetTabs();
  ASSERT_EQ(New.Count(), 3);
  EXPECT_EQ(New.Items(2)->FSubject, "tab 3");
  EXPECT_NE(New.Items(1)->GetidItem(), Tabs.Items(1)->GetidItem());
  // The second tab was selected, and the second tab of the copy must be, under its new id.
  EXPECT_EQ(Copy->GetSelectedTab(), New.Items(1)->GetidItem());
  TAttachmentList& Attachments = Copy->GetAttachments();
  ASSERT_EQ(Attachments.Count(), 2);
  EXPECT_EQ(Attachments[0]->FCID, "cid:" + QString::number(New.Items(2)->GetidItem()));
  EXPECT_TRUE(Attachments[1]->FCID.isEmpty());

  // A copy made in memory points its image to the copy's third tab too.
  TNote* Assigned = Pasted.AddNew();
  Assigned->Assign(*Note, false);
  ASSERT_EQ(Assigned->GetTabs().Count(), 3);
  EXPECT_EQ(Assigned->GetAttachments()[0]->FCID, "cid:" + QString::number(Assigned->GetTabs().Items(2)->GetidItem()));
}

TEST_F(NoteTest, PastedChildrenFollowTheirCopiedParentAndOrphansBecomeTopLevel)
{
  TNoteList Notes(DB());
  TNote* Parent = AddNote(Notes, Tree);
  TNote* Child = AddNote(Notes, Tree, 0, Parent->GetidItem());
  TNote* Grandchild = AddNote(Notes, Tree, 0, Child->GetidItem());
  // Kept as plain numbers, since the ids are still needed after the notes are deleted below.
  const int64_t ChildID = Child->GetidItem();
  const int64_t GrandchildID = Grandchild->GetidItem();
  // Takes the parent out of the list and frees the object without deleting its row, so the stream
  // holds two notes whose topmost one names a parent that is not in it.
  Notes.Extract(Notes.IndexOf(Parent)).reset();

  // A child and its own child: the child's parent was not copied.
  const QByteArray Data = Copy(Notes);
  TNoteList Pasted(DB());
  Paste(Pasted, Data);
  ASSERT_EQ(Pasted.Count(), 2);
  EXPECT_NE(Pasted.Items(0)->GetidItem(), ChildID);
  EXPECT_EQ(Pasted.Items(0)->GetidParent(), 0);
  EXPECT_NE(Pasted.Items(1)->GetidItem(), GrandchildID);
  // The link inside the copied set survives: it moves from the child's old id to its new one.
  EXPECT_EQ(Pasted.Items(1)->GetidParent(), Pasted.Items(0)->GetidItem());

  // Notes no longer stored keep their ids.
  Notes.DeleteItems(Notes.GetID(), false, false);
  TNoteList Again(DB());
  // The bytes are the same as before, so the different outcome comes from the vault alone: the old
  // id is free again.
  Paste(Again, Data);
  EXPECT_EQ(Again.Items(0)->GetidItem(), ChildID);
}
}
