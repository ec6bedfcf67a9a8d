/*
 * Runs statements against a real Firebird test database and checks what TFbSQL sends, stores and
 * reads back, along with how TFbDatabase opens, closes and cancels. A statement goes from SetSQL
 * through Prepare and the binding of its parameters to ExecQuery, which already fetches the first
 * row; Next moves on until Eof. Values pass through hooks on the shared T.DB, which the tests
 * replace to count, capture or transform them. Execution needs an active transaction, and ending
 * it closes the result sets but leaves the statements prepared.
 */
#include "FbTestDatabase.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
class FbSQLTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    T.Exec("create table Items (id bigint not null primary key, Name varchar(40), Code char(4), "
           "Price numeric(9,2), Created timestamp, Data blob sub_type 0, Note blob sub_type 1)");
    // Firebird lets other statements use a new table only once its creation is committed; the
    // tests then work in the transaction started after it.
    T.TR.Commit();
    T.TR.StartTransaction();
  }

  TFbTestDatabase T;
};

TEST_F(FbSQLTest, TextParametersGoOutAsExactLengthTextAndComeBackAsStored)
{
  TFbSQL insert(&T.DB, &T.TR);
  insert.SetSQL("insert into Items (id, Name, Code) values (:P0, :P1, :P2)");
  insert.Prepare();
  ASSERT_EQ(insert.ParamCount(), 3);
  insert.Params(0).SetAsInt64(1);
  insert.Params(1).SetAsUTF8String(QString::fromUtf8("Grüße"));
  insert.Params(2).SetAsBytes("ab");

  std::vector<TFbSQLVar> seen;
  T.DB.BeforeSQLWrite = [&](TFbSQL& sql) { seen = sql.InputVars(); };
  insert.ExecQuery();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].SQLType, FbType::Text);
  // Five characters, of which ü and ß take two bytes each in UTF-8: 3 + 2 * 2 = 7.
  EXPECT_EQ(seen[1].SQLLen, 7u);  // the UTF-8 bytes, not the characters
  EXPECT_EQ(seen[2].SQLLen, 2u);
  EXPECT_EQ(seen[0].SQLType, FbType::Int64);

  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select Name, Code from Items where id=:P0");
  select.Prepare();
  select.Params(0).SetAsInt64(1);
  select.ExecQuery();
  ASSERT_FALSE(select.Eof());
  EXPECT_EQ(select.Fields(0).AsUTF8String(), QString::fromUtf8("Grüße"));
  EXPECT_EQ(select.FieldByName("CODE").AsBytes(), QByteArray("ab  "));  // CHAR keeps its padding
  EXPECT_FALSE(select.Next());
  EXPECT_TRUE(select.Eof());
}

TEST_F(FbSQLTest, EmptyTextAndNullStayApart)
{
  TFbSQL insert(&T.DB, &T.TR);
  insert.SetSQL("insert into Items (id, Name) values (:P0, :P1)");
  insert.Prepare();
  insert.Params(0).SetAsInt64(1);
  insert.Params(1).SetAsBytes("");
  insert.ExecQuery();
  insert.Params(0).SetAsInt64(2);
  insert.Params(1).Clear();
  insert.ExecQuery();
  insert.Params(0).SetAsInt64(3);  // never assigned since the last execution: still NULL
  insert.ExecQuery();

  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select id, Name, Name is null from Items order by id");
  // Without a Prepare before it, ExecQuery prepares the statement itself. It lands on the first
  // row, so the loop below tests Eof before it calls Next.
  select.ExecQuery();
  std::vector<std::pair<int64_t, bool>> rows;
  for (; !select.Eof(); select.Next())
    rows.emplace_back(select.Fields(0).AsInt64(), select.Fields(1).IsNull());
  EXPECT_EQ(rows, (std::vector<std::pair<int64_t, bool>>{{1, false}, {2, true}, {3, true}}));
}

