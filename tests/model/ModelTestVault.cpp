/*
 * Builds a throwaway vault for a test: a new vault file is copied into a temporary folder, given a
 * master password if wanted, and opened. Helpers then add entries and read values as stored.
 */
#include "ModelTestVault.h"

#include <stdexcept>

#include "foundation/core/ItemID.h"

namespace ZelkTest
{
TModelTestVault::TModelTestVault(const QString& MasterPassword) : FPassword(MasterPassword)
{
  FFile = CopyOfNewVault(FDir.File("vault.zelk"));
  // The password is set on the closed file, and Open is then given the same one. Without a
  // password the vault stays plain.
  if (!FPassword.isEmpty())
    SetMasterPassword(FFile, FPassword, 0);
  QString Name = FFile;
  if (!FDatabase.Open(Name, FPassword))
    throw std::runtime_error(("the test vault does not open: " + FPrompt.Messages.join(" / ")).toStdString());
}

TModelTestVault::~TModelTestVault()
{
  FDatabase.Close();
}

QByteArray TModelTestVault::RawValue(const QString& SQLText)
{
  TSQL& SQL = FDatabase.ExecReadSQL(SQLText + " /*$NoCr*/");
  // No row and a null value both come back as an empty array. The bytes are taken before Close.
  const QByteArray Value = SQL.Eof() || SQL.Fields(0).IsNull() ? QByteArray() : SQL.Fields(0).AsBytes();
  SQL.Close();
  return Value;
}

int64_t TModelTestVault::AddEntry(const QString& Subject, int64_t ReadAccess, int64_t WriteAccess)
{
  const int64_t id = CreateID(itPassEntry);
  FDatabase.StartTransaction(1);
  TSQL& SQL = FDatabase.PrepareWriteSQL(
    1, "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values(:P0,:P1,:P2,:P3)");
  SQL.Params(0).SetAsInt64(id);
  SQL.Params(1).SetAsInt64(ReadAccess);
  SQL.Params(2).SetAsInt64(WriteAccess);
  SQL.Params(3).SetAsUTF8String(Subject);
  SQL.ExecQuery();
  FDatabase.CommitTransaction(1);
  return id;
}

const char* VaultKindName(TVaultKind Kind)
{
  return Kind == TVaultKind::Plain ? "Plain" : "Encrypted";
}
}
