// The server operations of Google calendars and events: listings, fetching, storing, deleting
// (one by one or in batches of 50), moving, and the public access rule.
#include "services/google/GCalendar.h"
#include "services/google/GCalendars.h"
#include "services/google/GEvent.h"
#include "services/google/GoogleJson.h"
#include "services/oauth/OAuthText.h"

#include <QUrl>

using namespace GoogleJson;

namespace
{
const QByteArray FormType = "application/x-www-form-urlencoded";
const QByteArray JsonType = "application/json; charset=UTF-8";
constexpr int BatchSize = 50;
// Used both in the content type and between the parts of the body; the two must agree.
const QByteArray Boundary = "batch_eventsdelete";

// A list query's time: the value's fields as they stand, marked UTC.
QString QueryTime(TDateTime value)
{
  // Nothing is converted: a local 09:30 is sent as 09:30:00.000Z.
  return value.ToQDate().toString(QStringLiteral("yyyy-MM-dd")) + u'T' +
         value.ToQTime().toString(QStringLiteral("HH:mm:ss.zzz")) + u'Z';
}

// An event id made fit for a path segment.
QString EventPath(const QString& id)
{
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}
}

QList<TBatchPart> ReadBatchReply(const QByteArray& Body)
{
  // A status line belongs to the last Content-ID seen before it. The prefix has 22 characters, so
  // "Content-ID: <response-abc>" gives "abc" once the closing bracket is chopped; trimming has
  // already removed the CR.
  QList<TBatchPart> parts;
  QString current;
  for (const QByteArray& raw : Body.split('\n'))
  {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(QLatin1String("Content-ID: <response-")))
      current = line.mid(22).chopped(1);
    else if (line.startsWith(QLatin1String("HTTP/")))
      parts.append({current, line});
  }
  return parts;
}

QString TGCalendar::EventsURL() const
{
  return FCalendars->CalendarAPI(QStringLiteral("/calendars/") + FixURL(FID) + QStringLiteral("/events"));
}

void TGCalendar::IntenalLoadEvents(const QString& Query, bool Keep, const QString& SubPath)
{
  // Happens before the first request, so a failed listing leaves the list empty or partly filled.
  if (!Keep)
    FEvents.clear();
  QString pageToken;
  do
  {
    QString url = EventsURL() + SubPath + QStringLiteral("?maxResults=2000") + Query;
    // The query is repeated for each page, with only the token added.
    if (!pageToken.isEmpty())
      url += QStringLiteral("&pageToken=") + QueryValue(pageToken);
    TOAuthAnswer answer;
    try
    {
      answer = FCalendars->AuthorizedRequest("GET", url, {}, FormType);
    }
    catch (const EHttpProtocolError& e)
    {
      // Other errors pass on unchanged. For 410 the query text decides the message, so the
      // parameter name must stay "updatedMin" in both places.
      if (e.Status() != 410)
        throw;
      throw Exception(Query.contains(QLatin1String("updatedMin"))
                        ? QStringLiteral("The requested minimum modification time lies too far in the past.")
                        : QStringLiteral("Full sync required by server."));
    }
    // Cleared before the status check; the loop goes on only if this page names a next one.
    pageToken.clear();
    if (answer.Status != 200)
      break;
    const json page = ParseObject(answer.Body);
    // Each page overwrites the token, so the value left is that of the last page read, empty if it
    // had none.
    FCalNextSyncToken = Text(page, "nextSyncToken");
    pageToken = Text(page, "nextPageToken");
    const json* items = Member(page, "items");
    // In a do-while loop, continue goes to the condition, so a page without items still leads on
    // to the next.
    if (!items || !items->is_array())
      continue;
    for (const json& item : *items)
    {
      // The event is appended before the duplicate check because its id is known only after
      // parsing. The search finds the first match: with ids a, b and a new b, last is 2 and
      // earlier is 1; when both are equal the id is new.
      TGEvent* event = NewEvent();
      event->SetJSON(QByteArray::fromStdString(item.dump()));
      const int last = EventCount() - 1;
      // The same id twice: a changed occurrence replaces the earlier entry, anything else is
      // dropped.
      const int earlier = IndexOfEventByID(event->ID());
      if (earlier >= 0 && earlier < last)
      {
        if (!event->OriginalEventID().isEmpty() && event->OriginalEventID() != event->ID())
          RemoveEvent(earlier);
        else
        {
          RemoveEvent(last);
          // RemoveEvent has freed the event, so the test below must not be reached with it.
          continue;
        }
      }
      // A full listing keeps a repeating event, not its changed occurrences.
      if (!Keep && !event->OriginalEventID().isEmpty() && FindEventByID(event->OriginalEventID()))
        RemoveEvent(IndexOfEvent(event));
    }
  }
  while (!pageToken.isEmpty());
}

