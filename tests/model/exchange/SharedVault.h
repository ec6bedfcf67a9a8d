#pragma once

#include <QString>

#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"

// A vault on the test's Firebird server (the suite starts it) with a second user, USER2, who is
// not its administrator: the account exists on the server, its row in the vault and the grants
// the program gives a user. USER2 may edit field definitions only when asked to.
class TSharedVault
{
public:
  // Throws when the vault cannot be made or the administrator cannot connect.
  explicit TSharedVault(bool EditContField = false);

  // The administrator's connection, which leaves the program's access state alone.
  TDB& Admin() { return FAdmin; }
  // Opens the vault as USER2 the way the program opens it, so that the access state becomes
  // USER2's; throws when the open fails.
  TDatabase& OpenAsUser();
  // The administrator adds an entry field of that name; throws when it cannot.
  void AddEntryField(const QString& Name);

private:
  ZelkTest::TTestPrompt FPrompt;
  ZelkTest::TempDir FDir;
  QString FRemote;
  TDB FAdmin;
  TDatabase FUser;
};
