/*
 * Loads and stores events and to-dos through TCDCalendar against a running Radicale server, with
 * python3-icalendar as an independent writer and reader of the calendar text. A test starts with
 * Fill, which makes a calendar, keeps its address in FBook and PUTs generated resources there.
 * Clients then log in at that address, or at a LoopbackRequestServer set in front of Radicale's
 * port where requests have to be counted or held up. What the server holds is checked through a
 * new client or a plain GET, so the storing client's own state can't hide a mistake.
 */
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDEvent.h"
#include "services/dav/DavPut.h"

#include "LoopbackRequestServer.h"
#include "RadicaleServer.h"
#include "TestLanguage.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace ZelkTest;

namespace
{
// A failure in here is an EXPECT, so the caller still gets whatever output there was and the test
// goes on to its own comparisons.
QByteArray Python(const QStringList& arguments, const QByteArray& input = {})
{
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               QStringList{FixturePath(QStringLiteral("services/fixtures/ical_items.py"))} + arguments);
  EXPECT_TRUE(python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  python.write(input);
  // Gives the script end of file on its standard input; a script reading to the end would
  // otherwise wait until the time limit of five minutes.
  python.closeWriteChannel();
  python.waitForFinished(300000);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return python.readAllStandardOutput();
}

// python3-icalendar's reading of each resource, by UID.
QMap<QString, QJsonObject> Read(const QStringList& resources)
{
  QMap<QString, QJsonObject> rows;
  // The separator is the one Fill splits on, so a list made by Fill can go straight back in. The
  // output is one JSON object a line; the empty piece after the last line break is skipped.
  for (const QByteArray& line : Python({QStringLiteral("read")}, resources.join(QStringLiteral("====\n")).toUtf8()).split('\n'))
    if (!line.isEmpty())
    {
      const QJsonObject row = QJsonDocument::fromJson(line).object();
      // A UID seen twice keeps the later row, so the size of the map counts distinct UIDs.
      rows.insert(row["uid"].toString(), row);
    }
  return rows;
}

QString Wall(TDateTime value)
{
  return CalDAVDateTimeToiCalDate(value);
}

class CDCalendarItemsServerTest : public testing::Test
{
protected:
  // A calendar of events and to-dos written by python3-icalendar and PUT as another program would.
  void Fill(int events, int todos)
  {
    TCDCalendar maker;
    Login(maker, FServer.Url());
    // Type 0 takes events and to-dos alike, and Fill stores both. The address is copied, as FBook
    // has to outlast maker.
    FBook = maker.CreateCalendar(QStringLiteral("Items"), 0, clNone)->FURL;
    FResources = QString::fromUtf8(Python({QStringLiteral("make"), QString::number(events), QString::number(todos)}))
                     .split(QStringLiteral("====\n"));
    TDavSettings settings;
    settings.UserName = QStringLiteral("alice");
    settings.Password = QStringLiteral("wonder");
    settings.BasicAuthAtOnce = true;
    TDavConnection dav(settings);
    // The names run r0.ics, r1.ics and so on; the conflict test expects r0.ics in its error text.
    for (int i = 0; i < FResources.size(); ++i)
      dav.Request("PUT", FBook + QStringLiteral("r%1.ics").arg(i), {"Content-Type: text/calendar; charset=utf-8"},
                  FResources[i].toUtf8());
  }

  static void Login(TCDCalendar& client, const QString& url)
  {
    client.SetUserName(QStringLiteral("alice"));
    client.SetPassword(QStringLiteral("wonder"));
    client.SetBaseURL(url);
  }

