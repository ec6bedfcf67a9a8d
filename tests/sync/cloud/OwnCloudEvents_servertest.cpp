#include <gtest/gtest.h>

#include <QThread>
#include <QUrl>

#include <functional>

#include "Attached.h"
#include "CloudServer.h"
#include "DovecotServer.h"
#include "LocalPorts.h"
#include "NginxServer.h"
#include "OwnServerRun.h"
#include "ModelTestVault.h"
#include "ScopedTempFolder.h"
#include "SyncTestProfiles.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/ThreadParam.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "platform/http/HostRoutes.h"
#include "sync/cloud/OwnCloudSyncThread.h"

using namespace ZelkTest;

// A cloud run of an own server's profile carries the vault's events to its CalDAV collection
// and back, beside the cloud files.
namespace
{
// The test server behind https on Port, showing the certificate of Stem (issued by the test
// authority for 127.0.0.1, or another).
class TTlsFront
{
public:
  TTlsFront(const TCloudServer& Behind, const QString& Stem, int Port)
    : FPort(Port),
      FWeb("    listen 127.0.0.1:" + QByteArray::number(Port) + " ssl;\n    ssl_certificate " +
           TestCertificateFile(Stem).toUtf8() + ";\n    ssl_certificate_key " + TestKeyFile(Stem).toUtf8() +
           ";\n    client_max_body_size 0;\n    location /remote.php/ {\n      proxy_pass " +
           Behind.Url().toUtf8() + ";\n      proxy_set_header Host $http_host;\n    }\n")
  {
  }
  QString ProfileUrl() const { return QStringLiteral("https://127.0.0.1:%1/remote.php/dav").arg(FPort); }

private:
  int FPort;
  TNginxServer FWeb;
};

class OwnCloudEventsTest : public ::testing::Test
{
protected:
  int32_t EventsProfile(TModelTestVault& In, const QString& SyncCalendars = QStringLiteral("0"))
  {
    const int32_t id = OwnServerProfile(In, Server, ItemTypeBit(itTask));
    TThreadParamList List(In.DB());
    List.Load(id);
    List.Get(0)->FParams.SetValue(QStringLiteral("SyncCalendars"), SyncCalendars);
    List.Store(false);
    return id;
  }
  static QString Run(int32_t id, TModelTestVault& In) { return RunProfile(id, In); }
  static void AddEvent(TModelTestVault& In, const QString& Title)
  {
    TTaskList List(In.DB());
    TTask* Task = List.AddNew();
    Task->SetStartTime(EncodeDateTime(2031, 3, 4, 9, 30, 0, 0));
    Task->SetEndTime(EncodeDateTime(2031, 3, 4, 10, 0, 0, 0));
    Task->SetTitle(Title);
    Task->Store(false);
  }
  // Changes the event of that title.
  static void Edit(TModelTestVault& In, const QString& Title, const std::function<void(TTask&)>& Change)
  {
    TTaskList List(In.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
      {
        Change(*List.Items(I));
        List.Items(I)->Store(false);
      }
  }
  static QString LocationOf(TModelTestVault& In, const QString& Title)
  {
    TTaskList List(In.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
        return List.Items(I)->FLocation;
    return QStringLiteral("(no event %1)").arg(Title);
  }
  static QStringList Titles(TModelTestVault& In)
  {
    TTaskList List(In.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    QStringList Result;
    for (int I = 0; I < List.Count(); ++I)
      Result << List.Items(I)->GetTitle();
    Result.sort();
    return Result;
  }
  QStringList CalDAVRequests(qsizetype Mark) { return DavRequests(Server, Mark); }
  void PointAt(int32_t id, TModelTestVault& In, const QString& URL)
  {
    TThreadParamList List(In.DB());
    List.Load(id);
    List.Get(0)->SetURL(URL);
    List.Store(false);
  }

  TScopedTempFolder Temp;
  TScopedAccessState AccessState;
  TCloudServer Server;
  TModelTestVault A, B;
};
}

TEST_F(OwnCloudEventsTest, EventsArriveInTheOtherVaultAndARunWithoutChangesListsNothing)
{
  AddEvent(A, QStringLiteral("Dentist"));
  const int32_t InA = EventsProfile(A), InB = EventsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  EXPECT_EQ(Titles(B), QStringList{"Dentist"});

  AddEvent(B, QStringLiteral("Gym"));
  QThread::msleep(20);
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InA, A), "");
  EXPECT_EQ(Titles(A), (QStringList{"Dentist", "Gym"}));
  // Each vault's own stores changed the CTag it kept: one more run each lists once more.
  ASSERT_EQ(Run(InB, B), "");
  ASSERT_EQ(Run(InA, A), "");

