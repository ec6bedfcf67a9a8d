#include <QElapsedTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "DnsmasqServer.h"
#include "MachineLock.h"
#include "ServerSuite.h"
#include "mail/setup/ProviderDetection.h"

namespace
{
// Two name servers on loopback addresses of their own: the first knows the test domains, the
// second knows the MX of "aonly.test", which the first knows only an address of, so that an answer from it shows the first was passed over.
struct TNameServers
{
  // Port 53 of these addresses is the machine's: another run's suite waits for this one.
  ZelkTest::TMachineLock Lock{QStringLiteral("name-server-ports")};
  ZelkTest::TDnsmasqServer Main{
    "127.0.53.1",
    {"--mx-host=example.test,mx2.example.test,20", "--mx-host=example.test,mx1.example.test,10",
     "--mx-host=gmail.example.test,alt1.aspmx.l.google.com,5", "--mx-host=yahoo.example.test,mta6.am0.yahoodns.net,1",
     "--txt-record=textonly.test,\"v=spf1 -all\"", "--host-record=aonly.test,127.0.0.5",
     "--txt-record=example.test,\"v=spf1 mx -all\""}};
  ZelkTest::TDnsmasqServer Other{"127.0.53.2", {"--mx-host=aonly.test,mx.aonly.test,10"}};
};

class CheckEmailServerTypeTest : public ZelkTest::TServerSuite<TNameServers>
{
protected:
  static std::vector<QHostAddress> Servers(std::initializer_list<const char*> Addresses)
  {
    std::vector<QHostAddress> Result;
    for (const char* Address : Addresses)
      Result.emplace_back(QString::fromLatin1(Address));
    return Result;
  }
};

// 127.0.53.9 has no server: its port 53 refuses at once.
constexpr const char* Silent = "127.0.53.9";
}  // namespace

TEST_F(CheckEmailServerTypeTest, KindAndMXHostFromTheFirstServerThatAnswers)
{
  const struct
  {
    const char* Address;
    std::vector<QHostAddress> Servers;
    TCheckResultType Kind;
    const char* MXHost;
  } Cases[] = {
    {"tester@example.test", Servers({"127.0.53.1"}), crtNone, "mx1.example.test"},
    {"tester@gmail.example.test", Servers({"127.0.53.1"}), crtGoogle, "alt1.aspmx.l.google.com"},
    {"tester@yahoo.example.test", Servers({Silent, "127.0.53.1"}), crtYahoo, "mta6.am0.yahoodns.net"},
    // The name does not exist: the server answered, so no other server is asked.
    {"tester@nowhere.test", Servers({"127.0.53.1", "127.0.53.2"}), crtNoDomain, ""},
    // Records but no MX: an answer, and the kind stays none without asking the second server.
    {"tester@textonly.test", Servers({"127.0.53.1", "127.0.53.2"}), crtNone, ""},
    // An answer without any record counts as none: the next server is asked.
    {"tester@aonly.test", Servers({"127.0.53.1", "127.0.53.2"}), crtNone, "mx.aonly.test"},
  };
  for (const auto& Case : Cases)
  {
    QString MXHost = "left over";
    try
    {
      EXPECT_EQ(CheckEmailServerType(Case.Address, MXHost, Case.Servers), Case.Kind) << Case.Address;
      EXPECT_EQ(MXHost, QString(Case.MXHost)) << Case.Address;
    }
    catch (const EDnsNoAnswer& Error)
    {
      ADD_FAILURE() << Case.Address << ": " << Error.what();
    }
  }
}

TEST_F(CheckEmailServerTypeTest, NoMXOnTheSecondServerIsNotAskedFor)
{
  const QByteArray Before = FServer->Other.Log();
  const qsizetype AskedMain = FServer->Main.Log().count("textonly.test");
  QString MXHost;
  EXPECT_EQ(CheckEmailServerType("tester@textonly.test", MXHost, Servers({"127.0.53.1", "127.0.53.2"})), crtNone);
  EXPECT_GT(FServer->Main.Log().count("textonly.test"), AskedMain);
  EXPECT_EQ(FServer->Other.Log().count("textonly.test"), Before.count("textonly.test"));
}

TEST_F(CheckEmailServerTypeTest, NoServerAnsweringRaises)
{
  QString MXHost;
  // An address without a domain asks nobody.
  EXPECT_THROW(CheckEmailServerType("tester@nowhere", MXHost, Servers({"127.0.53.1"})), EDnsNoAnswer);
  EXPECT_THROW(CheckEmailServerType("tester@example.test", MXHost, Servers({Silent})), EDnsNoAnswer);
  EXPECT_THROW(CheckEmailServerType("tester@example.test", MXHost, {}), EDnsNoAnswer);
}

TEST_F(CheckEmailServerTypeTest, AQueryWaitsNoLongerThanItsTimeOut)
{
  // A server that takes the query and never replies.
  QUdpSocket BlackHole;
  ASSERT_TRUE(BlackHole.bind(QHostAddress("127.0.53.8"), 53));
  QElapsedTimer Timer;
  Timer.start();
  const TDnsAnswer Answer = QueryMailRecords(QHostAddress("127.0.53.8"), "example.test", 300);
  EXPECT_EQ(Answer.Kind, TDnsAnswer::Failed);
  EXPECT_LT(Timer.elapsed(), 5000);
}
