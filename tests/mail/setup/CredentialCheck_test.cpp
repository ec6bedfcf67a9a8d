/*
 * Checks how typed account settings are tried against mail servers, using scripted servers in
 * place of real ones. TScript hands out test functions that answer from its sets and record each
 * call, so the tests can compare both the result and the number of connections made.
 * RunCredentialCheck is called directly, CredCheckOutcome is fed results made by hand to see what
 * the wizard does with them, and StartCredentialCheck is run with its worker thread and the event
 * loop that brings its result back.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "mail/setup/CredentialCheck.h"

namespace
{
// Scripted servers: which hosts answer a probe and which login and password sign in there.
struct TScript
{
  TScript(std::set<QString> AnsweringHosts, std::set<QString> AcceptedLogins)
    : Answering(std::move(AnsweringHosts)), Accepted(std::move(AcceptedLogins))
  {
  }
  // Hosts listed here pass the probe; a host left out looks like a server that cannot be reached.
  std::set<QString> Answering;
  std::set<QString> Accepted;  // "host login password"
  QStringList Calls;
  // Thread of the latest call, kept to prove that the checks run away from the main thread.
  std::thread::id Thread;

  // The returned functions hold a pointer to this script, so it must outlive each check that uses
  // them.
  TCredCheckTests Tests()
  {
    // One factory serves the three protocols; Kind only labels the recorded call and has no effect
    // on the answer.
    auto Test = [this](const QString& Kind) {
      return [this, Kind](const QString& Host, int Port, int Security, const QString& Login, const QString& Password) {
        Calls << QString("%1 %2:%3/%4 %5").arg(Kind, Host).arg(Port).arg(Security).arg(Login);
        Thread = std::this_thread::get_id();
        // An empty login marks a probe, which asks only whether the host answers. With a login the
        // host, login and password must match one accepted entry as a whole.
        if (Login.isEmpty())
          return Answering.count(Host) > 0;
        return Accepted.count(Host + " " + Login + " " + Password) > 0;
      };
    };
    return {Test("IMAP"), Test("POP3"), Test("SMTP")};
  }
};

// Complete settings for a POP3 account. Page 1 makes the check cover the incoming server and then
// the outgoing one, page 2 the outgoing server alone.
TCredCheckFields Fields(int Page)
{
  TCredCheckFields Result;
  Result.Page = Page;
  Result.IMAP = false;
  Result.InHost = "pop.example.test";
  Result.InPort = "995";
  Result.InSecurity = 2;
  Result.InLogin = "tester@example.test";
  Result.InPassword = "secret";
  Result.OutHost = "smtp.example.test";
  Result.OutPort = "587";
  Result.OutSecurity = 1;
  Result.OutLogin = "tester@example.test";
  Result.OutPassword = "secret";
  return Result;
}
} // namespace

TEST(RunCredentialCheck, ProbesThenSignsInWithTheWholeLoginThenItsLocalPart)
{
  const struct
  {
    const char* Name;
    int Page;
    std::set<QString> Answering, Accepted;
    bool CheckedIn, CheckedOut, BadServer;
    // The login tried last when it was the local part, and empty when the whole login was accepted
    // or none was tried. It stays "tester" even after a wrong password.
    const char* TestLogin;
    const char* TestOutLogin;
    // Each server costs one probe plus one or two sign-ins. Local parts only gives (1 + 2) for
    // each server, 6 in all; a wrong incoming password stops after the first 3, and a silent
    // incoming server after 1.
    int Calls;
  } Cases[] = {
    {"both whole logins", 1, {"pop.example.test", "smtp.example.test"},
     {"pop.example.test tester@example.test secret", "smtp.example.test tester@example.test secret"}, true, true, false,
     "", "", 4},
    {"local parts only", 1, {"pop.example.test", "smtp.example.test"},
     {"pop.example.test tester secret", "smtp.example.test tester secret"}, true, true, false, "tester", "tester", 6},
    {"no incoming server", 1, {"smtp.example.test"}, {}, false, false, true, "", "", 1},
    {"wrong password stops before the outgoing server", 1, {"pop.example.test", "smtp.example.test"}, {}, false,
     false, false, "tester", "", 3},
    {"no outgoing server", 1, {"pop.example.test"}, {"pop.example.test tester@example.test secret"}, true, false,
     true, "", "", 3},
    {"outgoing page alone", 2, {"smtp.example.test"}, {"smtp.example.test tester secret"}, false, true, false, "",
     "tester", 3},
  };
  for (const auto& Case : Cases)
  {
    // A fresh script for each case keeps the call count from carrying over.
    TScript Script{Case.Answering, Case.Accepted};
    const TCredCheckResult Result = RunCredentialCheck(Fields(Case.Page), Script.Tests());
    EXPECT_EQ(Result.CheckedIn, Case.CheckedIn) << Case.Name;
    EXPECT_EQ(Result.CheckedOut, Case.CheckedOut) << Case.Name;
    EXPECT_EQ(Result.BadServer, Case.BadServer) << Case.Name;
    EXPECT_EQ(Result.TestLogin, QString(Case.TestLogin)) << Case.Name;
    EXPECT_EQ(Result.TestOutLogin, QString(Case.TestOutLogin)) << Case.Name;
    EXPECT_EQ(Script.Calls.size(), Case.Calls) << Case.Name << ": " << Script.Calls.join("; ").toStdString();
  }
}

TEST(RunCredentialCheck, UsesTheChosenProtocolPortAndSecurity)
{
  TScript Script{{"pop.example.test"}, {}};
  TCredCheckFields Imap = Fields(1);
  Imap.IMAP = true;
  // Text that is no number reaches the test function as port 0.
  Imap.InPort = "not a port";
  RunCredentialCheck(Imap, Script.Tests());
  ASSERT_FALSE(Script.Calls.isEmpty());
  // The first call is the probe, so its login is empty and the recorded text ends in a blank.
  EXPECT_EQ(Script.Calls.first(), "IMAP pop.example.test:0/2 ");
}

TEST(CredCheckOutcome, MessagesLoginsAndPagesByTheResult)
{
  // Sets both logins whatever the flags, so the table can show that an outcome passes on a login
  // only for the side that may move on.
  auto Result = [](bool In, bool Out, bool Bad, bool NoConnection) {
    TCredCheckResult R;
    R.CheckedIn = In;
    R.CheckedOut = Out;
    R.BadServer = Bad;
    R.NoConnection = NoConnection;
    R.TestLogin = "in";
    R.TestOutLogin = "out";
    return R;
  };
  const struct
  {
    const char* Name;
    int Page;
    TCredCheckResult Result;
    // PagesOn is how far the wizard advances: 2 from page 1 when both servers accepted, since the
    // outgoing page has nothing left to ask, and 1 when only the incoming did. Message is 6647
    // after a bad server and 6649 after a refused login, but 0 once the page's own login is
    // accepted or there is no connection.
    int Message, PagesOn;
    const char* InLogin;
    const char* OutLogin;
  } Cases[] = {
    {"in and out signed in", 1, Result(true, true, false, false), 0, 2, "in", "out"},
    {"in only", 1, Result(true, false, true, false), 0, 1, "in", ""},
    {"no incoming server", 1, Result(false, false, true, false), 6647, 0, "", ""},
    {"wrong password", 1, Result(false, false, false, false), 6649, 0, "", ""},
    {"no connection goes one page on", 1, Result(false, false, true, true), 0, 1, "in", ""},
    {"outgoing signed in", 2, Result(false, true, false, false), 0, 1, "", "out"},
    {"no outgoing server", 2, Result(false, false, true, false), 6647, 0, "", ""},
    {"outgoing wrong password", 2, Result(false, false, false, false), 6649, 0, "", ""},
  };
  for (const auto& Case : Cases)
  {
    const TCredCheckOutcome Outcome = CredCheckOutcome(Case.Page, Case.Result);
    EXPECT_EQ(Outcome.MessageText, Case.Message) << Case.Name;
    EXPECT_EQ(Outcome.PagesOn, Case.PagesOn) << Case.Name;
    EXPECT_EQ(Outcome.InLogin, QString(Case.InLogin)) << Case.Name;
    EXPECT_EQ(Outcome.OutLogin, QString(Case.OutLogin)) << Case.Name;
    EXPECT_EQ(Outcome.AskNoConnection, Case.Result.NoConnection) << Case.Name;
  }
}

TEST(StartCredentialCheck, ReportsOnTheMainThreadAndNothingToAClosedWizard)
{
  TScript Script{{"pop.example.test", "smtp.example.test"}, {"pop.example.test tester secret"}};
  auto Wizard = std::make_unique<QObject>();
  std::optional<TCredCheckResult> Got;
  Qt::HANDLE DoneThread = nullptr;
  // The callback writes to locals of this test, which holds because the loop below waits for it
  // here.
  StartCredentialCheck(Fields(1), Script.Tests(), Wizard.get(), [&](const TCredCheckResult& Result) {
    Got = Result;
    DoneThread = QThread::currentThreadId();
  });
  // The result arrives through the main thread's event loop, so events must be processed while
  // waiting. The deadline turns a lost result into a failure in place of a hang.
  for (QDeadlineTimer Deadline(10000); !Got && !Deadline.hasExpired();)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(Got);
  EXPECT_TRUE(Got->CheckedIn);
  EXPECT_EQ(Got->TestLogin, "tester");
  EXPECT_EQ(DoneThread, QThread::currentThreadId());
  EXPECT_NE(Script.Thread, std::this_thread::get_id());

  bool Called = false;
  StartCredentialCheck(Fields(1), Script.Tests(), Wizard.get(), [&](const TCredCheckResult&) { Called = true; });
  // No events are processed between the start and this reset, so a result meant for the main
  // thread finds its receiver gone.
  Wizard.reset();
  // Runs for the full second, since the absence of a call can only be shown by giving it time to
  // happen.
  for (QDeadlineTimer Deadline(1000); !Deadline.hasExpired();)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(Called);
}