  const qsizetype Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  const QStringList Quiet = CalDAVRequests(Mark);
  EXPECT_FALSE(Quiet.isEmpty()) << "the collection's CTag is read";
  for (const QString& Request : Quiet)
    EXPECT_TRUE(Request.startsWith(QStringLiteral("PROPFIND "))) << Request.toStdString();
  EXPECT_TRUE(Quiet.filter(QStringLiteral(".ics")).isEmpty()) << Quiet.join('|').toStdString();
  // The collection itself is not listed: its CTag comes with the list of collections.
  TThreadParamList Profiles(A.DB());
  Profiles.Load(InA);
  const QString Kept = Profiles.Get(0)->FParams.Value(QStringLiteral("TaskCTag"));
  const QString Collection = QUrl(Kept.left(Kept.indexOf(u'='))).path();
  ASSERT_TRUE(Collection.endsWith(u'/')) << Kept.toStdString();
  EXPECT_FALSE(Quiet.contains(QStringLiteral("PROPFIND ") + Collection)) << Quiet.join('|').toStdString();
  EXPECT_TRUE(Quiet.filter(QStringLiteral("REPORT")).isEmpty()) << Quiet.join('|').toStdString();

  // An edit made right after a run goes up at the next one.
  {
    TTaskList List(A.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == QLatin1String("Gym"))
      {
        List.Items(I)->SetTitle(QStringLiteral("Gym, late"));
        List.Items(I)->Store(false);
      }
  }
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  EXPECT_EQ(Titles(B), (QStringList{"Dentist", "Gym, late"}));
}

TEST_F(OwnCloudEventsTest, TwoVaultsRunningAtOnceFiveTimesLoseNothing)
{
  AddEvent(A, QStringLiteral("Shared"));
  const int32_t InA = EventsProfile(A), InB = EventsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  QStringList Expected{"Shared"};
  for (int Round = 0; Round < 5; ++Round)
  {
    SCOPED_TRACE(Round);
    const QString N = QString::number(Round);
    AddEvent(A, "A " + N);
    AddEvent(B, "B " + N);
    Expected << "A " + N << "B " + N;
    Edit(A, QStringLiteral("Shared"), [&](TTask& T) { T.SetLocation("A " + N); });
    Edit(B, QStringLiteral("Shared"), [&](TTask& T) { T.SetText("B " + N); });
    QThread::msleep(20);
    EXPECT_EQ(RunAtOnce(InA, A, InB, B), "");
  }
  Settle(InA, A, InB, B);
  Expected.sort();
  for (TModelTestVault* Vault : {&A, &B})
  {
    EXPECT_EQ(Titles(*Vault), Expected);
    TTaskList List(Vault->DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == QLatin1String("Shared"))
      {
        EXPECT_EQ(List.Items(I)->FLocation, "A 4");
        EXPECT_EQ(List.Items(I)->FText, "B 4");
      }
  }
}

TEST_F(OwnCloudEventsTest, AnEventDeletedHereWhileNothingElseChangedLeavesTheCloudAndTheOtherVault)
{
  AddEvent(A, QStringLiteral("Dentist"));
  AddEvent(A, QStringLiteral("Lunch"));
  const int32_t InA = EventsProfile(A), InB = EventsProfile(B);
  for (int Turn = 0; Turn < 2; ++Turn)
  {
    ASSERT_EQ(Run(InA, A), "");
    ASSERT_EQ(Run(InB, B), "");
  }
  ASSERT_EQ(Titles(B), (QStringList{"Dentist", "Lunch"}));
  // The deletion stamps no remaining event and leaves the CTag as it was: only the count of
  // events against the records tells it.
  {
    TTaskList List(A.DB());
    List.LoadAccount(1, TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == QLatin1String("Lunch"))
        List.MoveToTrash(List.Items(I), false);
  }
  ASSERT_EQ(Titles(A), QStringList{"Dentist"});
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  EXPECT_EQ(Titles(B), QStringList{"Dentist"});
}

TEST_F(OwnCloudEventsTest, AnEventsAttachmentReachesTheOtherVaultAlsoWhenTheEventDidNotChange)
{
  AddEvent(A, QStringLiteral("Dentist"));
  const int32_t InA = EventsProfile(A), InB = EventsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  {
    // Attached after the event went up: its resource does not change.
    TTaskList Events(A.DB());
    Events.LoadAccount(1, TDateTime(), TDateTime());
    ASSERT_EQ(Events.Count(), 1);
    Attach(A.DB(), Events.Items(0)->FidItem, "x-ray.txt", "left molar");
  }
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  TTaskList Arrived(B.DB());
  Arrived.LoadAccount(1, TDateTime(), TDateTime());
  ASSERT_EQ(Arrived.Count(), 1);
  const std::vector<std::pair<QString, QByteArray>> Expected{{"x-ray.txt", "left molar"}};
  EXPECT_EQ(Attached(B.DB(), Arrived.Items(0)->FidItem), Expected);
}

TEST_F(OwnCloudEventsTest, AnHttpsServerWhoseCertificateDoesNotVerifyIsRefusedUntilTheUserTrustsItsKey)
{
  TTestPrompt Prompt;
  const TTestLanguage Language({}, {{16900, "T16900 %s %f"}});
  struct TAuthorities
  {
    ~TAuthorities() { SetExtraHttpAuthorities({}); }
  } Reset;
  const int Port = FreePort();
  auto Front = std::make_unique<TTlsFront>(Server, QStringLiteral("server"), Port);
  const int32_t InA = EventsProfile(A), InB = EventsProfile(B);
  PointAt(InA, A, Front->ProfileUrl());
  // B reads the server directly: what A's runs left there.
  const auto Arrived = [&] {
    EXPECT_EQ(Run(InB, B), "");
    return Titles(B);
  };

  // A certificate of an authority the computer trusts needs no question.
  SetExtraHttpAuthorities(ReadFile(TestCertificateFile(QStringLiteral("ca"))));
  AddEvent(A, QStringLiteral("Dentist"));
  ASSERT_EQ(Run(InA, A), "");
  EXPECT_TRUE(Prompt.Messages.isEmpty()) << Prompt.Messages.join('|').toStdString();
  EXPECT_EQ(Arrived(), QStringList{"Dentist"});

  // Without it: asked, and refused, the run ends with an error and sends nothing.
  SetExtraHttpAuthorities({});
  AddEvent(A, QStringLiteral("Gym"));
  Prompt.MessageAnswers = {IDNO};
  EXPECT_NE(Run(InA, A), "");
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].startsWith(QStringLiteral("T16900 127.0.0.1 "))) << Prompt.Messages[0].toStdString();
  EXPECT_EQ(Arrived(), QStringList{"Dentist"});

  // Trusted: the files and the calendar go over the pinned key, and the profile keeps it.
  Prompt.MessageAnswers = {IDYES};
  ASSERT_EQ(Run(InA, A), "");
  EXPECT_EQ(Prompt.Messages.size(), 2);
  EXPECT_EQ(Arrived(), (QStringList{"Dentist", "Gym"}));
  Edit(A, QStringLiteral("Gym"), [](TTask& Task) { Task.SetTitle(QStringLiteral("Gym, late")); });
  ASSERT_EQ(Run(InA, A), "");
  EXPECT_EQ(Prompt.Messages.size(), 2) << "the kept key is not asked again";
  EXPECT_EQ(Arrived(), (QStringList{"Dentist", "Gym, late"}));

  // Another certificate at the same address does not pass for the trusted one, and is not asked.
  Front.reset();
  Front = std::make_unique<TTlsFront>(Server, QStringLiteral("self-signed"), Port);
  AddEvent(A, QStringLiteral("Swim"));
  EXPECT_NE(Run(InA, A), "");
  EXPECT_EQ(Prompt.Messages.size(), 2);
  EXPECT_EQ(Arrived(), (QStringList{"Dentist", "Gym, late"}));
}

