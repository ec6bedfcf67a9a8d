#pragma once

#include <QString>
#include <cstdint>

#include "mail/setup/ProviderDetection.h"

class TMailAccount;
class TMailAccountList;

// What the account wizard's pages hold when Finish is pressed, copied from its fields so that
// the store never reads a widget.
struct TWizardAccountFields
{
  TCheckResultType Kind = crtNone;
  // The tag of the chosen protocol item: bit 0 set for IMAP, 2 or more for OAuth, 5 for the
  // Microsoft Graph mail service.
  int ProtocolTag = 1;
  QString AccountName;
  QString UserName;
  QString Email;
  QString InServer;
  int InSSL = 2;
  QString InPort;
  QString InLogin;
  QString InPass;
  QString OutServer;
  int OutSSL = 2;
  QString OutPort;
  bool OutAuth = true;
  QString OutLogin;
  QString OutPass;
  // Only a POP3 account can use the shared local folders.
  bool UseGlobalFolders = false;
};

// The protocol item tag of the Microsoft Graph mail service.
constexpr int ExchangeProtocolTag = 5;

// Stores a new account from the fields: the account, its default identity and its outgoing
// server, and a POP3 account's default folders, all in one write transaction. When anything
// fails nothing of the account is stored, the account leaves the list and the error is raised,
// so that a corrected second Finish stores a fresh account instead of updating rows that were
// rolled back. The shared local-folders account a POP3 account asks for is made beforehand.
TMailAccount* StoreWizardAccount(TMailAccountList& Accounts, const TWizardAccountFields& Fields);
