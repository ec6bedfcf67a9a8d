/*
 * Checks the wizard's servers and logins and decides what the wizard does next. RunCredentialCheck
 * probes a server with empty credentials, then signs in through SignIn, and from the incoming page
 * goes on to the outgoing server. Its tests are passed in as functions, so the flow does not
 * depend on real connections. CredCheckOutcome turns the result into a message, corrected logins
 * and a page move without any network access. StartCredentialCheck runs the check, but not that
 * decision, on another thread.
 */
#include "mail/setup/CredentialCheck.h"

#include "mail/setup/BackgroundCheck.h"

namespace
{
constexpr int ServerNotFoundText = /*lang*/ 6647;
constexpr int SignInFailedText = /*lang*/ 6649;

QString LocalPart(const QString& Login)
{
  const qsizetype At = Login.indexOf(u'@');
  return At < 0 ? QString() : Login.left(At);
}

int PortOf(const QString& Text)
{
  bool Ok = false;
  const int Port = Text.trimmed().toInt(&Ok);
  // Unreadable text becomes 0. Unlike AccountRules::PortOf there is no default and no range check,
  // so the number goes to the test as typed.
  return Ok ? Port : 0;
}

// Signs in with Login, then with its local part; Tried gets the local part while it is the one
// that might still be needed.
template <class TTest>
bool SignIn(const TTest& Test, const QString& Login, const QString& Password, QString& Tried)
{
  // Set before the first test and cleared only when the whole login works, so it still holds the
  // local part when both attempts fail or a test throws.
  Tried = LocalPart(Login);
  if (Test(Login, Password))
  {
    Tried.clear();
    return true;
  }
  return !Tried.isEmpty() && Test(Tried, Password);
}
} // namespace

TCredCheckTests TCredCheckTests::Real(const ServerChecks::TPrepare& Prepare)
{
  TCredCheckTests Tests;
  Tests.IMAP = [Prepare](const QString& Host, int Port, int Security, const QString& Login, const QString& Password) {
    return ServerChecks::CheckIMAP(Host, Port, Security, Login, Password, Prepare);
  };
  Tests.POP3 = [Prepare](const QString& Host, int Port, int Security, const QString& Login, const QString& Password) {
    return ServerChecks::CheckPOP3(Host, Port, Security, Login, Password, Prepare);
  };
  Tests.SMTP = [Prepare](const QString& Host, int Port, int Security, const QString& Login, const QString& Password) {
    return ServerChecks::CheckSMTP(Host, Port, Security, Login, Password, Prepare);
  };
  return Tests;
}

TCredCheckResult RunCredentialCheck(const TCredCheckFields& Fields, const TCredCheckTests& Tests)
{
  TCredCheckResult Result;
  // The flag lives in ServerChecks, outside this result, so a value left by an earlier check has
  // to be cleared first.
  ServerChecks::ClearNoConnection();
  // The flag is the last test's: a later test that reached its server clears it.
  auto Finish = [&Result] {
    Result.NoConnection = ServerChecks::NoConnection();
    return Result;
  };
  try
  {
    if (Fields.Page == 1)
    {
      const auto& In = Fields.IMAP ? Tests.IMAP : Tests.POP3;
      const int Port = PortOf(Fields.InPort);
      // Empty login and password ask only whether a mail server answers, which keeps a wrong host
      // apart from a wrong password.
      Result.BadServer = !In(Fields.InHost, Port, Fields.InSecurity, {}, {});
      if (Result.BadServer)
        return Finish();
      Result.CheckedIn = SignIn(
        [&](const QString& Login, const QString& Password) {
          return In(Fields.InHost, Port, Fields.InSecurity, Login, Password);
        },
        Fields.InLogin, Fields.InPassword, Result.TestLogin);
    }
    // Page 1 gets here only after a successful sign-in; page 2 skips the incoming block, so
    // CheckedIn is still false there.
    if (Result.CheckedIn || Fields.Page == 2)
    {
      const int Port = PortOf(Fields.OutPort);
      // This overwrites the incoming probe's answer, so BadServer together with CheckedIn means
      // that the outgoing server failed.
      Result.BadServer = !Tests.SMTP(Fields.OutHost, Port, Fields.OutSecurity, {}, {});
      if (Result.BadServer)
        return Finish();
      Result.CheckedOut = SignIn(
        [&](const QString& Login, const QString& Password) {
          return Tests.SMTP(Fields.OutHost, Port, Fields.OutSecurity, Login, Password);
        },
        Fields.OutLogin, Fields.OutPassword, Result.TestOutLogin);
    }
  }
  catch (const std::exception&)
  {
    // A failing test is a failed check; what was found so far stands.
  }
  return Finish();
}

TCredCheckOutcome CredCheckOutcome(int Page, const TCredCheckResult& Result)
{
  TCredCheckOutcome Outcome;
  Outcome.AskNoConnection = Result.NoConnection;
  const bool Flag = Result.NoConnection;
  if (Page == 1)
  {
    // BadServer counts here only if the incoming sign-in failed. With CheckedIn set it concerns
    // the outgoing server, and the wizard moves one page on, to where that server is entered.
    if (Result.BadServer && !Result.CheckedIn && !Flag)
      Outcome.MessageText = ServerNotFoundText;
    else if (Result.CheckedIn || Flag)
    {
      Outcome.InLogin = Result.TestLogin;
      // Both sign-ins worked, so the outgoing page has nothing left to ask and is skipped. With no
      // connection the move is one page, whatever was checked.
      if (Result.CheckedOut && !Flag)
      {
        Outcome.OutLogin = Result.TestOutLogin;
        Outcome.PagesOn = 2;
      }
      else
        Outcome.PagesOn = 1;
    }
    else
      Outcome.MessageText = SignInFailedText;
  }
  else
  {
    if (Result.BadServer && !Flag)
      Outcome.MessageText = ServerNotFoundText;
    else if (Result.CheckedOut || Flag)
    {
      Outcome.OutLogin = Result.TestOutLogin;
      Outcome.PagesOn = 1;
    }
    else
      Outcome.MessageText = SignInFailedText;
  }
  return Outcome;
}

void StartCredentialCheck(const TCredCheckFields& Fields, const TCredCheckTests& Tests, QObject* Context,
                          std::function<void(const TCredCheckResult&)> Done)
{
  // Fields and Tests are captured by value, so the caller's copies may go away while the check
  // runs.
  RunThenReport<TCredCheckResult>([Fields, Tests] { return RunCredentialCheck(Fields, Tests); }, Context,
                                  std::move(Done));
}
