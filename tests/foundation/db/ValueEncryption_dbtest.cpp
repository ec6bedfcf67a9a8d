#include "DBTestDatabase.h"
#include "EncryptedBlobFixture.h"
#include "GoldenCiphertexts.h"
#include "SettingsSandbox.h"
#include "foundation/crypto/CryptoAlgorithm.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "platform/core/ProcessHardening.h"

#include <QBuffer>
#include <QDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>

namespace
{
const QByteArray Password = "secret";

// Opens a test database for each test with encryption already on. Vault is declared before DB, so
// the connection is destroyed before the database it was opened on.
class ValueEncryptionTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Vault.Open(DB);
    DB.SetPassword(Password, craRijndael_128);
  }

  // Binds the name as a parameter of an unmarked insert, so it is encrypted with the password set
  // at that moment. The insert is committed here, so callers must not have transaction 1 open.
  void InsertName(int64_t id, const QByteArray& name)
  {
    DB.StartTransaction(1);
    TSQL& sql = DB.PrepareWriteSQL(1, "insert into Items (id, Name) values (:P0, :P1)");
    sql.Params(0).SetAsInt64(id);
    sql.Params(1).SetAsBytes(name);
    sql.ExecQuery();
    DB.CommitTransaction(1);
  }

  QByteArray StoredName(int64_t id)
  {
    TSQL& sql = DB.PrepareReadSQL("select Name from Items where id=:P0 /*$NoCr*/");
    sql.Params(0).SetAsInt64(id);
    sql.ExecQuery();
    const QByteArray bytes = sql.Fields(0).AsBytes();
    sql.Close();
    return bytes;
  }

  // Takes the array by value because EncodeBuffer works in place: data() detaches the copy and the
  // caller's bytes stay plain. The result is as long as the input and depends on the connection's
  // current password and cipher.
  QByteArray Encoded(QByteArray plain)
  {
    DB.EncodeBuffer(plain.data(), static_cast<int>(plain.size()));
    return plain;
  }

  TDBTestDatabase Vault;
  TDB DB;
};

TEST_F(ValueEncryptionTest, StoredBytesAreTheFrozenCiphertextsOfEachChoice)
{
  int64_t id = 0;
  for (const auto& golden : ZelkTest::GoldenCiphertexts())
  {
    // Rows of earlier rounds stay in the table under their old passwords, so each round reads back
    // just the id it has written.
    DB.SetPassword(golden.Password, golden.CryptoAlg);
    InsertName(++id, golden.Value);
    const std::string what = golden.Password.toHex().toStdString() + " " + std::to_string(golden.CryptoAlg);
    EXPECT_EQ(StoredName(id), golden.Stored) << what;
    EXPECT_EQ(DB.ReadFieldAsString("select Name from Items where id=:P0", id).toLatin1(), golden.Value) << what;
  }
}

// Encryption takes nothing from the row or from chance: equal text gives equal bytes. Searching by
// an encrypted value, as the UPDATE tests do, relies on this.
TEST_F(ValueEncryptionTest, EqualValuesGiveEqualStoredBytes)
{
  InsertName(1, "abc");
  InsertName(2, "abc");
  InsertName(3, "abd");
  EXPECT_EQ(StoredName(1), StoredName(2));
  EXPECT_NE(StoredName(1), StoredName(3));
  EXPECT_NE(StoredName(1), QByteArray("abc"));
  EXPECT_EQ(StoredName(1), Encoded("abc"));
}

