/*
 * Exercises TNoteIconList against plain and encrypted vaults. Icons are loaded, changed in memory
 * and written by Store, and the results are checked through a second list or by direct SQL, so
 * that memory and vault are compared separately. StoreToImageList then lays the pictures out in an
 * image list that must already hold the stock images, and it is this step that gives custom icons
 * their positions. FModified links the steps: a change sets it and a successful Store clears it.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "VaultTestSupport.h"
#include "foundation/core/ImageList.h"
#include "model/types/NoteIcon.h"

using namespace ZelkTest;

// The shared icon set: the stock rows of a new vault, custom pictures stored and laid out after
// the stock images, and the right to edit icons.
namespace
{
// Gives the PNG file bytes of a square in one colour; the buffer writes straight into Bytes, so
// nothing touches the disk.
QByteArray Png(QRgb Colour, int Size = 16)
{
  QImage Image(Size, Size, QImage::Format_ARGB32);
  Image.fill(Colour);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Bytes;
}

// The image list the views draw from, with its stock images.
TImageList StockImages()
{
  TImageList List("NoteIcons", 16, 16);
  QImage Stock(16, 16, QImage::Format_ARGB32);
  for (int I = 0; I < StockNoteIconCount; ++I)
  {
    // The red part is the index, so the stock images differ from one another.
    Stock.fill(qRgb(I, 0, 0));
    List.Add(Stock);
  }
  return List;
}

class NoteIconTest : public ::testing::Test, public ::testing::WithParamInterface<TVaultKind>
{
protected:
  NoteIconTest() : Vault(GetParam()) {}
  TDB& DB() { return Vault.DB(); }
  // A missing row and a null picture both give an empty array; IconIsNull and Rows tell the two
  // apart.
  QByteArray StoredIcon(int32_t id)
  {
    TSQL& SQL = DB().ExecReadSQL(QString("select Icon from NoteIcons where idNoteIcon=%1").arg(id));
    const QByteArray Bytes = SQL.Eof() || SQL.Fields(0).IsNull() ? QByteArray() : SQL.Fields(0).AsBytes();
    SQL.Close();
    return Bytes;
  }
  bool IconIsNull(int32_t id)
  {
    return DB().ReadFieldAsInteger(
             QString("select count(*) from NoteIcons where idNoteIcon=%1 and Icon is null").arg(id)) == 1;
  }
  int Rows(int32_t id)
  {
    return DB().ReadFieldAsInteger(QString("select count(*) from NoteIcons where idNoteIcon=%1").arg(id));
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};
}

TEST_P(NoteIconTest, ANewVaultListsTheStockIconsEachAtItsOwnPosition)
{
  TNoteIconList Icons(DB());
  Icons.LoadAll();
  ASSERT_EQ(Icons.Count(), StockNoteIconCount);
  TImageList Images = StockImages();
  Icons.StoreToImageList(Images);
  EXPECT_EQ(Images.Count(), StockNoteIconCount);
  for (int id = 0; id < StockNoteIconCount; ++id)
  {
    const TNoteIcon* Icon = Icons.FindIcon(id);
    ASSERT_NE(Icon, nullptr) << id;
    // Stock rows carry no picture of their own: the image comes from the stock list, at the
    // position equal to the icon's id.
    EXPECT_FALSE(Icon->HasIcon());
    EXPECT_FALSE(Icon->FModified);
    EXPECT_EQ(Icons.GetImageListIndex(id), id);
    EXPECT_EQ(Icons.FindByImageListIndex(id), Icon);
  }
  // Position 73 is the first one after the stock images, and nothing is there until a custom
  // picture is laid out.
  EXPECT_EQ(Icons.GetImageListIndex(73), -1);
  EXPECT_EQ(Icons.FindByImageListIndex(73), nullptr);
}

TEST_P(NoteIconTest, ACustomPictureIsStoredAsItsFileAndLaidOutAfterTheStockImages)
{
  TNoteIconList Icons(DB());
  Icons.LoadAll();
  TNoteIcon* Custom = Icons.AddNew();
  // Ids of new icons start at 100 or higher and so stay clear of the stock ids, which count up
  // from 0.
  EXPECT_GE(Custom->FidNoteIcon, 100);
  EXPECT_TRUE(Custom->FModified);
  const QByteArray File = Png(qRgb(0, 200, 0));
  Custom->GetIcon().LoadFromBytes(File, "png");
  Custom->SetIndex(5);
  Custom->SetLastUsed(Clock.Now());
  TNoteIcon* Blank = Icons.AddNew();  // no picture: stored with none
  Icons.Store(false);
  EXPECT_FALSE(Custom->FModified);
  EXPECT_EQ(StoredIcon(Custom->FidNoteIcon), File);
  EXPECT_TRUE(IconIsNull(Blank->FidNoteIcon));
  if (Vault.Encrypted())
  {
    // Blobs are decrypted whatever the statement says: a connection without the password
    // sees what the file holds.
    TDB Raw;
    OpenVault(Raw, Vault.FileName());
    TSQL& SQL = Raw.ExecReadSQL(QString("select Icon from NoteIcons where idNoteIcon=%1").arg(Custom->FidNoteIcon));
    ASSERT_FALSE(SQL.Eof());
    const QByteArray Stored = SQL.Fields(0).AsBytes();
    SQL.Close();
    // Encryption keeps the length of the picture and changes only its bytes.
    EXPECT_EQ(Stored.size(), File.size());
    EXPECT_NE(Stored, File);
  }

  TNoteIconList Loaded(DB());
  Loaded.LoadAll();
  // Both new icons have a row, but only the one with a picture gets an image, hence 2 more here
  // and 1 more in the image list below.
  ASSERT_EQ(Loaded.Count(), StockNoteIconCount + 2);
  TNoteIcon* Back = Loaded.FindIcon(Custom->FidNoteIcon);
  ASSERT_NE(Back, nullptr);
  EXPECT_EQ(Back->GetIcon().SaveToBytes(), File);
  EXPECT_EQ(Back->FIndex, 5);
  EXPECT_EQ(Back->FLastUsed, Clock.Now());
  EXPECT_FALSE(Back->FModified);

  TImageList Images = StockImages();
  Loaded.StoreToImageList(Images);
  EXPECT_EQ(Images.Count(), StockNoteIconCount + 1);
  EXPECT_EQ(Loaded.GetImageListIndex(Custom->FidNoteIcon), 73);
  EXPECT_EQ(Loaded.FindByImageListIndex(73), Back);
  EXPECT_EQ(Images.Image(73).pixel(8, 8), qRgb(0, 200, 0));
  // An icon without a picture that is not a stock icon has no position at all.
  EXPECT_EQ(Loaded.GetImageListIndex(Blank->FidNoteIcon), -1);
  // Laying out again replaces the custom images instead of adding them once more.
  Loaded.StoreToImageList(Images);
  EXPECT_EQ(Images.Count(), StockNoteIconCount + 1);
  EXPECT_EQ(Loaded.GetImageListIndex(Custom->FidNoteIcon), 73);
}

TEST_P(NoteIconTest, ChangesAreStampedButChoosingAnIconIsNot)
{
  TNoteIconList Icons(DB());
  Icons.LoadAll();
  TNoteIcon* Icon = Icons.FindIcon(7);
  const TDateTime Before = Icon->FLastChanged;
  // The clock moves on a minute so that an unwanted stamp would show as a different time.
  Clock.Advance(60000);
  Icon->SetLastUsed(Clock.Now());
  EXPECT_TRUE(Icon->FModified);
  EXPECT_EQ(Icon->FLastChanged, Before);
  Icons.Store(false);
  EXPECT_FALSE(Icon->FModified);

  // Setting the value it already has is no change and must not cause a write.
  Icon->SetIndex(Icon->FIndex);
  EXPECT_FALSE(Icon->FModified);
  Icon->SetIndex(Icon->FIndex + 3);
  EXPECT_EQ(Icon->FLastChanged, Clock.Now());
  // Cleared by hand, so that the flag seen below can come only from the new picture.
  Icon->FModified = false;
  Clock.Advance(60000);
  // The picture is changed through the object GetIcon returns, and the icon must still notice and
  // stamp itself.
  Icon->GetIcon().SetImage(QImage(4, 4, QImage::Format_ARGB32));
  EXPECT_TRUE(Icon->FModified);
  EXPECT_EQ(Icon->FLastChanged, Clock.Now());
}

TEST_P(NoteIconTest, WithoutTheIconRightChangesStayInMemory)
{
  TNoteIconList Icons(DB());
  Icons.LoadAll();
  // The right is taken away after loading. Adding and changing still work in memory, but Store
  // skips the rows and leaves FModified set, so the changes stay pending.
  Access::NoEditNoteIcon = true;
  TNoteIcon* Custom = Icons.AddNew();
  Custom->GetIcon().LoadFromBytes(Png(qRgb(1, 2, 3)), "png");
  Icons.FindIcon(3)->SetIndex(40);
  Icons.Store(false);
  EXPECT_EQ(Rows(Custom->FidNoteIcon), 0);
  EXPECT_EQ(DB().ReadFieldAsInteger("select IconIndex from NoteIcons where idNoteIcon=3"), 0);
  EXPECT_TRUE(Custom->FModified);
  // Unlike a change, a refused deletion does not happen in memory either.
  Icons.DeleteIcon(3, false);
  EXPECT_EQ(Rows(3), 1);
  EXPECT_NE(Icons.FindIcon(3), nullptr);

  Access::NoEditNoteIcon = false;
  // The same Store call now writes what was left pending, with no need to repeat the changes.
  Icons.Store(false);
  EXPECT_EQ(Rows(Custom->FidNoteIcon), 1);
  EXPECT_EQ(DB().ReadFieldAsInteger("select IconIndex from NoteIcons where idNoteIcon=3"), 40);
  // Deleting frees the icon: keep its id.
  const int32_t idCustom = Custom->FidNoteIcon;
  Icons.DeleteIcon(idCustom, false);
  EXPECT_EQ(Rows(idCustom), 0);
  EXPECT_EQ(Icons.FindIcon(idCustom), nullptr);
}

// A picture this program cannot decode shows blank, and its bytes go back as they were read at
// every store until a new picture replaces them.
TEST_P(NoteIconTest, ADamagedStoredPictureLeavesThatIconBlankTheOthersLoadAndItsBytesStay)
{
  // The length is given because the bytes include a zero, where a plain C string would end; 15
  // also takes in the literal's closing zero.
  const QByteArray Damaged("\x89PNG damaged\x00\x01", 15);
  DB().StartTransaction(1);
  TSQL& SQL = DB().PrepareWriteSQL(1, "update NoteIcons set Icon=:P0 where idNoteIcon=4");
  SQL.Params(0).SetAsBytes(Damaged);
  SQL.ExecQuery();
  DB().CommitTransaction(1);

  TNoteIconList Icons(DB());
  Icons.LoadAll();
  EXPECT_EQ(Icons.Count(), StockNoteIconCount);
  TNoteIcon* Icon = Icons.FindIcon(4);
  EXPECT_TRUE(Icon->GetIcon().Empty());
  // Failing to decode is not a change; a set flag would make the next Store write the row unasked.
  EXPECT_FALSE(Icon->FModified);

  // Changing the index forces the row to be written, which is when the undecoded bytes could be
  // lost.
  Icon->SetIndex(Icon->FIndex + 1);
  Icons.Store(false);
  EXPECT_EQ(StoredIcon(4), Damaged);

  TNoteIconList Again(DB());
  Again.LoadAll();
  Again.FindIcon(4)->GetIcon().LoadFromBytes(Png(qRgb(0, 0, 255)), "png");
  Again.Store(false);
  EXPECT_EQ(StoredIcon(4), Again.FindIcon(4)->GetIcon().SaveToBytes());
}

INSTANTIATE_TEST_SUITE_P(Vaults, NoteIconTest, BothVaultKinds(), VaultKindName);
