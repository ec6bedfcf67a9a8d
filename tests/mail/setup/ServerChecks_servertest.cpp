/*
 * Runs the IMAP, POP3 and SMTP checks of the setup against real dovecot and postfix servers, and
 * against scripted ones for greetings that those would not send. The three checks share one
 * signature, so tables of TServerCase can drive them alike. With an empty user and password a
 * check just probes whether such a server is there; with both filled in it tests the sign-in. The
 * last test goes one level up and runs a whole credential check, incoming and outgoing, over the
 * same servers.
 */
#include <gtest/gtest.h>

#include "MailDelivery.h"
#include "MailLogCapture.h"
#include "ScriptedMailServer.h"
#include "ServerSuite.h"
#include "mail/setup/CredentialCheck.h"
#include "mail/setup/ServerChecks.h"

using namespace ZelkTest;
using namespace ServerChecks;

namespace
{
// A dovecot of its own for IMAP and POP3 beside the postfix in front of another dovecot.
struct TCheckServers : TMailServers
{
  // The delivery pair needs a mailbox to start with; the checks here sign in but deliver no mail.
  TCheckServers() : TMailServers({"tester@example.test"}) {}
  TDovecotServer Plain{"server"};
};

class ServerChecksTest : public TServerSuite<TCheckServers>
{
protected:
  static void SetUpTestSuite()
  {
    // Gives the suite a factory of its own, so that FServer has the type with the extra dovecot.
    StartServer([] { return std::make_unique<TCheckServers>(); });
  }
};

using TCheck = bool (*)(const QString&, int, int, const QString&, const QString&, const TPrepare&);

// One server of the fixture as a check finds it.
struct TServerCase
{
  const char* Name;
  TCheck Check;
  // Security is 0 for plain, 1 for STARTTLS and 2 for SSL/TLS from the first byte.
  int Port, Security;
};

// Every server and security the fixture offers; with Plain also those without TLS.
std::vector<TServerCase> ServerCases(const TCheckServers& Servers, bool Plain)
{
  // Plain and STARTTLS share a port and differ in the security number alone; SSL/TLS has its own
  // port.
  const TDovecotPorts& Ports = Servers.Plain.Ports();
  std::vector<TServerCase> Cases = {
    {"IMAP STARTTLS", CheckIMAP, Ports.Imap, 1},
    {"IMAP SSL/TLS", CheckIMAP, Ports.Imaps, 2},
    {"POP3 STARTTLS", CheckPOP3, Ports.Pop3, 1},
    {"POP3 SSL/TLS", CheckPOP3, Ports.Pop3s, 2},
    {"SMTP STARTTLS", CheckSMTP, Servers.Postfix.Port(), 1},
  };
  // SMTP has no plain row here, so the Plain flag adds cases for IMAP and POP3 only.
  if (Plain)
    Cases.insert(Cases.end(), {{"IMAP plain", CheckIMAP, Ports.Imap, 0}, {"POP3 plain", CheckPOP3, Ports.Pop3, 0}});
  return Cases;
}

// A port of 127.0.0.1 where nothing listens: taken from a scripted server that has ended.
int DeadPort()
{
  return TScriptedMailServer("").Port();
}
}  // namespace

TEST_F(ServerChecksTest, ProbesFindEachServerAndEachSecurity)
{
  const TDovecotPorts& Ports = FServer->Plain.Ports();
  for (const TServerCase& Case : ServerCases(*FServer, true))
  {
    EXPECT_TRUE(Case.Check("127.0.0.1", Case.Port, Case.Security, "", "", {})) << Case.Name;
    EXPECT_FALSE(Case.Check("127.0.0.1", DeadPort(), Case.Security, "", "", {})) << Case.Name << " without a server";
    // Asked right after a check against a dead port: a server that refuses must not be taken for a
    // machine without a connection.
    EXPECT_FALSE(NoConnection()) << Case.Name;
  }
  // TLS where the server speaks plain, and plain where it speaks TLS, find nothing.
  EXPECT_FALSE(CheckIMAP("127.0.0.1", Ports.Imap, 2, "", "", {}));
  EXPECT_FALSE(CheckPOP3("127.0.0.1", Ports.Pop3s, 0, "", "", {}));
}

