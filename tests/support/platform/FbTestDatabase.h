#pragma once

#include "TestSupport.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"

// Test databases write without waiting for the disk (forced writes off): a test is about what
// is written, and a synchronous write per page made db tests wait on a busy disk for minutes.
// A process killed in the middle still leaves every written page to the system, so the tests of
// crash safety hold; only a power cut needs forced writes, and no test can cut the power.
void TurnOffForcedWrites(const QString& FileName);

// A fresh embedded database in the test's own folder, created with no default character set,
// with one read-write transaction at hand.
class TFbTestDatabase
{
public:
  TFbTestDatabase();
  ~TFbTestDatabase();

  QString FileName() const { return FFileName; }
  TFbDatabase DB;
  TFbTransaction TR{&DB};

  // Runs one statement in TR, starting TR when needed.
  void Exec(const QString& sql);

private:
  ZelkTest::TempDir FDir;
  QString FFileName;
};
