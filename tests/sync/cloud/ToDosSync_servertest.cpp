#include <gtest/gtest.h>

#include <QUrl>

#include <functional>
#include <map>
#include <memory>

#include "DamageCases.h"
#include "DavAsked.h"
#include "DavRun.h"
#include "LoopbackRequestServer.h"
#include "ModelTestVault.h"
#include "RadicaleServer.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/ToDoList.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/ToDosSync.h"

using namespace ZelkTest;
using namespace CloudToDos;

// Vaults whose to-dos share one CalDAV collection of a Radicale server the test starts, with
// the server's answers changed on the way where a case needs it.
namespace
{
constexpr int32_t ToDosProfile = 12;

class ToDosSyncTest : public ::testing::Test
{
protected:
  ToDosSyncTest() : Clock(QDateTime(QDate(2031, 3, 1), QTime(9, 41)))
  {
    TCDCalendar Root;
    Login(Root);
    URL = CloudCollections::OpenSingleCollection(Root).URL;
  }

  void Login(TCDCalendar& Client, const QString& At = {})
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(At.isEmpty() ? Server.Url() : At);
  }

  // One merge of the vault's to-dos with the collection.
  TDavRun Run(TModelTestVault& Vault)
  {
    TDavRun Result;
    TCDCalendar Client;
    // Through the relay when there is one: the server's answers as it hands them on.
    Login(Client, Via ? Via->Url(QUrl(URL).path()) : URL);
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(ToDosProfile, SyncInfoDatabase);
    const TCloudMergeSettings Settings = Result.Settings(true, true);
    // Every run's edits are later than the last run's records.
    Clock.Advance(2000);
    TToDosSyncOptions Options;
    QString NewToken;
    if (UseTokens)
    {
      Options.SyncToken = Tokens[&Vault];
      Options.NewSyncToken = &NewToken;
    }
    Result.Take([&] { return SyncToDos(Vault.DB(), Client, Records, {}, Options, Settings); });
    // Kept as the profile keeps it: only after a run that passed.
    if (UseTokens && Result.Ended)
      Tokens[&Vault] = NewToken;
    return Result;
  }

