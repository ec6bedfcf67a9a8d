// The events of a Graph calendar: loading (all, one, a view, a series, a delta run) and
// deleting.
#include "services/graph/OCCalendar.h"

#include "services/graph/OCJson.h"
#include "services/graph/OCLists.h"
#include "services/graph/OCPage.h"
#include "services/graph/OutlookCom.h"
#include "services/oauth/OAuthText.h"

namespace
{
// A local time as the service's UTC, without a zone letter.
QString UTCText(const QDateTime& value)
{
  // 10:00 local time at UTC+2 is written as 08:00:00; milliseconds are dropped.
  return value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString ViewRange(const QDateTime& start, const QDateTime& end)
{
  return QStringLiteral("startDateTime=") + UTCText(start) + QStringLiteral("&endDateTime=") + UTCText(end);
}
}

TOCCalendar::TOCCalendar(TOutlookCom& client) : FOutlookCom(&client) {}

TOCCalendar::~TOCCalendar() = default;

TOCEvent* TOCCalendar::GetEvent(const QString& ID) const
{
  for (const auto& held : FEvents)
    if (held->ID == ID)
      return held.get();
  return nullptr;
}

TOCEvent* TOCCalendar::NewEvent()
{
  // The list holds pointers, so the returned event keeps its address when the list grows or is
  // reordered.
  FEvents.push_back(std::make_unique<TOCEvent>(*this));
  return FEvents.back().get();
}

void TOCCalendar::DropEvents(const QString& ID)
{
  // Destroys the events, so pointers to them end here. An empty ID matches the events that have no
  // id yet.
  std::erase_if(FEvents, [&](const auto& held) { return held->ID == ID; });
}

// DeltaToken chooses the mode: empty is a plain load, "empty" starts a delta run, and any other
// text continues one from that token. With Event set, the reply is read into that object and the
// list does not grow.
void TOCCalendar::InternalLoad(const QString& Path, bool ClearBefore, QString& NewDeltaToken, TOCEvent* Event,
                               int NewIndex, const QString& DeltaToken)
{
  TOutlookCom& client = *FOutlookCom;
  const bool startDelta = DeltaToken == QLatin1String("empty");
  TOCRun run;
  // The token is joined with "&", so a delta Path must already carry its "?" and parameters.
  if (!DeltaToken.isEmpty() && !startDelta)
    run.DeltaLink = client.GraphURL(QStringLiteral("/me") + Path + QStringLiteral("&$deltatoken=") + DeltaToken);
  if (ClearBefore)
    FEvents.clear();
  client.ResetCancel();
  QString base = client.GraphURL(QStringLiteral("/me") + Path);
  if (client.Top > 0 && !startDelta)
    AddParam(base, QStringLiteral("$top=") + QString::number(client.Top));
  bool retried = false;
  do
  {
    const TOAuthAnswer answer =
      client.Call("GET", run.Address(base), {}, {}, run.Headers(!DeltaToken.isEmpty(), client.Top), true, retried);
    // Events of the pages read before the cancel stay in the list.
    if (client.Cancelled())
      return;
    const OCJson::json reply = answer.Status == 200 ? OCJson::Parse(answer.Body) : OCJson::json();
    if (!reply.is_object())
    {
      if (run.NextLink.isEmpty() && run.DeltaLink.isEmpty())
        return;
      // In a do-while, continue goes to the run.Next test below and not straight to another
      // request.
      continue;
    }
    const TOCPage page = ReadOCPage(answer.Body);
    run.Read(page);
    // A list reply has "value"; without it the reply itself is the one event asked for.
    if (reply.contains("value"))
      for (const QByteArray& item : page.Items)
        (Event ? Event : NewEvent())->ParseJSON(item);
    else
    {
      (Event ? Event : NewEvent())->ParseJSON(answer.Body);
      // The new event is last and is taken out before it goes in at NewIndex: as the sixth with
      // NewIndex 2 it lands third and the others move back. An event already listed with the same
      // id is not replaced.
      if (!Event && NewIndex >= 0 && NewIndex < EventsCount())
      {
        std::unique_ptr<TOCEvent> read = std::move(FEvents.back());
        FEvents.pop_back();
        FEvents.insert(FEvents.begin() + NewIndex, std::move(read));
      }
    }
  }
  while (run.Next(NewDeltaToken));
}

void TOCCalendar::LoadEvents()
{
  QString token;
  InternalLoad(QStringLiteral("/calendars/") + FID + QStringLiteral("/events"), true, token, nullptr, -1, {});
}

void TOCCalendar::LoadEvent(const QString& EventID, int Index)
{
  QString token;
  InternalLoad(QStringLiteral("/events/") + EventID, false, token, nullptr, Index, {});
}

void TOCCalendar::LoadView(const QDateTime& StartDateTime, const QDateTime& EndDateTime)
{
  QString token;
  InternalLoad(QStringLiteral("/calendars/") + FID + QStringLiteral("/calendarview?") +
                 ViewRange(StartDateTime, EndDateTime),
               true, token, nullptr, -1, {});
}

void TOCCalendar::LoadSerie(const QString& MasterEventID, const QDateTime& StartDateTime,
                            const QDateTime& EndDateTime, bool ClearBefore)
{
  QDateTime windowStart = StartDateTime;
  bool first = true;
  do
  {
    // From 2020-01-01 to 2032-01-01 the windows start in 2020, 2025 and 2030, and the last one is
    // cut at the end date. Only the first may clear the list, or each window would wipe the one
    // before. With Top at 0 or less nothing is asked or cleared.
    const QDateTime windowEnd = qMin(EndDateTime, windowStart.addMonths(60));
    if (FOutlookCom->Top > 0)
    {
      QString token;
      InternalLoad(QStringLiteral("/events/") + MasterEventID + QStringLiteral("/instances?") +
                     ViewRange(windowStart, windowEnd),
                   ClearBefore && first, token, nullptr, -1, {});
    }
    first = false;
    windowStart = windowStart.addMonths(60);
  }
  while (!FOutlookCom->Cancelled() && windowStart < EndDateTime);
}

QString TOCCalendar::LoadSync(const QDateTime& StartDateTime, const QDateTime& EndDateTime,
                              const QString& DeltaToken)
{
  QString token;
  // An empty token has to become "empty" here, since InternalLoad takes an empty one as a plain
  // load. The list is cleared first, so afterwards it holds just what this run reported.
  InternalLoad(QStringLiteral("/calendars/") + FID + QStringLiteral("/calendarview/delta?") +
                 ViewRange(StartDateTime, EndDateTime),
               true, token, nullptr, -1, DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken);
  return token;
}

void TOCCalendar::DeleteEvent(TOCEvent* Event, bool LocalItemOnly)
{
  if (!Event)
    return;
  const QString id = Event->ID;
  // The service comes first: if this call raises, the list is still unchanged.
  if (!LocalItemOnly && !id.isEmpty())
    FOutlookCom->DeleteItem(FOutlookCom->GraphURL(QStringLiteral("/me/events/") + id));
  // Events outside a series have an empty SeriesMasterID, so without the test for an empty id,
  // deleting an unsaved event would remove them all.
  if (!id.isEmpty())
    std::erase_if(FEvents, [&](const auto& held) { return held->SeriesMasterID == id; });
  // Copied now, because Drop destroys Event.
  const QString masterID = Event->SeriesMasterID;
  OCLists::Drop(FEvents, Event);
  if (masterID.isEmpty())
    return;
  for (const auto& held : FEvents)
    if (held->SeriesMasterID == masterID)
      return;
  TOCEvent* master = GetEvent(masterID);
  if (!master)
    return;
  try
  {
    QString token;
    // Reads the series again into the same object, so pointers to it stay valid. This asks the
    // service even with LocalItemOnly.
    InternalLoad(QStringLiteral("/events/") + masterID, false, token, master, -1, {});
  }
  catch (const Exception&)
  {
    // The series is gone from the service too: it goes from the list without a word.
    OCLists::Drop(FEvents, master);
  }
}
