#include <benchmark/benchmark.h>

#include <QUrl>
#include <optional>

#include "BenchDavMerge.h"
#include "RadicaleServer.h"
#include "TestSupport.h"
#include "model/items/SyncInfo.h"
#include "model/types/TaskField.h"
#include "model/types/ToDoList.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/ToDosSync.h"

// The to-dos of a vault with a Radicale collection on loopback through the to-dos' merge: the
// first download of 3,000 to-dos in 20 lists (1 in 5 under a parent, 1 in 10 with a custom field
// value) and vdirsyncer's first sync of the same collection beside it, a run that finds nothing changed, and a run with one change from another client (both
// told by the collection's sync token). Each reports its peak resident growth.
namespace
{
constexpr int ToDos = 3000;
constexpr int Lists = 20;
constexpr int64_t FieldRemoteID = 5001;

QString ToDoText(int I, const QString& Title = {})
{
  const QString N = QString::number(I);
  const int Day = 1 + I % 28;
  QString Text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VTODO\r\nUID:todo-") + N +
                 QStringLiteral("\r\nDTSTAMP:20300101T000000Z\r\nDUE;TZID=Europe/Berlin:203103%1T170000\r\nSUMMARY:")
                   .arg(Day, 2, 10, QLatin1Char('0')) +
                 (Title.isEmpty() ? QStringLiteral("To-do ") + N : Title) +
                 QStringLiteral("\r\nDESCRIPTION:Notes of to-do ") + N + QStringLiteral("\r\nPRIORITY:5\r\n") +
                 QStringLiteral("X-ZELK-IDLIST:%1\r\n").arg(1 + I % Lists);
  // Parents are the to-dos whose numbers end in 1 … 4 of each ten before them.
  if (I % 5 == 0 && I >= 5)
    Text += QStringLiteral("RELATED-TO:todo-%1\r\n").arg(I - 4);
  if (I % 10 == 3)
    Text += QStringLiteral("X-ZELK-HTML-%1:PIN %2\r\n").arg(FieldRemoteID).arg(I);
  return Text + QStringLiteral("END:VTODO\r\nEND:VCALENDAR\r\n");
}

struct TCollection
{
  TCollection()
  {
    TCDCalendar Root;
    Login(Root, Server.Url());
    URL = CloudCollections::OpenSingleCollection(Root).URL;
    const QString Folder = Server.StorageFolder(QUrl(URL).path());
    for (int I = 0; I < ToDos; ++I)
      ZelkTest::WriteFile(Folder + QStringLiteral("todo-%1.ics").arg(I), ToDoText(I).toUtf8());
    // Read once, as a client that stored them would have made the server read each: the
    // server's first reading of files it never saw is not the sync's time.
    TCDCalendar Peer;
    Login(Peer, URL);
    Peer.LoadTasks(TDateTime(), 4, 50);
  }
  static void Login(TCDCalendar& Client, const QString& At)
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(At);
  }

  RadicaleServer Server;
  QString URL;
};

// A vault whose 20 lists and field "PIN" are paired with the cloud's already, as the list and
// field workers leave them before the to-dos' merge.
struct TToDosVault : TBenchDavVault
{
  TToDosVault() : TBenchDavVault(QStringLiteral("todos.zelk")), ListRecords(DB, stOwnCloud), FieldRecords(DB, stOwnCloud)
  {
    TToDoListInfoList Local(DB);
    Local.Load();
    for (int I = 1; I <= Lists; ++I)
    {
      TTreeInfo* List = Local.AddNew();
      List->SetName(QStringLiteral("List %1").arg(I));
      Local.Store(false);
      ListRecords.Add(I, List->GetidItem(), 1, QString());
    }
    TTaskFieldList Fields(DB, itToDo);
    const int Index = Fields.AddNewField(QStringLiteral("PIN"));
    Fields.Store(false);
    FieldRecords.Add(FieldRemoteID, Fields.Items(Index)->GetidField(), 1, QString());
    Pairs.Lists = &ListRecords;
    Pairs.DefaultRemoteList = 1;
    Pairs.Fields = &FieldRecords;
  }
  // One merge with the collection, asking what changed since the sync token the last merge
  // left, as a profile keeps it; false when it failed (State is told).
  bool Run(const QString& URL, benchmark::State& State)
  {
    QString NewToken;
    const bool Ran = TBenchDavVault::Run(CloudToDos::SyncInfoDatabase, State, [&](TSyncInfoList& Records) {
      TCDCalendar Client;
      TCollection::Login(Client, URL);
      CloudToDos::TToDosSyncOptions Options;
      Options.SyncToken = Token;
      Options.NewSyncToken = &NewToken;
      CloudToDos::SyncToDos(DB, Client, Records, Pairs, Options, {});
    });
    if (Ran)
      Token = NewToken;
    return Ran;
  }

  TSyncInfoList ListRecords;
  TSyncInfoList FieldRecords;
  CloudToDos::TToDoPairs Pairs;
  QString Token;
};

void BM_CloudToDosFirstDownload(benchmark::State& State)
{
  TCollection Collection;
  std::optional<TToDosVault> Vault;
  TimeMerges(State, [&] { Vault.emplace(); }, [&] { return Vault->Run(Collection.URL, State); });
}
BENCHMARK(BM_CloudToDosFirstDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The yardstick of the first download: vdirsyncer's first sync of the same collection into a
// folder of files. Run it alternating with the one above.
void BM_CloudToDosVdirsyncerFirstSync(benchmark::State& State)
{
  TCollection Collection;
  TimeVdirsyncerFirstSync(State, QStringLiteral("caldav"), Collection.URL, QStringLiteral(".ics"));
}
BENCHMARK(BM_CloudToDosVdirsyncerFirstSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// After the first download: a run that finds nothing changed, and one after another client
// changed a single to-do.
void BM_CloudToDosNoChangeAndOneChange(benchmark::State& State)
{
  TCollection Collection;
  TToDosVault Vault;
  if (!Vault.Run(Collection.URL, State))
    return;
  const bool OneChange = State.range(0) == 1;
  int Changes = 0;
  TimeMerges(
    State,
    [&] {
      if (OneChange)
        ZelkTest::WriteFile(Collection.Server.StorageFolder(QUrl(Collection.URL).path()) + QStringLiteral("todo-7.ics"),
                            ToDoText(7, QStringLiteral("Changed %1").arg(++Changes)).toUtf8());
    },
    [&] { return Vault.Run(Collection.URL, State); });
}
BENCHMARK(BM_CloudToDosNoChangeAndOneChange)
  ->ArgName("one_change")
  ->Arg(0)
  ->Arg(1)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(3);
}