// A blob holds no empty value: empty content stores NULL, whether it came as text, as bytes or
// from a stream.
TEST_F(FbSQLTest, EmptyContentOfABlobParameterStoresNull)
{
  TFbSQL insert(&T.DB, &T.TR);
  insert.SetSQL("insert into Items (id, Data, Note) values (:P0, :P1, :P2)");
  insert.Prepare();
  const std::function<void(TFbVar&)> binds[] = {
    [](TFbVar& p) { p.SetAsBytes(""); },
    [](TFbVar& p) { p.SetAsString(""); },
    [](TFbVar& p) { p.SetAsUTF8String(""); },
    [](TFbVar& p) {
      // The buffer is gone when this lambda returns, ahead of ExecQuery, so the parameter must be
      // done with the stream by the time LoadFromStream returns.
      QBuffer empty;
      empty.open(QIODevice::ReadOnly);
      p.LoadFromStream(&empty);
    },
  };
  int64_t id = 0;
  for (const auto& bind : binds)
  {
    insert.Params(0).SetAsInt64(++id);
    bind(insert.Params(1));
    bind(insert.Params(2));
    insert.ExecQuery();
  }
  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select count(*) from Items where Data is null and Note is null");
  select.ExecQuery();
  // Four ways of binding give four rows; the count reaches id, which is 4 by now, only if both
  // blob columns are NULL in all of them.
  EXPECT_EQ(select.Fields(0).AsInt64(), id);
}

TEST_F(FbSQLTest, NamedParametersRepeatAndSkipLiteralsAndComments)
{
  QStringList names;
  std::vector<int> places;
  // Colons inside the literal, the quoted name and the two comments stay as text. The other three
  // parameters become question marks, and places gives for each mark its index in names: :P0 is 0,
  // :P1 is 1, and :p0 matches P0 regardless of case, so it is 0 again.
  const QString text = TFbSQL::ParseParams(
    "select ':X', \"a:b\", :P0 /* :Y */ from Items -- :Z\n where id=:P1 or id=:p0", names, places);
  EXPECT_EQ(text, "select ':X', \"a:b\", ? /* :Y */ from Items -- :Z\n where id=? or id=?");
  EXPECT_EQ(names, (QStringList{"P0", "P1"}));
  EXPECT_EQ(places, (std::vector<int>{0, 1, 0}));

  T.Exec("insert into Items (id, Name) values (7, 'seven')");
  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select Name || ':P9' from Items where id=:P0 and id between :P0 and :P0");
  select.Prepare();
  // Three marks share one name, so one assignment fills them all; the quoted :P9 adds no parameter
  // and comes back as part of the text.
  ASSERT_EQ(select.ParamCount(), 1);
  select.ParamByName("P0").SetAsInt64(7);
  select.ExecQuery();
  ASSERT_FALSE(select.Eof());
  EXPECT_EQ(select.Fields(0).AsString(), "seven:P9");
}

TEST_F(FbSQLTest, NumbersDatesAndScaledValuesConvert)
{
  TFbSQL insert(&T.DB, &T.TR);
  insert.SetSQL("insert into Items (id, Price, Created) values (:P0, :P1, :P2)");
  insert.Prepare();
  insert.Params(0).SetAsInt64(int64_t(1) << 40);
  insert.Params(1).SetAsDouble(12.35);
  // Times count ten-thousandths of a second: 18 hours are 648,000,000 units, and the 5 units more,
  // half a millisecond, show that nothing is rounded away.
  insert.Params(2).SetAsTimestamp(ISC_TIMESTAMP{60018, 18 * 3600 * 10000 + 5});  // 2023-03-15 18:00
  insert.ExecQuery();

  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select id, Price, Created, cast(Created as date), extract(hour from Created) from Items");
  select.ExecQuery();
  EXPECT_EQ(select.Fields(0).AsInt64(), int64_t(1) << 40);
  // The column keeps two decimals, so the value is held as the integer 1235 with a scale; read as
  // an integer it loses its fraction and gives 12.
  EXPECT_EQ(select.Fields(1).AsBytes(), "12.35");
  EXPECT_DOUBLE_EQ(select.Fields(1).AsDouble(), 12.35);
  EXPECT_EQ(select.Fields(1).AsInt64(), 12);
  EXPECT_EQ(select.Fields(2).AsTimestamp().timestamp_date, ISC_DATE(60018));
  EXPECT_EQ(select.Fields(2).AsTimestamp().timestamp_time, ISC_TIME(18 * 3600 * 10000 + 5));
  EXPECT_EQ(select.Fields(3).AsTimestamp().timestamp_date, ISC_DATE(60018));
  EXPECT_EQ(select.Fields(3).AsTimestamp().timestamp_time, ISC_TIME(0));
  EXPECT_EQ(select.Fields(4).AsInteger(), 18);
}

