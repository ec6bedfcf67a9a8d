#include <gtest/gtest.h>

#include <QFile>

#include "TestSupport.h"
#include "foundation/core/ProgramFolders.h"
#include "platform/core/Exception.h"
#include "sync/cloud/CloudLocks.h"

using namespace ZelkTest;

namespace
{
QStringList Tokens(const TCloudLockList& List)
{
  QStringList Result;
  for (const TCloudLockList::TLock& Lock : List.Left())
    Result << Lock.Token;
  return Result;
}
}

// Each profile of a vault finds the locks it wrote down and not another profile's; a released
// lock is struck off, and the file goes with the last one, so that a vault that synced well
// has no file beside it.
TEST(CloudLocksTest, EachProfileFindsItsOwnLocksUntilReleased)
{
  TempDir Dir;
  const QString Name = Dir.File("vault.zelk.cloudlocks");
  TCloudLockList First(Name, 1), Second(Name, 2);
  First.Taken("http://127.0.0.1/dav/Brackenfold/PassEntries.csv", "opaquelocktoken:a");
  First.Taken("http://127.0.0.1/dav/Brackenfold/PassGroups.csv", "opaquelocktoken:b");
  Second.Taken("http://127.0.0.1/dav/Brackenfold/PassEntries.csv", "opaquelocktoken:c");

  ASSERT_EQ(Tokens(First), QStringList({"opaquelocktoken:a", "opaquelocktoken:b"}));
  EXPECT_EQ(First.Left()[0].Url, "http://127.0.0.1/dav/Brackenfold/PassEntries.csv");
  EXPECT_TRUE(First.Left()[0].Taken.isValid());
  EXPECT_EQ(Tokens(Second), QStringList({"opaquelocktoken:c"}));
  EXPECT_EQ(QFile::permissions(Name) & (QFile::ReadGroup | QFile::ReadOther), 0);

  First.Released("opaquelocktoken:a");
  First.Released("opaquelocktoken:unknown");
  EXPECT_EQ(Tokens(First), QStringList({"opaquelocktoken:b"}));
  EXPECT_EQ(Tokens(Second), QStringList({"opaquelocktoken:c"}));
  First.Released("opaquelocktoken:b");
  Second.Released("opaquelocktoken:c");
  EXPECT_FALSE(QFile::exists(Name));
}

// The list is a file on disk that anything may have spoilt: a line that does not read is
// dropped, the intact ones still count, and writing goes on.
TEST(CloudLocksTest, ADamagedListKeepsItsIntactLinesAndGoesOn)
{
  TempDir Dir;
  const QString Name = Dir.File("vault.zelk.cloudlocks");
  const QByteArray Good = "7\t2026-12-14T10:00:00Z\topaquelocktoken:good\thttp://h/dav/Brackenfold/PassEntries.csv\n";
  const QByteArray Second = "7\t2026-12-14T10:00:01Z\topaquelocktoken:more\thttp://h/dav/Brackenfold/PassGroups.csv\n";
  const struct
  {
    const char* Name;
    QByteArray Text;  // empty: no file
    QStringList Left;
  } Cases[] = {
    {"missing", {}, {}},
    {"emptied", "", {}},
    {"cut in its second line", Good + Second.left(30), {"opaquelocktoken:good"}},
    {"a tab of the second line flipped", Good + QByteArray(Second).replace(1, 1, " "), {"opaquelocktoken:good"}},
    {"a digit of the profile flipped", QByteArray(Good).replace(0, 1, "x") + Second, {"opaquelocktoken:more"}},
    {"a time that reads as none", QByteArray(Good).replace(2, 4, "20x6") + Second, {"opaquelocktoken:more"}},
    {"without line ends", Good.chopped(1), {"opaquelocktoken:good"}},
    {"binary", QByteArray(300, '\0'), {}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QFile::remove(Name);
    if (!Case.Text.isNull())
      WriteFile(Name, Case.Text);
    TCloudLockList List(Name, 7);
    EXPECT_EQ(Tokens(List), Case.Left);
    List.Taken("http://h/dav/Brackenfold/Templates.csv", "opaquelocktoken:new");
    EXPECT_EQ(Tokens(List), QStringList(Case.Left) << "opaquelocktoken:new");
  }
}

// A token or address that would break the file's lines is refused rather than written.
TEST(CloudLocksTest, AValueThatWouldSplitALineIsRefused)
{
  TempDir Dir;
  TCloudLockList List(Dir.File("vault.zelk.cloudlocks"), 1);
  EXPECT_THROW(List.Taken("http://h/dav/Brackenfold/PassEntries.csv", "opaquelocktoken:a\n2\tx\ty\tz"), Exception);
  EXPECT_THROW(List.Taken("http://h/dav/Brackenfold/a\tb", "opaquelocktoken:a"), Exception);
  EXPECT_TRUE(List.Left().empty());
}

// The list lies beside a vault file, and in the data folder for a vault on a database server,
// whose folder is not this computer's; without a data folder there is no place and no list.
TEST(CloudLocksTest, TheListLiesBesideTheVaultOrInTheDataFolder)
{
  const QString DataBefore = Params::DataFolder;
  struct TRestore
  {
    QString Folder;
    ~TRestore() { Params::DataFolder = Folder; }
  } Restore{DataBefore};
  Params::DataFolder.clear();
  EXPECT_EQ(TCloudLockList::FileFor("/home/u/My.zelk"), "/home/u/My.zelk.cloudlocks");
  EXPECT_EQ(TCloudLockList::FileFor("server:/srv/My.zelk"), "");
  EXPECT_EQ(TCloudLockList::FileFor(""), "");
  TCloudLockList Nowhere("", 1);
  Nowhere.Taken("http://h/dav/Brackenfold/PassEntries.csv", "opaquelocktoken:a");
  EXPECT_TRUE(Nowhere.Left().empty());

  Params::DataFolder = "/home/u/.local/share/zelk/";
  const QString OnServer = TCloudLockList::FileFor("server:/srv/My.zelk");
  EXPECT_TRUE(OnServer.startsWith("/home/u/.local/share/zelk/CloudLocks/")) << OnServer.toStdString();
  EXPECT_NE(OnServer, TCloudLockList::FileFor("other:/srv/My.zelk"));
}
