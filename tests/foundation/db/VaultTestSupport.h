#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <initializer_list>

#include "TestSupport.h"
#include "foundation/core/Prompt.h"

class TDatabase;
class TDB;

// Helpers of the tests that create and open vaults.
namespace ZelkTest
{
// Answers the prompts of the code under test from queues and records what was shown. Installed
// for its lifetime.
class TTestPrompt : public IPrompt
{
public:
  TTestPrompt();
  ~TTestPrompt() override;

  int MessageBox(const QString& Text, const QString& Caption, int Flags) override;
  bool InputPassword(const QString& Prompt, QString& Password, const QString& Caption) override;
  bool InputLogin(const QString& Caption, QString& Login, QString& Password, bool& Remember) override;
  bool ShowMessage(const QString& Caption, const QString& Text, bool& Show) override;

  std::deque<int> MessageAnswers;       // empty: OK for MB_OK, Cancel otherwise
  std::deque<QString> PasswordAnswers;  // empty: the password prompt is cancelled
  QStringList LoginAnswer;              // login, password, "remember" or not; empty: cancelled
  QStringList Messages;                 // every text shown, in order
  QStringList MessageCaptions;          // caption and flags of each message box, in order
  QList<int> MessageFlags;
  int PasswordPrompts = 0;

private:
  IPrompt* FPrevious;
};

// While it lives, language text n reads "T<n>", and the texts that take values read
// "T<n> %s %s %d %d", so tests can tell which text was shown and with what. MoreTexts are
// further plain texts a test needs.
class TTestLanguage
{
public:
  explicit TTestLanguage(std::initializer_list<int> MoreTexts = {});
  ~TTestLanguage();

private:
  TempDir FDir;
};

// While it lives, the code page of plain texts is Page, in the setting and on the connections
// already open (as a vault shared with a Windows installation may choose); then the one before.
class TScopedCodePage
{
public:
  explicit TScopedCodePage(const QString& Page);
  ~TScopedCodePage();

private:
  QString FSaved;
};

// Lets queued calls (event alerts among them) run until Done() holds or the time is up; returns
// Done(). The limit only bounds a failing test.
bool WaitUntil(const std::function<bool()>& Done, int Milliseconds = 20000);

// An alert listener only reports what is posted after the engine's first answer to it, which
// comes at a moment of the engine's choosing: posts "TAGCOLORS" through Writer until one comes
// back. Call it after the test's own handlers are added (adding names restarts the listener).
void ArmEventAlerts(TDatabase& Database, TDB& Writer);

// A new vault made by TDatabase::CreateDatabase once per test program, copied for each test.
QString CopyOfNewVault(const QString& Target);

// Opens a connection of the test's own to a closed vault, with the embedded engine's login.
void OpenVault(TDB& DB, const QString& Vault);

// Sets a master password on a closed vault the way a password change leaves it (check value,
// cipher choice, every value encrypted) and stores one password entry whose packed field data
// is "000003210005hello" in plain text.
void SetMasterPassword(const QString& Vault, const QString& Password, int CryptoAlg);
}