// The profile keeps the collection's sync token: after another vault's change, a run asks the
// collection what changed instead of listing it, and a token the server refuses makes it list
// the collection once and lose nothing.
TEST_F(OwnCloudEventsTest, ARunAsksTheCollectionWhatChangedSinceTheTokenTheProfileKept)
{
  for (const char* Title : {"Dentist", "Gym", "Yoga"})
    AddEvent(A, QString::fromLatin1(Title));
  const int32_t InA = EventsProfile(A), InB = EventsProfile(B);
  ASSERT_EQ(Run(InA, A), "");
  ASSERT_EQ(Run(InB, B), "");
  const auto TokenOf = [](TModelTestVault& In, int32_t id) {
    TThreadParamList Profiles(In.DB());
    Profiles.Load(id);
    return Profiles.Get(0)->FParams.Value(QStringLiteral("TaskSyncToken"));
  };
  const QString Kept = TokenOf(A, InA);
  ASSERT_TRUE(Kept.contains(u'=')) << "kept with the collection's address";
  const QString Collection = QUrl(Kept.left(Kept.indexOf(u'='))).path();
  // Answered requests of that method and depth to the collection itself, since Mark: depth 1
  // PROPFINDs list it, depth 0 REPORTs ask its changes.
  const auto Asked = [&](qsizetype Mark, const QByteArray& Method, const QByteArray& Depth) {
    int Count = 0;
    for (const auto& Line : Server.Files().AccessLog().mid(Mark))
      Count += Line.Method == Method && Line.Depth == Depth && Line.Path == Collection && Line.Status / 100 == 2;
    return Count;
  };

  Edit(B, QStringLiteral("Gym"), [](TTask& Task) { Task.SetLocation(QStringLiteral("Hall 2")); });
  QThread::msleep(20);
  ASSERT_EQ(Run(InB, B), "");
  qsizetype Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  EXPECT_EQ(Asked(Mark, "PROPFIND", "1"), 0) << "the collection is not listed";
  EXPECT_EQ(Asked(Mark, "REPORT", "0"), 1) << "its changes are asked once";
  EXPECT_EQ(LocationOf(A, QStringLiteral("Gym")), QStringLiteral("Hall 2"));

  Edit(B, QStringLiteral("Yoga"), [](TTask& Task) { Task.SetLocation(QStringLiteral("Studio")); });
  QThread::msleep(20);
  ASSERT_EQ(Run(InB, B), "");
  {
    TThreadParamList Profiles(A.DB());
    Profiles.Load(InA);
    Profiles.Get(0)->FParams.SetValue(QStringLiteral("TaskSyncToken"),
                                      Kept.left(Kept.indexOf(u'=') + 1) + "http://radicale.org/ns/sync/never-given");
    Profiles.Store(false);
  }
  Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(InA, A), "");
  // The refused token is answered with an error; the collection is then listed by one report.
  EXPECT_EQ(Asked(Mark, "REPORT", "0"), 1);
  EXPECT_EQ(Titles(A), (QStringList{"Dentist", "Gym", "Yoga"}));
  EXPECT_EQ(LocationOf(A, QStringLiteral("Yoga")), QStringLiteral("Studio"));
}