TEST_F(ValueEncryptionTest, OnlyInsertAndUpdateEncryptTheirTextParameters)
{
  InsertName(1, "abc");
  const QString count = "select count(*) from Items where Name=:P0";
  auto countWhere = [&](const QByteArray& value) {
    TSQL& sql = DB.PrepareReadSQL(count);
    sql.Params(0).SetAsBytes(value);
    sql.ExecQuery();
    const int n = sql.Fields(0).AsInteger();
    sql.Close();
    return n;
  };
  EXPECT_EQ(countWhere("abc"), 0);  // a SELECT sends its parameter plain
  // The server compares stored bytes, so a SELECT finds the row once the caller has encoded the
  // value itself.
  EXPECT_EQ(countWhere(Encoded("abc")), 1);

  // The DELETE has to match nothing here: the UPDATE below runs in the same transaction and
  // expects that row to be there still.
  DB.StartTransaction(1);
  TSQL& del = DB.PrepareWriteSQL(1, "delete from Items where Name=:P0");
  del.Params(0).SetAsBytes("abc");
  del.ExecQuery();
  EXPECT_EQ(del.RowsAffected(), 0);  // and so does a DELETE

  // The same parameter in an UPDATE's WHERE clause is encrypted and finds the row.
  TSQL& update = DB.PrepareWriteSQL(1, "update Items set Num=7 where Name=:P0");
  update.Params(0).SetAsBytes("abc");
  update.ExecQuery();
  EXPECT_EQ(update.RowsAffected(), 1);
  DB.CommitTransaction(1);
}

TEST_F(ValueEncryptionTest, NullsNumbersDatesAndEmptyTextPassUntouched)
{
  const TDateTime when = EncodeDateTime(2021, 6, 1, 8, 30, 0, 0);
  DB.StartTransaction(1);
  TSQL& sql = DB.PrepareWriteSQL(1, "insert into Items (id, Name, Code, Num, Created) values (:P0, :P1, :P2, :P3, :P4)");
  sql.Params(0).SetAsInt64(1);
  sql.Params(1).SetAsBytes("");
  sql.Params(2).Clear();
  sql.Params(3).SetAsInteger(42);
  SetAsDateTime(sql.Params(4), when);
  sql.ExecQuery();
  DB.CommitTransaction(1);

  // With an empty password nothing is decrypted, so a number or date that had been encrypted on
  // the way in would show up changed here.
  DB.SetPassword(QByteArray(), 0);  // read what is stored
  EXPECT_EQ(DB.ReadFieldAsInteger("select Num from Items"), 42);
  EXPECT_EQ(DB.ReadFieldAsDateTime("select Created from Items"), when);
  // The length is computed by the server from the stored value: 0 means that empty text was not
  // padded to a cipher block.
  EXPECT_EQ(DB.ReadFieldAsInteger("select octet_length(Name) from Items"), 0);
  EXPECT_EQ(DB.ReadFieldAsInteger("select count(*) from Items where Code is null"), 1);
}

TEST_F(ValueEncryptionTest, FixedLengthColumnsAndNoCryptStatements)
{
  // A CHAR column is decrypted over its declared length: a value that fills it reads back
  // whole, a NULL stays NULL.
  DB.ExecWriteSQL(1, "insert into Items (id, Code, Name) values (1, :P0, :P0)", false);  // NULLs
  DB.StartTransaction(1);
  TSQL& sql = DB.PrepareWriteSQL(1, "insert into Items (id, Code) values (2, :P0)");
  sql.Params(0).SetAsBytes("12345678");
  sql.ExecQuery();
  // The marker works on writes too: this parameter is stored as bound, while the unmarked insert
  // above encrypts its own.
  TSQL& plain = DB.PrepareWriteSQL(1, "insert into Items (id, Name) values (3, :P0) /*$NoCr*/");
  plain.Params(0).SetAsBytes("plain");
  plain.ExecQuery();
  DB.CommitTransaction(1);

  EXPECT_EQ(DB.ReadFieldAsString("select Code from Items where id=2"), "12345678");
  EXPECT_TRUE(DB.ReadFieldAsString("select Code from Items where id=1").isEmpty());
  EXPECT_EQ(DB.ReadFieldAsString("select Name from Items where id=3 /*$NoCr*/"), "plain");
  // The literal is part of the statement's text and is never encrypted, so a count of 1 proves
  // that the server holds the plain word.
  EXPECT_EQ(DB.ReadFieldAsString("select count(*) from Items where Name='plain'"), "1");
}