  // GoogleTest builds a new fixture for each test, so no test sees calendars left by another.
  RadicaleServer FServer;
  QString FBook;
  QStringList FResources;
};

TEST_F(CDCalendarItemsServerTest, DownloadsEveryResourceAndStoresChangesInBatches)
{
  Fill(300, 50);
  LoopbackRequestServer relay(QUrl(FBook).port());
  TCDCalendar calendar;
  // The path of the calendar stays and the relay's address replaces Radicale's, so the client's
  // requests pass through the relay and are counted there.
  Login(calendar, relay.Url(QUrl(FBook).path()));
  calendar.SetDefaultTZ(QStringLiteral("Europe/Berlin"));
  calendar.LoadAllItemsETags();
  ASSERT_EQ(calendar.Items().size(), 350u);
  for (const auto& item : calendar.Items())
  {
    EXPECT_FALSE(item->FETag.isEmpty());
    // The listing brings addresses and ETags; the multiget below downloads the entries flagged
    // here.
    item->FGetOnNextMultiget = true;
  }
  calendar.MultiGetFromAllItemsETags(4, 50);
  ASSERT_EQ(calendar.Events().size(), 300u);
  ASSERT_EQ(calendar.Tasks().size(), 50u);
  EXPECT_LE(relay.MaxInFlight(), 4);
  for (const auto& item : calendar.Items())
    EXPECT_TRUE(item->FLoaded);

  const QMap<QString, QJsonObject> expected = Read(FResources);
  for (const auto& item : calendar.Events())
  {
    const auto& event = static_cast<const TCDEvent&>(*item);
    // An unknown UID gives an empty object, so a mix-up shows as failed comparisons under this
    // UID's trace and not as a crash.
    const QJsonObject row = expected.value(event.FUID);
    SCOPED_TRACE(event.FUID.toStdString());
    EXPECT_EQ(event.FTitle, row["summary"].toString());
    EXPECT_EQ(Wall(event.FStartTime), row["start"].toString());
    EXPECT_EQ(Wall(event.FEndTime), row["end"].toString());
    EXPECT_EQ(event.FStartTimeTZ, row["tzid"].toString());
    // Removed and changed occurrences both count as exceptions: two EXDATEs and one changed
    // occurrence make 3.
    EXPECT_EQ(event.ExceptionsCount(), row["exdates"].toInt() + row["occurrences"].toInt());
  }
  for (const auto& item : calendar.Tasks())
    EXPECT_EQ(item->FTitle, expected.value(item->FUID)["summary"].toString());

  // Changes, stored four at a time.
  for (const auto& item : calendar.Events())
  {
    auto& event = static_cast<TCDEvent&>(*item);
    event.SetTitle(event.FTitle + QStringLiteral(" (changed)"));
    // With true the event is flagged for the batch; its PUT goes out in BatchStoreEvents.
    event.Store(true);
  }
  uint32_t lastDone = 0;
  calendar.FOnBatchStoreProgress = [&](TCDCalendar*, uint32_t done, uint32_t, bool&) { lastDone = done; };
  QStringList errors;
  // With a handler set, the batch hands its errors over here; without one it throws, as the
  // conflict test below shows.
  calendar.FOnStoreError = [&](TCDItem*, const QString& error) { errors += error; };
  // The relay has already recorded the listing and the multiget, so the check takes the
  // difference: 300 events, 300 requests, with no repeats or extra reads.
  const int before = relay.Requests().size();
  calendar.BatchStoreEvents(4);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
  EXPECT_EQ(lastDone, 300u);
  EXPECT_LE(relay.MaxInFlight(), 4);
  EXPECT_EQ(relay.Requests().size() - before, 300);
  for (const auto& item : calendar.Events())
    EXPECT_FALSE(item->FToStore);

  // What the server holds now, read by python3-icalendar.
  TCDCalendar check;
  Login(check, FBook);
  check.LoadAllItemsETags();
  for (const auto& item : check.Items())
    item->FGetOnNextMultiget = true;
  check.MultiGetFromAllItemsETags(4, 50);
  QStringList stored;
  TDavSettings settings;
  settings.UserName = QStringLiteral("alice");
  settings.Password = QStringLiteral("wonder");
  TDavConnection dav(settings);
  // Fetched as raw text, past TCDCalendar's own parser, so an error made alike in writing and
  // reading would still show.
  for (const auto& item : check.Events())
    stored += QString::fromUtf8(dav.Request("GET", FServer.Url(QUrl(item->FHRef).path())).Body);
  const QMap<QString, QJsonObject> now = Read(stored);
  ASSERT_EQ(now.size(), 300);
  for (const QJsonObject& row : now)
  {
    const QJsonObject old = expected.value(row["uid"].toString());
    SCOPED_TRACE(row["uid"].toString().toStdString());
    EXPECT_EQ(row["summary"].toString(), old["summary"].toString() + QStringLiteral(" (changed)"));
    EXPECT_EQ(row["sequence"].toInt(), 1);
    EXPECT_EQ(row["start"], old["start"]);
    EXPECT_EQ(row["exdates"], old["exdates"]);
    EXPECT_EQ(row["occurrences"], old["occurrences"]);
    EXPECT_EQ(row["defined"], row["used"]) << "exactly one VTIMEZONE per zone used";
  }
}

TEST_F(CDCalendarItemsServerTest, AStoreRefusedBecauseTheResourceExistsIsReportedWithItsETag)
{
  // Gives message 16921 a known text, so the error can be compared whatever language is in use.
  TTestLanguage language({}, {{16921, "T16921 %s"}});
  Fill(12, 3);
  TCDCalendar calendar;
  Login(calendar, FBook);
  calendar.LoadEvents(TDateTime(), 4, 5);
  ASSERT_EQ(calendar.Events().size(), 12u);
  for (const auto& event : calendar.Events())
    EXPECT_FALSE(event->FTitle.isEmpty()) << "listed, then downloaded";
  TCDEvent* fresh = calendar.NewEvent();
  fresh->SetTitle(QStringLiteral("Fresh"));
  fresh->Store(true);
  TCDEvent* clash = calendar.NewEvent();
  // The address of a stored event together with an ETag the server never gave: this PUT has to be
  // refused, while fresh in the same batch goes through.
  clash->FHRef = calendar.Events()[0]->FHRef;
  clash->FETag = QStringLiteral("\"old\"");
  clash->Store(true);
  QStringList errors;
  calendar.FOnStoreError = [&](TCDItem*, const QString& error) { errors += error; };
  calendar.BatchStoreEvents(4);
  ASSERT_EQ(errors.size(), 1);
  // The error begins with the ETag the client held, quotes included, then a line break and the
  // message with the address.
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("\"old\"\r\n"))) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains(QStringLiteral("T16921 ") + FBook)) << errors[0].toStdString();
  EXPECT_TRUE(fresh->FStored);
  EXPECT_TRUE(clash->FToStore) << "a failed item keeps its flag";
}

