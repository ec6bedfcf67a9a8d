#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/db/DB.h"
#include "model/items/ItemURL.h"

// Item URLs taken apart without a vault: the grammar's readers, short links and file links.
namespace
{
const int64_t EntryID = 720575940379279360;  // type 10 in the top byte

TEST(ItemURL, ReadersTakeURLsApart)
{
  struct TCase
  {
    const char* URL;
    const char* DatabaseName;
    int Position;
    int ItemType;
    int64_t ID;
    const char* Params;
    const char* Params2;
  } Cases[] = {
    {"zelk:///home/ann/main.zelk/passwords/720575940379279360", "/home/ann/main.zelk", 27, itPassEntry, EntryID, "",
     ""},
    {"ZELK:///home/ann/Main.ZELK/contacts/-5", "/home/ann/Main.ZELK", 27, itContact, -5, "", ""},
    {"zelk://db.example.org:/srv/vaults/team.zelk/tasks/12", "db.example.org:/srv/vaults/team.zelk", 44, itTask, 12,
     "", ""},
    {"zelk:///v/a.zelk/notes/11/22/33", "/v/a.zelk", 17, itNote, 11, "22", "33"},
    {"zelk:///v/a.zelk/notes/11/22", "/v/a.zelk", 17, itNote, 11, "22", ""},
    {"zelk:///v/a.zelk/todos/7", "/v/a.zelk", 17, itToDo, 7, "", ""},
    {"zelk:///v/a.zelk/mails/7", "/v/a.zelk", 17, itMessage, 7, "", ""},
    // A folder with ".zelk" in its name: the name ends where a segment ends in ".zelk".
    {"zelk:///v/old.zelkfiles/a.zelk/passwords/3", "/v/old.zelkfiles/a.zelk", 31, itPassEntry, 3, "", ""},
    // Even a folder named like a vault: the name ends where the item part follows.
    {"zelk:///v/x.zelk/a.zelk/passwords/3", "/v/x.zelk/a.zelk", 24, itPassEntry, 3, "", ""},
    {"zelk:///v/x.zelk/notes/1.zelk/notes/11/22/33", "/v/x.zelk/notes/1.zelk", 30, itNote, 11, "22", "33"},
    {"zelk:///v/x.zelk/a.zelk", "/v/x.zelk/a.zelk", 24, itUnknownURLType, 0, "", ""},
    // Types without a module word give two slashes in a row that read back as no type.
    {"zelk:///v/a.zelk//99", "/v/a.zelk", 17, itUnknownURLType, 99, "", ""},
    {"zelk:///v/a.zelk/Passwords/3", "/v/a.zelk", 17, itUnknownURLType, 3, "", ""},
    {"zelk:///v/a.zelk/passwords/abc", "/v/a.zelk", 17, itPassEntry, 0, "", ""},
    {"zelk:///v/a.zelk/passwords", "/v/a.zelk", 17, itPassEntry, 0, "", ""},
    // No database name: the URL is read from its start.
    {"zelk://server/vault.fdb/passwords/3", "", 0, itUnknownURLType, 0, "server", "vault.fdb"},
    {"/tasks/123", "", 1, itTask, 123, "", ""},
    {"tasks/123", "", 0, itTask, 123, "", ""},
    {"/notes/1/2/3", "", 1, itNote, 1, "2", "3"},
    {"", "", 0, itUnknownURLType, 0, "", ""},
    {"zelk:/v/a.zelk/passwords/3", "", 0, itUnknownURLType, 0, "a.zelk", "passwords"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.URL);
    const QString URL = QString::fromUtf8(C.URL);
    EXPECT_EQ(URLExtactDatabaseName(URL), QString::fromUtf8(C.DatabaseName));
    EXPECT_EQ(URLGetPosItemTypeStr(URL), C.Position);
    EXPECT_EQ(URLExtactItemType(URL), C.ItemType);
    EXPECT_EQ(URLExtactItemID(URL), C.ID);
    EXPECT_EQ(URLExtactParams(URL), QString::fromUtf8(C.Params));
    EXPECT_EQ(URLExtactParams2(URL), QString::fromUtf8(C.Params2));
  }
}

TEST(ItemURL, SchemeShortLinksAndFileLinks)
{
  struct TCase
  {
    const char* Text;
    bool ZELKURL;
    bool ShortLink;
    bool FileLink;
  } Cases[] = {
    {"zelk:///v/a.zelk/passwords/3", true, false, false},
    {"ZeLk://x", true, false, false},
    {"zelk:/v/a.zelk", false, false, false},
    {"/passwords/720575940379279360", false, true, false},
    {"/contacts/-5", false, true, false},
    {"/notes/1/2/3", false, true, false},
    // Absolute paths, also those whose first folder is named like a module word.
    {"/home/ann/report.pdf", false, false, true},
    {"/passwords/backup.txt", false, false, true},
    {"/passwords/", false, false, true},
    {"/passwords/12x", false, false, true},
    {"/Passwords/12", false, false, true},
    {"//12", false, false, true},
    {"C:\\Data\\report.pdf", false, false, true},
    {"\\\\server\\share\\report.pdf", false, false, true},
    {"https://example.org/a:b", false, false, false},
    {"report.pdf", false, false, false},
    {"", false, false, false},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Text);
    const QString Text = QString::fromUtf8(C.Text);
    EXPECT_EQ(IsZELKURL(Text), C.ZELKURL);
    EXPECT_EQ(IsShortLink(Text), C.ShortLink);
    EXPECT_EQ(IsFileLink(Text), C.FileLink);
  }
}