void TGCalendar::LoadEvents()
{
  IntenalLoadEvents({}, false, {});
}

void TGCalendar::LoadEvents(TDateTime StartMin, TDateTime StartMax)
{
  IntenalLoadEvents(QStringLiteral("&timeMin=") + QueryTime(StartMin) + QStringLiteral("&timeMax=") +
                      QueryTime(StartMax),
                    false, {});
}

void TGCalendar::LoadEvents(const QString& Text)
{
  IntenalLoadEvents(QStringLiteral("&q=") + QueryValue(Text), false, {});
}

void TGCalendar::LoadEvents(TDateTime UpdatedMin, bool IncludeDeleted)
{
  QString query = QStringLiteral("&updatedMin=") + QueryTime(UpdatedMin);
  if (IncludeDeleted)
    query += QStringLiteral("&showDeleted=True");
  IntenalLoadEvents(query, false, {});
}

void TGCalendar::LoadChangedEvents(const QString& SyncToken)
{
  // The list is emptied first, so afterwards it holds just what changed since the token, not the
  // whole calendar.
  IntenalLoadEvents(QStringLiteral("&syncToken=") + QueryValue(SyncToken), false, {});
}

void TGCalendar::LoadInstances(TGEvent* Event, TDateTime StartMin, TDateTime StartMax)
{
  if (!Event)
    return;
  QString query;
  if (!StartMin.IsNone())
    query += QStringLiteral("&timeMin=") + QueryTime(StartMin);
  if (!StartMax.IsNone())
    query += QStringLiteral("&timeMax=") + QueryTime(StartMax);
  // Cancelled occurrences are asked for as well, so that a caller can tell them from those that
  // take place.
  query += QStringLiteral("&showDeleted=true");
  // Keep is true so that the repeating event stays in the list beside its occurrences; it also
  // switches off the rule that drops changed occurrences.
  IntenalLoadEvents(query, true, u'/' + EventPath(Event->ID()) + QStringLiteral("/instances"));
}

TGEvent* TGCalendar::GetEventByID(const QString& EventID)
{
  if (EventID.isEmpty())
    return nullptr;
  // Searches from the end, so of two entries with the same id the later one is returned, without a
  // request.
  for (auto it = FEvents.rbegin(); it != FEvents.rend(); ++it)
    if ((*it)->ID() == EventID)
      return it->get();
  const TOAuthAnswer answer =
    FCalendars->AuthorizedRequest("GET", EventsURL() + u'/' + EventPath(EventID), {}, FormType);
  if (answer.Status != 200)
    return nullptr;
  TGEvent* event = NewEvent();
  event->SetJSON(answer.Body);
  // What was just fetched equals the server's state and must not be sent back by the next Store.
  event->FChanged = false;
  return event;
}

void TGEvent::Store(bool Batch, bool SendNotifications)
{
  // An event cannot be sent before its calendar has an id. The mark makes TGCalendar::Store send
  // it later, after the calendar itself.
  if (Batch || FCalendar->ID().isEmpty())
  {
    FChanged = true;
    return;
  }
  QString url = FCalendar->EventsURL();
  // A stored event is replaced at its own address with PUT; a new one is posted to the collection.
  if (Stored)
    url += u'/' + EventPath(FID);
  if (SendNotifications)
    url += QStringLiteral("?sendNotifications=true");
  // Goes through AddParam because the address may or may not have a query by now. The parameter is
  // added when a link is requested but not yet there, or when one is held while FHasGoogleMeet is
  // off.
  if ((GoogleMeetRequest && FGoogleMeetURI.isEmpty()) || (!FGoogleMeetURI.isEmpty() && !FHasGoogleMeet))
    AddParam(url, QStringLiteral("conferenceDataVersion=1"));
  const TOAuthAnswer answer =
    FCalendar->Calendars().StoreRequest(Stored ? "PUT" : "POST", url, GetJSON(), JsonType);
  // Reading the answer back takes over what the server filled in, such as the id of a new event.
  if (answer.Status == 200 || answer.Status == 201)
    SetJSON(answer.Body);
  Stored = true;
  FChanged = false;
}

void TGEvent::Delete(bool Batch)
{
  // Without Batch this call may free the event, so nothing of it may be used afterwards.
  FCalendar->DeleteEvent(FCalendar->IndexOfEvent(this), Batch);
}