// Another client renames an event between this client's listing and its store: the store is
// refused and the server keeps the other title, alone and in a batch; once read again, the
// event stores, twice in a row.
TEST_F(CDCalendarItemsServerTest, AStoreOverAnotherClientsChangeIsRefusedUntilTheEventIsReadAgain)
{
  TTestLanguage language({}, {{16921, "T16921 %s"}});
  Fill(1, 0);
  // The reference points into the calendar passed in and is good just as long as that calendar
  // lives. The size is an EXPECT because ASSERT macros need a function that returns void.
  const auto load = [&](TCDCalendar& calendar) -> TCDEvent& {
    Login(calendar, FBook);
    calendar.LoadEvents(TDateTime(), 4, 5);
    EXPECT_EQ(calendar.Events().size(), 1u);
    return static_cast<TCDEvent&>(*calendar.Events().at(0));
  };
  TCDCalendar calendar;
  TCDEvent& mine = load(calendar);
  // A copy of the ETag from before the other client's store; from then on it no longer matches the
  // server's.
  const QString listed = mine.FETag;
  ASSERT_FALSE(listed.isEmpty());
  {
    TCDCalendar other;
    TCDEvent& theirs = load(other);
    theirs.SetTitle(QStringLiteral("Renamed elsewhere"));
    theirs.Store(false);
  }
  // Asks with a new client each time, so the title comes from the server. The lambda returns a
  // copy, which outlives check.
  const auto serverTitle = [&] {
    TCDCalendar check;
    return load(check).FTitle;
  };

  // Refused now, alone or in a batch without a handler: the caller gets the conflict as such,
  // and the event keeps its change, flagged with the error for the run that reads it again.
  const QString refusal = listed + QStringLiteral("\r\nT16921 ") + FBook + QStringLiteral("r0.ics");
  mine.SetTitle(QStringLiteral("Mine"));
  EXPECT_THROW(mine.Store(false), EDavStaleResource);
  mine.Store(true);
  EXPECT_THROW(calendar.BatchStoreEvents(2), EDavStaleResource);
  // The old ETag has to stay: taking over the server's new one would let the next store overwrite
  // the other client's title unseen.
  EXPECT_EQ(mine.FETag, listed);
  EXPECT_EQ(mine.FTitle, "Mine");
  EXPECT_TRUE(mine.iCalLines().contains(QStringLiteral("SUMMARY:Mine")));
  EXPECT_TRUE(mine.FToStore);
  EXPECT_TRUE(mine.FStale);
  EXPECT_EQ(mine.FStoreError, refusal);
  QStringList errors;
  calendar.FOnStoreError = [&](TCDItem*, const QString& error) { errors += error; };
  mine.Store(true);
  calendar.BatchStoreEvents(2);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], refusal);
  EXPECT_TRUE(mine.FToStore);
  EXPECT_EQ(serverTitle(), "Renamed elsewhere");

  TCDCalendar again;
  TCDEvent& reread = load(again);
  EXPECT_EQ(reread.FTitle, "Renamed elsewhere");
  // The first store changes the ETag on the server, so the second succeeds only if the event took
  // over the new one.
  for (const char* title : {"Mine after reading", "Mine again"})
  {
    reread.SetTitle(QString::fromLatin1(title));
    EXPECT_NO_THROW(reread.Store(false));
    EXPECT_EQ(serverTitle(), title);
    EXPECT_FALSE(reread.FToStore);
  }
}

