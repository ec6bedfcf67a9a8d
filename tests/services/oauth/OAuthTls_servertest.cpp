/*
 * Checks that a sign-in code is exchanged over TLS only when the server's certificate verifies.
 * openssl makes a throwaway authority and a server certificate in a temporary folder, and a small
 * Python server answers with them. Two clients then send the same code to the same address; the
 * one difference between them is the authority file given to the first.
 */
#include "services/graph/OutlookCom.h"

#include "LocalPorts.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace
{
// A failed ASSERT leaves just this function, not its callers. MakeCertificates would carry on with
// its next step, which is why the test itself asks for a fatal failure afterwards.
void RunOpenSSL(const QString& folder, const QStringList& arguments)
{
  QProcess openssl;
  openssl.setWorkingDirectory(folder);
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"), arguments);
  ASSERT_TRUE(openssl.waitForFinished(60000)) << "openssl is missing";
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAll().toStdString();
}

// A test authority and a certificate it signed for 127.0.0.1, made by openssl.
void MakeCertificates(const QString& folder)
{
  QFile ext(folder + QStringLiteral("/san.ext"));
  ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
  ext.write("subjectAltName=IP:127.0.0.1\n");
  ext.close();
  // The order matters: the last command signs server.csr with ca.key and ca.pem, which the first
  // two leave behind. With -nodes the keys are stored without a passphrase, so nothing prompts for
  // one.
  RunOpenSSL(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                      "2", "-subj", "/CN=ZELK Test CA"});
  RunOpenSSL(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                      "/CN=127.0.0.1"});
  RunOpenSSL(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", "server.pem", "-days", "2", "-extfile", "san.ext"});
}
}

TEST(OAuthTlsTest, ACodeIsExchangedOnlyWithAServerWhoseCertificateVerifies)
{
  ZelkTest::TempDir dir;
  MakeCertificates(dir.Path());
  if (HasFatalFailure())
    return;
  QProcess server;
  const int port = ZelkTest::FreePort();
  ASSERT_TRUE(ZelkTest::StartListening(
    server, QStringLiteral("/usr/bin/python3"),
    {ZelkTest::FixturePath(QStringLiteral("services/oauth/fixtures/tls_token_server.py")), QString::number(port),
     dir.Path() + QStringLiteral("/server.pem"), dir.Path() + QStringLiteral("/server.key")},
    port));
  const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);

  TOutlookCom trusted(base, base);
  // Set before the exchange, as the connection made by GetTokens has to verify against this
  // authority.
  trusted.HTTP().CAFile = dir.Path() + QStringLiteral("/ca.pem");
  trusted.GetTokens(QStringLiteral("C1"));
  EXPECT_EQ(trusted.AccessToken(), "TLS1");
  EXPECT_EQ(trusted.RefreshToken(), "TLSR");

  // The system's authorities do not know the test CA: nothing is exchanged.
  TOutlookCom untrusted(base, base);
  EXPECT_THROW(untrusted.GetTokens(QStringLiteral("C1")), Exception);
  // The refused connection must also leave no token behind in the client.
  EXPECT_TRUE(untrusted.AccessToken().isEmpty());
  server.kill();
  server.waitForFinished();
}
