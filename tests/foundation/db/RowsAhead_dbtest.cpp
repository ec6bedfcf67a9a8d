#include "DBTestDatabase.h"
#include "foundation/crypto/CryptoAlgorithm.h"
#include "foundation/db/DB.h"
#include "foundation/db/RowsAhead.h"
#include "foundation/db/StatementCloser.h"

#include <gtest/gtest.h>

// A select's rows read by a thread on a connection of its own and handed over as they come:
// what the caller's statement then reads is what it would have read running the select itself.
namespace
{
const QString Select = QStringLiteral("select id,Name,Code,Num,Created,Data,Note from Items order by id");

class RowsAheadTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Vault.Open(DB);
    DB.SetPassword("secret", craRijndael_128);
  }

  // Rows First… First+Count-1: every kind of value, each column NULL in some row, blobs now
  // empty, now longer than a batch's usual room for a row.
  void Insert(int First, int Count)
  {
    DB.StartTransaction(1);
    TSQL& SQL = DB.PrepareWriteSQL(1, "insert into Items (id,Name,Code,Num,Created,Data,Note) "
                                      "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)");
    for (int ID = First; ID < First + Count; ++ID)
    {
      SQL.Params(0).SetAsInt64(ID);
      for (int Column = 1; Column <= 6; ++Column)
        SQL.Params(Column).Clear();
      if (ID % 7 != 1)
        SQL.Params(1).SetAsBytes(QByteArray("name ") + QByteArray::number(ID) + QByteArray(ID % 50, 'n'));
      if (ID % 7 != 2)
        SQL.Params(2).SetAsBytes(QByteArray::number(ID % 1000).rightJustified(8, '0'));
      if (ID % 7 != 3)
        SQL.Params(3).SetAsInt64(ID % 2 ? -ID : ID * 1000);
      if (ID % 7 != 4)
        SQL.Params(4).SetAsTimestamp(ISC_TIMESTAMP{static_cast<ISC_DATE>(50000 + ID), static_cast<ISC_TIME>(ID * 997)});
      if (ID % 7 != 5)
        SQL.Params(5).SetAsBytes(QByteArray(ID % 3 == 0 ? 3000 + ID : ID % 20, static_cast<char>(ID)));
      if (ID % 7 != 6)
        SQL.Params(6).SetAsBytes("a note of row " + QByteArray::number(ID));
      SQL.ExecQuery();
    }
    DB.CommitTransaction(1);
  }

  TDBTestDatabase Vault;
  TDB DB;
};

// Reads Rows and the select run here side by side; every column of every row the same.
void ExpectTheRowsReadHere(TDB& DB, TFbSQL& Rows, int Expected)
{
  TSQL& Here = DB.ExecReadSQL(Select);
  TStatementCloser Closer(Here);
  ASSERT_EQ(Rows.FieldCount(), Here.FieldCount());
  int Count = 0;
  for (; !Here.Eof(); Here.Next(), Rows.Next(), ++Count)
  {
    ASSERT_FALSE(Rows.Eof()) << Count;
    for (int Column = 0; Column < Here.FieldCount(); ++Column)
    {
      SCOPED_TRACE(testing::Message() << "row " << Count << " column " << Column);
      EXPECT_EQ(Rows.Fields(Column).Name(), Here.Fields(Column).Name());
      EXPECT_EQ(Rows.Fields(Column).IsNull(), Here.Fields(Column).IsNull());
      // The time stamp has no text form; it is compared below.
      if (Column != 4)
      {
        EXPECT_EQ(Rows.Fields(Column).AsBytes(), Here.Fields(Column).AsBytes());
      }
    }
    EXPECT_EQ(Rows.Fields(3).AsInt64(), Here.Fields(3).AsInt64());
    const ISC_TIMESTAMP Stamp = Rows.Fields(4).AsTimestamp(), HereStamp = Here.Fields(4).AsTimestamp();
    EXPECT_EQ(Stamp.timestamp_date, HereStamp.timestamp_date);
    EXPECT_EQ(Stamp.timestamp_time, HereStamp.timestamp_time);
    EXPECT_EQ(Rows.Fields(1).AsUTF8String(), Here.Fields(1).AsUTF8String());
  }
  EXPECT_TRUE(Rows.Eof());
  EXPECT_FALSE(Rows.Next());
  EXPECT_EQ(Count, Expected);
}