TEST_F(FbSQLTest, BlobsRoundTripWholeThroughTheBufferHooks)
{
  QByteArray content = ZelkTest::PatternBytes(200000, 7);
  int writes = 0, reads = 0;
  // XOR with the same byte undoes itself, so the read hook restores what this one changed. Both
  // alter the buffer in place, and the size check shows that all 200000 bytes arrive in one call.
  T.DB.BeforeBufferWrite = [&](unsigned char* buffer, int size) {
    ++writes;
    EXPECT_EQ(size, content.size());
    for (int i = 0; i < size; ++i)
      buffer[i] ^= 0x5A;
  };
  T.DB.AfterBufferRead = [&](unsigned char* buffer, int size) {
    ++reads;
    for (int i = 0; i < size; ++i)
      buffer[i] ^= 0x5A;
  };

  TFbSQL insert(&T.DB, &T.TR);
  insert.SetSQL("insert into Items (id, Data, Note) values (:P0, :P1, :P2)");
  insert.Prepare();
  insert.Params(0).SetAsInt64(1);
  QBuffer source(&content);
  source.open(QIODevice::ReadOnly);
  source.seek(500);  // content is read from the start whatever the position
  insert.Params(1).LoadFromStream(&source);
  QBuffer empty;
  empty.open(QIODevice::ReadOnly);
  insert.Params(2).LoadFromStream(&empty);
  insert.ExecQuery();
  EXPECT_EQ(writes, 1);  // the empty stream made no blob

  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select Data, Note, Note is null from Items");
  select.ExecQuery();
  EXPECT_EQ(select.Fields(0).AsBytes(), content);
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(select.Fields(1).IsNull());
  EXPECT_EQ(select.Fields(2).AsInteger(), 1);

  // The raw stored bytes are the transformed ones.
  T.DB.AfterBufferRead = nullptr;
  // Running the select again fetches the blob afresh, now with no hook to turn it back.
  select.Close();
  select.ExecQuery();
  const QByteArray raw = select.Fields(0).AsBytes();
  ASSERT_EQ(raw.size(), content.size());
  EXPECT_EQ(char(raw[1] ^ 0x5A), content[1]);
}

