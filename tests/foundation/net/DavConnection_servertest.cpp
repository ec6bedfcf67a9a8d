/*
 * Runs TDavConnection against real helper programs: tinyproxy and a SOCKS proxy in front of a
 * loopback server, and a Python HTTPS server with a self-signed certificate. Each helper takes a
 * free port, starts its process and waits until the port listens, and its destructor kills the
 * process. The servers record what reached them, which lets the tests show that a refused proxy
 * login or an untrusted certificate kept a request, its login and its cookies back. Questions to
 * the user are answered from the queue of a test prompt.
 */
#include "foundation/net/DavConnection.h"

#include "LocalPorts.h"
#include "LoopbackRequestServer.h"
#include "MicrosocksServer.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace ZelkTest;
using TServer = LoopbackRequestServer;

namespace
{
const QByteArray Body = "<D:propfind xmlns:D=\"DAV:\"/>";

// A failed ASSERT leaves this function only, so the constructor that called it and the test carry
// on with a server that is not there.
void WaitUntilListening(QProcess& process, int port, const char* name)
{
  ASSERT_TRUE(process.waitForStarted(10000)) << name << " did not start (scripts/install-deps installs it)";
  QElapsedTimer waited;
  waited.start();
  // Ends early when the process exits, for instance on a bad configuration, instead of waiting the
  // full 20 seconds.
  while (process.state() == QProcess::Running && !Listens(port) && waited.elapsed() < 20000)
    QThread::msleep(20);
  ASSERT_TRUE(Listens(port)) << name << " does not listen: " << process.readAll().toStdString();
}

// tinyproxy on a free loopback port with a Basic login (scripts/install-deps installs it).
class TTinyproxy
{
public:
  TTinyproxy()
  {
    FPort = FreePort();
    // DisableViaHeader No keeps the Via header in forwarded requests, the proof that a request
    // came through the proxy.
    WriteFile(FDir.File("tinyproxy.conf"), QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                                                          "BasicAuth proxyuser proxypass\nLogLevel Error\n"
                                                          "DisableViaHeader No\n")
                                               .arg(FPort)
                                               .toUtf8());
    // With both channels merged, the message of a failed start also shows what the program wrote
    // to its error output.
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // -d keeps tinyproxy in the foreground. Otherwise it would detach, and the destructor would
    // not reach the process that holds the port.
    FProcess.start(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), FDir.File("tinyproxy.conf")});
    WaitUntilListening(FProcess, FPort, "tinyproxy");
  }
  // Waiting after the kill makes sure the process has ended before its directory is removed.
  ~TTinyproxy()
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  int Port() const { return FPort; }

private:
  TempDir FDir;
  QProcess FProcess;
  int FPort = 0;
};

TServer::THandler Ok()
{
  return [](const TLoopbackRequest&, int connection, const std::atomic<bool>&) {
    TServer::Send(connection, TServer::Response("207 Multi-Status", "ok"));
  };
}

TEST(DavConnectionServerTest, RequestsGoThroughTheHttpProxyWithItsLogin)
{
  TTinyproxy proxy;
  TServer server(Ok());
  // The right password must come first: its single request is the 1 that the count still has to
  // show after the wrong one.
  for (const char* password : {"proxypass", "wrong"})
  {
    SCOPED_TRACE(password);
    TDavSettings settings;
    // The fields are positional: kind (1 here, 3 for the SOCKS proxy), host, password, user name,
    // port. The password comes before the user name, and swapping them would still compile.
    settings.Proxy = TProxySettings{1, QStringLiteral("127.0.0.1"), QString::fromLatin1(password), QStringLiteral("proxyuser"),
                                    proxy.Port()};
    TDavConnection dav(settings);
    if (QByteArray(password) == "wrong")
    {
      // tinyproxy answers 407 and resets the connection: either way the request fails.
      EXPECT_THROW(dav.Request("PROPFIND", server.Url(QStringLiteral("/dav/")), {}, Body), EDavError);
      EXPECT_EQ(server.Requests().size(), 1) << "nothing more reached the server";
      continue;
    }
    EXPECT_EQ(dav.Request("PROPFIND", server.Url(QStringLiteral("/dav/")), {}, Body).Body, "ok");
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_FALSE(server.Requests()[0].Header("Via").isEmpty()) << "the request came through the proxy";
    EXPECT_EQ(server.Requests()[0].Body, Body);
  }
}