  void Add(TModelTestVault& Vault, const QString& Title)
  {
    TToDoList List(Vault.DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle(Title);
    ToDo->SetDueDate(EncodeDateTime(2031, 3, 20, 14, 0, 0, 0));
    ToDo->Store(false);
    Clock.Advance(1000);
  }
  void Edit(TModelTestVault& Vault, const QString& Title, const std::function<void(TToDo&)>& Change)
  {
    TToDoList List(Vault.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
      {
        Clock.Advance(1000);
        Change(*List.Items(I));
        List.Items(I)->Store(false);
        return;
      }
    ADD_FAILURE() << "no to-do " << Title.toStdString();
  }
  struct TShown
  {
    QString Text;
    QString Location;
    TDateTime Due;
  };
  static std::map<QString, TShown> ToDos(TModelTestVault& Vault)
  {
    TToDoList List(Vault.DB());
    List.LoadAccount(1);
    std::map<QString, TShown> Result;
    for (int I = 0; I < List.Count(); ++I)
      Result[List.Items(I)->GetTitle()] = {List.Items(I)->FText, List.Items(I)->FLocation, List.Items(I)->GetDueDate()};
    return Result;
  }
  // Another client's view of the collection: its to-dos by title.
  void Peer(const std::function<void(std::map<QString, TCDTask*>&)>& Work)
  {
    TCDCalendar Client;
    Login(Client, URL);
    Client.LoadTasks(TDateTime(), 1, 50);
    std::map<QString, TCDTask*> ByTitle;
    for (const auto& Item : Client.Tasks())
      ByTitle[Item->FTitle] = static_cast<TCDTask*>(Item.get());
    Work(ByTitle);
  }
  static QStringList RecordsOf(TModelTestVault& Vault)
  {
    TSyncInfoList Records(Vault.DB(), stOwnCloud);
    Records.Load(ToDosProfile, SyncInfoDatabase);
    QStringList Result;
    for (int I = 0; I < Records.Count(); ++I)
      Result << QStringLiteral("%1 %2 %3 %4")
                  .arg(Records.Get(I)->FidRecord)
                  .arg(Records.Get(I)->FidLocalRecord)
                  .arg(Records.Get(I)->FHash)
                  .arg(Records.Get(I)->FIDStr);
    Result.sort();
    return Result;
  }

  RadicaleServer Server;
  std::unique_ptr<LoopbackRequestServer> Via;
  bool UseTokens = false;
  std::map<TModelTestVault*, QString> Tokens;
  TScopedAccessState AccessState;
  TTestClock Clock;
  QString URL;
  TModelTestVault A, B;
};
}

// Another client changed the to-do's text and this vault its location; the resource then
// arrives damaged (in the server's answer, or damaged in the server's own store, which makes the
// server fail the listing). The run reports it, deletes nothing and overwrites nothing on either
// side; once mended, both changes meet.
TEST_F(ToDosSyncTest, ADamagedResourceIsReportedAndNothingIsDeletedOrOverwritten)
{
  const TTestLanguage Language({}, {{4399, "T4399 %s"}});
  for (const TDamageCase& Case : DamageCases("END:VTODO"))
  {
    SCOPED_TRACE(Case.Name);
    const QString Title = QStringLiteral("Pay rent ") + QString::fromUtf8(Case.Name);
    TModelTestVault Vault;
    Add(Vault, Title);
    Add(Vault, QStringLiteral("Water plants ") + QString::fromUtf8(Case.Name));
    ASSERT_TRUE(Run(Vault).Ended);
    const auto Before = ToDos(Vault);
    QString File;
    Peer([&](std::map<QString, TCDTask*>& ToDos) {
      ToDos.at(Title)->SetDescription(QStringLiteral("by transfer"));
      ToDos.at(Title)->Store(false);
      File = ToDos.at(Title)->FHRef.section(u'/', -1);
    });
    Edit(Vault, Title, [](TToDo& T) { T.SetLocation(QStringLiteral("Bank")); });
    const QStringList Records = RecordsOf(Vault);

    const QString Stored = Server.StorageFolder(QUrl(URL).path()) + File;
    const QByteArray Whole = ReadFile(Stored);
    if (Case.InStore)
      WriteFile(Stored, Case.Damage(Whole));
    else
    {
      Via = std::make_unique<LoopbackRequestServer>(Server.Port());
      Via->SetRelayRewrite([&](const TLoopbackRequest& Request, const QByteArray& Body) {
        return Request.Method == "REPORT" ? DamageResource(Body, Title, Case.Damage) : Body;
      });
    }
    const TDavRun Damaged = Run(Vault);
    Via.reset();
    EXPECT_TRUE(Damaged.Raised || Damaged.Count(TCloudChange::Failed) == 1)
      << "reported: " << Damaged.Log.join('|').toStdString();
    if (!Damaged.Raised && Damaged.Count(TCloudChange::Failed) == 1)
    {
      EXPECT_EQ(Damaged.Changes.front().Title, Title);
      EXPECT_TRUE(Damaged.Changes.front().Detail.startsWith(QStringLiteral("T4399 ")))
        << Damaged.Changes.front().Detail.toStdString();
    }
    EXPECT_EQ(Damaged.Count(TCloudChange::Deleted), 0);
    const auto After = ToDos(Vault);
    ASSERT_EQ(After.size(), Before.size()) << "nothing deleted";
    EXPECT_EQ(After.at(Title).Location, QStringLiteral("Bank"));
    EXPECT_EQ(After.at(Title).Text, QString()) << "nothing of the damaged text taken";
    EXPECT_EQ(After.at(Title).Due.Value(), Before.at(Title).Due.Value());
    EXPECT_EQ(RecordsOf(Vault), Records) << "the records wait for the mend";
    if (Case.InStore)
      WriteFile(Stored, Whole);
    Peer([&](std::map<QString, TCDTask*>& ToDos) {
      ASSERT_EQ(ToDos.count(Title), 1u);
      EXPECT_EQ(ToDos.at(Title)->FDescription, QStringLiteral("by transfer")) << "not overwritten";
      EXPECT_EQ(ToDos.at(Title)->FLocation, QString());
    });

    // Mended: both changes meet, on both sides.
    const TDavRun Mended = Run(Vault);
    ASSERT_TRUE(Mended.Ended) << Mended.Error.toStdString();
    EXPECT_EQ(Mended.Count(TCloudChange::Failed), 0);
    EXPECT_EQ(ToDos(Vault).at(Title).Text, QStringLiteral("by transfer"));
    EXPECT_EQ(ToDos(Vault).at(Title).Location, QStringLiteral("Bank"));
    Peer([&](std::map<QString, TCDTask*>& ToDos) {
      EXPECT_EQ(ToDos.at(Title)->FLocation, QStringLiteral("Bank"));
    });
  }
}

// A store the server answers with an error of its own: the edit stays here and unsent, the run
// says so, and the next run sends it; a vault that joined meanwhile takes it from there.
TEST_F(ToDosSyncTest, AnEditTheServerRefusesToStoreStaysAndGoesUpWithTheNextRun)
{
  Add(A, QStringLiteral("Pay rent"));
  Add(A, QStringLiteral("Water plants"));
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  Edit(A, QStringLiteral("Pay rent"), [](TToDo& T) { T.SetLocation(QStringLiteral("Bank")); });
  Add(A, QStringLiteral("Call Ann"));
  Via = std::make_unique<LoopbackRequestServer>(Server.Port());
  Via->SetRelayAnswer([](const TLoopbackRequest& Request) {
    return Request.Method == "PUT" && !Request.Body.contains("SUMMARY:Call Ann")
             ? LoopbackRequestServer::Response("500 Internal Server Error", "disk full")
             : QByteArray();
  });
  const TDavRun Refused = Run(A);
  Via.reset();
  ASSERT_TRUE(Refused.Ended) << Refused.Error.toStdString();
  ASSERT_EQ(Refused.Count(TCloudChange::Failed), 1) << Refused.Log.join('|').toStdString();
  EXPECT_TRUE(Refused.Changes.back().Detail.contains(QStringLiteral("500")));
  EXPECT_EQ(ToDos(A).at(QStringLiteral("Pay rent")).Location, QStringLiteral("Bank")) << "the edit stays";

  TModelTestVault H;
  ASSERT_TRUE(Run(H).Ended);
  EXPECT_EQ(ToDos(H).count(QStringLiteral("Call Ann")), 1u) << "the stores that went through count";
  const TDavRun Again = Run(A);
  ASSERT_TRUE(Again.Ended) << Again.Error.toStdString();
  EXPECT_EQ(Again.Count(TCloudChange::Failed), 0);
  for (TModelTestVault* Vault : {&B, &H, &A})
  {
    ASSERT_TRUE(Run(*Vault).Ended);
    const auto Shown = ToDos(*Vault);
    EXPECT_EQ(Shown.size(), 3u);
    EXPECT_EQ(Shown.at(QStringLiteral("Pay rent")).Location, QStringLiteral("Bank"));
  }
}

// After a run, the next asks the collection only what changed since: another client's edit and
// deletion arrive, a to-do edited here goes up in place, and the to-dos nobody changed are
// neither listed nor read. The other vault, told the same way, ends with every change.
TEST_F(ToDosSyncTest, ARunAsksOnlyWhatChangedSinceTheLastAndTheRecordsStandForTheRest)
{
  UseTokens = true;
  for (const char* Title : {"Pay rent", "Call Ann", "Buy milk", "Water plants"})
    Add(A, QString::fromLatin1(Title));
  ASSERT_TRUE(Run(A).Ended);
  ASSERT_TRUE(Run(B).Ended);
  ASSERT_FALSE(Tokens[&A].isEmpty()) << "Radicale keeps sync tokens";
  QString Plants;
  Peer([&](std::map<QString, TCDTask*>& ToDos) {
    Plants = ToDos.at(QStringLiteral("Water plants"))->FHRef.section(u'/', -1);
    ToDos.at(QStringLiteral("Call Ann"))->SetLocation(QStringLiteral("Phone box"));
    ToDos.at(QStringLiteral("Call Ann"))->Store(false);
    ToDos.at(QStringLiteral("Buy milk"))->Delete(false);
  });
  Edit(A, QStringLiteral("Pay rent"), [](TToDo& T) { T.SetLocation(QStringLiteral("Bank")); });

  Via = std::make_unique<LoopbackRequestServer>(Server.Port());
  const TDavRun Told = Run(A);
  const TDavRunRequests Asked(*Via);
  Via.reset();
  ASSERT_TRUE(Told.Ended) << Told.Error.toStdString();
  EXPECT_EQ(Asked.Reports, 1);
  EXPECT_EQ(Asked.Listings, 0) << "the collection is not listed";
  EXPECT_FALSE(Asked.Read.contains(Plants)) << "a to-do nobody changed is not read";
  for (TModelTestVault* Vault : {&A, &B})
  {
    if (Vault == &B)
    {
      ASSERT_TRUE(Run(B).Ended);
    }
    const auto Shown = ToDos(*Vault);
    EXPECT_EQ(Shown.at(QStringLiteral("Call Ann")).Location, QStringLiteral("Phone box"));
    EXPECT_EQ(Shown.at(QStringLiteral("Pay rent")).Location, QStringLiteral("Bank"));
    EXPECT_EQ(Shown.count(QStringLiteral("Buy milk")), 0u);
    EXPECT_EQ(Shown.count(QStringLiteral("Water plants")), 1u);
  }
  EXPECT_EQ(A.DB().ReadFieldAsInteger("select count(*) from ToDos where Status<>0 and Title='Buy milk'"), 1)
    << "in the trash";
}