void TGCalendar::DeleteEvent(int Index, bool Batch)
{
  TGEvent& event = *GetEvent(Index);
  // The mark alone sends nothing; BatchDelete collects it at the next Store.
  if (Batch)
  {
    event.FDeleted = true;
    return;
  }
  if (event.ID().isEmpty())
    return;
  try
  {
    FCalendars->AuthorizedRequest("DELETE", EventsURL() + u'/' + EventPath(event.ID()), {}, JsonType);
  }
  catch (const EHttpProtocolError& e)
  {
    // Both codes mean that the event is already gone, which is the wanted result, so the local
    // entry is handled as after a success.
    if (e.Status() != 404 && e.Status() != 410)
      throw;
  }
  // A changed occurrence stays listed as cancelled. Otherwise RemoveEvent frees the event, and the
  // reference above must not be used after it.
  if (!event.OriginalEventID().isEmpty() && event.OriginalEventID() != event.ID())
    event.Status = esCancelled;
  else
    RemoveEvent(Index);
}

void TGCalendar::DeleteEventByID(const QString& EventID, bool Batch)
{
  if (IsBlank(EventID))
    return;
  TGEvent* event = FindEventByID(EventID);
  if (!event)
  {
    // DeleteEvent works on a list index, so an id that is not listed gets an entry carrying
    // nothing but that id. Without Batch a successful delete removes it again; with Batch it waits
    // for the next Store.
    event = NewEvent();
    event->FID = EventID;
  }
  DeleteEvent(IndexOfEvent(event), Batch);
}

void TGCalendar::BatchDelete()
{
  for (;;)
  {
    // Done in each round, since many marked events can take several requests.
    FCalendars->CheckTokens();
    std::vector<TGEvent*> marked;
    // With 120 marked events the rounds take 50, 50 and 20; if all are answered as deleted, a
    // fourth round finds none and returns.
    for (const auto& event : FEvents)
      if (event->FDeleted && marked.size() < size_t(BatchSize))
        marked.push_back(event.get());
    if (marked.empty())
      return;
    QByteArray body;
    // Each part is a small HTTP request of its own. Its Content-ID carries the event id, which
    // ReadBatchReply finds again behind "response-" and which ties the answer to the event.
    for (const TGEvent* event : marked)
      body += "--" + Boundary + "\r\nContent-Type: application/http\r\nContent-ID: <" + event->ID().toUtf8() +
              ">\r\n\r\nDELETE /calendar/v3/calendars/" + FixURL(FID).toUtf8() + "/events/" +
              EventPath(event->ID()).toUtf8() + "\r\n\r\n";
    // The two trailing hyphens close the multipart body.
    body += "--" + Boundary + "--\r\n";
    const TOAuthAnswer answer =
      FCalendars->AuthorizedRequest("POST", FCalendars->BatchURL(), body, "multipart/mixed; boundary=" + Boundary);
    // With any other kind of answer the marks stay on, so the next Store tries these events again.
    if (answer.Status != 200 || !answer.ContentType.startsWith("multipart/mixed; boundary="))
      return;
    // Every sent event leaves the loop's marks: one the server says is gone (404) is not sent
    // again, so the loop ends.
    for (TGEvent* event : marked)
      event->FDeleted = false;
    for (const TBatchPart& part : ReadBatchReply(answer.Body))
    {
      const QString& line = part.StatusLine;
      if (line.contains(QLatin1String("404 Not Found")))
        continue;
      if (line.contains(QLatin1String("204")) || line.contains(QLatin1String("410")))
      {
        // Looked up by id at this moment, because earlier removals have shifted the positions.
        if (const int index = IndexOfEventByID(part.ID); index >= 0)
          RemoveEvent(index);
        continue;
      }
      // "HTTP/1.1 403 Forbidden" leaves "403 Forbidden", from which come the code 403 and the
      // reason "Forbidden". Events removed in earlier turns are still in marked as dead pointers,
      // so the loop below must ask IndexOfEvent, which just compares addresses, before it reads an
      // id.
      const QString status = line.section(u' ', 1);
      bool ok = false;
      const int code = status.section(u' ', 0, 0).toInt(&ok);
      // The parts not yet answered are marked again for a later store.
      for (TGEvent* event : marked)
        if (IndexOfEvent(event) >= 0 && event->ID() != part.ID)
          event->FDeleted = true;
      // A line without a positive number followed by a reason cannot be reported as an HTTP error.
      if (!ok || code <= 0 || !status.contains(u' '))
        throw Exception(QStringLiteral("unknown error"));
      throw EHttpProtocolError(code, status.section(u' ', 1).toUtf8(), {}, {});
    }
  }
}