TEST_F(ValueEncryptionTest, EachRowIsReadAsItsOwnStatementMarksIt)
{
  // Rows of a marked and an unmarked statement read in turns, a row of one between rows of the
  // other: each row is left as stored or decrypted as its own statement's text says.
  InsertName(1, "first");
  InsertName(2, "second");
  TSQL& marked = DB.PrepareReadSQL("select Name from Items order by id /*$NoCr*/");
  TSQL& plain = DB.PrepareReadSQL("select Name from Items order by id");
  marked.ExecQuery();
  plain.ExecQuery();
  // Both cursors stay open and advance one row at a time, so a decryption setting kept for the
  // connection instead of the statement would spill from one to the other.
  for (const QByteArray& name : {QByteArray("first"), QByteArray("second")})
  {
    ASSERT_FALSE(marked.Eof());
    ASSERT_FALSE(plain.Eof());
    EXPECT_EQ(marked.Fields(0).AsBytes(), Encoded(name));
    EXPECT_EQ(plain.Fields(0).AsBytes(), name);
    marked.Next();
    plain.Next();
  }
  marked.Close();
  plain.Close();
  // The same turns on writes: a marked insert stores its value as bound.
  for (const int64_t id : {3, 4, 5})
  {
    DB.StartTransaction(1);
    // The marked insert for id 4 runs between two unmarked ones: 3 shows the normal state, 5 shows
    // that the marker did not stick.
    TSQL& insert = DB.PrepareWriteSQL(
      1, id == 4 ? QString("insert into Items (id, Name) values (:P0, :P1) /*$NoCr*/")
                 : QString("insert into Items (id, Name) values (:P0, :P1)"));
    insert.Params(0).SetAsInt64(id);
    insert.Params(1).SetAsBytes("n");
    insert.ExecQuery();
    DB.CommitTransaction(1);
  }
  EXPECT_EQ(StoredName(3), Encoded("n"));
  EXPECT_EQ(StoredName(4), "n");
  EXPECT_EQ(StoredName(5), Encoded("n"));
}

TEST_F(ValueEncryptionTest, MaskedPositionsAreLeftAsStored)
{
  InsertName(1, "abc");
  DB.FReadNoCryptParams = 1u << 1;  // the second column
  // The same column is selected twice, so one row shows both treatments: bit 0 is clear and field
  // 0 is decrypted, bit 1 is set and field 1 stays as stored.
  TSQL& sql = DB.ExecReadSQL("select Name, Name from Items");
  EXPECT_EQ(sql.Fields(0).AsBytes(), "abc");
  EXPECT_EQ(sql.Fields(1).AsBytes(), Encoded("abc"));
  sql.Close();
  // The mask belongs to the connection and would go on applying to later reads, so it is put back
  // to 0.
  DB.FReadNoCryptParams = 0;

  // A masked parameter goes out as it was bound, an unmasked one encrypted.
  DB.FWriteNoCryptParams = 1u << 1;
  DB.StartTransaction(1);
  TSQL& update = DB.PrepareWriteSQL(1, "update Items set Name=:P0 where Name=:P1");
  update.Params(0).SetAsBytes("xyz");
  // These bytes are already encrypted. Without the mask on parameter 1 they would be encrypted a
  // second time and match no row.
  update.Params(1).SetAsBytes(StoredName(1));  // the old stored bytes find the row
  update.ExecQuery();
  EXPECT_EQ(update.RowsAffected(), 1);
  DB.CommitTransaction(1);
  DB.FWriteNoCryptParams = 0;
  EXPECT_EQ(DB.ReadFieldAsString("select Name from Items"), "xyz");
}

TEST_F(ValueEncryptionTest, LargeBlobsRoundTripEncrypted)
{
  // Five MiB of patterned bytes. The i >> 9 term changes every 512 bytes, so neighbouring
  // stretches differ and a misplaced piece would be noticed: byte 0 is 0, while byte 512 is (15872
  // ^ 1) cut to its low byte, which is 1.
  QByteArray content(5 * 1024 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 31) ^ (i >> 9));
  DB.StartTransaction(1);
  TSQL& sql = DB.PrepareWriteSQL(1, "insert into Items (id, Data, Note) values (1, :P0, :P1)");
  QBuffer source(&content);
  source.open(QIODevice::ReadOnly);
  sql.Params(0).LoadFromStream(&source);
  sql.Params(1).SetAsUTF8String(QString::fromUtf8("text blob ü"));
  sql.ExecQuery();
  DB.CommitTransaction(1);

  TSQL& read = DB.ExecReadSQL("select Data, Note from Items");
  EXPECT_EQ(read.Fields(0).AsBytes(), content);
  EXPECT_EQ(read.Fields(1).AsUTF8String(), QString::fromUtf8("text blob ü"));
  read.Close();

  DB.SetPassword(QByteArray(), 0);
  TSQL& raw = DB.ExecReadSQL("select Data from Items");
  const QByteArray stored = raw.Fields(0).AsBytes();
  raw.Close();
  // Encryption keeps the length. The sizes must agree before the first 4096 bytes are compared, or
  // a difference could come from a truncated value.
  ASSERT_EQ(stored.size(), content.size());
  EXPECT_NE(stored.left(4096), content.left(4096));
}