TEST_F(ServerChecksTest, SignInTestsTellTheRightPasswordFromAWrongOne)
{
  // Must exist before the first check, so that the traffic of every sign-in below is captured.
  TMailLogCapture Logs;
  for (const TServerCase& Case : ServerCases(*FServer, false))
  {
    EXPECT_TRUE(Case.Check("127.0.0.1", Case.Port, Case.Security, TDovecotServer::User, TDovecotServer::Password, {}))
      << Case.Name;
    EXPECT_FALSE(Case.Check("127.0.0.1", Case.Port, Case.Security, TDovecotServer::User, "wrong", {})) << Case.Name;
  }
  // The traffic is in the mail log, the password in none of its forms.
  EXPECT_TRUE(Logs.Written().contains("AUTH")) << Logs.Written().toStdString();
  const QByteArray Password = TDovecotServer::Password.toUtf8();
  // The second pattern is what SASL PLAIN sends before base64: an empty identity, a zero byte, the
  // user, a zero byte, the password. The explicit length 1 keeps the zero byte, which would
  // otherwise end the string.
  Logs.ExpectNone({Password, QByteArray("\0", 1) + TDovecotServer::User.toUtf8() + QByteArray("\0", 1) + Password});
}

TEST_F(ServerChecksTest, AnUntrustedCertificateFailsUnlessTheQuestionAcceptsIt)
{
  // Without the test CA the fixture's certificate is untrusted. The setting is static and outlasts
  // this test, so the last line puts the CA back for the tests that follow.
  TMailSocket::SetExtraCaCertificates({});
  const int Port = FServer->Plain.Ports().Imaps;
  QString Asked;
  EXPECT_FALSE(CheckIMAP("127.0.0.1", Port, 2, "", "", {}));
  // The last argument lets the caller change the socket settings, here to answer the question
  // about the certificate with yes. The fingerprint is kept to prove that the question was asked.
  EXPECT_TRUE(CheckIMAP("127.0.0.1", Port, 2, "", "", [&Asked](TMailSocketSettings& Settings) {
    Settings.OnUntrusted = [&Asked](const QString& Fingerprint, const QString&) {
      Asked = Fingerprint;
      return true;
    };
  }));
  EXPECT_FALSE(Asked.isEmpty());
  TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(ReadFile(TestCertificateFile("ca"))));
}

TEST(ServerChecksScriptedTest, WhatAProbeCountsAsAServer)
{
  // The checks differ in strictness. POP3 wants a text behind -ERR, so "-ERR busy" counts and a
  // bare "-ERR" does not; IMAP accepts even an SMTP greeting; SMTP turns down a 554.
  const struct
  {
    const char* Name;
    TCheck Check;
    QByteArray Greeting;
    bool Server;
  } Cases[] = {
    {"POP3 busy", CheckPOP3, "-ERR busy\r\n", true},
    {"POP3 error without a text", CheckPOP3, "-ERR\r\n", false},
    {"POP3 port answered by something else", CheckPOP3, "HTTP/1.0 400 Bad Request\r\n", false},
    {"IMAP refusing", CheckIMAP, "* BYE too many connections\r\n", true},
    {"IMAP port answered by something else", CheckIMAP, "220 smtp.example.test ESMTP\r\n", true},
    {"SMTP refusing", CheckSMTP, "554 no service\r\n", false},
  };
  for (const auto& Case : Cases)
  {
    TScriptedMailServer Server(Case.Greeting);
    EXPECT_EQ(Case.Check("127.0.0.1", Server.Port(), 0, "", "", {}), Case.Server) << Case.Name;
    EXPECT_FALSE(NoConnection()) << Case.Name;
  }
}

TEST(ServerChecksScriptedTest, ASignInTestSendsNothingToAServerThatRefusedTheGreeting)
{
  TScriptedMailServer Server("-ERR busy\r\n");
  // The same greeting passes as a server in a probe, but with a user and password given the check
  // must fail.
  EXPECT_FALSE(CheckPOP3("127.0.0.1", Server.Port(), 0, "tester", "secret", {}));
  EXPECT_FALSE(Server.Received().contains("secret"));
}

TEST_F(ServerChecksTest, ACredentialCheckOfBothPagesReachesTheFinishPage)
{
  TCredCheckFields Fields;
  // Incoming mail is POP3 in this run, so InPort has to be the POP3 port with SSL/TLS, matching
  // InSecurity 2.
  Fields.IMAP = false;
  Fields.InHost = Fields.OutHost = "127.0.0.1";
  Fields.InPort = QString::number(FServer->Plain.Ports().Pop3s);
  Fields.InSecurity = 2;
  Fields.OutPort = QString::number(FServer->Postfix.Port());
  Fields.OutSecurity = 1;
  Fields.InLogin = Fields.OutLogin = TDovecotServer::User;
  Fields.InPassword = Fields.OutPassword = TDovecotServer::Password;
  const TCredCheckResult Result = RunCredentialCheck(Fields, TCredCheckTests::Real());
  EXPECT_TRUE(Result.CheckedIn);
  EXPECT_TRUE(Result.CheckedOut);
  // Both halves passed, so the outcome moves on two pages instead of one.
  EXPECT_EQ(CredCheckOutcome(1, Result).PagesOn, 2);
}
