/*
 * Runs TMailSocket, and the IMAP, POP3 and SMTP clients on top of it, against servers and proxies
 * on the loopback address. Real Dovecot, Dante and microsocks instances serve the certificate,
 * trust, proxy and logging tests, while scripted ones play the broken or hostile peers. A typical
 * test fills in TMailSocketSettings, connects, reads the greeting and then checks the answer or
 * the kind and text of the exception. The fixture's extra CA is static state of TMailSocket, set
 * before each test and cleared after it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSslCertificate>
#include <QThread>
#include <chrono>
#include <functional>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "DanteServer.h"
#include "DovecotServer.h"
#include "LocalPorts.h"
#include "MailLogCapture.h"
#include "MicrosocksServer.h"
#include "ModelTestVault.h"
#include "ScriptedMailServer.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/db/Logs.h"
#include "foundation/db/SQLTrace.h"
#include "foundation/settings/Params.h"
#include "mail/imap/IMAP4.h"
#include "mail/net/MailSocket.h"
#include "mail/net/MailTrust.h"
#include "mail/pop3/POP3.h"
#include "mail/smtp/SMTP.h"

using namespace ZelkTest;

namespace
{
// Uses the socket's own Fingerprint, so the text can be looked for in error messages, prompts and
// the stored trust. The result is empty if the file yields no certificate.
QString FingerprintOf(const QString& Stem)
{
  const QList<QSslCertificate> Certificates = QSslCertificate::fromData(ReadFile(TestCertificateFile(Stem)));
  return Certificates.isEmpty() ? QString() : TMailSocket::Fingerprint(Certificates.first());
}

// The test CA stands beside the system's authorities while a test runs.
class MailSocketTest : public ::testing::Test
{
protected:
  void SetUp() override { TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(ReadFile(TestCertificateFile("ca")))); }
  // The authorities are held statically and would outlast the fixture, so the list is emptied for
  // tests that run later in the same process.
  void TearDown() override { TMailSocket::SetExtraCaCertificates({}); }

  // Gives every test the same starting point; a test that needs a proxy, a log, a shorter timeout
  // or a line cap changes those fields before it builds the socket from them.
  static TMailSocketSettings Settings(const QString& Host, int Port, TMailTLS TLS)
  {
    TMailSocketSettings Result;
    Result.Host = Host;
    Result.Port = uint16_t(Port);
    Result.TLS = TLS;
    Result.TimeoutSeconds = 20;
    Result.OnLog = [](const QString&) {};
    return Result;
  }
};

// A SOCKS 5 proxy that takes its time over each step of its handshake, as a distant or busy one
// does, and then plays the server's greeting itself.
class TSlowSocksProxy
{
public:
  // The listening socket is opened before the thread starts, so Port() is valid once the
  // constructor returns and a client may connect at once, even if Serve has not yet reached its
  // poll.
  explicit TSlowSocksProxy(int DelayMs) : FDelayMs(DelayMs)
  {
    FListen = ListenOnLoopback(1, FPort);
    FThread = std::thread([this] { Serve(); });
  }
  // Joins before closing, because Serve still uses FListen. The join waits for the client's
  // connection to end, so a socket using this proxy must be declared after it and is then
  // destroyed first.
  ~TSlowSocksProxy()
  {
    FThread.join();
    ::close(FListen);
  }
  // The thread holds this object's address, so a copy would leave it working on the wrong object.
  TSlowSocksProxy(const TSlowSocksProxy&) = delete;
  TSlowSocksProxy& operator=(const TSlowSocksProxy&) = delete;
  int Port() const { return FPort; }

private:
  void Serve()
  {
    pollfd Incoming{FListen, POLLIN, 0};
    // A bare accept would block for good if the test failed before connecting, and the destructor
    // would then hang in join. After 20 seconds the thread gives up instead.
    if (::poll(&Incoming, 1, 20000) <= 0)
      return;
    const int Connection = ::accept(FListen, nullptr, nullptr);
    if (Connection < 0)
      return;
    // The method chosen (none), then the request granted, followed by the greeting.
    const QByteArray Replies[] = {QByteArray("\x05\x00", 2),
                                  QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x6e", 10) + "+OK slow but here\r\n"};
    char Buffer[512];
    // One read stands for one step of the handshake. The delay falls between the client's message
    // and its answer, so the client has to wait in each of the two steps.
    for (const QByteArray& Reply : Replies)
    {
      if (::recv(Connection, Buffer, sizeof(Buffer), 0) <= 0)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(FDelayMs));
      ::send(Connection, Reply.constData(), size_t(Reply.size()), MSG_NOSIGNAL);
    }
    // Keeps the connection open until the client closes it or sends something more, for 5 seconds
    // at most, so that the greeting is not followed at once by the end of the stream.
    pollfd Closed{Connection, POLLIN, 0};
    ::poll(&Closed, 1, 5000);
    ::close(Connection);
  }

  int FDelayMs;
  int FListen = -1;
  int FPort = 0;
  std::thread FThread;
};

// How a connection reaches TLS: from the first byte, or after POP3's STLS.
enum class TPath
{
  ImapsImplicit,
  Pop3sImplicit,
  Pop3Stls,
};

// Connects the path's way; the greeting (after the upgrade for STLS, CAPA's first line).
QByteArray Greeting(TMailSocket& Socket, TPath Path)
{
  Socket.Connect();
  // With implicit TLS the handshake is part of Connect, so a bad certificate throws there and this
  // first line already comes encrypted.
  if (Path != TPath::Pop3Stls)
    return Socket.ReadLine();
  const QByteArray Plain = Socket.ReadLine();
  // An unexpected line is handed back as it is, so that the caller's check fails and prints what
  // the server really said.
  if (!Plain.startsWith("+OK"))
    return Plain;
  Socket.WriteLine("STLS");
  const QByteArray Answer = Socket.ReadLine();
  if (!Answer.startsWith("+OK"))
    return Answer;
  Socket.StartTLS();
  // A POP3 server sends no second greeting after STLS. A command is needed to get a line that
  // proves the encrypted connection works in both directions.
  Socket.WriteLine("CAPA");
  return Socket.ReadLine();
}

// STLS starts on the plain POP3 port, since the connection is only encrypted later.
int PortOf(const TDovecotServer& Server, TPath Path)
{
  return Path == TPath::ImapsImplicit ? Server.Ports().Imaps : Path == TPath::Pop3sImplicit ? Server.Ports().Pop3s : Server.Ports().Pop3;
}

// Each certificate is tried over all three paths, 15 connections in all. The first two cases show
// that one certificate may cover an address and a name; the other three fail for a wrong host, an
// expired date and an unknown issuer.
TEST_F(MailSocketTest, ServersAreVerifiedAgainstTheAuthoritiesAndTheirNames)
{
  struct TCase
  {
    const char* Name;
    const char* Certificate;
    const char* Host;
    bool Connects;
  };
  const TCase Cases[] = {
    {"test CA, address", "server", "127.0.0.1", true},
    {"test CA, name", "server", "localhost", true},
    {"another host's certificate", "other-host", "127.0.0.1", false},
    {"expired", "expired", "localhost", false},
    {"self-signed", "self-signed", "localhost", false},
  };
  for (const TCase& Case : Cases)
  {
    TDovecotServer Server(Case.Certificate);
    for (TPath Path : {TPath::ImapsImplicit, TPath::Pop3sImplicit, TPath::Pop3Stls})
    {
      const std::string Name = std::string(Case.Name) + ", path " + std::to_string(int(Path));
      TMailSocketSettings Options = Settings(Case.Host, PortOf(Server, Path), Path == TPath::Pop3Stls ? mtlsExplicit : mtlsImplicit);
      // Collects what the client sent, which the socket logs with the prefix "C: ". The callback
      // holds this list by reference, so the list is declared before the socket and outlives it.
      QStringList Sent;
      Options.OnLog = [&](const QString& Line) {
        if (Line.startsWith("C: "))
          Sent << Line;
      };
      TMailSocket Socket(Options);
      if (Case.Connects)
      {
        const QByteArray Greeted = Greeting(Socket, Path);
        EXPECT_TRUE(Greeted.startsWith("* OK") || Greeted.startsWith("+OK")) << Name << ": " << Greeted.toStdString();
        EXPECT_TRUE(Socket.Encrypted()) << Name;
        continue;
      }
      try
      {
        Greeting(Socket, Path);
        ADD_FAILURE() << Name << ": connected";
      }
      catch (const EMailCertificateError& E)
      {
        // The error has to name the fingerprint of the refused certificate, since that is what a
        // user would compare before accepting it. An exception of another type is not caught here
        // and fails the test.
        EXPECT_TRUE(E.Message().contains(FingerprintOf(Case.Certificate))) << Name << ": " << E.Message().toStdString();
      }
      EXPECT_FALSE(Socket.Connected()) << Name;
      // Before an upgrade only the upgrade itself was sent.
      EXPECT_EQ(Sent, Path == TPath::Pop3Stls ? QStringList{"C: STLS"} : QStringList{}) << Name;
    }
  }
}

// Follows one trust decision through its life: refused with nobody to ask, declined, accepted,
// remembered, and then not applied to another port or another certificate. The steps build on each
// other through the vault and the count of prompts, so their order matters.
TEST_F(MailSocketTest, AnAcceptedCertificateIsAskedForOnceAndOnlyForItsServerAndPort)
{
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TTestLanguage Language({}, {{16901, "Trust %s (%s) %s?"}});
  // Optional, so that the server can be stopped in the middle of the test and another started in
  // its place.
  std::optional<TDovecotServer> Server;
  Server.emplace("self-signed");
  // A copy, because the ports are needed again after this server is gone.
  const TDovecotPorts Ports = Server->Ports();
  // Builds new settings and a new socket for each call, so an acceptance can only carry over
  // through the vault.
  auto Connect = [&](bool Interactive) {
    TMailSocketSettings Options =
      MailTrust::Settings(Vault.DB(), "localhost", uint16_t(Ports.Pop3s), 2, 20, Interactive, {});
    TMailSocket Socket(Options);
    Socket.Connect();
    return Socket.ReadLine();
  };
  const QString Fingerprint = FingerprintOf("self-signed");

  // No one to ask: refused.
  EXPECT_THROW(Connect(false), EMailCertificateError);
  EXPECT_TRUE(Prompt.Messages.isEmpty());

  // The user says no, then yes.
  Prompt.MessageAnswers = {IDNO};
  EXPECT_THROW(Connect(true), EMailCertificateError);
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].contains(Fingerprint)) << Prompt.Messages[0].toStdString();
  // A refusal leaves nothing behind in the vault, so the next attempt asks again.
  EXPECT_TRUE(MailTrust::TrustedFingerprints(Vault.DB(), "localhost", uint16_t(Ports.Pop3s)).isEmpty());
  Prompt.MessageAnswers = {IDYES};
  EXPECT_TRUE(Connect(true).startsWith("+OK"));
  EXPECT_EQ(MailTrust::TrustedFingerprints(Vault.DB(), "localhost", uint16_t(Ports.Pop3s)), QStringList{Fingerprint});

  // Kept: no question the next time, interactive or not.
  EXPECT_TRUE(Connect(true).startsWith("+OK"));
  EXPECT_TRUE(Connect(false).startsWith("+OK"));
  // Two prompts in total, one for the no and one for the yes; the two connections after that added
  // none.
  EXPECT_EQ(Prompt.Messages.size(), 2);
  // Not for another port of the same server.
  TMailSocket Imaps(MailTrust::Settings(Vault.DB(), "localhost", uint16_t(Ports.Imaps), 2, 20, false, {}));
  EXPECT_THROW(Imaps.Connect(), EMailCertificateError);

  // Another certificate on the same port later is refused again.
  Server.reset();
  Server.emplace("self-signed-2", Ports);
  try
  {
    Connect(false);
    ADD_FAILURE() << "connected with a certificate nobody accepted";
  }
  catch (const EMailCertificateError& E)
  {
    EXPECT_TRUE(E.Message().contains(FingerprintOf("self-signed-2"))) << E.Message().toStdString();
  }
}

// Runs each proxy case twice, to the plain port and to the TLS port, because the TLS handshake
// must also pass through the tunnel once the proxy has granted it. The cases differ mainly in when
// a login is offered: SOCKS 5 offers one only if both user and password are set.
TEST_F(MailSocketTest, Pop3GreetingsArriveThroughSocksProxies)
{
  TDovecotServer Server("server");
  TDanteServer Dante;
  TMicrosocksServer Microsocks("proxyuser", "proxy-secret");
  struct TCase
  {
    const char* Name;
    // 3 selects SOCKS 5 and 2 selects SOCKS 4.
    int Type;
    bool UseMicrosocks;
    QString User, Password;
    bool Connects;
  };
  const TCase Cases[] = {
    {"dante SOCKS 5", 3, false, "", "", true},
    // This dante takes no login: a login offered is refused, one not offered passes.
    {"dante SOCKS 5 with a login", 3, false, "proxyuser", "proxy-secret", false},
    {"dante SOCKS 5 with a user alone", 3, false, "proxyuser", "", true},
    {"dante SOCKS 5 with a password alone", 3, false, "", "proxy-secret", true},
    {"dante SOCKS 4", 2, false, "", "", true},
    // SOCKS 4 carries a user id and no password.
    {"dante SOCKS 4 with a login", 2, false, "proxyuser", "proxy-secret", true},
    {"microsocks with its login", 3, true, "proxyuser", "proxy-secret", true},
    // A user without a password is not offered, and microsocks wants one.
    {"microsocks with a user alone", 3, true, "proxyuser", "", false},
    {"microsocks with a wrong password", 3, true, "proxyuser", "wrong", false},
  };
  for (const TCase& Case : Cases)
    for (TMailTLS TLS : {mtlsNone, mtlsImplicit})
    {
      const std::string Name = std::string(Case.Name) + (TLS == mtlsNone ? ", plain" : ", TLS");
      TMailSocketSettings Options = Settings("127.0.0.1", TLS == mtlsNone ? Server.Ports().Pop3 : Server.Ports().Pop3s, TLS);
      Options.Proxy.ProxyType = Case.Type;
      Options.Proxy.Server = "127.0.0.1";
      Options.Proxy.Port = Case.UseMicrosocks ? Microsocks.Port() : Dante.Port();
      Options.Proxy.User = Case.User;
      Options.Proxy.Password = Case.Password;
      TMailSocket Socket(Options);
      if (!Case.Connects)
      {
        EXPECT_THROW(Socket.Connect(), EMailSocketError) << Name;
        continue;
      }
      try
      {
        Socket.Connect();
        EXPECT_TRUE(Socket.ReadLine().startsWith("+OK")) << Name;
      }
      catch (const Exception& E)
      {
        ADD_FAILURE() << Name << ": " << E.Message().toStdString();
      }
    }
  // The mail server is on the same machine, so a socket that ignored its proxy would still get a
  // greeting in the cases that connect. Dante's own log shows that traffic really went through it.
  EXPECT_TRUE(Dante.Log().contains("pass")) << Dante.Log().toStdString();
}

TEST_F(MailSocketTest, AConnectionSlowerThanTheWaitSlicesIsWaitedFor)
{
  // Each step of the proxy's handshake takes longer than one slice of the socket's waiting.
  TSlowSocksProxy Proxy(400);
  // Nothing needs to listen on port 110: the proxy never opens a connection to it and sends the
  // greeting itself.
  TMailSocketSettings Options = Settings("127.0.0.1", 110, mtlsNone);
  Options.Proxy.ProxyType = 3;
  Options.Proxy.Server = "127.0.0.1";
  Options.Proxy.Port = Proxy.Port();
  TMailSocket Socket(Options);
  // The two delays add up to at least 800 ms, well within the 20 seconds allowed. A slice that
  // ends without data must lead to another wait, not to an error.
  Socket.Connect();
  // The greeting is sent together with the last 10 bytes of the handshake. The socket must take
  // just those 10 and leave the rest for ReadLine, or the start of the line would be lost.
  EXPECT_EQ(Socket.ReadLine(), "+OK slow but here");
}

TEST_F(MailSocketTest, HostileServersEndTheReadWithAClearError)
{
  struct TCase
  {
    const char* Name;
    QByteArray Reply;
    int MaxLine;
    const char* Error;
  };
  // The first line does end, but only after 300 bytes, and the second never ends. Both must stop
  // at the cap of 256, so a server cannot make the buffer grow without limit. The third sends
  // nothing and must run into the timeout instead.
  const TCase Cases[] = {
    {"a line beyond the cap", QByteArray(300, 'x') + "\r\n", 256, "longer than 256 bytes"},
    {"no line end at all, beyond the cap", QByteArray(300, 'y'), 256, "longer than 256 bytes"},
    {"silent", QByteArray(), 256, "did not answer within 1 seconds"},
  };
  for (const TCase& Case : Cases)
  {
    TScriptedMailServer Server(Case.Reply);
    TMailSocketSettings Options = Settings("127.0.0.1", Server.Port(), mtlsNone);
    // Keeps the silent case short; the number also appears in the expected text, "within 1
    // seconds".
    Options.TimeoutSeconds = 1;
    Options.MaxLineLength = Case.MaxLine;
    TMailSocket Socket(Options);
    // Connecting succeeds in every case of the table, so the error can only come from the read.
    Socket.Connect();
    try
    {
      Socket.ReadLine();
      ADD_FAILURE() << Case.Name;
    }
    catch (const EMailSocketError& E)
    {
      EXPECT_TRUE(E.Message().contains(Case.Error)) << Case.Name << ": " << E.Message().toStdString();
    }
  }
  // Nothing listening.
  TMailSocket Refused(Settings("127.0.0.1", FreePort(), mtlsNone));
  EXPECT_THROW(Refused.Connect(), EMailSocketError);
}

// If the second line survived the upgrade, it would be taken as the answer to the first command
// sent over TLS, although it came unencrypted. StartTLS must therefore refuse to begin while any
// bytes are pending, in the socket's own buffer or still in the system's.
TEST_F(MailSocketTest, BytesAfterTheGoAheadAreNeverReadAsAnswers)
{
  // Whoever sits on the line adds an answer of its own behind the server's go-ahead.
  TScriptedMailServer Server("+OK begin TLS\r\n+OK logged in\r\n");
  TMailSocket Socket(Settings("127.0.0.1", Server.Port(), mtlsExplicit));
  Socket.Connect();
  EXPECT_EQ(Socket.ReadLine(), "+OK begin TLS");
  // By now the injected line is in, read along with the go-ahead or waiting on the socket.
  QThread::msleep(100);
  try
  {
    Socket.StartTLS();
    ADD_FAILURE() << "encrypted over injected bytes";
  }
  catch (const EMailSocketError& E)
  {
    EXPECT_TRUE(E.Message().contains("before the encryption began")) << E.Message().toStdString();
  }
  EXPECT_FALSE(Socket.Encrypted());
}

// Crosses three protocols with three failures: TLS not announced, TLS refused, and extra bytes
// behind the go-ahead. In each, StartTLS must throw, so that the login on the next line is never
// reached.
TEST_F(MailSocketTest, AStartTlsThatFailsEndsTheSignInBeforeAnyCredentialIsSent)
{
  // Each protocol's way to sign in over STARTTLS, as a mail thread goes it.
  using TSignIn = std::function<void(TMailSocket&)>;
  const TSignIn Imap = [](TMailSocket& Socket) {
    TIMAP4 Client(Socket);
    Client.ReadGreeting();
    // The capabilities are asked for first because StartTLS checks them: when STARTTLS is not
    // announced, it throws without sending the command.
    Client.Capability();
    Client.StartTLS();
    Client.Login("tester", "secret");
  };
  const TSignIn Pop3 = [](TMailSocket& Socket) {
    TPOP3 Client(Socket);
    Client.ReadGreeting();
    Client.Capa();
    Client.StartTLS();
    Client.Login("tester", "secret");
  };
  const TSignIn Smtp = [](TMailSocket& Socket) {
    TSMTP Client(Socket);
    Client.ReadGreeting();
    Client.Ehlo("c");
    Client.StartTLS("c");
    Client.AuthPlain("tester", "secret");
  };
  struct TCase
  {
    const char* What;
    // Refers to one of the three functions above, which live as long as the table does.
    const TSignIn& SignIn;
    QByteArray Greeting;
    // The first answers the capability command and the second, where there is one, answers the
    // request for TLS.
    QList<QByteArray> Replies;
    QByteArray Received;  // all the client sent
    const char* Error;    // a text of the error
  };
  // The client numbers its commands from A0001, so the scripted answers must carry the matching
  // tags. CAPABILITY is A0001 and STARTTLS is A0002; the injected "A0003 OK" thus fits the command
  // that would come next after an upgrade.
  const QByteArray ImapCapability = "* CAPABILITY IMAP4rev1 STARTTLS\r\nA0001 OK\r\n";
  const QByteArray Pop3Capa = "+OK\r\nSTLS\r\nUSER\r\n.\r\n";
  const QByteArray SmtpEhlo = "250-mx\r\n250 STARTTLS\r\n";
  // The injected answers would sign the client in, or offer it a sign-in, unencrypted.
  const TCase Cases[] = {
    {"IMAP, not announced",
     Imap,
     "* OK ready\r\n",
     {"* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nA0001 OK\r\n"},
     "A0001 CAPABILITY\r\n",
     "STARTTLS"},
    {"IMAP, answered NO",
     Imap,
     "* OK ready\r\n",
     {ImapCapability, "A0002 NO not now\r\n"},
     "A0001 CAPABILITY\r\nA0002 STARTTLS\r\n",
     "not now"},
    {"IMAP, bytes after the go-ahead",
     Imap,
     "* OK ready\r\n",
     {ImapCapability, "A0002 OK begin TLS\r\n* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nA0003 OK\r\n"},
     "A0001 CAPABILITY\r\nA0002 STARTTLS\r\n",
     "before the encryption began"},
    {"POP3, not announced", Pop3, "+OK ready\r\n", {"+OK\r\nUSER\r\n.\r\n"}, "CAPA\r\n", "STLS"},
    {"POP3, answered -ERR", Pop3, "+OK ready\r\n", {Pop3Capa, "-ERR not now\r\n"}, "CAPA\r\nSTLS\r\n", "not now"},
    {"POP3, bytes after the go-ahead",
     Pop3,
     "+OK ready\r\n",
     {Pop3Capa, "+OK begin TLS\r\n+OK\r\nUSER\r\n.\r\n"},
     "CAPA\r\nSTLS\r\n",
     "before the encryption began"},
    {"SMTP, not announced", Smtp, "220 mx\r\n", {"250-mx\r\n250 AUTH PLAIN\r\n"}, "EHLO c\r\n", "STARTTLS"},
    {"SMTP, answered 454",
     Smtp,
     "220 mx\r\n",
     {SmtpEhlo, "454 TLS not available\r\n"},
     "EHLO c\r\nSTARTTLS\r\n",
     "TLS not available"},
    {"SMTP, bytes after the go-ahead",
     Smtp,
     "220 mx\r\n",
     {SmtpEhlo, "220 go ahead\r\n250-mx\r\n250 AUTH PLAIN\r\n"},
     "EHLO c\r\nSTARTTLS\r\n",
     "before the encryption began"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TScriptedMailServer Server(Case.Greeting, Case.Replies);
    {
      // The inner block destroys the socket before Received is read, so the client can send
      // nothing more once the comparison is made.
      TMailSocket Socket(Settings("127.0.0.1", Server.Port(), mtlsExplicit));
      Socket.Connect();
      try
      {
        Case.SignIn(Socket);
        ADD_FAILURE() << "signed in without encryption";
      }
      catch (const EMailSocketError& E)
      {
        EXPECT_TRUE(E.Message().contains(Case.Error)) << E.Message().toStdString();
      }
      EXPECT_FALSE(Socket.Encrypted());
    }
    // Compares the whole traffic and not just the absence of the password, so one extra command
    // before or after the failure is noticed too.
    EXPECT_EQ(Server.Received(), Case.Received);
  }
}

TEST_F(MailSocketTest, AbortFromAnotherThreadEndsAStalledRead)
{
  TScriptedMailServer Server({});
  TMailSocket Socket(Settings("127.0.0.1", Server.Port(), mtlsNone));
  Socket.Connect();
  // The 200 ms give the main thread time to enter ReadLine, so that the abort meets a read already
  // waiting. The timeout is 20 seconds and would raise a different error, so EMailCancelled shows
  // that the abort ended the read.
  std::thread Aborter([&] {
    QThread::msleep(200);
    Socket.Abort();
  });
  EXPECT_THROW(Socket.ReadLine(), EMailCancelled);
  // The thread uses Socket by reference and must be finished before the socket goes. Destroying a
  // std::thread that was not joined would also end the whole program.
  Aborter.join();
}
}

namespace
{
// Sign-ins with a password and a token, every way the protocols send them, with the mail log
// on: neither secret nor its Base64 form reaches a log or what an error report is made of.
TEST_F(MailSocketTest, NoSecretOfASignInReachesTheLogs)
{
  // Created before any connection, so that the capture covers the sign-ins from their first line.
  TMailLogCapture Logs;
  TModelTestVault Vault;
  TDovecotServer Server("server");
  const QByteArray Password = TDovecotServer::Password.toUtf8();
  const QByteArray Token = "ya29.token-that-must-stay-secret";
  // The PLAIN payload is an empty identity, the user and the password, divided by zero bytes. Each
  // zero is built with an explicit length, as a literal alone would count as empty.
  const QByteArray Plain = QByteArray("\0", 1) + "tester" + QByteArray("\0", 1) + Password;
  // The literal is split after \x01 because 'a' is a hex digit: joined, the compiler would read it
  // as part of the escape.
  const QByteArray OAuth = "user=tester@example.org\x01" "auth=Bearer " + Token + "\x01\x01";
  auto Open = [&](int Port, int SSL) {
    auto Socket = std::make_unique<TMailSocket>(MailTrust::Settings(Vault.DB(), "localhost", uint16_t(Port), SSL, 20, false, {}));
    Socket->Connect();
    // Takes the greeting off the connection, so that the caller's next ReadLine gets the answer to
    // its own command.
    Socket->ReadLine();
    return Socket;
  };
  {
    auto Imap = Open(Server.Ports().Imaps, 2);
    Imap->WriteLine("a1 LOGIN tester " + Password);
    EXPECT_TRUE(Imap->ReadLine().startsWith("a1 OK"));
    // The session is already signed in by a1, so the answers to a2 and a3 are read but not
    // checked. What counts is that the lines were sent and passed through the log.
    Imap->WriteLine("a2 AUTHENTICATE PLAIN " + Plain.toBase64());
    Imap->ReadLine();
    Imap->WriteLine("a3 AUTHENTICATE XOAUTH2 " + OAuth.toBase64());
    Imap->ReadLine();
  }
  {
    auto Pop = Open(Server.Ports().Pop3s, 2);
    Pop->WriteLine("USER tester");
    Pop->ReadLine();
    Pop->WriteLine("PASS " + Password);
    EXPECT_TRUE(Pop->ReadLine().startsWith("+OK"));
  }
  {
    // The payload as a line of its own after the server's challenge.
    auto Pop = Open(Server.Ports().Pop3s, 2);
    Pop->WriteLine("AUTH PLAIN");
    EXPECT_TRUE(Pop->ReadLine().startsWith("+"));
    // This line is bare Base64 with no command word to recognise. It can only be masked because
    // the socket remembers that an AUTH without a payload came before it.
    Pop->WriteLine(Plain.toBase64());
    EXPECT_TRUE(Pop->ReadLine().startsWith("+OK"));
    Pop->WriteLine("AUTH XOAUTH2 " + OAuth.toBase64());
    Pop->ReadLine();
  }
  const QByteArray Written = Logs.Written();
  // These two checks must stop the test when they fail: with an empty log the search for secrets
  // below would find nothing and pass without proving anything.
  ASSERT_TRUE(Written.contains("C: a1 LOGIN ***")) << Written.toStdString();
  ASSERT_TRUE(Written.contains("C: ***")) << "the payload after a challenge";
  Logs.ExpectNone({Password, Token, Plain, OAuth});
}
}