TEST_F(CDCalendarItemsServerTest, StoppingEndsEveryWorkerBeforeTheCallReturns)
{
  Fill(20, 0);
  // Holds a REPORT or PUT for up to 100 x 50 ms, 5 seconds, unless the relay is stopped; the
  // listing isn't held up.
  LoopbackRequestServer relay(QUrl(FBook).port(), [](const TLoopbackRequest& request, const std::atomic<bool>& stop) {
    if (request.Method == "REPORT" || request.Method == "PUT")
      for (int i = 0; i < 100 && !stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  for (const bool store : {false, true})
  {
    SCOPED_TRACE(store ? "batch store" : "multiget");
    // On the heap so that it can be destroyed at a chosen point, after the stopper thread that
    // uses it has been joined.
    auto calendar = std::make_unique<TCDCalendar>();
    Login(*calendar, relay.Url(QUrl(FBook).path()));
    calendar->LoadAllItemsETags();
    ASSERT_EQ(calendar->Items().size(), 20u);
    for (const auto& item : calendar->Items())
      item->FGetOnNextMultiget = true;
    if (store)
    {
      for (int i = 0; i < 20; ++i)
        calendar->NewEvent()->Store(true);
    }
    // The calls below block this thread, so the stop comes from another, after 300 ms in which
    // requests can get under way. The ASSERT above stands before the thread starts, since leaving
    // the scope with an unjoined thread would end the program.
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      calendar->StopAllThreads();
    });
    QElapsedTimer timer;
    timer.start();
    try
    {
      if (store)
        calendar->BatchStoreEvents(4);
      else
        calendar->MultiGetFromAllItemsETags(4, 2);
    }
    catch (const Exception&)
    {
      // Stopped: the error of a broken request may come through.
    }
    // Three seconds lie below the 5 that one held request takes, so a call that waited for its
    // answers would fail here.
    EXPECT_LT(timer.elapsed(), 3000);
    stopper.join();
    calendar.reset();  // with no worker left, nothing runs on
  }
}
}
