#include <gtest/gtest.h>

#include <QBuffer>

#include "TestDevices.h"
#include "TestSupport.h"
#include "model/items/MemoryStream.h"
#include "model/items/StreamString.h"

// The string form inside the item model's streams: its exact bytes, and readers that refuse a
// stream whose counts do not fit it.
namespace
{
QByteArray Written(const QString& Text)
{
  return ZelkTest::WrittenBytes([&](QIODevice& Stream) { StoreStrToStream(Stream, Text); });
}

// A device like a socket: its bytes arrive a piece at a time, and until the reader waits for
// the next piece a read finds nothing. Once everything has arrived, waiting finds no more.
class TArriving : public QIODevice
{
public:
  TArriving(QByteArray Bytes, qint64 Piece) : FBytes(std::move(Bytes)), FPiece(Piece) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  bool waitForReadyRead(int) override
  {
    ++Waits;
    if (FArrived == FBytes.size())
      return false;
    FArrived = std::min<qint64>(FArrived + FPiece, FBytes.size());
    return true;
  }
  int Waits = 0;

protected:
  qint64 readData(char* Data, qint64 MaxSize) override
  {
    const qint64 N = std::min(MaxSize, FArrived - FDelivered);
    memcpy(Data, FBytes.constData() + FDelivered, N);
    FDelivered += N;
    return N;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FBytes;
  qint64 FPiece;
  qint64 FArrived = 0;
  qint64 FDelivered = 0;
};

TEST(StreamStringTest, TheFormIsACountOfUTF16UnitsAndTheUnitsLittleEndian)
{
  EXPECT_EQ(Written(""), QByteArray::fromHex("00000000"));
  EXPECT_EQ(Written("abc"), QByteArray::fromHex("03000000610062006300"));
  // A character beyond the basic plane is two units; the count is of units.
  EXPECT_EQ(Written(QString::fromUtf8("\u00e9\U0001F600")), QByteArray::fromHex("03000000e9003dd800de"));
}

TEST(StreamStringTest, StringsReadBackInOrderAndLeaveTheRestOfTheStream)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::ReadWrite);
  const QStringList Texts{"first", "", QString::fromUtf8("\u00fcber \U0001F600"), QString(70000, 'x')};
  for (const QString& Text : Texts)
    StoreStrToStream(Buffer, Text);
  Buffer.write("tail");
  Buffer.seek(0);
  for (const QString& Text : Texts)
    EXPECT_EQ(LoadStrFromStream(Buffer), Text);
  EXPECT_EQ(Buffer.readAll(), "tail");
}

TEST(StreamStringTest, ACountThatDoesNotFitTheStreamIsRefused)
{
  struct TCase
  {
    const char* Name;
    QByteArray Bytes;
  } Cases[] = {
    {"count beyond the bytes left", QByteArray::fromHex("04000000610062006300")},
    {"count near 2^31", QByteArray::fromHex("ffffff7f6100")},
    {"negative count", QByteArray::fromHex("ffffffff6100")},
    {"stream ends inside the count", QByteArray::fromHex("0300")},
    {"empty stream", QByteArray()},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    QByteArray Bytes = C.Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    QString Text = "kept";
    EXPECT_THROW(LoadStrFromStream(Buffer, Text), EReadError);
    EXPECT_EQ(Text, "kept");
  }
}

TEST(StreamStringTest, ASequentialStreamIsReadOnlyAsFarAsItGoes)
{
  // The count claims 2^31 - 1 units; only "ab" follows. The reader fails when the bytes end,
  // having asked for no more than it could hold in one chunk.
  ZelkTest::TTrickleDevice Stream(QByteArray::fromHex("ffffff7f61006200"));
  QString Text = "kept";
  EXPECT_THROW(LoadStrFromStream(Stream, Text), EReadError);
  EXPECT_EQ(Text, "kept");
  EXPECT_EQ(Stream.Delivered(), 8);

  ZelkTest::TTrickleDevice Whole(Written("trickled"));
  EXPECT_EQ(LoadStrFromStream(Whole), "trickled");
}

TEST(StreamStringTest, ASequentialStreamIsWaitedForWhileItsBytesAreOnTheirWay)
{
  TArriving Late(Written("arrived late") + Written("second"), 5);
  EXPECT_EQ(LoadStrFromStream(Late), "arrived late");
  EXPECT_EQ(LoadStrFromStream(Late), "second");
  EXPECT_GT(Late.Waits, 5);

  // Bytes that never come end the wait: the stream ends early.
  TArriving Cut(Written("cut short").left(9), 4);
  QString Text = "kept";
  EXPECT_THROW(LoadStrFromStream(Cut, Text), EReadError);
  EXPECT_EQ(Text, "kept");
}
}
