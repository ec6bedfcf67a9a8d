/*
 * Tests the byte format in which password groups and entries are copied and pasted, from stored
 * rows to bytes and back into the same or another vault. StorePassClipData writes a group list
 * followed by an entry list; LoadPassClipData fills two lists from those bytes and settles ids and
 * parent links. NamePastedCopies then compares the pasted entries with those already there and
 * numbers the titles of duplicates, which has to happen before the pasted ones are stored. Bytes
 * that do not hold exactly these two lists must end in EReadError with both lists empty.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "model/items/StreamValue.h"
#include "model/types/PassClipData.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// Copy and paste of password entries and groups through the private clipboard format.
namespace
{
class PassClipDataTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  int64_t StoreEntry(const QString& Title, const QString& User = QString())
  {
    TPassEntryList List(DB());
    TPassEntry* Entry = List.AddNew();
    Entry->SetFieldByID(PassField::Title, Title);
    Entry->SetFieldByID(PassField::UserName, User);
    Entry->Store(false);
    // The list and its entry end with this function, so callers get the id and load the row again
    // when they need it.
    return Entry->GetidItem();
  }

  // What a copy of these stored entries (and groups) puts on the clipboard.
  QByteArray Copy(const QString& EntryIDs, const QString& GroupIDs = QString())
  {
    TPassGroupList Groups(DB());
    Groups.Load(GroupIDs);
    TPassEntryList Entries(DB());
    Entries.Load(EntryIDs);
    return StorePassClipData(Groups, Entries);
  }

  // The view's paste: the data read, duplicates renamed, everything stored; the pasted entries.
  static std::vector<std::pair<int64_t, QString>> Paste(TDB& Into, const QByteArray& Data)
  {
    TPassGroupList Groups(Into);
    TPassEntryList Entries(Into);
    LoadPassClipData(Data, Groups, Entries);
    // Loaded before the pasted entries are stored; afterwards they would be among the existing
    // ones and each would count as a duplicate of itself.
    TPassEntryList Existing(Into);
    Existing.LoadAll();
    NamePastedCopies(Entries, Existing);
    Entries.Store(false);
    Groups.Store(false);
    std::vector<std::pair<int64_t, QString>> Pasted;
    for (int I = 0; I < Entries.Count(); ++I)
      Pasted.emplace_back(Entries.Items(I)->GetidItem(), Entries.Items(I)->GetFieldByID(PassField::Title));
    return Pasted;
  }

  // The word in numbered titles comes from this menu text without its "&": the tests expect "E
  // (Copy 1)".
  TTestLanguage Language{{}, {{114, "&Copy"}}};
  TScopedAccessState AccessState;
  TModelTestVault Vault;
};

TEST_F(PassClipDataTest, PastedCopiesGetNewIdsAndNumberedTitlesInTheSameVaultAndKeepTheirIdsInAnother)
{
  const int64_t E = StoreEntry("E", "user");
  const QByteArray Data = Copy(QString::number(E));

  const auto First = Paste(DB(), Data);
  ASSERT_EQ(First.size(), 1u);
  EXPECT_NE(First[0].first, E);
  EXPECT_EQ(First[0].second, "E (Copy 1)");
  // The vault now holds "E" and "E (Copy 1)", so the same bytes give number 2 and one more new id.
  const auto Second = Paste(DB(), Data);
  ASSERT_EQ(Second.size(), 1u);
  EXPECT_NE(Second[0].first, First[0].first);
  EXPECT_EQ(Second[0].second, "E (Copy 2)");

  // In a second vault the id is not taken and no entry is equal, so neither id nor title changes.
  TModelTestVault Other;
  const auto Elsewhere = Paste(Other.DB(), Data);
  ASSERT_EQ(Elsewhere.size(), 1u);
  EXPECT_EQ(Elsewhere[0], std::make_pair(E, QString("E")));
  TPassEntryList Stored(Other.DB());
  Stored.Load(QString::number(E));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_EQ(Stored.Items(0)->GetFieldByID(PassField::UserName), "user");
}

TEST_F(PassClipDataTest, EntriesPastedAfterTheyWereDeletedComeBackWithTheirIdsAndTitles)
{
  const int64_t E = StoreEntry("E");
  const int64_t F = StoreEntry("F");
  // The bytes are taken while the entries exist; the deletion that follows frees their ids, as a
  // cut does.
  const QByteArray Data = Copy(QString::number(E) + "," + QString::number(F));
  TPassEntryList Cut(DB());
  Cut.LoadAll();
  Cut.DeleteItems(QString::number(E) + "," + QString::number(F), false, false);

  const auto Pasted = Paste(DB(), Data);
  EXPECT_EQ(Pasted, (std::vector<std::pair<int64_t, QString>>{{E, "E"}, {F, "F"}}));
}

TEST_F(PassClipDataTest, AnEntryThatDiffersInAnyFieldKeepsItsTitleAndTakenNumbersAreSkipped)
{
  const int64_t E = StoreEntry("E", "user");
  // Not a duplicate of E, since the user name differs, but its title uses up number 1.
  StoreEntry("E (Copy 1)", "someone else");
  const QByteArray Data = Copy(QString::number(E));
  EXPECT_EQ(Paste(DB(), Data)[0].second, "E (Copy 2)");

  // The copied bytes still say "user", so once the stored E has another user name no entry with
  // this title equals the pasted one, and it stays "E" without a number.
  TPassEntryList Changed(DB());
  Changed.Load(QString::number(E));
  Changed.Items(0)->SetFieldByID(PassField::UserName, "changed");
  Changed.Items(0)->Store(false);
  EXPECT_EQ(Paste(DB(), Data)[0].second, "E");
}

TEST_F(PassClipDataTest, ACopiedSubTreeComesInAsANewSubTreeOfTheSameShapeAndTheTextListsGroupsFirst)
{
  TPassGroupList Groups(DB());
  TPassGroup* Top = Groups.AddNew();
  Top->SetTitle("Top");
  Top->Store(false);
  TPassGroup* Child = Groups.AddNew();
  Child->SetTitle("Child");
  Child->SetidParent(Top->GetidItem());
  Child->Store(false);
  const int64_t E = StoreEntry("E");
  TPassEntryList Entries(DB());
  Entries.Load(QString::number(E));
  const QString Text = PassClipText(Groups, Entries);
  EXPECT_TRUE(Text.startsWith("Top")) << Text.toStdString();
  // The groups, an empty line, the entry ("<field name>: <value>" lines).
  const qsizetype Gap = Text.lastIndexOf("\r\n\r\n");
  // Gap is the last empty line: group titles must come before it, and the first ": E" after it.
  EXPECT_LT(Text.indexOf("Child"), Gap) << Text.toStdString();
  EXPECT_GT(Text.indexOf(": E"), Gap) << Text.toStdString();
  // Both groups are still stored, so both ids are taken and have to be replaced, and the child's
  // parent link must follow to the new id.
  const QByteArray Data = StorePassClipData(Groups, Entries);

  TPassGroupList PastedGroups(DB());
  TPassEntryList PastedEntries(DB());
  LoadPassClipData(Data, PastedGroups, PastedEntries);
  ASSERT_EQ(PastedGroups.Count(), 2);
  const TPassGroup* NewTop = PastedGroups.Items(0);
  const TPassGroup* NewChild = PastedGroups.Items(1);
  EXPECT_NE(NewTop->GetidItem(), Top->GetidItem());
  EXPECT_NE(NewChild->GetidItem(), Child->GetidItem());
  EXPECT_EQ(NewTop->FidParent, 0);
  EXPECT_EQ(NewChild->FidParent, NewTop->GetidItem());
  ASSERT_EQ(PastedEntries.Count(), 1);
}

// Data under the format may come from any program.
TEST_F(PassClipDataTest, DataThatIsNotExactlyTwoSoundListsIsRefusedAndLeavesNothing)
{
  // No groups are copied here, so the first four bytes are the group count and the entry list
  // starts at byte 4. The damaged variants below rely on these positions.
  const QByteArray Good = Copy(QString::number(StoreEntry("E", "user")));
  QByteArray Huge;
  {
    QBuffer Stream(&Huge);
    Stream.open(QIODevice::WriteOnly);
    StoreValueToStream<int32_t>(Stream, 0x7FFFFFFF);
  }
  struct TCase
  {
    const char* Name;
    QByteArray Data;
  };
  // One group whose subject claims 2^31 - 1 characters.
  QByteArray LongSubject = QByteArray("\x01\0\0\0", 4) + QByteArray(32, 0) + QByteArray("\xFF\xFF\xFF\x7F", 4) + Good;
  QByteArray WrongType = Good;
  WrongType[4] = char(itPassGroup);
  QByteArray NegativeCount = Good;
  // Four bytes of 0xFF read as a signed 32-bit count are -1.
  NegativeCount[0] = NegativeCount[1] = NegativeCount[2] = NegativeCount[3] = char(0xFF);
  const TCase Cases[] = {
    {"empty", QByteArray()},
    {"a group count far beyond the data", Huge + Good.mid(4)},
    {"a negative group count", NegativeCount},
    {"entries of another item type", WrongType},
    {"no entry list after the groups", Good.left(4)},
    {"other data after the entries", Good + "x"},
    {"a subject length beyond the data", LongSubject},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TPassGroupList Groups(DB());
    // Both lists start with an item, so the counts of 0 below prove that a refused paste also
    // clears what was there before.
    Groups.AddNew();
    TPassEntryList Entries(DB());
    Entries.AddNew();
    EXPECT_THROW(LoadPassClipData(Case.Data, Groups, Entries), EReadError);
    EXPECT_EQ(Groups.Count(), 0);
    EXPECT_EQ(Entries.Count(), 0);
  }
  // Cut off anywhere, the data is refused.
  for (qsizetype Size = 0; Size < Good.size(); ++Size)
  {
    TPassGroupList Groups(DB());
    TPassEntryList Entries(DB());
    EXPECT_THROW(LoadPassClipData(Good.left(Size), Groups, Entries), EReadError) << "cut at " << Size;
  }
}

TEST_F(PassClipDataTest, IdsOfOtherKindsOrTakenTwiceBecomeNewIdsAndParentLoopsAreCut)
{
  const int64_t ContactID = CreateID(itContact);
  const int64_t Twice = CreateID(itPassEntry);
  TPassGroupList Groups(DB());
  TPassGroup* A = Groups.AddNew();
  TPassGroup* B = Groups.AddNew();
  TPassGroup* Self = Groups.AddNew();
  // A and B are each other's parent and Self is its own. The fields are set directly to build
  // links that no tree can have.
  A->FidParent = B->GetidItem();
  B->FidParent = A->GetidItem();
  Self->FidParent = Self->GetidItem();
  TPassEntryList Entries(DB());
  Entries.AddNew()->SetidItem(ContactID);
  Entries.AddNew()->SetidItem(Twice);
  Entries.AddNew()->SetidItem(Twice);
  // Nothing here was stored, so Twice is free in the vault: the first entry may keep it and only
  // the second needs a new id.
  const QByteArray Data = StorePassClipData(Groups, Entries);

  TPassGroupList PastedGroups(DB());
  TPassEntryList PastedEntries(DB());
  LoadPassClipData(Data, PastedGroups, PastedEntries);
  ASSERT_EQ(PastedEntries.Count(), 3);
  EXPECT_EQ(GetItemType(PastedEntries.Items(0)->GetidItem()), itPassEntry);
  EXPECT_EQ(PastedEntries.Items(1)->GetidItem(), Twice);
  EXPECT_NE(PastedEntries.Items(2)->GetidItem(), Twice);
  EXPECT_EQ(GetItemType(PastedEntries.Items(2)->GetidItem()), itPassEntry);
  ASSERT_EQ(PastedGroups.Count(), 3);
  for (int I = 0; I < 3; ++I)
    EXPECT_LE(PastedGroups.Items(I)->GetLevel(), 1) << I;
  // Either link may be the one that is cut, so the test accepts both outcomes.
  EXPECT_TRUE(PastedGroups.Items(0)->FidParent == 0 || PastedGroups.Items(1)->FidParent == 0);
  EXPECT_EQ(PastedGroups.Items(2)->FidParent, 0);
  // No check follows: the repaired lists must simply be storable, and an exception here would fail
  // the test.
  PastedEntries.Store(false);
  PastedGroups.Store(false);
}
}
