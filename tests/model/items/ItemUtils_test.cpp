/*
 * Runs the item helpers on fixed tables and compares each result with a literal or with ids made
 * on the spot. Ids come from CreateID, which builds the item type into the number, so the helpers
 * under test can sort ids by type without a vault.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/core/ItemID.h"
#include "model/items/ItemUtils.h"
#include "model/items/SyncType.h"

// The item utilities that need no database.
namespace
{
// Ids pasted into a statement's "in(…)" list: numbers only, so no text reaches the statement.
TEST(ItemUtilsTest, OnlyNumbersEnterAnIdListForAStatement)
{
  // A piece between commas counts only if all of it is a number once blanks are trimmed: " -3"
  // enters as -3, while "4) or 1=1" is dropped whole and not cut down to 4.
  EXPECT_EQ(NumericIDList("12, -3,,x,4) or 1=1,5"), "12,-3,5");
  EXPECT_EQ(NumericIDList(""), "");
  EXPECT_EQ(NumericIDList("a,b"), "");
}

TEST(ItemUtilsTest, TheFileNameOfAnInlineAttachmentFollowsTheBar)
{
  // Only a lower-case "cid:" marks an inline attachment. The name then starts after the first bar,
  // so later bars belong to it; other texts come back unchanged, bar included.
  struct TCase
  {
    const char* Stored;
    const char* FileName;
  } Cases[] = {
    {"cid:part1@host|picture.png", "picture.png"},
    {"cid:part1@host|a|b.txt", "a|b.txt"},
    {"cid:part1@host", ""},
    {"cid:|x", "x"},
    {"report.pdf", "report.pdf"},
    {"CID:upper|x", "CID:upper|x"},
    {"", ""},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(ExtractAttachmentFileName(C.Stored), C.FileName) << C.Stored;
}

TEST(ItemUtilsTest, PriorityImages)
{
  // In these rows a positive priority gives 11 minus itself (3 gives 8), a negative one 10 minus
  // itself (-2 gives 12), and 0 gives -1.
  const std::pair<int, int> Cases[] = {{3, 8}, {1, 10}, {0, -1}, {-1, 11}, {-2, 12}};
  for (const auto& [Priority, Image] : Cases)
    EXPECT_EQ(GetPriorityImageIndex(Priority), Image) << Priority;
}

TEST(ItemUtilsTest, TypeImagesWithoutADatabase)
{
  const std::pair<TItemType, int> Cases[] = {
    {itContact, 24}, {itContGroup, 30}, {itNote, 23},      {itTask, 21},   {itToDo, 22},     {itNoteTab, 23},
    {itMessage, 25}, {itPassEntry, 26}, {itPassGroup, 26}, {itAnchor, 41}, {itCalendar, -1}, {itAttachment, -1},
  };
  for (const auto& [Type, Image] : Cases)
    EXPECT_EQ(GetItemTypeImageIndex(nullptr, CreateID(Type)), Image) << int(Type);
}

TEST(ItemUtilsTest, IDsOfOneTypeKeepTheirOrder)
{
  const QString Entry1 = QString::number(CreateID(itPassEntry));
  const QString Entry2 = QString::number(CreateID(itPassEntry));
  const QString Group = QString::number(CreateID(itPassGroup));
  const QString Folder = QString::number(CreateID(itMailFolder));
  EXPECT_EQ(GetItemTypeIDs(QStringList{Entry1, Group, Entry2, Folder}, itPassEntry), Entry1 + "," + Entry2);
  EXPECT_EQ(GetItemTypeIDs(Group + ", " + Entry1 + ",," + Folder, itPassGroup), Group);
  EXPECT_EQ(GetItemTypeIDs(Folder, itMailFolder), Folder);  // a 32-bit id kind
  EXPECT_EQ(GetItemTypeIDs(QString(), itPassEntry), "");
}

TEST(ItemUtilsTest, SyncTypesWithoutANameGiveNone)
{
  EXPECT_EQ(GetSyncName(stOwnCloud), "ownCloud, NextCloud");
  EXPECT_EQ(GetSyncName(stiPhone), "iPhone, iPad");
  for (TSyncType Type : {stUnknown, stPPC, stPalm, stYahoo, stHighRise, stBackPack})
    EXPECT_EQ(GetSyncName(Type), "") << int(Type);
  EXPECT_FALSE(GetSyncName(stOutlookCom).isEmpty());
}
}