// A blob longer than one segment of the client is stored as one value encrypted whole.
TEST_F(ValueEncryptionTest, ABlobIsStoredAsOneWholeValue)
{
  QByteArray content = ZelkTest::EncryptedBlobPlain();
  DB.SetPassword(ZelkTest::EncryptedBlobPassword, ZelkTest::EncryptedBlobCryptoAlg);
  DB.StartTransaction(1);
  TSQL& sql = DB.PrepareWriteSQL(1, "insert into Items (id, Data) values (1, :P0)");
  QBuffer source(&content);
  source.open(QIODevice::ReadOnly);
  sql.Params(0).LoadFromStream(&source);
  sql.ExecQuery();
  DB.CommitTransaction(1);
  // Used twice, with different results: under the password it returns the decrypted content, and
  // after the password is emptied the stored bytes.
  const auto data = [this] {
    TSQL& read = DB.ExecReadSQL("select Data from Items");
    const QByteArray bytes = read.Fields(0).AsBytes();
    read.Close();
    return bytes;
  };
  EXPECT_EQ(data(), content);

  DB.SetPassword(QByteArray(), 0);
  const QByteArray stored = data();
  ASSERT_EQ(stored.size(), content.size());
  EXPECT_EQ(ZelkTest::Sha256Hex(stored), ZelkTest::EncryptedBlobStoredSha256);
}

// A large value streamed from a file is coded in pieces and stored as the same one whole value:
// the stored bytes are the pinned ones, and a value written whole reads back in pieces.
TEST_F(ValueEncryptionTest, AValueStreamedInPiecesIsStoredAsTheWholeValue)
{
  const QByteArray content = ZelkTest::EncryptedBlobPlain();
  DB.SetPassword(ZelkTest::EncryptedBlobPassword, ZelkTest::EncryptedBlobCryptoAlg);
  DB.StartTransaction(1);
  TSQL& sql = DB.PrepareWriteSQL(1, "insert into Items (id, Data, Note) values (1, :P0, :P1)");
  // The two columns cross the paths: Data is written in pieces and read whole, Note is written
  // whole and read in pieces. A fault in the chunking cannot cancel itself out by being made the
  // same way in both directions.
  auto streamed = std::make_shared<QBuffer>();
  streamed->setData(content);
  streamed->open(QIODevice::ReadOnly);
  sql.Params(0).LoadFromDevice(streamed);
  QBuffer whole;
  whole.setData(content);
  whole.open(QIODevice::ReadOnly);
  sql.Params(1).LoadFromStream(&whole);
  sql.ExecQuery();
  DB.CommitTransaction(1);

  TSQL& read = DB.ExecReadSQL("select Data, Note from Items");
  EXPECT_EQ(read.Fields(0).AsBytes(), content);
  QByteArray pieces;
  read.Fields(1).ReadPieces([&](const char* piece, qsizetype size) { pieces.append(piece, size); });
  EXPECT_EQ(pieces, content);
  read.Close();

  DB.SetPassword(QByteArray(), 0);
  TSQL& raw = DB.ExecReadSQL("select Data from Items");
  // Hashes the streamed column against the same digest that ABlobIsStoredAsOneWholeValue expects
  // of a value loaded whole.
  EXPECT_EQ(ZelkTest::Sha256Hex(raw.Fields(0).AsBytes()), ZelkTest::EncryptedBlobStoredSha256);
  raw.Close();
}