TEST_F(RowsAheadTest, TheRowsReadAheadAreTheRowsTheSelectGivesHere)
{
  // No row, one, and more than a batch holds (the rows come in several), the values encrypted
  // in the file and decrypted by the thread's connection.
  struct TCase
  {
    int Add;
    int Total;
  };
  int Next = 1;
  for (const TCase C : {TCase{0, 0}, TCase{1, 1}, TCase{299, 300}})
  {
    SCOPED_TRACE(C.Total);
    Insert(Next, C.Add);
    Next += C.Add;
    TRowsAhead Ahead(DB, Select);
    TFbSQL Rows;
    ASSERT_TRUE(Ahead.Read(Rows));
    EXPECT_TRUE(Rows.ReadsRows());
    ExpectTheRowsReadHere(DB, Rows, C.Total);
    // The rows are handed over once.
    TFbSQL Again;
    EXPECT_FALSE(Ahead.Read(Again));
    EXPECT_FALSE(Again.ReadsRows());
  }
}

TEST_F(RowsAheadTest, ASelectTheThreadCannotRunLeavesTheReadingToTheCaller)
{
  Insert(1, 3);
  for (const QString& Text : {QStringLiteral("select id from NoSuchTable"), QStringLiteral("select nonsense")})
  {
    SCOPED_TRACE(Text.toStdString());
    TRowsAhead Ahead(DB, Text);
    TFbSQL Rows;
    EXPECT_FALSE(Ahead.Read(Rows));
    EXPECT_FALSE(Rows.ReadsRows());
    EXPECT_TRUE(Rows.Eof());
  }
}

TEST_F(RowsAheadTest, RowsCutShortSayTheyAreLostAfterTheRowsThatCame)
{
  Insert(1, 300);
  // The whole rows, as a thread hands them over: three batches.
  TFbRows Whole;
  {
    TSQL& SQL = DB.ExecReadSQL(Select);
    TStatementCloser Closer(SQL);
    const std::atomic<bool> Go{false};
    SQL.SpoolRows(Whole, Go);
  }
  ASSERT_TRUE(Whole.WaitDescribed());
  TFbRows::TBatch First;
  ASSERT_TRUE(Whole.Take(First));
  const size_t FirstRows = First.Rows;
  ASSERT_GT(FirstRows, 0u);
  ASSERT_LT(FirstRows, 300u);

  // The first batch came, then the reading failed.
  auto Cut = std::make_shared<TFbRows>();
  Cut->Describe(Whole.Columns(), Whole.MessageLength());
  Cut->Put(std::move(First));
  Cut->Fail("the engine said no");
  // A failure drops the rows not yet taken: the reader learns at once that they are lost.
  TFbSQL Rows;
  try
  {
    Rows.ReadRows(Cut);
    ADD_FAILURE() << "rows cut short were read";
  }
  catch (const EFbRowsLost& Error)
  {
    EXPECT_TRUE(Error.Message().contains("the engine said no")) << Error.Message().toStdString();
  }
  EXPECT_FALSE(Rows.ReadsRows());
  EXPECT_TRUE(Rows.Eof());

  // The reading failed before the columns were known.
  auto Early = std::make_shared<TFbRows>();
  Early->Fail("no connection");
  EXPECT_FALSE(Rows.ReadRows(Early));

  // Rows that stopped short after the reader took some: it had them, then learns the rest is
  // lost.
  TFbRows Again;
  {
    TSQL& SQL = DB.ExecReadSQL(Select);
    TStatementCloser Closer(SQL);
    const std::atomic<bool> Go{false};
    SQL.SpoolRows(Again, Go);
  }
  auto Late = std::make_shared<TFbRows>();
  Late->Describe(Again.Columns(), Again.MessageLength());
  TFbRows::TBatch Batch;
  ASSERT_TRUE(Again.Take(Batch));
  Late->Put(std::move(Batch));
  TFbSQL Taken;
  ASSERT_TRUE(Taken.ReadRows(Late));
  for (size_t Row = 1; Row < FirstRows; ++Row)
    ASSERT_TRUE(Taken.Next());
  EXPECT_EQ(Taken.Fields(0).AsInt64(), static_cast<int64_t>(FirstRows));
  Late->Fail("stopped");
  EXPECT_THROW(Taken.Next(), EFbRowsLost);
  EXPECT_TRUE(Taken.Eof());
}

TEST_F(RowsAheadTest, AReadingNobodyTakesStopsWithItsOwner)
{
  Insert(1, 300);
  // Left at once, while the thread attaches or reads: the owner waits only for the row at hand.
  for (int Round = 0; Round < 3; ++Round)
  {
    TRowsAhead Ahead(DB, Select);
  }
  // A reading still goes through to its end after those.
  TRowsAhead Ahead(DB, Select);
  TFbSQL Rows;
  ASSERT_TRUE(Ahead.Read(Rows));
  ExpectTheRowsReadHere(DB, Rows, 300);
}
}
