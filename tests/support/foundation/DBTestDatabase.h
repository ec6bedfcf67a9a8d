#pragma once

#include "TestSupport.h"
#include "foundation/db/DB.h"

// A fresh embedded vault-like database in the test's own folder (a copy of one made once per
// build): no default character set, the parameter and user rows the connection reads, and a
// table of every value kind.
//
//   DBParams (ID, PasswordHash, CryptoAlg)            one row, ID 77
//   Users (idUser, Name)                              SYSDBA is user 1
//   Items (id, Name varchar(200), Code char(8), Num, Created, Data blob, Note text blob)
class TDBTestDatabase
{
public:
  TDBTestDatabase();
  QString FileName() const { return FFileName; }
  // Opens a connection the way the program does.
  void Open(TDB& db) const;

private:
  ZelkTest::TempDir FDir;
  QString FFileName;
};
