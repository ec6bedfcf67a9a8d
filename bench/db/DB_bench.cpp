#include <benchmark/benchmark.h>

#include <vector>

#include "TestSupport.h"
#include "foundation/crypto/CryptoAlgorithm.h"
#include "foundation/db/DB.h"

// 10,000 rows of five text columns (about 200 bytes a row) inserted and then read back in one
// transaction, plain and under a master password. Argument: -1 plain, else the cipher choice.
namespace
{
constexpr int Rows = 10000;

void BM_DBInsertSelect(benchmark::State& state)
{
  ZelkTest::TempDir dir;
  const QString file = dir.File("bench.zelk");
  {
    TFbDatabase create;
    create.DatabaseName = file;
    // Without forced writes the figures show the work of the program, not of the disk.
    create.Params = QStringList{"user_name=SYSDBA", "force_write=0"};
    create.CreateDatabase();
    create.Close();
  }
  TDB db;
  db.DBParams() = QStringList{"User_Name=SYSDBA"};
  db.Open(file);
  db.ExecSQLStrings(1,
                    "create table BenchRows (id integer not null, A varchar(60), B varchar(60), C varchar(60), "
                    "D varchar(60), E varchar(60))",
                    false);
  const int alg = static_cast<int>(state.range(0));
  if (alg >= 0)
    db.SetPassword("bench password", alg);

  // Text that does not shrink in the engine's record compression, as encrypted text never
  // does: otherwise the plain run would mostly measure smaller records.
  constexpr int Variants = 97;
  const int widths[5] = {30, 50, 40, 45, 35};
  std::vector<QByteArray> values[5];
  uint32_t seed = 12345;
  for (int c = 0; c < 5; ++c)
    for (int v = 0; v < Variants; ++v)
    {
      QByteArray text(widths[c], Qt::Uninitialized);
      for (char& ch : text)
      {
        seed = seed * 1103515245u + 12345u;
        ch = static_cast<char>('!' + (seed >> 16) % 90);
      }
      values[c].push_back(text);
    }
  for (auto _ : state)
  {
    db.StartTransaction(1);
    TSQL& insert = db.PrepareWriteSQL(1, "insert into BenchRows (id, A, B, C, D, E) values (:P0, :P1, :P2, :P3, :P4, :P5)");
    for (int row = 0; row < Rows; ++row)
    {
      insert.Params(0).SetAsInteger(row);
      for (int c = 0; c < 5; ++c)
        insert.Params(c + 1).SetAsBytes(values[c][(row + c) % Variants]);
      insert.ExecQuery();
    }
    TSQL& select = db.PrepareWriteSQL(1, "select id, A, B, C, D, E from BenchRows");
    select.ExecQuery();
    qsizetype bytes = 0;
    for (; !select.Eof(); select.Next())
      for (int c = 1; c <= 5; ++c)
        bytes += select.Fields(c).AsBytes().size();
    select.Close();
    if (bytes != Rows * 200)
      state.SkipWithError("rows read back wrong");
    db.CommitTransaction(1);

    state.PauseTiming();
    db.ExecWriteSQL(1, "delete from BenchRows", false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Rows);
}
}

BENCHMARK(BM_DBInsertSelect)->Arg(-1)->Arg(craRijndael_128)->Arg(craBlowfish)->Unit(benchmark::kMillisecond);
