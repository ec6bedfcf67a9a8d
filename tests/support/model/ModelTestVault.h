#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/db/Database.h"

namespace ZelkTest
{
// The two kinds of vault every stored value has to survive.
enum class TVaultKind
{
  Plain,
  Encrypted,
};

// A new vault of this test, made by TDatabase::CreateDatabase and opened embedded the way the
// program opens it; with a master password (and cipher choice CryptoAlg) when one is given, so
// that every value goes to the file encrypted.
class TModelTestVault
{
public:
  // The master password of an encrypted vault of TVaultKind.
  static inline const QString EncryptedPassword = QStringLiteral("correct horse");

  explicit TModelTestVault(const QString& MasterPassword = QString(), int CryptoAlg = 0);
  explicit TModelTestVault(TVaultKind Kind);
  ~TModelTestVault();

  TDatabase& DB() { return FDatabase; }
  bool Encrypted() const { return !FPassword.isEmpty(); }
  const QString& Password() const { return FPassword; }
  QString FileName() const { return FFile; }

  // The first column of the first row as stored in the file: no decryption ("/*$NoCr*/").
  QByteArray RawValue(const QString& SQLText);
  // Inserts a password entry with that subject, public unless masks are given; its id.
  int64_t AddEntry(const QString& Subject, int64_t ReadAccess = -1, int64_t WriteAccess = -1);
  // Stores a password group with that title under the parent (0: at the top); its id.
  int64_t AddPassGroup(const QString& Title, int64_t Parent = 0);

private:
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FFile;
  QString FPassword;
  TDatabase FDatabase;
};

// A suite over both kinds of vault: INSTANTIATE_TEST_SUITE_P(Vaults, Suite, BothVaultKinds(),
// VaultKindName) names its runs "Plain" and "Encrypted".
inline auto BothVaultKinds()
{
  return ::testing::Values(TVaultKind::Plain, TVaultKind::Encrypted);
}
std::string VaultKindName(const ::testing::TestParamInfo<TVaultKind>& Info);
}
