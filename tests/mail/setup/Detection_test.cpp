/*
 * Checks the order in which mail settings are searched for, when the search stops, and how its
 * result reaches the wizard. TScriptedWorld replaces the DNS, HTTP and probe steps with canned
 * answers and lists what was asked, so a test compares both the result and the path that led to
 * it. Time comes from a test clock moved by the steps themselves, which lets the one-minute limit
 * be tested without waiting. The last test uses the event loop, as the result of StartDetection
 * arrives through it.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

#include "TestClock.h"
#include "mail/setup/Detection.h"

namespace
{
// Names IMAP and SMTP but no POP3, which leaves one kind of server for the probes to look for. The
// placeholder must be replaced by the domain of the address.
const QByteArray AutoConfig = R"(<clientConfig><emailProvider>
  <incomingServer type="imap"><hostname>imap.%EMAILDOMAIN%</hostname><port>993</port><socketType>SSL</socketType></incomingServer>
  <outgoingServer type="smtp"><hostname>smtp.%EMAILDOMAIN%</hostname><port>465</port><socketType>SSL</socketType></outgoingServer>
</emailProvider></clientConfig>)";

// Scripted steps that record what was asked, in order.
struct TScriptedWorld
{
  TCheckResultType Kind = crtNone;
  bool DnsFails = false;
  QByteArray AutodiscoverReply;
  // Replies by exact URL; a URL not listed gives an empty document, as a failed download would.
  std::map<QString, QByteArray> Documents;
  QStringList Asked;
  // Moves the test clock on by this much at each step.
  ZelkTest::TTestClock* Clock = nullptr;
  qint64 StepMs = 0;

  // The steps keep a pointer to this world, so it must live until detection has finished with
  // them.
  TDetectionSteps Steps()
  {
    TDetectionSteps Steps;
    Steps.ISPDB = "https://ispdb.example.test";
    Steps.Office365MailHost = "outlook.office365.com";
    // Records itself without Step, so the MX lookup takes no time on the test clock.
    Steps.CheckMX = [this](const QString&, QString& MXHost) {
      Asked << "MX";
      if (DnsFails)
        throw EDnsNoAnswer("no answer");
      MXHost = "mx.example.test";
      return Kind;
    };
    Steps.DownloadAutodiscover = [this](const QString& Path) {
      // Keeps only the text after the last "=", so a path ending in "?Protocol=EWS" is recorded as
      // "autodiscover EWS".
      Step("autodiscover " + Path.section('=', -1));
      return AutodiscoverReply;
    };
    Steps.Download = [this](const QString& Url) {
      Step("get " + Url);
      const auto Found = Documents.find(Url);
      return Found == Documents.end() ? QByteArray() : Found->second;
    };
    Steps.Probe = [this](TMailServerType, const QString& Host, int Port, int) {
      Step("probe " + Host + ":" + QString::number(Port));
      // No probe finds a server here, so the servers in a result come from a document.
      return false;
    };
    return Steps;
  }
  void Step(const QString& What)
  {
    Asked << What;
    if (Clock)
      Clock->Advance(StepMs);
  }
};
}  // namespace

TEST(DetectProvider, EachSourceOnlyWhenTheOnesBeforeFoundNothing)
{
  ZelkTest::TTestClock Clock;
  // The clock is shared by the whole program, so the former one is put back at the end; otherwise
  // later tests would use a pointer to a dead local.
  IClock* Before = SetClock(&Clock);
  {
    TScriptedWorld World;
    World.Kind = crtGoogle;
    const TDetectionResult Result = DetectProvider("tester@example.test", World.Steps());
    EXPECT_EQ(Result.Kind, crtGoogle);
    EXPECT_EQ(Result.Domain, "example.test");
    EXPECT_EQ(World.Asked, QStringList{"MX"}) << "no HTTP request for a provider the MX names";
  }
  {
    TScriptedWorld World;
    World.Kind = crtNoDomain;
    EXPECT_EQ(DetectProvider("tester@nowhere.test", World.Steps()).Kind, crtNoDomain);
    EXPECT_EQ(World.Asked, QStringList{"MX"});
  }
  {
    TScriptedWorld World;
    World.DnsFails = true;
    EXPECT_EQ(DetectProvider("tester@example.test", World.Steps()).Kind, crtNone);
    // A DNS failure ends the search at once and is reported as crtNone, with no exception reaching
    // the caller.
    EXPECT_EQ(World.Asked, QStringList{"MX"});
  }
  {
    TScriptedWorld World;
    // The reply speaks of REST although EWS was asked first: a Url on the Office 365 host is
    // enough, and the second question is not sent.
    World.AutodiscoverReply = R"({"Protocol":"REST","Url":"https://outlook.office365.com/api/v2.0"})";
    EXPECT_EQ(DetectProvider("tester@example.test", World.Steps()).Kind, crtOffice365);
    EXPECT_EQ(World.Asked, QStringList({"MX", "autodiscover EWS"}));
  }
  {
    TScriptedWorld World;
    // Only the last document address answers, so each source before it is tried and found empty.
    World.Documents["https://example.test/.well-known/autoconfig/mail/config-v1.1.xml"] = AutoConfig;
    const TDetectionResult Result = DetectProvider("tester@example.test", World.Steps());
    EXPECT_EQ(Result.Kind, crtOther);
    const TMailServers Expected = {{mstIMAP, "imap.example.test", 993, 2}, {mstSMTP, "smtp.example.test", 465, 2}};
    EXPECT_EQ(Result.Servers, Expected);
    EXPECT_EQ(
      World.Asked.mid(0, 6),
      QStringList({"MX", "autodiscover EWS", "autodiscover REST", "get https://ispdb.example.test/v1.1/example.test",
                   "get https://autoconfig.example.test/mail/config-v1.1.xml?emailaddress=tester@example.test",
                   "get https://example.test/.well-known/autoconfig/mail/config-v1.1.xml"}));
    // Probing asks only for what the document lacks: POP3 here.
    for (const QString& Asked : World.Asked.mid(6))
      EXPECT_TRUE(Asked.endsWith(":995") || Asked.endsWith(":110")) << Asked.toStdString();
  }
  SetClock(Before);
}

TEST(DetectProvider, StopsWhenTheMinuteIsUpOrCancelIsPressed)
{
  ZelkTest::TTestClock Clock;
  IClock* Before = SetClock(&Clock);
  {
    // Each step takes 25 s: the autodiscover pair takes 50 s, the first download passes 60.
    TScriptedWorld World;
    World.Clock = &Clock;
    World.StepMs = 25000;
    // The MX lookup is free, EWS ends at 25 s, REST at 50 s and the first download at 75 s. The
    // limit is checked between steps: the download begun at 50 s still runs, and nothing follows
    // it, which makes 4 entries.
    EXPECT_EQ(DetectProvider("tester@example.test", World.Steps()).Kind, crtNone);
    EXPECT_EQ(World.Asked.size(), 4) << World.Asked.join("; ").toStdString();
  }
  {
    TScriptedWorld World;
    TDetectionSteps Steps = World.Steps();
    // Turns true once MX and the first autodiscover request are recorded, as if the user had
    // pressed Cancel during that request.
    Steps.Cancelled = [&World] { return World.Asked.size() >= 2; };
    DetectProvider("tester@example.test", Steps);
    EXPECT_EQ(World.Asked, QStringList({"MX", "autodiscover EWS"}));
  }
  SetClock(Before);
}

TEST(StartDetection, AWizardClosedMeanwhileGetsNoLateResult)
{
  TScriptedWorld World;
  // A provider known from the MX record gives the shortest search, with no further steps.
  World.Kind = crtYahoo;
  auto Wizard = std::make_unique<QObject>();
  std::optional<TDetectionResult> Got;
  StartDetection("tester@example.test", World.Steps(), Wizard.get(),
                 [&](const TDetectionResult& Result) { Got = Result; });
  // Processing events is what delivers the result to this thread; the deadline keeps a lost one
  // from hanging the run.
  for (QDeadlineTimer Deadline(10000); !Got && !Deadline.hasExpired();)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(Got);
  EXPECT_EQ(Got->Kind, crtYahoo);

  bool Late = false;
  // The same search has just delivered its result to a living wizard, so silence this time comes
  // from the wizard being gone.
  StartDetection("tester@example.test", World.Steps(), Wizard.get(), [&](const TDetectionResult&) { Late = true; });
  Wizard.reset();
  for (QDeadlineTimer Deadline(1000); !Deadline.hasExpired();)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(Late);
}