void TGEvent::MoveTo(TGCalendar& Destination, bool SendNotifications)
{
  // The server is asked first: if it refuses with an exception, the event stays in its old list.
  // When the event or one of the calendars has no id, the move is local only.
  if (!FID.isEmpty() && !FCalendar->ID().isEmpty() && !Destination.ID().isEmpty())
    FCalendar->Calendars().MoveEventToCalendar(FID, FCalendar->ID(), Destination.ID(), SendNotifications);
  // Ownership passes straight from one list to the other, so the event and pointers to it survive.
  // It must be in its calendar's list, since AdoptEvent cannot take null.
  Destination.AdoptEvent(FCalendar->TakeEvent(this));
}

void TGCalendar::StoreCalendarItself()
{
  // Stage 1: the calendar.
  const bool isNew = IsBlank(FID);
  const TOAuthAnswer answer =
    FCalendars->StoreRequest(isNew ? "POST" : "PUT",
                             FCalendars->CalendarAPI(isNew ? QStringLiteral("/calendars")
                                                           : QStringLiteral("/calendars/") + FixURL(FID)),
                             GetJSON(), JsonType);
  // A new calendar's id comes from this answer, and the addresses of the second stage are built
  // from it.
  if (answer.Status == 200 || answer.Status == 201)
    FID = GoogleJson::Text(ParseObject(answer.Body), "id");
  // Stage 2: the calendar list entry, then the public access rule.
  QString entry = FCalendars->CalendarAPI(QStringLiteral("/users/me/calendarList/") + FixURL(FID));
  // The colour is not the one its key stands for, for instance after SetColor with a value outside
  // the palette, so the server is told to take the RGB members.
  if (int64_t(FCalendars->GetCalendarColor(FColorKey)) != FColor)
    entry += QStringLiteral("?colorRgbFormat=true");
  // This second GetJSON starts from the text the first one kept.
  FCalendars->StoreRequest("PUT", entry, GetJSON(), JsonType);
  if (IsBlank(FID))
    return;
  // "none" is sent too, so that access granted earlier is taken back.
  const char* role = FPublicAccessType == atFreeBusyReader ? "freeBusyReader"
                     : FPublicAccessType == atReader       ? "reader"
                                                           : "none";
  const QByteArray rule = Write(json{{"scope", {{"type", "default"}}}, {"role", role}});
  const QString acl = FCalendars->CalendarAPI(QStringLiteral("/calendars/") + FixURL(FID) + QStringLiteral("/acl"));
  try
  {
    FCalendars->StoreRequest("PUT", acl + QStringLiteral("/default"), rule, JsonType);
  }
  catch (const EHttpProtocolError& e)
  {
    // 404 here means that there is no default rule to replace, so it is created in the collection
    // instead.
    if (e.Status() != 404)
      throw;
    FCalendars->StoreRequest("POST", acl, rule, JsonType);
  }
}

void TGCalendar::Store()
{
  // The calendar goes first because a new one gets its id here, and the addresses of its events
  // need it. Deletions come before the changed events, so an event removed there is not sent
  // again.
  if (FChanged)
    StoreCalendarItself();
  BatchDelete();
  for (int i = EventCount() - 1; i >= 0; --i)
    if (GetEvent(i)->FChanged)
      GetEvent(i)->Store(false, false);
}

TCalendarPublicAccessType TGCalendar::PublicAccessType()
{
  // Set directly, not through SetPublicAccessType, because asking the server must not mark the
  // calendar as changed. If the request fails, this value stands.
  FPublicAccessType = atNone;
  try
  {
    const TOAuthAnswer answer = FCalendars->AuthorizedRequest(
      "GET", FCalendars->CalendarAPI(QStringLiteral("/calendars/") + FixURL(FID) + QStringLiteral("/acl/default")),
      {}, FormType);
    if (answer.Status == 200)
    {
      const QString role = GoogleJson::Text(ParseObject(answer.Body), "role");
      // A role other than these two counts as no public access.
      FPublicAccessType = role == QLatin1String("freeBusyReader") ? atFreeBusyReader
                          : role == QLatin1String("reader")       ? atReader
                                                                  : atNone;
    }
  }
  catch (const Exception&)
  {
    // No rule to read: the calendar is not public.
  }
  return FPublicAccessType;
}
