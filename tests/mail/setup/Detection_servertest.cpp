#include <gtest/gtest.h>

#include <QSslCertificate>
#include <QTcpServer>

#include "DovecotServer.h"
#include "NginxServer.h"
#include "PostfixServer.h"
#include "ServerSuite.h"
#include "mail/net/MailSocket.h"
#include "mail/setup/Detection.h"
#include "platform/http/HostRoutes.h"

using namespace ZelkTest;

// Detection as it runs for a user, over the network: the domain's autoconfiguration document
// downloaded over HTTPS and the usual host names probed on the standard ports. The servers of
// the made-up domain example.test stand on loopback ports of their own, and the host routes
// lead its names and standard ports there; every other host and port leads to a port where
// nothing listens, so that nothing leaves the machine.
namespace
{
// A loopback port free when asked.
int FreePort()
{
  QTcpServer Server;
  Server.listen(QHostAddress::LocalHost);
  return Server.serverPort();
}

struct TDetectionServers
{
  TDovecotServer Mail{"example-test", {}, ddLmtp};
  TPostfixServer Smtp{Mail, {"tester@example.test"}, "example-test"};
  int TlsPort = FreePort();
  TNginxServer Web{"    listen 127.0.0.1:" + QByteArray::number(TlsPort) + " ssl;\n    ssl_certificate " +
                   TestCertificateFile("example-test").toUtf8() + ";\n    ssl_certificate_key " +
                   TestKeyFile("example-test").toUtf8() + ";\n"};
};

class DetectionOverTheNetworkTest : public TServerSuite<TDetectionServers>
{
protected:
  void SetUp() override
  {
    TServerSuite::SetUp();
    const QByteArray Authority = ReadFile(TestCertificateFile("ca"));
    TMailSocket::SetExtraCaCertificates(QSslCertificate::fromData(Authority));
    SetExtraHttpAuthorities(Authority);
    SetHostRoute("*", 0, {"127.0.0.1", FreePort()});
  }
  void TearDown() override
  {
    ClearHostRoutes();
    SetExtraHttpAuthorities({});
    TMailSocket::SetExtraCaCertificates({});
  }
  // The detection steps of the program, but for the name servers, whose tests are their own.
  static TDetectionSteps Steps()
  {
    TDetectionSteps Steps = TDetectionSteps::Real();
    Steps.CheckMX = [](const QString&, QString& MXHost) {
      MXHost.clear();
      return crtNone;
    };
    Steps.ISPDB.clear();
    Steps.Office365MailHost.clear();
    return Steps;
  }
};
}  // namespace

TEST_F(DetectionOverTheNetworkTest, TheDomainsDocumentOverHttpsNamesTheServers)
{
  FServer->Web.AddFile("mail/config-v1.1.xml", R"(<?xml version="1.0"?>
<clientConfig version="1.1"><emailProvider id="example.test">
  <incomingServer type="pop3"><hostname>pop.%EmailDomain%</hostname><port>995</port><socketType>SSL</socketType></incomingServer>
  <incomingServer type="imap"><hostname>imap.%EMAILDOMAIN%</hostname><port>143</port><socketType>STARTTLS</socketType></incomingServer>
</emailProvider></clientConfig>)");
  SetHostRoute("autoconfig.example.test", 443, {"127.0.0.1", FServer->TlsPort});
  const TDetectionResult Result = DetectProvider("tester@example.test", Steps());
  EXPECT_EQ(Result.Servers, (TMailServers{{mstPOP3, "pop.example.test", 995, 2}, {mstIMAP, "imap.example.test", 143, 1}}));
}

TEST_F(DetectionOverTheNetworkTest, ProbesOnTheStandardPortsFindTheServersThatAnswer)
{
  const TDovecotPorts& Ports = FServer->Mail.Ports();
  const TPostfixServer& Smtp = FServer->Smtp;
  const struct
  {
    const char* Name;
    bool Tls465;  // whether SMTP answers on 465
    TMailServer Outgoing;
  } Cases[] = {
    {"SMTP with TLS on 465", true, {mstSMTP, "smtp.example.test", 465, 2}},
    {"nothing on 465: STARTTLS on 587", false, {mstSMTP, "smtp.example.test", 587, 1}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    SetUp();
    // IMAP on 993 only under its second name.
    SetHostRoute("mail.example.test", 993, {"127.0.0.1", Ports.Imaps});
    SetHostRoute("pop.example.test", 995, {"127.0.0.1", Ports.Pop3s});
    if (Case.Tls465)
      SetHostRoute("smtp.example.test", 465, {"127.0.0.1", Smtp.TlsPort()});
    SetHostRoute("smtp.example.test", 587, {"127.0.0.1", Smtp.Port()});
    const TDetectionResult Result = DetectProvider("tester@example.test", Steps());
    EXPECT_EQ(Result.Servers,
              (TMailServers{{mstIMAP, "mail.example.test", 993, 2}, {mstPOP3, "pop.example.test", 995, 2}, Case.Outgoing}));
    TearDown();
  }
}

TEST_F(DetectionOverTheNetworkTest, AServerWhoseCertificateNamesAnotherHostIsNotTaken)
{
  // The route leads imap.example.test to a server that proves to be other.example.
  TDovecotServer Other{"other-host"};
  SetHostRoute("imap.example.test", 993, {"127.0.0.1", Other.Ports().Imaps});
  const TDetectionResult Result = DetectProvider("tester@example.test", Steps());
  EXPECT_TRUE(Result.Servers.empty());
}
