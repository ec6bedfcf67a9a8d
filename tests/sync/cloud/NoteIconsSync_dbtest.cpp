/*
 * Runs the note icon merge for two vaults, A and B, over one shared folder store and checks both
 * the vaults' icons and what lies in the folder. A picture moves in two steps: a run of the vault
 * that holds it writes a row and an icon file, and a later run of the other vault pairs or adds
 * it. The pairs stay in each vault's database between runs, so RemoteOf can read them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/core/Picture.h"
#include "model/items/SyncInfo.h"
#include "model/types/NoteIcon.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/NoteIconsSync.h"

using namespace ZelkTest;
using namespace CloudNoteIcons;

// The note icons of vaults that share one cloud folder: the stock ones by id, the custom
// pictures by what they show.
namespace
{
constexpr int32_t Profile = 9;

// Encodes a 16 by 16 square of one colour as an icon file. Different colours give different bytes,
// which is how the tests tell one custom picture from another.
QByteArray IconFile(QRgb Colour)
{
  QImage Image(16, 16, QImage::Format_ARGB32);
  Image.fill(Colour);
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  QImageWriter Writer(&Buffer, "ico");
  EXPECT_TRUE(Writer.write(Image)) << Writer.errorString().toStdString();
  return Buffer.data();
}

class NoteIconsSyncTest : public ::testing::Test
{
protected:
  bool Run(TModelTestVault& Vault)
  {
    return SyncNoteIcons(Vault.DB(), Store, stOwnCloud, Profile, TCloudMergeSettings{});
  }
  // A custom icon with that picture; its id.
  static int32_t AddIcon(TModelTestVault& Vault, const QByteArray& Picture, int32_t id = 0)
  {
    TNoteIconList Icons(Vault.DB());
    Icons.LoadAll();
    TNoteIcon* Icon = Icons.AddNew();
    if (id)
      Icon->FidNoteIcon = id;
    Icon->GetIcon().LoadFromBytes(Picture, "ico");
    Icons.Store(false);
    return Icon->FidNoteIcon;
  }
  static std::vector<int32_t> Ids(TModelTestVault& Vault)
  {
    TNoteIconList Icons(Vault.DB());
    Icons.LoadAll();
    std::vector<int32_t> Result;
    for (int I = 0; I < Icons.Count(); ++I)
      Result.push_back(Icons.Get(I)->FidNoteIcon);
    std::sort(Result.begin(), Result.end());
    return Result;
  }
  // The remote id the vault's icon is paired with.
  static int64_t RemoteOf(TModelTestVault& Vault, int32_t id)
  {
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(Profile, SyncInfoDatabase);
    // The lookup goes by the vault's own id, and the record found gives the remote id. -1 stands
    // for an icon without a pair, so it can't be mistaken for a custom id in the check against
    // FirstCustomID.
    const int Record = Records.IndexOfSyncInfo(true, id);
    return Record < 0 ? -1 : Records.Get(Record)->FidRecord;
  }
  std::vector<int64_t> RowIds()
  {
    std::vector<int64_t> Result;
    for (const TWDNoteIcon& Row : ReadWDNoteIcons(Store.Load(CloudFiles::NoteIconsFile, false)))
      Result.push_back(Row.ID);
    std::sort(Result.begin(), Result.end());
    return Result;
  }

  TTestClock Clock;
  TFolderCloudStore Store;
  TModelTestVault A, B;
};
}

TEST(NoteIconsFileTest, TheHashIsTheFirstFourBytesOfTheMD5LittleEndian)
{
  // MD5("abc") = 90 01 50 98 ...
  EXPECT_EQ(BitmapHash("abc"), int32_t(0x98500190));
  EXPECT_EQ(BitmapHash({}), 0);
  EXPECT_TRUE(WriteWDNoteIcons({}).startsWith("\xEF\xBB\xBFID;LastChanged;\r\n"));
}

TEST_F(NoteIconsSyncTest, ACustomIconTravelsAsItsFileAndAVaultWithTheSamePicturePairsItByItsHash)
{
  const QByteArray Red = IconFile(0xFFCC2020);
  const int32_t InA = AddIcon(A, Red);
  ASSERT_TRUE(Run(A));
  const int64_t Remote = RemoteOf(A, InA);
  // Ids from FirstCustomID on belong to custom pictures, which have a file beside their row. Stock
  // id 5, checked below, has a row and no file.
  ASSERT_GE(Remote, FirstCustomID);
  const QByteArray Sent = ReadFile(Store.Path(QString("NoteIcons/%1.ico").arg(Remote)));
  EXPECT_EQ(Sent, Red);
  QBuffer Buffer;
  Buffer.setData(Sent);
  QImageReader Reader(&Buffer);
  EXPECT_EQ(Reader.format(), "ico");
  EXPECT_EQ(Reader.read().size(), QSize(16, 16));
  const std::vector<int64_t> Rows = RowIds();
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), Remote), 1);
  // The stock icons go as rows alone.
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), 5), 1);
  EXPECT_FALSE(QFile::exists(Store.Path("NoteIcons/5.ico")));

  // B holds the same picture under another id: paired, no new icon.
  const int32_t InB = AddIcon(B, Red);
  // The two ids have to differ here, or a pairing by id would pass for a pairing by picture.
  ASSERT_NE(InA, InB);
  const std::vector<int32_t> Before = Ids(B);
  ASSERT_TRUE(Run(B));
  EXPECT_EQ(Ids(B), Before);
  EXPECT_EQ(RemoteOf(B, InB), Remote);

  // A picture only A has reaches B as a new icon with the same bytes.
  const QByteArray Blue = IconFile(0xFF2020CC);
  AddIcon(A, Blue);
  // A has to run first: B can only find the blue picture once its row and file are in the folder.
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  TNoteIconList Icons(B.DB());
  Icons.LoadAll();
  int WithBlue = 0;
  // HasIcon is asked first so that only icons with a picture of their own are compared. A count of
  // 1 shows both that the picture arrived and that it was not added twice.
  for (int I = 0; I < Icons.Count(); ++I)
    if (Icons.Get(I)->HasIcon() && Icons.Get(I)->GetIcon().SaveToBytes() == Blue)
      ++WithBlue;
  EXPECT_EQ(WithBlue, 1);

  // Nothing changed: nothing written, no picture fetched.
  Store.Stored.clear();
  // Both records of store traffic are reset after the vaults have settled, so what the next two
  // runs leave in them is theirs alone.
  Store.Loaded = 0;
  ASSERT_TRUE(Run(A));
  ASSERT_TRUE(Run(B));
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
  EXPECT_EQ(Store.Loaded, 0);
}

TEST_F(NoteIconsSyncTest, ACustomRowWithoutItsFileLeavesAndAStockRowMakesItsIcon)
{
  // 90 is a stock id no icon of this version has.
  Store.Store(CloudFiles::NoteIconsFile, WriteWDNoteIcons({{150, TDateTime(45000.0)}, {90, TDateTime(45000.0)}}),
              false);
  // Id 90 must be absent beforehand, otherwise finding it after the run would not show that the
  // stock row made the icon. Row 150 needs a picture file, and none was stored, so its row is
  // expected to go and no icon to appear.
  const std::vector<int32_t> Before = Ids(A);
  ASSERT_EQ(std::count(Before.begin(), Before.end(), 90), 0);
  ASSERT_TRUE(Run(A));
  const std::vector<int64_t> Rows = RowIds();
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), 150), 0);
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), 90), 1);
  const std::vector<int32_t> After = Ids(A);
  EXPECT_EQ(std::count(After.begin(), After.end(), 90), 1);
  EXPECT_EQ(std::count(After.begin(), After.end(), 150), 0);
}
