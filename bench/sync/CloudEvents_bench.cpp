#include <benchmark/benchmark.h>

#include <QDir>
#include <QUrl>
#include <memory>
#include <optional>

#include "BenchCloud.h"
#include "BenchDavMerge.h"
#include "CloudServer.h"
#include "RadicaleServer.h"
#include "TestSupport.h"
#include "model/items/SyncInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/EventsSync.h"

// The events of a vault with a Radicale collection on loopback through the events' merge: the
// first download of 5,000 events (1 in 10 a weekly series with a removed occurrence, 1 in 3 with
// an alarm), a profile's run that finds nothing changed (stopped by the collection's CTag), one
// with one change from another client (told by the collection's sync token), and the first
// upload of 500 (bound by Radicale's stores). Each reports its peak resident growth.
namespace
{
constexpr int Events = 5000;
constexpr int Uploads = 500;

QString EventText(int I)
{
  const QString N = QString::number(I);
  const int Day = 1 + I % 21;
  QString Text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:bench-") +
                 N + QStringLiteral("\r\nDTSTAMP:20300101T000000Z\r\nDTSTART;TZID=Europe/Berlin:203103%1T100000\r\n"
                                    "DTEND;TZID=Europe/Berlin:203103%1T110000\r\nSUMMARY:Event ")
                       .arg(Day, 2, 10, QLatin1Char('0')) +
                 N + QStringLiteral("\r\nDESCRIPTION:Notes of event ") + N + QStringLiteral("\r\nLOCATION:Room ") + N +
                 QStringLiteral("\r\n");
  if (I % 10 == 0)
    Text += QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=8\r\nEXDATE;TZID=Europe/Berlin:203103%1T100000\r\n")
              .arg(Day + 7, 2, 10, QLatin1Char('0'));
  if (I % 3 == 0)
    Text += QStringLiteral("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n");
  return Text + QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
}

// Count resources written straight into Folder, the storage of the collection at URL, as
// another client would have stored them over time.
void FillCollection(const QString& Folder, const QString& URL, const QString& User, const QString& Password, int Count)
{
  for (int I = 0; I < Count; ++I)
    ZelkTest::WriteFile(Folder + QStringLiteral("bench-%1.ics").arg(I), EventText(I).toUtf8());
  // Read once, as a client that stored them would have made the server read each: the
  // server's first reading of files it never saw is not the sync's time.
  TCDCalendar Peer;
  Peer.SetUserName(User);
  Peer.SetPassword(Password);
  Peer.SetBaseURL(URL);
  Peer.LoadEvents(TDateTime(), 4, 50);
}

struct TCollection
{
  TCollection()
  {
    TCDCalendar Root;
    Login(Root, Server.Url());
    URL = CloudCollections::OpenSingleCollection(Root).URL;
  }
  static void Login(TCDCalendar& Client, const QString& At)
  {
    Client.SetUserName(QStringLiteral("alice"));
    Client.SetPassword(QStringLiteral("wonder"));
    Client.SetBaseURL(At);
  }
  void Fill(int Count)
  {
    FillCollection(Server.StorageFolder(QUrl(URL).path()), URL, QStringLiteral("alice"), QStringLiteral("wonder"), Count);
  }