// A value streamed in pieces is coded piece by piece in order, with the chain of the whole
// content: a stateful coder that runs on across the pieces gives the bytes the whole-content
// hook gives, either way round, at the piece edges and for a last piece of any length.
TEST_F(FbSQLTest, ABlobStreamedInPiecesIsCodedAsTheWholeContent)
{
  // Each byte is coded by its place in the value: a coder that started anew with a piece would
  // code it wrongly.
  const auto Code = [](unsigned char* buffer, int size, qint64& place) {
    // The place is taken by reference and moves on with the bytes, so the next call continues
    // where this one ended. The mask changes with it: byte 0 is XORed with 1, byte 1 with 8, and
    // byte 256 with 2, since 256 * 7 wraps to zero in a byte.
    for (int i = 0; i < size; ++i, ++place)
      buffer[i] ^= static_cast<unsigned char>(place * 7 + (place >> 8) + 1);
  };
  T.DB.BeforeBufferWrite = [&](unsigned char* buffer, int size) {
    qint64 place = 0;
    Code(buffer, size, place);
  };
  T.DB.AfterBufferRead = T.DB.BeforeBufferWrite;
  int coders = 0;
  T.DB.PieceWriteCoder = [&] {
    ++coders;
    // The place lives in the returned coder, so it lasts over the pieces of one value, and a new
    // coder starts again from zero.
    return TFbDatabase::TBufferHook([&Code, place = qint64(0)](unsigned char* buffer, int size) mutable {
      Code(buffer, size, place);
    });
  };
  T.DB.PieceReadCoder = T.DB.PieceWriteCoder;
  constexpr qsizetype Piece = TFbBlob::PieceSize;
  const auto streamOf = [](const QByteArray& content) {
    auto device = std::make_shared<QBuffer>();
    device->setData(content);
    device->open(QIODevice::ReadOnly);
    return device;
  };
  int64_t id = 0;
  for (const qsizetype size : {qsizetype(1), Piece - 1, Piece, Piece + 1, 3 * Piece + 77})
  {
    SCOPED_TRACE(size);
    const QByteArray content = ZelkTest::PatternBytes(size, 3, 11);
    TFbSQL insert(&T.DB, &T.TR);
    insert.SetSQL("insert into Items (id, Data, Note) values (:P0, :P1, :P2)");
    insert.Prepare();
    insert.Params(0).SetAsInt64(++id);
    const auto streamed = streamOf(content);
    streamed->seek(size / 2);  // streamed from its start whatever the position
    // The same content goes into Data by pieces and into Note as a whole, so reading both columns
    // in pieces below covers either way of writing.
    insert.Params(1).LoadFromDevice(streamed);
    QBuffer whole;
    whole.setData(content);
    whole.open(QIODevice::ReadOnly);
    insert.Params(2).LoadFromStream(&whole);
    // The read coder counts into the same variable, so it is zeroed right before the insert and
    // checked before anything is read: one coder for the streamed parameter, none for the one
    // loaded whole.
    coders = 0;
    insert.ExecQuery();
    EXPECT_EQ(coders, 1);
    EXPECT_EQ(streamed.use_count(), 1) << "the statement let the device go once it ran";
    EXPECT_TRUE(insert.Params(1).IsNull());

    TFbSQL select(&T.DB, &T.TR);
    select.SetSQL("select Data, Note from Items where id=:P0");
    select.Prepare();
    select.Params(0).SetAsInt64(id);
    select.ExecQuery();
    EXPECT_EQ(select.Fields(0).AsBytes(), content) << "written in pieces, read whole";
    for (const int column : {0, 1})
    {
      QByteArray read;
      QList<qsizetype> sizes;
      select.Fields(column).ReadPieces([&](const char* piece, qsizetype length) {
        read.append(piece, length);
        sizes << length;
      });
      EXPECT_EQ(read, content) << "column " << column << " read in pieces";
      // All pieces but the last must be full: the largest case reads as three full pieces and one
      // of 77 bytes, while a value that fits one piece has nothing to compare here.
      for (qsizetype i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], Piece);
    }
  }

  // Whole-content hooks without piece coders still code the value as a whole either way.
  T.DB.PieceWriteCoder = nullptr;
  T.DB.PieceReadCoder = nullptr;
  {
    const QByteArray content = ZelkTest::PatternBytes(2 * Piece + 9, 5);
    TFbSQL insert(&T.DB, &T.TR);
    insert.SetSQL("insert into Items (id, Data) values (:P0, :P1)");
    insert.Prepare();
    insert.Params(0).SetAsInt64(++id);
    // The handle passed is a temporary, so the parameter's own share must keep the device alive
    // until ExecQuery reads it.
    insert.Params(1).LoadFromDevice(streamOf(content));
    insert.ExecQuery();
    TFbSQL select(&T.DB, &T.TR);
    select.SetSQL("select Data from Items where id=:P0");
    select.Prepare();
    select.Params(0).SetAsInt64(id);
    select.ExecQuery();
    EXPECT_EQ(select.Fields(0).AsBytes(), content);
    QByteArray read;
    select.Fields(0).ReadPieces([&](const char* piece, qsizetype length) { read.append(piece, length); });
    EXPECT_EQ(read, content);
  }

  // An empty device makes the parameter NULL, as an empty stream does; only a blob streams.
  TFbSQL insert(&T.DB, &T.TR);
  insert.SetSQL("insert into Items (id, Data, Name) values (:P0, :P1, :P2)");
  insert.Prepare();
  insert.Params(0).SetAsInt64(++id);
  const auto empty = streamOf({});
  insert.Params(1).LoadFromDevice(empty);
  EXPECT_TRUE(insert.Params(1).IsNull());
  EXPECT_THROW(insert.Params(2).LoadFromDevice(empty), EFbError);
}

