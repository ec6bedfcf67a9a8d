/*
 * Makes a server vault from an SQL script, connects to it as SYSDBA and gives USER2 its grants,
 * all in the constructor, so that OpenAsUser can log in afterwards. Fields are added over the
 * administrator's connection and so do not depend on USER2's rights.
 */
#include "SharedVault.h"

#include <stdexcept>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "VaultTestSupport.h"
#include "foundation/db/DatabaseUsers.h"
#include "model/types/PassEntryList.h"

using namespace ZelkTest;

TSharedVault::TSharedVault(bool EditContField)
{
  // EditContField becomes 0 or 1 in the user's row and is passed to Grant below as well; the two
  // must agree.
  FRemote =
    ServedNewVault(FDir, QStringLiteral("create or alter user USER2 password 'second';\n"
                                        "insert into Users (idUser,Name,UserMask,ReadAccessMask,WriteAccessMask,"
                                        "FullAccess,UserActive,EditContField,EditNoteIcon) "
                                        "values (2,'USER2',2,2,2,0,1,%1,0);\n"
                                        "commit;\n")
                           .arg(int(EditContField)));
  FAdmin.DBParams() = QStringList{"user_name=SYSDBA", "password=" + TFirebirdServer::SYSDBAPassword};
  FAdmin.Open(FRemote);
  Data::Grant(FAdmin, "USER2", false, EditContField, false, false);
}

TDatabase& TSharedVault::OpenAsUser()
{
  if (!FUser.Open(FRemote, "USER2", "second", ""))
    throw std::runtime_error(("USER2 cannot open the vault: " + FPrompt.Messages.join(" / ")).toStdString());
  return FUser;
}

void TSharedVault::AddEntryField(const QString& Name)
{
  TPassEntryList List(FAdmin);
  // A negative result means the field was refused, and throwing here keeps Store from running.
  if (List.GetFields().AddField(Name, 0) < 0)
    throw std::runtime_error("The administrator cannot add the field " + Name.toStdString());
  List.GetFields().Store(false);
}
