#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"

namespace ZelkTest
{
// A new vault of this test, made by TDatabase::CreateDatabase and opened embedded the way the
// program opens it; with a master password (cipher choice 0) when one is given, so that every
// value goes to the file encrypted.
class TModelTestVault
{
public:
  explicit TModelTestVault(const QString& MasterPassword = QString());
  ~TModelTestVault();

  TDatabase& DB() { return FDatabase; }
  bool Encrypted() const { return !FPassword.isEmpty(); }
  QString FileName() const { return FFile; }

  // The first column of the first row as stored in the file: no decryption ("/*$NoCr*/").
  QByteArray RawValue(const QString& SQLText);
  // Inserts a password entry with that subject, public unless masks are given; its id.
  int64_t AddEntry(const QString& Subject, int64_t ReadAccess = -1, int64_t WriteAccess = -1);

private:
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FFile;
  QString FPassword;
  TDatabase FDatabase;
};

// The two kinds of vault every stored value has to survive.
enum class TVaultKind
{
  Plain,
  Encrypted,
};
const char* VaultKindName(TVaultKind Kind);
}
