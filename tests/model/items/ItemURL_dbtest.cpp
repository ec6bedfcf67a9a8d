#include <gtest/gtest.h>

#include <QFile>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "model/items/ItemURL.h"

using namespace ZelkTest;

// Item URLs of a vault in a folder of the test: made from the name the vault was opened with,
// and a stored short link followed to the vault's new place after the file moved.
namespace
{
TEST(ItemURLVault, URLsFollowTheVaultsName)
{
  TTestPrompt Prompt;
  TempDir Dir;
  QString Name = CopyOfNewVault(Dir.File("main.zelk"));
  TDatabase DB;
  ASSERT_TRUE(DB.Open(Name, ""));
  const int64_t Entry = AddEntryRow(DB, {"e", "", 0, -1, {}});
  const int64_t Note = AddNote(DB, AddNoteTree(DB), "n");
  const int64_t Tab = AddNoteTab(DB, Note, "t");
  const int64_t Anchor = CreateID(itAnchor);

  const QString URL = GetItemLink(DB, itPassEntry, Entry, 0);
  EXPECT_EQ(URL, "zelk://" + Dir.File("main.zelk") + "/passwords/" + QString::number(Entry));
  EXPECT_TRUE(IsURLInDB(URL, DB));
  EXPECT_EQ(URLExtactItemID(URL), Entry);
  const QString Stored = LinkToShortLink(DB, URL);
  EXPECT_EQ(Stored, "/passwords/" + QString::number(Entry));

  const QString Prefix = "zelk://" + Dir.File("main.zelk") + "/notes/" + QString::number(Note) + "/";
  EXPECT_EQ(GetItemLink(DB, itNoteTab, Tab, Note), Prefix + QString::number(Tab));
  EXPECT_EQ(GetItemLink(DB, itAnchor, Anchor, Tab), Prefix + QString::number(Tab) + "/" + QString::number(Anchor));
  // An anchor whose tab has no row gets the note id -1.
  EXPECT_EQ(GetItemLink(DB, itAnchor, Anchor, 5),
            "zelk://" + Dir.File("main.zelk") + "/notes/-1/5/" + QString::number(Anchor));

  DB.Close();
  ASSERT_TRUE(QDir().mkdir(Dir.File("moved")));
  ASSERT_TRUE(QFile::rename(Dir.File("main.zelk"), Dir.File("moved/main.zelk")));
  Name = Dir.File("moved/main.zelk");
  ASSERT_TRUE(DB.Open(Name, ""));
  EXPECT_EQ(ShortLinkToLink(DB, Stored),
            "zelk://" + Dir.File("moved/main.zelk") + "/passwords/" + QString::number(Entry));
  EXPECT_FALSE(IsURLInDB(URL, DB));
  EXPECT_EQ(LinkToShortLink(DB, URL), URL);
  DB.Close();
}
}
