/*
 * Builds a ready-to-use vault in a temporary folder and offers shortcuts to fill it and to look at
 * its stored bytes. The constructor copies the new vault, sets the password on the closed file if
 * there is one, and only then opens it. The other methods work through that one open database
 * until the destructor closes it.
 */
#include "ModelTestVault.h"

#include <stdexcept>

#include "ModelTestRows.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "model/types/PassGroupList.h"

namespace ZelkTest
{
TModelTestVault::TModelTestVault(const QString& MasterPassword, int CryptoAlg) : FPassword(MasterPassword)
{
  FFile = CopyOfNewVault(FDir.File("vault.zelk"));
  if (!FPassword.isEmpty())
    SetMasterPassword(FFile, FPassword, CryptoAlg);
  // Open gets a copy of the path, so FFile stays unchanged whatever Open does with its argument.
  QString Name = FFile;
  if (!FDatabase.Open(Name, FPassword))
    throw std::runtime_error(("the test vault does not open: " + FPrompt.Messages.join(" / ")).toStdString());
}

TModelTestVault::TModelTestVault(TVaultKind Kind)
  : TModelTestVault(Kind == TVaultKind::Encrypted ? EncryptedPassword : QString())
{
}

TModelTestVault::~TModelTestVault()
{
  // Closed here, while FDir and the file in it still exist.
  FDatabase.Close();
}

QByteArray TModelTestVault::RawValue(const QString& SQLText)
{
  TSQL& SQL = FDatabase.ExecReadSQL(SQLText + " /*$NoCr*/");
  // No row, a null and an empty value all come back as an empty array, so a test cannot tell them
  // apart by this result.
  const QByteArray Value = SQL.Eof() || SQL.Fields(0).IsNull() ? QByteArray() : SQL.Fields(0).AsBytes();
  SQL.Close();
  return Value;
}

int64_t TModelTestVault::AddEntry(const QString& Subject, int64_t ReadAccess, int64_t WriteAccess)
{
  const int64_t id = CreateID(itPassEntry);
  WriteRow(FDatabase,
           "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values(:P0,:P1,:P2,:P3)",
           [&](TSQL& SQL) {
             SQL.Params(0).SetAsInt64(id);
             SQL.Params(1).SetAsInt64(ReadAccess);
             SQL.Params(2).SetAsInt64(WriteAccess);
             SQL.Params(3).SetAsUTF8String(Subject);
           });
  return id;
}

int64_t TModelTestVault::AddPassGroup(const QString& Title, int64_t Parent)
{
  TPassGroupList Groups(FDatabase);
  TPassGroup* Group = Groups.AddNew();
  Group->SetTitle(Title);
  Group->SetidParent(Parent);
  Group->Store(false);
  // The id is read while Groups, the list that made the group, is still alive.
  return Group->GetidItem();
}

std::string VaultKindName(const ::testing::TestParamInfo<TVaultKind>& Info)
{
  return Info.param == TVaultKind::Plain ? "Plain" : "Encrypted";
}
}