TEST_F(FbSQLTest, WriteHookSeesInsertUpdateAndReturningButNotOtherStatements)
{
  // Inserted before the hook is set, so it is not recorded; it gives the update a row to change.
  // The inserts below take the ids 2 to 4, as they share one transaction and the primary key
  // allows no duplicate.
  T.Exec("insert into Items (id, Name) values (1, 'a')");
  std::vector<TFbSQL::TSQLType> hooked;
  T.DB.BeforeSQLWrite = [&](TFbSQL& sql) { hooked.push_back(sql.SQLType()); };
  const struct
  {
    const char* Text;
    bool Hooked;
  } cases[] = {
    {"insert into Items (id, Name) values (2, :P0)", true},
    {"update Items set Name=:P0 where id=1", true},
    {"insert into Items (id, Name) values (3, :P0) returning id", true},
    {"update or insert into Items (id, Name) values (4, :P0) matching (id)", true},
    {"delete from Items where Name=:P0", false},
    {"select id from Items where Name=:P0", false},
  };
  for (const auto& c : cases)
  {
    hooked.clear();
    TFbSQL sql(&T.DB, &T.TR);
    sql.SetSQL(c.Text);
    sql.Prepare();
    sql.Params(0).SetAsBytes("x");
    sql.ExecQuery();
    EXPECT_EQ(!hooked.empty(), c.Hooked) << c.Text;
  }
}

TEST_F(FbSQLTest, ReadHookRunsOncePerFetchedRow)
{
  for (int i = 1; i <= 3; ++i)
    T.Exec(QString("insert into Items (id, Name) values (%1, 'n%1')").arg(i));
  int rows = 0;
  T.DB.AfterSQLRead = [&](TFbSQL&) { ++rows; };
  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select Name from Items order by id");
  select.ExecQuery();
  EXPECT_EQ(rows, 1);  // the first row comes with the execution
  // Two further fetches bring the count to 3; the last Next finds no row and must not run the
  // hook.
  while (select.Next())
    ;
  EXPECT_EQ(rows, 3);
}

TEST_F(FbSQLTest, EndingTheTransactionClosesItsResultSetsButKeepsThemPrepared)
{
  T.Exec("insert into Items (id) values (1)");
  TFbSQL select(&T.DB, &T.TR);
  select.SetSQL("select id from Items");
  select.ExecQuery();
  ASSERT_TRUE(select.Open());
  // Taken before the commit, so that an unchanged count at the end shows the second run used the
  // statement already prepared.
  const uint64_t prepares = T.DB.PrepareCount();
  T.TR.Commit();
  EXPECT_FALSE(select.Open());
  EXPECT_TRUE(select.Prepared());
  T.TR.StartTransaction();
  select.ExecQuery();
  EXPECT_EQ(select.Fields(0).AsInteger(), 1);
  EXPECT_EQ(T.DB.PrepareCount(), prepares);
}

TEST_F(FbSQLTest, ClientErrorsCarryTheServersMessage)
{
  TFbSQL sql(&T.DB, &T.TR);
  sql.SetSQL("select nothing from Nowhere");
  try
  {
    sql.Prepare();
    FAIL() << "prepared a statement on a missing table";
  }
  catch (const EFbError& e)
  {
    // Firebird folds unquoted names to upper case, so the message names the table as NOWHERE.
    EXPECT_TRUE(e.Message().contains("NOWHERE")) << e.Message().toStdString();
    EXPECT_NE(e.Code(), 0);
  }

  TFbSQL insert(&T.DB, &T.TR);
  insert.SetSQL("insert into Items (id, Name) values (1, :P0)");
  insert.Prepare();
  insert.Params(0).SetAsBytes(QByteArray(41, 'x'));  // one byte over the column
  EXPECT_THROW(insert.ExecQuery(), EFbError);

  T.TR.Commit();
  EXPECT_THROW(insert.ExecQuery(), EFbError);  // no active transaction
}