TEST(ItemURL, LinksIntoTheOpenVaultAreStoredShortAndExpandedWithTheCurrentName)
{
  TDB DB;
  DB.DB().DatabaseName = "/home/ann/main.zelk";
  struct TCase
  {
    const char* Link;
    const char* Stored;
  } Cases[] = {
    {"zelk:///home/ann/main.zelk/passwords/3", "/passwords/3"},
    {"zelk:///home/ann/main.zelk/notes/1/2/3", "/notes/1/2/3"},
    // Other vaults (file names differ in letter case too), files and web pages stay whole.
    {"zelk:///home/ann/Main.zelk/passwords/3", "zelk:///home/ann/Main.zelk/passwords/3"},
    {"zelk:///home/bob/main.zelk/passwords/3", "zelk:///home/bob/main.zelk/passwords/3"},
    {"/home/ann/report.pdf", "/home/ann/report.pdf"},
    {"https://example.org/", "https://example.org/"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Link);
    EXPECT_EQ(LinkToShortLink(DB, C.Link), QString::fromUtf8(C.Stored));
  }

  // A vault inside a folder named like a vault.
  DB.DB().DatabaseName = "/home/ann/old.zelk/main.zelk";
  for (const char* Stored : {"/passwords/3", "/notes/1/2/3"})
  {
    const QString Link = ShortLinkToLink(DB, Stored);
    EXPECT_TRUE(IsURLInDB(Link, DB)) << Stored;
    EXPECT_EQ(LinkToShortLink(DB, Link), Stored);
  }

  DB.DB().DatabaseName = "/media/usb/main.zelk";
  EXPECT_EQ(ShortLinkToLink(DB, "/passwords/3"), "zelk:///media/usb/main.zelk/passwords/3");
  EXPECT_EQ(ShortLinkToLink(DB, "/home/ann/report.pdf"), "/home/ann/report.pdf");
  EXPECT_EQ(ShortLinkToLink(DB, "zelk:///home/bob/main.zelk/passwords/3"), "zelk:///home/bob/main.zelk/passwords/3");

  TDB Unnamed;
  EXPECT_FALSE(IsURLInDB("zelk:///passwords/3", Unnamed));
}
}
