#include "ModelTestRows.h"
#include "TestSupport.h"
#include "foundation/db/DB.h"
#include "model/items/BlobCompression.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

using ZelkTest::RandomBytes;

namespace
{
bool StartsWithZlib(const QByteArray& bytes)
{
  return bytes.startsWith(QByteArray::fromHex("789c"));
}

class BlobCompressionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    TFbDatabase create;
    create.DatabaseName = Dir.File("blobs.zelk");
    create.Params = QStringList{"user_name=SYSDBA"};
    create.CreateDatabase();
    create.Close();
    DB.DBParams() = QStringList{"User_Name=SYSDBA"};
    DB.Open(Dir.File("blobs.zelk"));
    DB.ExecSQLStrings(1, "create table Blobs (id integer, Data blob sub_type 0)", false);
  }

  // Stores content (nullptr: no stream) under id, from memory or from a file (which a large
  // value streams from), and returns the bytes as stored.
  QByteArray Store(int id, const QByteArray* content, bool fromFile = false)
  {
    QByteArray copy = content ? *content : QByteArray();
    QBuffer memory(&copy);
    memory.open(QIODevice::ReadOnly);
    const QString name = Dir.File(QStringLiteral("source-%1").arg(id));
    if (fromFile)
      ZelkTest::WriteFile(name, copy);
    QFile file(name);
    if (fromFile)
      file.open(QIODevice::ReadOnly);
    QIODevice& source = fromFile ? static_cast<QIODevice&>(file) : memory;
    ZelkTest::WriteRow(DB, "insert into Blobs (id, Data) values (:P0, :P1)", [&](TSQL& sql) {
      sql.Params(0).SetAsInteger(id);
      CompressStreamToField(content ? &source : nullptr, sql.Params(1));
    });
    return Stored(id);
  }

  QByteArray Stored(int id)
  {
    TSQL& sql = DB.PrepareReadSQL("select Data from Blobs where id=:P0 /*$NoCr*/");
    sql.Params(0).SetAsInteger(id);
    sql.ExecQuery();
    const QByteArray bytes = sql.Fields(0).IsNull() ? QByteArray() : sql.Fields(0).AsBytes();
    sql.Close();
    return bytes;
  }

  bool IsNull(int id) { return DB.ReadFieldAsInteger("select Data is null from Blobs where id=:P0", id) == 1; }

  // Reads the value of id into target.
  void Read(int id, QIODevice& target)
  {
    TSQL& sql = DB.PrepareReadSQL("select Data from Blobs where id=:P0");
    sql.Params(0).SetAsInteger(id);
    sql.ExecQuery();
    DecompressFieldToStream(sql.Fields(0), target);
    sql.Close();
  }

  QByteArray Read(int id)
  {
    QBuffer target;
    target.open(QIODevice::ReadWrite);
    Read(id, target);
    return target.data();
  }

  // Read into a file, which receives the value inflated as it is read.
  QByteArray ReadThroughFile(int id)
  {
    QFile target(Dir.File(QStringLiteral("target-%1").arg(id)));
    target.open(QIODevice::WriteOnly | QIODevice::Truncate);
    Read(id, target);
    target.close();
    return ZelkTest::ReadFile(target.fileName());
  }

  ZelkTest::TempDir Dir;
  TDB DB;
};

TEST_F(BlobCompressionTest, EachContentIsStoredInItsFormAndReadsBackEqual)
{
  enum TForm
  {
    Null,
    Raw,
    Compressed
  };
  // Above 400000 bytes the first 61440 decide whether the whole is tried at all.
  // Half repeated, half random: the probe passes and the whole compresses to about half.
  const QByteArray halfRandom = QByteArray(300000, 'x') + RandomBytes(300000, 3);
  // Mostly random after a repeated start: the probe passes, the whole saves under 10 %.
  const QByteArray mostlyRandom = QByteArray(50000, 'x') + RandomBytes(550000, 8);
  // A random start before repeated bytes: the probe fails, so the whole, which would compress
  // well, is never tried.
  const QByteArray randomStart = RandomBytes(61440, 9) + QByteArray(538560, 'x');
  const struct
  {
    const char* Name;
    QByteArray Content;
    TForm Form;
  } cases[] = {
    {"empty", QByteArray(), Null},
    {"200 repeated bytes", QByteArray(200, 'A'), Raw},
    {"201 repeated bytes", QByteArray(201, 'A'), Compressed},
    {"1000 random bytes", RandomBytes(1000, 1), Raw},
    {"500000 random bytes", RandomBytes(500000, 2), Raw},
    {"600000 bytes, probe passes, whole compresses", halfRandom, Compressed},
    {"600000 bytes, probe passes, whole saves too little", mostlyRandom, Raw},
    {"600000 bytes, probe fails though the whole would compress", randomStart, Raw},
    {"small content that is itself a zlib stream", QByteArray::fromHex("789c") + "abc", Compressed},
    {"random content beginning like a zlib stream", QByteArray::fromHex("789c") + RandomBytes(5000, 4), Compressed},
  };
  int id = 0;
  for (const bool fromFile : {false, true})
    for (const auto& c : cases)
    {
      SCOPED_TRACE(fromFile ? "stored from a file" : "stored from memory");
      ++id;
      const QByteArray stored = Store(id, &c.Content, fromFile);
      switch (c.Form)
      {
      case Null: EXPECT_TRUE(IsNull(id)) << c.Name; break;
      case Raw: EXPECT_EQ(stored, c.Content) << c.Name; break;
      case Compressed: EXPECT_TRUE(StartsWithZlib(stored) && stored != c.Content) << c.Name; break;
      }
      EXPECT_EQ(Read(id), c.Content) << c.Name;
      EXPECT_EQ(ReadThroughFile(id), c.Content) << c.Name;
    }
  Store(++id, nullptr);
  EXPECT_TRUE(IsNull(id));
}