TEST_F(ValueEncryptionTest, ACipherChoiceOutsideTheTableStoresPlain)
{
  // With a choice outside the table a password alone does not encrypt: the name is stored as
  // given, without an error.
  DB.SetPassword(Password, 8);
  InsertName(1, "abc");
  EXPECT_EQ(StoredName(1), "abc");
  DB.SetPassword(Password, 128 | craBlowfish);  // bit 7 is ignored
  InsertName(2, "abc");
  // Set again without bit 7, so that Encoded() works with the bare choice. Row 2 was written with
  // the bit on, and equal bytes show that it made no difference.
  DB.SetPassword(Password, craBlowfish);
  EXPECT_EQ(StoredName(2), Encoded("abc"));
}

TEST_F(ValueEncryptionTest, AWorkerConnectionReadsWhatTheMainOneWrites)
{
  DB.SetPassword(Password, craTwofish_256);
  InsertName(1, "first");
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  QString failure;
  QThread* worker = QThread::create([&] {
    try
    {
      // The worker makes its own connection from the main one, inside its own thread, and never
      // calls SetPassword: reading "first" proves that password and cipher came along.
      auto db = CreateDB(DB);
      while (!stop)
      {
        const QString name = db->ReadFieldAsString("select Name from Items where id=1");
        if (name != "first")
          failure = "read " + name;
        const int count = db->ReadFieldAsInteger("select count(*) from Items where id > 1");
        // The main thread adds ids 2 to 21, which is 20 rows, so a count read at any moment lies
        // between 0 and 20.
        if (count < 0 || count > 20)
          failure = "count " + QString::number(count);
        ++reads;
      }
    }
    catch (const std::exception& e)
    {
      // An exception leaving the thread's function would end the whole process, so it is turned
      // into a message here.
      failure = e.what();
    }
  });
  worker->start();
  for (int i = 2; i <= 21; ++i)
    InsertName(i, "row " + QByteArray::number(i));
  while (reads < 5 && failure.isEmpty())
    QThread::yieldCurrentThread();
  stop = true;
  // The thread must have finished before it is deleted, since destroying a running QThread is
  // fatal.
  worker->wait();
  delete worker;
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  auto after = CreateDB(DB);
  EXPECT_EQ(after->ReadFieldAsString("select Name from Items where id=21"), "row 21");
  EXPECT_EQ(after->CryptoAlg(), craTwofish_256);
}

TEST_F(ValueEncryptionTest, ACheckValueIsBoundNotTraced)
{
  // Written in hex here, but the log is searched for the decimal digits, the form the number would
  // take if it were put into a traced statement.
  const int64_t checkValue = 0x1234567890ABCDEF;
  DB.StartTransaction(1);
  TSQL& sql = DB.PrepareWriteSQL(1, "update DBParams set PasswordHash=:P0, CryptoAlg=:P1");
  sql.Params(0).SetAsInt64(checkValue);
  sql.Params(1).SetAsInteger(craRijndael_128);
  sql.ExecQuery();
  DB.CommitTransaction(1);
  EXPECT_EQ(DB.ReadFieldAsInt64("select PasswordHash from DBParams"), checkValue);
  EXPECT_FALSE(Data::GetSQLLogs().contains(QString::number(checkValue)));
}