TEST(FbDatabaseTest, NamesWithoutServerPartAreLocal)
{
  // A colon alone does not make a name remote: /data/a:b/vault.zelk has one inside a folder name
  // and is local, while server/3051: puts a host and port before the path.
  const struct
  {
    const char* Name;
    bool Local;
  } cases[] = {
    {"/var/lib/vault.zelk", true},
    {"/data/a:b/vault.zelk", true},
    {"vault.zelk", true},
    {"server:/var/lib/vault.zelk", false},
    {"server/3051:/var/lib/vault.zelk", false},
    {"inet://server/vault", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TFbDatabase::IsLocalName(c.Name), c.Local) << c.Name;
}

TEST(FbDatabaseTest, OpeningAMissingFileFailsWithTheClientsMessage)
{
  ZelkTest::TempDir dir;
  TFbDatabase db;
  db.DatabaseName = dir.File("missing.zelk");
  try
  {
    db.Open();
    FAIL() << "opened a missing file";
  }
  catch (const EFbError& e)
  {
    EXPECT_TRUE(e.Message().startsWith("I/O error")) << e.Message().toStdString();
  }
  EXPECT_FALSE(db.Connected());
}

// The engine's page cache of a file it opens follows a "cache_pages" line; the next opening
// without one has the default again, and a line without a usable number opens nothing.
TEST(FbDatabaseTest, CachePagesLineSizesTheEnginesCacheForThatOpening)
{
  TFbTestDatabase T;
  // Asks in a transaction of its own, which is gone on return together with the statement, so the
  // connection can be closed and reopened between calls. The statement is declared later and thus
  // destroyed first, while its transaction still exists.
  const auto Buffers = [&T] {
    TFbTransaction tr(&T.DB);
    tr.StartTransaction();
    TFbSQL sql(&T.DB, &tr);
    sql.SetSQL("select mon$page_buffers from mon$database");
    sql.ExecQuery();
    return sql.Fields(0).AsInteger();
  };
  const int Default = Buffers();
  T.DB.Close();
  // The lines the test database needs are kept aside, so that the openings below start from the
  // same base and no earlier cache line lingers.
  const QStringList Plain = T.DB.Params;

  T.DB.Params = Plain + QStringList{"cache_pages=3000"};
  T.DB.Open();
  EXPECT_EQ(Buffers(), 3000);
  T.DB.Close();
  T.DB.Params = Plain;
  T.DB.Open();
  EXPECT_EQ(Buffers(), Default);
  T.DB.Close();

  // An empty value, a word, a number that is too small and a negative one are all refused. The
  // connection is closed beforehand, as the lines take effect on opening.
  for (const char* Bad : {"cache_pages=", "cache_pages=many", "cache_pages=10", "cache_pages=-5000"})
  {
    T.DB.Params = Plain + QStringList{Bad};
    EXPECT_THROW(T.DB.Open(), EFbError) << Bad;
    EXPECT_FALSE(T.DB.Connected()) << Bad;
  }
}

TEST(FbDatabaseTest, CreatedDatabaseHasNoDefaultCharacterSet)
{
  TFbTestDatabase T;
  TFbSQL sql(&T.DB, &T.TR);
  T.TR.StartTransaction();
  // A database without a default character set may hold NULL here, which coalesce turns into NONE;
  // trimming drops any padding of the system column.
  sql.SetSQL("select coalesce(rdb$character_set_name, 'NONE') from rdb$database");
  sql.ExecQuery();
  EXPECT_EQ(sql.Fields(0).AsString().trimmed(), "NONE");
}
}

// A statement another thread runs ends with the engine's cancel error once cancelled, long before
// it would have finished; the connection stays usable. Cancelling is repeated until the thread
// ends, since a request before the statement has started finds nothing to cancel.
TEST(FbDatabaseTest, CancelOperationEndsTheRunningStatementOfAnotherThread)
{
  TFbTestDatabase T;
  T.DB.CancelOperation();  // nothing running: no error
  T.TR.StartTransaction();
  TFbSQL sql(&T.DB, &T.TR);
  // Millions of rows to count: seconds of work the cancel cuts short.
  sql.SetSQL("select count(*) from rdb$types a, rdb$types b, rdb$types c");
  // Ends the cancelling loop below. It is set after the catch block, so the loop also stops when
  // the statement runs to completion; error is then empty and the check on it fails.
  std::atomic<bool> ended = false;
  QString error;
  std::thread worker([&] {
    try
    {
      sql.ExecQuery();
    }
    catch (const EFbError& e)
    {
      error = e.Message();
    }
    ended = true;
  });
  while (!ended)
  {
    T.DB.CancelOperation();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only after the join may this thread read error, and destroying a thread that was not joined
  // would end the program.
  worker.join();
  EXPECT_TRUE(error.contains("cancel", Qt::CaseInsensitive)) << "finished uncancelled: " << error.toStdString();

  // The same statement object takes a new text after the cancelled run; rdb$database holds exactly
  // one row, so a working connection answers 1.
  sql.Close();
  sql.SetSQL("select count(*) from rdb$database");
  sql.ExecQuery();
  EXPECT_EQ(sql.Fields(0).AsInt64(), 1);
}