TEST(DavConnectionServerTest, RequestsGoThroughTheSocksProxyAndItsRefusalIsASocksError)
{
  TMicrosocksServer socks(QStringLiteral("socksuser"), QStringLiteral("sockspass"));
  TServer server(Ok());
  TDavSettings settings;
  // Kind 3, with the fields in the same order as for the HTTP proxy.
  settings.Proxy = TProxySettings{3, QStringLiteral("127.0.0.1"), QStringLiteral("sockspass"), QStringLiteral("socksuser"),
                                  socks.Port()};
  TDavConnection dav(settings);
  EXPECT_EQ(dav.Request("PROPFIND", server.Url(QStringLiteral("/dav/")), {}, Body).Body, "ok");
  EXPECT_EQ(server.Requests().size(), 1);
  // This changes the test's settings for the next connection; the refusal is then tried on a new
  // TDavConnection.
  settings.Proxy.Password = QStringLiteral("wrong");
  TDavConnection refused(settings);
  // A type of its own lets callers tell a refusal by the SOCKS proxy from an error of the server.
  EXPECT_THROW(refused.Request("PROPFIND", server.Url(QStringLiteral("/dav/")), {}, Body), EDavSocksError);
  EXPECT_EQ(server.Requests().size(), 1);
}

// An HTTPS server with a self-signed certificate made for the test.
class THttpsServer
{
public:
  // The name goes into the certificate, key and log files, so two servers can share a directory
  // without overwriting each other's.
  explicit THttpsServer(const TempDir& dir, const QString& name) : FLog(dir.File(name + ".log"))
  {
    const QString cert = dir.File(name + ".pem"), key = dir.File(name + ".key");
    QProcess openssl;
    // -nodes leaves the key without a passphrase, so the server process can load it unattended.
    openssl.start(QStringLiteral("/usr/bin/openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                   key, "-out", cert});
    openssl.waitForFinished(60000);
    Certificate = ReadFile(cert);
    FPort = FreePort();
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(QStringLiteral("/usr/bin/python3"),
                   {FixturePath(QStringLiteral("foundation/net/fixtures/https_server.py")), cert, key,
                    QString::number(FPort), FLog});
    WaitUntilListening(FProcess, FPort, "the HTTPS server");
  }
  ~THttpsServer()
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  QString Url() const { return QStringLiteral("https://127.0.0.1:%1/dav/").arg(FPort); }
  // "METHOD authorization cookie" per request that reached the server, "-" for none.
  QStringList Requests() const
  {
    // The log may not exist before the first request, which counts as no requests rather than an
    // error.
    return QString::fromUtf8(QFileInfo::exists(FLog) ? ReadFile(FLog) : QByteArray()).split(u'\n', Qt::SkipEmptyParts);
  }
  QByteArray Certificate;

private:
  QString FLog;
  QProcess FProcess;
  int FPort = 0;
};

// A refusal lasts for the connection, while an acceptance is handed to OnCertificateTrusted as a
// key that later connections take from their settings. The prompts are counted across the whole
// test.
TEST(DavConnectionServerTest, ASelfSignedCertificateIsTrustedOnlyWhenTheUserAcceptsItsFingerprint)
{
  TempDir dir;
  THttpsServer server(dir, QStringLiteral("one"));
  const QString fingerprint = CertificateFingerprint(server.Certificate);
  // 32 pairs are 64 digits, and 31 colons stand between them: 95 characters.
  ASSERT_EQ(fingerprint.size(), 95) << "32 hexadecimal pairs with colons";
  TTestPrompt prompt;
  // The text needs its placeholders, since the check below looks for the fingerprint in the
  // message shown.
  TTestLanguage language({}, {{16900, "T16900 %s %f"}});

  // Refused: asked once, then refused without asking again.
  prompt.MessageAnswers = {IDNO};
  // Both requests use the same connection: the second fails as well, but the count of messages
  // stays at 1.
  TDavConnection refused;
  EXPECT_THROW(refused.Request("PROPFIND", server.Url(), {}, Body), EDavCertificateError);
  EXPECT_THROW(refused.Request("PROPFIND", server.Url(), {}, Body), EDavCertificateError);
  ASSERT_EQ(prompt.Messages.size(), 1);
  EXPECT_TRUE(prompt.Messages[0].contains(fingerprint));

  // Accepted: the account keeps the key, and a connection with it is not asked.
  prompt.MessageAnswers = {IDYES};
  QByteArray kept;
  TDavSettings settings;
  settings.OnCertificateTrusted = [&](const QByteArray& key) { kept = key; };
  TDavConnection accepted(settings);
  EXPECT_EQ(accepted.Request("PROPFIND", server.Url(), {}, Body).Body, "ok");
  // What is kept is the pin of the public key, not the fingerprint shown to the user.
  EXPECT_EQ(kept, CertificatePublicKeyPin(server.Certificate));
  // From here on the settings carry the trusted key, both for "later" and for "elsewhere".
  settings.TrustedPublicKey = kept;
  TDavConnection later(settings);
  EXPECT_EQ(later.Request("PROPFIND", server.Url(), {}, Body).Body, "ok");
  // One question for the refusal and one for the acceptance; the connection with the kept key
  // added none.
  EXPECT_EQ(prompt.Messages.size(), 2);

  // Another certificate does not pass for the trusted one.
  THttpsServer other(dir, QStringLiteral("two"));
  // The second server has a key pair of its own. With a trusted key in the settings, a different
  // one is refused outright, without offering the user to accept it.
  TDavConnection elsewhere(settings);
  EXPECT_THROW(elsewhere.Request("PROPFIND", other.Url(), {}, Body), EDavCertificateError);
  EXPECT_EQ(prompt.Messages.size(), 2);
}

// Notes what had reached the server when the user was asked.
class TRecordingPrompt : public TTestPrompt
{
public:
  explicit TRecordingPrompt(const THttpsServer& server) : FServer(server) {}
  int MessageBox(const QString& text, const QString& caption, int flags) override
  {
    // Taken before the answer is given, so it holds just what the connection sent before it had
    // the user's consent.
    SeenWhenAsked = FServer.Requests();
    return TTestPrompt::MessageBox(text, caption, flags);
  }
  QStringList SeenWhenAsked;

private:
  // A reference, so the server must outlive the prompt; the test declares it first.
  const THttpsServer& FServer;
};

TEST(DavConnectionServerTest, NoCredentialsReachAnUnverifiedServerBeforeTheUserTrustsIt)
{
  TempDir dir;
  TTestLanguage language({}, {{16900, "T16900 %s %f"}});
  for (const int answer : {IDNO, IDYES})
  {
    SCOPED_TRACE(answer);
    // Each answer gets a new server and with it an empty log, so requests of the first round
    // cannot appear in the second.
    THttpsServer server(dir, answer == IDNO ? QStringLiteral("refused") : QStringLiteral("accepted"));
    TRecordingPrompt prompt(server);
    prompt.MessageAnswers = {answer};
    TDavSettings settings;
    settings.UserName = QStringLiteral("alice");
    settings.Password = QStringLiteral("wonder");
    // Without this the login would wait for a 401. Sent at once, it would go out with the very
    // first request unless the connection checks the certificate beforehand.
    settings.BasicAuthAtOnce = true;
    TDavConnection dav(settings);
    const QByteArray cookie = "Cookie: session=secret";
    if (answer == IDNO)
      EXPECT_THROW(dav.Request("PROPFIND", server.Url(), {cookie}, Body), EDavCertificateError);
    else
      EXPECT_EQ(dav.Request("PROPFIND", server.Url(), {cookie}, Body).Body, "ok");
    ASSERT_EQ(prompt.Messages.size(), 1);
    // Each log line is method, authorization and cookie, so "HEAD - -" is a request that carried
    // neither.
    EXPECT_EQ(prompt.SeenWhenAsked, QStringList{QStringLiteral("HEAD - -")}) << "only the look at the certificate";
    const QStringList seen = server.Requests();
    // After a no the log must not have grown. After a yes the PROPFIND follows, and it is the
    // first request with the login and the cookie.
    if (answer == IDNO)
      EXPECT_EQ(seen, prompt.SeenWhenAsked) << "nothing after the refusal";
    else
      EXPECT_EQ(seen, (QStringList{QStringLiteral("HEAD - -"),
                                   QStringLiteral("PROPFIND Basic YWxpY2U6d29uZGVy session=secret")}));
  }
}
}