TEST_F(BlobCompressionTest, ContentThatSavesLessThanTenPercentStaysRaw)
{
  // Random bytes compress to slightly more than themselves; appended zeros bring the ratio
  // down: about 92 % with 800 zeros, 86 % with 1500.
  const QByteArray random = RandomBytes(9000, 5);
  const struct
  {
    int Zeros;
    bool Compressed;
  } cases[] = {{0, false}, {800, false}, {1500, true}, {3000, true}};
  for (const auto& c : cases)
  {
    QByteArray content = random + QByteArray(c.Zeros, '\0');
    QBuffer source(&content);
    source.open(QIODevice::ReadOnly);
    const QByteArray stored = CompressedValue(source);
    EXPECT_EQ(StartsWithZlib(stored), c.Compressed) << c.Zeros;
    EXPECT_EQ(InflateValue(stored), content) << c.Zeros;
  }
}

TEST_F(BlobCompressionTest, ReadingReplacesAMemoryTargetAndAppendsToOthers)
{
  const QByteArray content(1000, 'z');
  Store(1, &content);

  QByteArray held("old content, longer than nothing");
  QBuffer memory(&held);
  memory.open(QIODevice::ReadWrite);
  memory.seek(5);
  Read(1, memory);
  EXPECT_EQ(held, content);
  EXPECT_EQ(memory.pos(), 0);

  QFile file(Dir.File("out.bin"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.write("head");
  Read(1, file);
  Store(2, nullptr);
  Read(2, file);  // NULL leaves the target as it was
  file.close();
  EXPECT_EQ(ZelkTest::ReadFile(file.fileName()), "head" + content);
}

TEST_F(BlobCompressionTest, AStoredValueThatIsNoCompleteStreamFailsToRead)
{
  const QByteArray content(5000, 'q');
  const QByteArray stored = Store(1, &content);
  const struct
  {
    const char* Name;
    QByteArray Bytes;
  } cases[] = {
    {"cut short", stored.left(stored.size() / 2)},
    {"last byte cut", stored.chopped(1)},
    {"corrupt", QByteArray::fromHex("789c") + QByteArray(50, '\xff')},
    {"its first two bytes only", stored.left(2)},
  };
  int id = 10;
  for (const auto& c : cases)
  {
    ZelkTest::WriteRow(DB, "insert into Blobs (id, Data) values (:P0, :P1)", [&](TSQL& sql) {
      sql.Params(0).SetAsInteger(++id);
      sql.Params(1).SetAsBytes(c.Bytes);
    });
    QBuffer target;
    target.open(QIODevice::ReadWrite);
    EXPECT_THROW(Read(id, target), ECompressedValueError) << c.Name;
    EXPECT_THROW(ReadThroughFile(id), ECompressedValueError) << c.Name << " read into a file";
  }
}

TEST_F(BlobCompressionTest, UnderAPasswordContentIsCompressedFirstAndEncryptedAfter)
{
  const QByteArray content = QByteArray(3000, 'k') + RandomBytes(100, 7);
  // A large value from a file goes in pieces, and reads back either way.
  const QByteArray large = QByteArray(300000, 'k') + RandomBytes(200000, 6);
  DB.SetPassword("secret", 0);
  Store(1, &content);
  Store(2, &large, true);
  EXPECT_EQ(Read(1), content);
  EXPECT_EQ(Read(2), large);
  EXPECT_EQ(ReadThroughFile(1), content);
  EXPECT_EQ(ReadThroughFile(2), large);
  DB.SetPassword(QByteArray(), 0);
  for (const int id : {1, 2})
  {
    const QByteArray stored = Stored(id);
    EXPECT_LT(stored.size(), id == 1 ? content.size() : large.size());  // compressed…
    EXPECT_FALSE(StartsWithZlib(stored));                               // …and then encrypted
  }
}

TEST(CompressTest, CompressesTheFirstCountBytesFromTheStart)
{
  QByteArray content = QByteArray(1000, 'a') + RandomBytes(1000, 6);
  QBuffer source(&content);
  source.open(QIODevice::ReadOnly);
  source.seek(1500);
  QByteArray target("stale");
  const int64_t size = Compress(source, target, 1000);
  EXPECT_EQ(size, target.size());
  EXPECT_EQ(InflateValue(target), content.left(1000));
  Compress(source, target, 5000);  // beyond the size: all of it
  EXPECT_EQ(InflateValue(target), content);
}

TEST(CompressTest, EachValueReadsBackWhateverCameBeforeItOnTheSameThread)
{
  // The compressor is kept between values: a large one first, then small ones after it.
  const QByteArray Values[] = {RandomBytes(3 * 1024 * 1024, 7), QByteArray(), QByteArray("x"),
                               QByteArray("Subject: a\r\n\r\n").repeated(300), RandomBytes(70000, 8)};
  for (const QByteArray& Value : Values)
  {
    QByteArray Copy = Value;
    QBuffer Source(&Copy);
    Source.open(QIODevice::ReadOnly);
    QByteArray Target;
    Compress(Source, Target, 0);
    ASSERT_GE(Target.size(), 2) << Value.size();
    // Stored values are known as compressed by this header.
    EXPECT_EQ(Target.left(2), QByteArray("\x78\x9C")) << Value.size();
    EXPECT_EQ(InflateValue(Target), Value) << Value.size();
  }
}
}
