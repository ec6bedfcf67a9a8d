#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "mail/setup/ServerChecks.h"

// The servers and sign-ins the account wizard's pages hold, copied from its fields when the
// check starts: the check runs on a thread of its own and never reads a widget.
struct TCredCheckFields
{
  // 1: the incoming page (which goes on to the outgoing server once signed in), 2: the outgoing.
  int Page = 1;
  // The incoming protocol: true IMAP, false POP3.
  bool IMAP = true;
  QString InHost, InPort, InLogin, InPassword;
  int InSecurity = 0;
  QString OutHost, OutPort, OutLogin, OutPassword;
  int OutSecurity = 0;
};

struct TCredCheckResult
{
  bool CheckedIn = false;
  bool CheckedOut = false;
  // The last server probed did not answer as a mail server.
  bool BadServer = false;
  // The part of the login before "@" that signed in where the whole login did not; empty when
  // the whole login did (or neither).
  QString TestLogin, TestOutLogin;
  bool NoConnection = false;
};

// The tests a check runs; the real ones by default, scripted in tests.
struct TCredCheckTests
{
  std::function<bool(const QString& Host, int Port, int Security, const QString& Login, const QString& Password)> IMAP,
    POP3, SMTP;
  static TCredCheckTests Real(const ServerChecks::TPrepare& Prepare = {});
};

// Probes the page's server, then signs in with the whole login and, when that fails, with its
// part before "@"; from the incoming page it goes on to the outgoing server once signed in.
TCredCheckResult RunCredentialCheck(const TCredCheckFields& Fields, const TCredCheckTests& Tests);

// What the wizard does with a check's result on a page.
struct TCredCheckOutcome
{
  // Ask first whether to go on without the test (no connection); a No ends there.
  bool AskNoConnection = false;
  // A message to show (language text number), or 0.
  int MessageText = 0;
  // Logins to put into the fields, when not empty.
  QString InLogin, OutLogin;
  // Pages to move on: 0 stays.
  int PagesOn = 0;
};
TCredCheckOutcome CredCheckOutcome(int Page, const TCredCheckResult& Result);

// Runs a check on a thread of its own and calls Done on the main thread with the result, unless
// Context went first (a wizard closed meanwhile gets nothing).
void StartCredentialCheck(const TCredCheckFields& Fields, const TCredCheckTests& Tests, QObject* Context,
                          std::function<void(const TCredCheckResult&)> Done);