  RadicaleServer Server;
  QString URL;
};

struct TEventsVault : TBenchDavVault
{
  TEventsVault() : TBenchDavVault(QStringLiteral("events.zelk")) {}
  // One merge with the collection, asking what changed since the sync token the last merge
  // left, as a profile keeps it; false when it failed (State is told).
  bool Run(const QString& URL, benchmark::State& State)
  {
    QString NewToken;
    const bool Ran = TBenchDavVault::Run(CloudEvents::SyncInfoDatabase, State, [&](TSyncInfoList& Records) {
      TCDCalendar Client;
      TCollection::Login(Client, URL);
      CloudEvents::TEventsSyncOptions Options;
      Options.SyncToken = Token;
      Options.NewSyncToken = &NewToken;
      CloudEvents::SyncEvents(DB, Client, Records, {}, Options, {});
    });
    if (Ran)
      Token = NewToken;
    return Ran;
  }
  // A run as a profile's: the collection's CTag, read with the list of collections, and the
  // vault's latest change decide first whether the events are merged at all; the CTag read then
  // is kept once the merge ran.
  bool RunAsProfile(const QString& ServerURL, benchmark::State& State)
  {
    TCDCalendar Root;
    TCollection::Login(Root, ServerURL);
    const CloudCollections::TOpenedCollection Opened = CloudCollections::OpenSingleCollection(Root);
    const QString CTag = Opened.URL + u'=' + Opened.CTag;
    TSyncInfoList Records(DB, stOwnCloud);
    Records.Load(1, CloudEvents::SyncInfoDatabase);
    const TDateTime Latest = CloudCollections::LatestEventChange(DB, 1);
    if (!CloudCollections::NeedsRun(SavedCTag, CTag, Latest, LastSeen,
                                    CloudCollections::HasDeletedItems(DB, itTask, Records, 1)))
      return true;
    if (!Run(Opened.URL, State))
      return false;
    SavedCTag = CTag;
    LastSeen = Latest;
    return true;
  }
  QString Token;
  QString SavedCTag;
  TDateTime LastSeen;
};

void BM_CloudEventsFirstDownload(benchmark::State& State)
{
  TCollection Collection;
  Collection.Fill(Events);
  std::optional<TEventsVault> Vault;
  TimeMerges(State, [&] { Vault.emplace(); }, [&] { return Vault->Run(Collection.URL, State); });
}
BENCHMARK(BM_CloudEventsFirstDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// After the first download, runs as a profile's: one that finds nothing changed (the CTag
// stops it), and one after another client changed a single event (told by the sync token).
void BM_CloudEventsNoChangeAndOneChange(benchmark::State& State)
{
  TCollection Collection;
  Collection.Fill(Events);
  TEventsVault Vault;
  if (!Vault.RunAsProfile(Collection.Server.Url(), State))
    return;
  const bool OneChange = State.range(0) == 1;
  int Changes = 0;
  TimeMerges(
    State,
    [&] {
      if (OneChange)
        ZelkTest::WriteFile(Collection.Server.StorageFolder(QUrl(Collection.URL).path()) + QStringLiteral("bench-7.ics"),
                            EventText(7).replace(QStringLiteral("Room 7"), QStringLiteral("Hall %1").arg(++Changes)).toUtf8());
    },
    [&] { return Vault.RunAsProfile(Collection.Server.Url(), State); });
}
BENCHMARK(BM_CloudEventsNoChangeAndOneChange)
  ->ArgName("one_change")
  ->Arg(0)
  ->Arg(1)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(3);

// Whole runs of a profile that carries events, as "Sync now" starts them, against the own-server
// front (apache2 for the cloud files, Radicale behind it for the collection), after its first
// download of 5,000 events: one that finds nothing changed, one after another client changed one
// event. Every worker the run starts is in the time (the cloud files of categories, templates,
// links and attachments beside the events); "requests" counts what the server answered in a run,
// "server ms" the time it took to answer them.
void BM_CloudEventsProfileRun(benchmark::State& State)
{
  ZelkTest::TCloudServer Server;
  ZelkTest::TempDir Dir;
  TDatabase DB;
  CreateAndOpenBenchVault(DB, Dir.File("profile.zelk"));
  const int32_t Profile = AddCloudProfile(DB, Server.ProfileUrl(), ItemTypeBit(itTask));
  // The first run makes the collection; another client fills it; the second brings it down; the
  // third finds the events the second stored here later than the last run it saw, and asks the
  // collection once what changed.
  QString Folder;
  for (int Run = 0; Run < 3; ++Run)
  {
    if (Run == 1)
    {
      const QString Path = Server.CollectionPath(ZelkTest::TApacheDavServer::User(),
                                                 QString::fromLatin1(CloudCollections::SingleCollectionName));
      Folder = Server.StorageFolder(Path);
      FillCollection(Folder, Server.BackendUrl(Path), ZelkTest::TApacheDavServer::User(),
                     ZelkTest::TApacheDavServer::Password(), Events);
    }
    if (const QString Error = RunCloudProfile(DB, Profile); !Error.isEmpty())
    {
      State.SkipWithError(Error.toUtf8());
      return;
    }
  }
  const bool OneChange = State.range(0) == 1;
  int Changes = 0;
  const qsizetype Answered = Server.Files().AccessLog().size();
  TimeMerges(
    State,
    [&] {
      if (OneChange)
        ZelkTest::WriteFile(Folder + QStringLiteral("bench-7.ics"),
                            EventText(7).replace(QStringLiteral("Room 7"), QStringLiteral("Hall %1").arg(++Changes)).toUtf8());
    },
    [&] {
      if (const QString Error = RunCloudProfile(DB, Profile); !Error.isEmpty())
      {
        State.SkipWithError(Error.toUtf8());
        return false;
      }
      return true;
    });
  const auto Log = Server.Files().AccessLog().mid(Answered);
  double ServerMs = 0;
  for (const auto& Line : Log)
    ServerMs += static_cast<double>(Line.DurationUs) / 1000.0;
  const double Runs = static_cast<double>(State.iterations());
  State.counters["requests"] = static_cast<double>(Log.size()) / Runs;
  State.counters["server ms"] = ServerMs / Runs;
}
BENCHMARK(BM_CloudEventsProfileRun)
  ->ArgName("one_change")
  ->Arg(0)
  ->Arg(1)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(3);

void BM_CloudEventsFirstUpload(benchmark::State& State)
{
  for (auto _ : State)
  {
    State.PauseTiming();
    TCollection Collection;
    TEventsVault Vault;
    TTaskList List(Vault.DB);
    for (int I = 0; I < Uploads; ++I)
    {
      TTask* Task = List.AddNew();
      Task->SetStartTime(EncodeDateTime(2031, 3, 1 + I % 28, 10, 0, 0, 0));
      Task->SetEndTime(EncodeDateTime(2031, 3, 1 + I % 28, 11, 0, 0, 0));
      Task->SetTitle(QStringLiteral("Upload %1").arg(I));
    }
    List.Store(false, false);
    if (!TimedWithPeak(State, [&] { return Vault.Run(Collection.URL, State); }))
      break;
    State.ResumeTiming();
  }
}
BENCHMARK(BM_CloudEventsFirstUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