namespace
{
// How often Size bytes at Needle occur in this process's writable memory (heap, stacks and
// anonymous maps), the page that keeps the needle left out.
int CountInMemory(const char* Needle, size_t Size)
{
  // Clears the low 12 bits to get the start of the needle's 4096-byte page, for example 0x12345678
  // becomes 0x12345000. The needle must lie within one page, or its tail would be searched as
  // well.
  const auto Page = reinterpret_cast<uintptr_t>(Needle) & ~uintptr_t(4095);
  QFile Maps("/proc/self/maps");
  // A result of -1 is neither above 0 nor equal to 0, so both checks of the caller fail when the
  // map cannot be read.
  if (!Maps.open(QIODevice::ReadOnly))
    return -1;
  int Found = 0;
  for (const QByteArray& Line : Maps.readAll().split('\n'))
  {
    const QList<QByteArray> Fields = Line.simplified().split(' ');
    // A line reads range, permissions, offset, device, inode and perhaps a path. Regions not
    // marked rw are skipped, as touching an unreadable one would crash, and the size check drops
    // the empty piece after the last newline.
    if (Fields.size() < 5 || !Fields[1].startsWith("rw"))
      continue;
    const QByteArray Path = Fields.value(5);
    // A region without a path is anonymous memory. Mapped files and other named regions are passed
    // over, except for the heap and stacks.
    if (!Path.isEmpty() && Path != "[heap]" && !Path.startsWith("[stack"))
      continue;
    const QList<QByteArray> Range = Fields[0].split('-');
    const uintptr_t Start = Range[0].toULongLong(nullptr, 16), End = Range[1].toULongLong(nullptr, 16);
    for (const char* At = reinterpret_cast<const char*>(Start); At < reinterpret_cast<const char*>(End);)
    {
      const void* Hit = memmem(At, size_t(reinterpret_cast<const char*>(End) - At), Needle, Size);
      if (!Hit)
        break;
      if ((reinterpret_cast<uintptr_t>(Hit) & ~uintptr_t(4095)) != Page)
        ++Found;
      // Goes on one byte after the hit, so overlapping copies count too, and a hit in the needle's
      // own page is stepped over without ending the scan.
      At = static_cast<const char*>(Hit) + 1;
    }
  }
  return Found;
}
}

// The statements' messages hold every value decrypted (a row read) or still plain (a value
// about to be written): once the connection is closed, freed memory holds no copy of one.
TEST_F(ValueEncryptionTest, NoDecryptedValueIsLeftInFreedMemoryAfterClose)
{
  // The canary is made in a page of its own, which the scan leaves out, and put together
  // there: no other copy of it exists unless the connection left one.
  void* Page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Page, MAP_FAILED);
  char* Canary = static_cast<char*>(Page);
  const size_t Size = 40;
  // Steps of 7 through 26 letters: I = 0 gives D, I = 1 gives K, and no letter comes twice within
  // 26 bytes. Such a run is unlikely to occur in memory by accident.
  for (size_t I = 0; I < Size; ++I)
    Canary[I] = char('A' + (I * 7 + 3) % 26);
  {
    QByteArray Value(Canary, qsizetype(Size));
    InsertName(42, Value);
    // The test's own heap copy has to be overwritten before it is freed, or the scan would find it
    // and blame the connection.
    ProcessHardening::WipeBytes(Value);
  }
  for (int Read = 0; Read < 3; ++Read)
  {
    TSQL& SQL = DB.PrepareReadSQL("select Name from Items where id=:P0");
    SQL.Params(0).SetAsInt64(42);
    SQL.ExecQuery();
    QByteArray Back = SQL.Fields(0).AsBytes();
    SQL.Close();
    // fromRawData wraps the canary's page without copying it, so the comparison leaves no further
    // copy behind.
    ASSERT_EQ(Back, QByteArray::fromRawData(Canary, qsizetype(Size)));
    ProcessHardening::WipeBytes(Back);
  }
  // The counter-check for the scan: it must find the value while the connection is open, otherwise
  // the 0 after Close would prove nothing.
  EXPECT_GT(CountInMemory(Canary, Size), 0) << "the open connection's row buffer holds it";
  DB.Close();
  EXPECT_EQ(CountInMemory(Canary, Size), 0);
  munmap(Page, 4096);
}

TEST(SQLLogTest, FullLogsWriteEveryTracedLineToTheSQLLog)
{
  ZelkTest::SettingsSandbox sandbox;
  // Switched on just around LogAdd and off again before the files are looked at.
  Params::SettingsLoaded = true;
  Params::Sync.FullLogs = true;
  Data::LogAdd("select 1 from traced");
  Params::SettingsLoaded = false;
  const QStringList logs = QDir(Params::LogsFolder).entryList({"SQL_*"});
  ASSERT_EQ(logs.size(), 1) << Params::LogsFolder.toStdString();
  // entryList gives bare names, and folder and name are joined directly, so LogsFolder has to end
  // with a separator.
  EXPECT_TRUE(ZelkTest::ReadFile(Params::LogsFolder + logs.first()).contains("select 1 from traced"));
}
}
