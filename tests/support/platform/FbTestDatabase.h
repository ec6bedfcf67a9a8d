#pragma once

#include "TestSupport.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"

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
