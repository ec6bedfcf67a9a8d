#include "app/notes/EmojiDialog.h"

#include "ZipBuilder.h"
#include "app/notes/EmojiPalette.h"
#include "foundation/core/ZipReader.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The emoji palette's pictures: the archive the program carries, its reading by a worker once
// per run, and the palette that shows them.
namespace
{
QByteArray Png(int Side, QColor Color)
{
  QImage Picture(Side, Side, QImage::Format_ARGB32);
  Picture.fill(Color);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Picture.save(&Buffer, "PNG");
  return Bytes;
}

TEST(EmojiArchive, TheProgramCarries40PicturesInPaletteOrderAtBothSizes)
{
  TEmojiDialog Holder;  // registers the compiled-in archive
  QFile File(TEmojiDialog::ProgramArchive);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const std::vector<TEmoji> List = TEmojiDialog::ReadEmojiArchive(File.readAll());
  ASSERT_EQ(List.size(), 40u);
  EXPECT_EQ(List[0].Key, "0001_1f600");
  // Row 2, column 3 of the palette (from 0) is picture 13, the 14th.
  EXPECT_EQ(List[13].Key, "0014_1f618");
  EXPECT_EQ(List[39].Key, "0040_1f525");
  for (const TEmoji& Emoji : List)
  {
    EXPECT_EQ(Emoji.Picture.size(), QSize(21, 21)) << Emoji.Key.toStdString();
    EXPECT_EQ(Emoji.Picture2x.size(), QSize(42, 42)) << Emoji.Key.toStdString();
    // Drawn in colour from the font: not a blank square nor a black outline.
    const QColor Middle = Emoji.Picture2x.pixelColor(21, 14);
    EXPECT_GT(Middle.alpha(), 0) << Emoji.Key.toStdString();
  }
  EXPECT_GT(List[0].Picture2x.pixelColor(21, 8).saturation(), 100) << "the grinning face is yellow";
}

TEST(EmojiArchive, EntriesAreSortedByKeyAndWhatIsNoPictureOfOursIsLeftOut)
{
  const QByteArray Archive = MakeZip({
    {"0002_1f603.png", Png(21, Qt::blue)},
    {"0001_1f600@2x.png", Png(42, Qt::red)},
    {"0001_1f600.png", Png(21, Qt::red)},
    {"readme.txt", "not a picture"},
    {"0003_1f604.png", "not a PNG"},
    {"0004_1f605@2x.png", Png(42, Qt::green)},  // a large picture without its small one
    {"../0005_1f606.png", Png(21, Qt::green)},
    {"0006_1F607.png", Png(21, Qt::green)},  // the code point is written in lower case
    {"0007_1f608.png", QByteArray(TEmojiDialog::MaxEntryBytes + 1, 'x')},
  });
  const std::vector<TEmoji> List = TEmojiDialog::ReadEmojiArchive(Archive);
  ASSERT_EQ(List.size(), 2u);
  EXPECT_EQ(List[0].Key, "0001_1f600");
  EXPECT_EQ(List[0].Picture.size(), QSize(21, 21));
  EXPECT_EQ(List[0].Picture2x.size(), QSize(42, 42));
  EXPECT_EQ(List[1].Key, "0002_1f603");
  EXPECT_TRUE(List[1].Picture2x.isNull());
  EXPECT_THROW(TEmojiDialog::ReadEmojiArchive("no archive"), EZipError);
}

// A holder over an archive written here.
class EmojiHolderTest : public ::testing::Test
{
protected:
  QString WriteArchive(const QByteArray& Bytes)
  {
    const QString Path = FFolder.filePath("emoji.zip");
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
    return Path;
  }
  QTemporaryDir FFolder;
};

TEST_F(EmojiHolderTest, PicturesArriveOnTheMainThreadOnceAndAreNotReadAgain)
{
  TEmojiDialog Holder(WriteArchive(MakeZip({{"0001_1f600.png", Png(21, Qt::red)}})));
  QSignalSpy Result(&Holder, &TEmojiDialog::LoadResult);
  Holder.LoadEmoji();
  // Nothing is there before the worker's result is handed over.
  EXPECT_TRUE(Holder.Loading());
  EXPECT_FALSE(Holder.Loaded());
  EXPECT_TRUE(Holder.EmojiList().empty());
  ASSERT_TRUE(Result.wait(5000));
  EXPECT_TRUE(Holder.Loaded());
  EXPECT_FALSE(Holder.Loading());
  EXPECT_EQ(Holder.EmojiList().size(), 1u);
  // Asked again, by another page: nothing is read again.
  Holder.LoadEmoji();
  Holder.LoadEmoji();
  QTest::qWait(50);
  EXPECT_EQ(Holder.LoadsStarted(), 1);
  EXPECT_EQ(Result.count(), 1);
}

TEST_F(EmojiHolderTest, AFailedLoadLeavesThePaletteOffAndTheNextRequestTriesAgain)
{
  const QByteArray Good = MakeZip({{"0001_1f600.png", Png(21, Qt::red)}});
  const struct
  {
    const char* Name;
    QByteArray Bytes;
  } Damaged[] = {
    {"empty", QByteArray()},
    {"cut", Good.left(Good.size() / 2)},
    {"no pictures", MakeZip({{"readme.txt", "text"}})},
  };
  for (const auto& Case : Damaged)
  {
    TEmojiDialog Holder(WriteArchive(Case.Bytes));
    QSignalSpy Result(&Holder, &TEmojiDialog::LoadResult);
    Holder.LoadEmoji();
    ASSERT_TRUE(Result.wait(5000)) << Case.Name;
    EXPECT_FALSE(Holder.Loaded()) << Case.Name;
    EXPECT_FALSE(Holder.Loading()) << Case.Name;
    // The archive mended, the next page's request reads it.
    WriteArchive(Good);
    Holder.LoadEmoji();
    ASSERT_TRUE(Result.wait(5000)) << Case.Name;
    EXPECT_TRUE(Holder.Loaded()) << Case.Name;
    EXPECT_EQ(Holder.LoadsStarted(), 2) << Case.Name;
  }
  // A missing archive is a failed load too.
  TEmojiDialog Holder(FFolder.filePath("missing.zip"));
  QSignalSpy Result(&Holder, &TEmojiDialog::LoadResult);
  Holder.LoadEmoji();
  ASSERT_TRUE(Result.wait(5000));
  EXPECT_FALSE(Holder.Loaded());
}

TEST_F(EmojiHolderTest, AHolderGoneWhileItsWorkerReadsTakesItsResultAlong)
{
  QList<TZipEntry> Entries;
  for (int I = 1; I <= 40; ++I)
    Entries.append({QStringLiteral("%1_1f600.png").arg(I, 4, 10, QChar('0')), Png(400, Qt::red)});
  const QString Path = WriteArchive(MakeZip(Entries));
  for (int Round = 0; Round < 5; ++Round)
  {
    auto Holder = std::make_unique<TEmojiDialog>(Path);
    Holder->LoadEmoji();
    Holder.reset();
    // The result queued for the holder, if any, goes with it.
    QTest::qWait(20);
  }
  SUCCEED();
}

TEST(EmojiPalette, CellsNumberPicturesRowByRowAndAClickPicksOne)
{
  std::vector<TEmoji> List(40);
  for (TEmoji& Emoji : List)
  {
    Emoji.Picture = QImage(21, 21, QImage::Format_ARGB32_Premultiplied);
    Emoji.Picture.fill(Qt::red);
  }
  TEmojiPalette Palette;
  Palette.SetEmojiList(&List);
  Palette.resize(Palette.sizeHint());
  EXPECT_EQ(Palette.sizeHint(), QSize(150, 240));
  EXPECT_EQ(Palette.CellRect(3, 2), QRect(90, 60, 30, 30));
  EXPECT_EQ(Palette.PictureAt(3, 2), 13);
  EXPECT_EQ(Palette.PictureAt(4, 7), 39);
  EXPECT_EQ(Palette.PictureAt(5, 0), -1);
  int Clicked = -1;
  Palette.OnCellClick = [&Clicked](int Index) { Clicked = Index; };
  QTest::mouseClick(&Palette, Qt::LeftButton, {}, Palette.CellRect(3, 2).center());
  EXPECT_EQ(Clicked, 13);
  // Each picture is drawn 20 by 20 in the middle of its cell.
  const QImage Shown = Palette.grab().toImage();
  const QRect Cell = Palette.CellRect(0, 0);
  EXPECT_EQ(Shown.pixelColor(Cell.center()), QColor(Qt::red));
  EXPECT_NE(Shown.pixelColor(Cell.topLeft() + QPoint(3, 3)), QColor(Qt::red));

  // A shorter list leaves the other cells empty, and a click there picks nothing.
  List.resize(12);
  Palette.SetEmojiList(&List);
  EXPECT_EQ(Palette.PictureAt(2, 2), -1);
  Clicked = -1;
  QTest::mouseClick(&Palette, Qt::LeftButton, {}, Palette.CellRect(2, 2).center());
  EXPECT_EQ(Clicked, -1);
}
}  // namespace
