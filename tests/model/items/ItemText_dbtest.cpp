#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestItems.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemText.h"
#include "model/items/ItemURL.h"
#include "model/types/PassEntryList.h"

using namespace ZelkTest;

// The text of an item named by a URL: what a password entry shows, what it never shows, and
// when it shows nothing.
namespace
{
class ItemTextTest : public ::testing::Test
{
protected:
  ItemTextTest()
  {
    Params::ResetParams();
    InstallPassItemListMakers();
    // A masked field of the user's (a PIN) and a plain one, after the stock fields.
    DB().ExecSQLStrings(1,
                        "insert into PassEntryFields (idField,Enabled,Name,FieldType,DefFieldIndex) "
                        "values(10001,1,'PIN',1,4);"
                        "insert into PassEntryFields (idField,Enabled,Name,FieldType,DefFieldIndex) "
                        "values(10002,1,'Hint',0,5)",
                        false);
  }
  ~ItemTextTest() override
  {
    Params::ResetParams();
    SetItemListMaker(itPassEntry, {});
    SetItemListMaker(itPassGroup, {});
  }

  TDB& DB() { return Vault.DB(); }

  static TEntryRow Garage(int64_t ReadAccess = -1, int Status = 0)
  {
    return {"Garage",
            "work,home",
            Status,
            ReadAccess,
            // Stored out of display order; 899 holds the notes as tag text.
            {{10002, "left of the door"},
             {803, "secret"},
             {801, "Garage"},
             {899, "<b>opens</b> &lt;slowly&gt;"},
             {10001, "4711"},
             {802, "ann"},
             {805, ""}}};
  }

  TTestLanguage Language{226, 6851, 6852, 6853, 6855};
  TModelTestVault Vault;
};

TEST_F(ItemTextTest, AnEntryShowsItsFieldsInDisplayOrderAndNoMaskedValue)
{
  const int64_t ID = AddEntryRow(DB(), Garage());
  const QString Text = GetItemText(DB(), GetItemLink(DB(), itPassEntry, ID, 0));
  EXPECT_EQ(Text, "T6851: Garage\r\nT6852: ann\r\nHint: left of the door\r\nT226: opens <slowly>\r\n\r\nwork, home");
  EXPECT_FALSE(Text.contains("secret"));
  EXPECT_FALSE(Text.contains("4711"));

  // Unmasking the password field still keeps the password out; another field shows once unmasked.
  DB().ExecSQLStrings(1, "update PassEntryFields set FieldType=0 where idField in (803,10001)", false);
  const QString Unmasked = GetItemText(DB(), -1, false, ID, 0);
  EXPECT_FALSE(Unmasked.contains("secret"));
  EXPECT_TRUE(Unmasked.contains("PIN: 4711"));

  Params::Tags.Sort = true;
  EXPECT_TRUE(GetItemText(DB(), -1, false, ID, 0).endsWith("\r\n\r\nhome, work"));
}

// Tags show as they read back, quotes gone; sorted as lists sort, without regard to case.
TEST_F(ItemTextTest, TagsShowSortedWithoutRegardToCase)
{
  TEntryRow Row = Garage();
  Row.Tags = "Zeta,alpha,\"x y\",ALPHA,beta 10,beta 9";
  const int64_t ID = AddEntryRow(DB(), Row);
  EXPECT_TRUE(GetItemText(DB(), -1, false, ID, 0).endsWith("\r\n\r\nZeta, alpha, x y, ALPHA, beta 10, beta 9"));
  Params::Tags.Sort = true;
  EXPECT_TRUE(GetItemText(DB(), -1, false, ID, 0).endsWith("\r\n\r\nalpha, beta 9, beta 10, x y, Zeta"))
    << GetItemText(DB(), -1, false, ID, 0).toStdString();
}

TEST_F(ItemTextTest, PrivateHiddenTrashedAndMissingItemsGiveNoText)
{
  const int64_t Private = AddEntryRow(DB(), Garage(0));
  const int64_t Trashed = AddEntryRow(DB(), Garage(-1, 1));
  EXPECT_FALSE(GetItemText(DB(), itPassEntry, false, Private, 0).isEmpty());
  Params::Options.HidePrivate[Params::mPasswords] = true;
  EXPECT_EQ(GetItemText(DB(), itPassEntry, false, Private, 0), "");
  // Hiding private contacts does not hide private entries.
  Params::Options.HidePrivate[Params::mPasswords] = false;
  Params::Options.HidePrivate[Params::mContacts] = true;
  EXPECT_FALSE(GetItemText(DB(), itPassEntry, false, Private, 0).isEmpty());

  EXPECT_EQ(GetItemText(DB(), itPassEntry, false, Trashed, 0), "");
  EXPECT_TRUE(GetItemText(DB(), itPassEntry, true, Trashed, 0).startsWith("T6851: Garage"));
  EXPECT_EQ(GetItemText(DB(), itPassEntry, false, CreateID(itPassEntry), 0), "");
  // A password group's URL reads as an entry's, and no entry has its id.
  EXPECT_EQ(GetItemText(DB(), GetItemLink(DB(), itPassGroup, CreateID(itPassGroup), 0)), "");
}

TEST_F(ItemTextTest, ANoteTabShowsItsNameAndItsWholeText)
{
  const int64_t Note = AddNote(DB(), AddNoteTree(DB()), "n");
  const int64_t Tab = AddNoteTab(DB(), Note, "Intro", "first part, ", QString::fromUtf8("second \u00e9").toUtf8());
  EXPECT_EQ(GetItemText(DB(), itNoteTab, false, Tab, 0), QString::fromUtf8("Intro:\r\nfirst part, second \u00e9"));
  EXPECT_EQ(GetItemText(DB(), itNoteTab, false, CreateID(itNoteTab), 0), "");
}

TEST_F(ItemTextTest, AnItemClassWithAListMakerLaysOutItsOwnTextWithoutItsSecrets)
{
  std::vector<bool> Asked;
  SetItemListMaker(itPassEntry, [&](TDB& Connection, bool Deleted) {
    Asked.push_back(Deleted);
    return std::make_unique<TTestItemList>(Connection, Deleted);
  });
  const int64_t Live = AddEntryRow(DB(), Garage());
  const int64_t Trashed = AddEntryRow(DB(), Garage(-1, 1));
  const QString LiveText = GetItemText(DB(), itPassEntry, false, Live, 0);
  const QString TrashedText = GetItemText(DB(), -1, true, Trashed, 0);
  const QString Missing = GetItemText(DB(), itPassEntry, false, Trashed, 0);
  SetItemListMaker(itPassEntry, {});
  EXPECT_EQ(LiveText, "Garage\r\n");  // the test items' tags are their secret
  EXPECT_EQ(TrashedText, "Garage\r\n");
  EXPECT_EQ(Missing, "");
  EXPECT_EQ(Asked, (std::vector<bool>{false, true, false}));
}

TEST(ItemText, AURLWithoutAnIDIsNotLookedUp)
{
  TDB Closed;  // any read would fail: it has no connection
  for (const char* URL : {"", "zelk:///v/a.zelk/passwords/", "zelk:///v/a.zelk/passwords/abc", "/passwords/0"})
    EXPECT_EQ(GetItemText(Closed, URL), "") << URL;
}
}
