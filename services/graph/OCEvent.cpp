/*
 * Turns Microsoft Graph calendar events into TOCEvent fields and back into the JSON that creates
 * or updates them. Parsing starts from a reset event, stops early for a removed entry, and lets a
 * bare occurrence take its details from its series master, looked up in the owning calendar.
 * Storing sends what GetJSON writes and parses the reply into the same object, so the fields then
 * hold what the service answered. The text tables serve reading and writing: a position in them is
 * the enum value, or for importance the value plus one.
 */
#include "services/graph/OCEvent.h"

#include "services/graph/OCCalendar.h"
#include "services/graph/OCJson.h"
#include "services/graph/OutlookCom.h"

#include <QRegularExpression>

using OCJson::json;

namespace
{
const char* const BodyTypes[] = {"text", "html"};
const char* const Importances[] = {"low", "normal", "high"};
// From here on the order is that of the enums in the header; moving a text in one place alone
// would shift the values read and written.
const char* const Sensitivities[] = {"normal", "personal", "private", "confidential"};
const char* const ShowAsTexts[] = {"unknown", "free", "tentative", "busy", "oof", "workingElsewhere"};
const char* const EventTypes[] = {"singleInstance", "occurrence", "exception", "seriesMaster", "deleted"};

// The position of a text in a table (exact case); the fallback for any other text.
template <size_t N>
int Position(const char* const (&table)[N], const QString& text, int fallback)
{
  for (size_t i = 0; i < N; ++i)
    if (text == QLatin1String(table[i]))
      return int(i);
  return fallback;
}

QString CrLf(const QString& text)
{
  QString result = text;
  // Existing pairs shrink to LF first, else the second step would turn CR LF into CR CR LF. So
  // "a\r\nb\nc" ends with a CR LF at both breaks.
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return result.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The service's times carry up to seven fraction digits; the reader takes three.
QDateTime ParseISO(const QString& text)
{
  // Keeps the point and three digits and drops the rest: "10:00:00.1234567" becomes
  // "10:00:00.123". It cuts and does not round.
  static const QRegularExpression Long(QStringLiteral("(\\.\\d{3})\\d+"));
  QString trimmed = text;
  trimmed.replace(Long, QStringLiteral("\\1"));
  return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

// A date of the service: with "Z" (or an offset) an instant, taken into local time; without,
// the date and time as they stand.
QDateTime ReadDate(const QString& text)
{
  const QDateTime value = ParseISO(text);
  if (!value.isValid())
    return {};
  return value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
}

// The "dateTime" of a start or end object: the service's UTC (no zone letter) for a timed
// event, the bare date and time for an all-day one.
QDateTime ReadEventTime(const json& object, bool asUTC)
{
  if (!object.is_object())
    return {};
  const QDateTime value = ParseISO(OCJson::String(object, "dateTime"));
  if (!value.isValid())
    return {};
  // An all-day date must not pass through a time zone, or midnight could land on the day before or
  // after.
  if (!asUTC)
    return QDateTime(value.date(), value.time());
  // The clock reading is relabelled as UTC and only then converted: "14:00" read on a machine two
  // hours ahead of UTC becomes 16:00 local.
  return QDateTime(value.date(), value.time(), Qt::UTC).toLocalTime();
}

QString WriteTime(const QDateTime& value)
{
  return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::string Std(const QString& text)
{
  return text.toStdString();
}
}

// The end is computed from the start member, so StartDateTime has to stay declared before
// EndDateTime in the class.
TOCEvent::TOCEvent(TOCCalendar& Calendar)
  : StartDateTime(QDateTime::currentDateTime()), EndDateTime(StartDateTime.addSecs(3600)), FCalendar(&Calendar)
{
}

// Unlike a newly constructed event, a reset one has invalid start and end times. The calendar link
// is kept.
void TOCEvent::Reset()
{
  ID.clear();
  ChangeKey.clear();
  Subject.clear();
  BodyContent.clear();
  LocationDisplayName.clear();
  CreatedDateTime = LastModifiedDateTime = StartDateTime = EndDateTime = QDateTime();
  ReminderMinutesBeforeStart = 0;
  IsReminderOn = false;
  BodyContentType = ocbctText;
  Importance = 0;
  Sensitivity = osNormal;
  IsAllDay = IsCancelled = IsOrganizer = ResponseRequested = false;
  ShowAs = osaUnknown;
  EventType = oetSingleInstance;
  SeriesMasterID.clear();
  Categories.clear();
  Recurrence.Clear();
}

void TOCEvent::ParseJSON(const QByteArray& Text)
{
  Reset();
  const json value = OCJson::Parse(Text);
  if (!value.is_object())
    return;
  // A removed entry carries just an id, perhaps wrapped: "calendarview('AB')" gives "AB".
  // Returning here keeps the other fields at their reset values.
  if (OCJson::ReadRemovedID(value, QStringLiteral("calendarview('"), Qt::CaseInsensitive, ID))
  {
    EventType = oetDeleted;
    return;
  }
  auto text = [&](const char* key) { return OCJson::String(value, key); };
  auto flag = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_boolean() && it->get<bool>();
  };
  ID = text("id");
  SeriesMasterID = text("seriesMasterId");
  Subject = text("subject");
  ChangeKey = text("changeKey");
  CreatedDateTime = ReadDate(text("createdDateTime"));
  LastModifiedDateTime = ReadDate(text("lastModifiedDateTime"));
  // Accepts a JSON integer or the same number as text; text that is no number gives 0.
  if (const auto it = value.find("reminderMinutesBeforeStart"); it != value.end() && it->is_number_integer())
    ReminderMinutesBeforeStart = it->get<std::int32_t>();
  else
    ReminderMinutesBeforeStart = text("reminderMinutesBeforeStart").toInt();
  IsReminderOn = flag("isReminderOn");
  IsAllDay = flag("isAllDay");
  IsCancelled = flag("isCancelled");
  IsOrganizer = flag("isOrganizer");
  ResponseRequested = flag("responseRequested");
  if (const auto body = value.find("body"); body != value.end() && body->is_object())
  {
    BodyContentType = OCJson::String(*body, "contentType").toLower() == QLatin1String("html") ? ocbctHTML : ocbctText;
    BodyContent = CrLf(OCJson::String(*body, "content"));
  }
  // The table position less one: "low" is 0 and gives -1, "high" is 2 and gives 1. An unknown or
  // missing text falls back to position 1, thus 0.
  Importance = std::int8_t(Position(Importances, text("importance"), 1) - 1);
  Sensitivity = TOCSensitivity(Position(Sensitivities, text("sensitivity"), osNormal));
  ShowAs = TOCShowAs(Position(ShowAsTexts, text("showAs"), osaUnknown));
  EventType = TOCEventType(Position(EventTypes, text("type"), oetSingleInstance));
  // IsAllDay must already be read, as it decides whether the times are converted from UTC. A
  // missing start or end stays invalid.
  if (const auto start = value.find("start"); start != value.end())
    StartDateTime = ReadEventTime(*start, !IsAllDay);
  if (const auto end = value.find("end"); end != value.end())
    EndDateTime = ReadEventTime(*end, !IsAllDay);
  if (const auto location = value.find("location"); location != value.end() && location->is_object())
    LocationDisplayName = OCJson::String(*location, "displayName");
  if (const auto categories = value.find("categories"); categories != value.end() && categories->is_array())
    for (const json& category : *categories)
      if (category.is_string())
        Categories << QString::fromStdString(category.get<std::string>());
  if (const auto recurrence = value.find("recurrence"); recurrence != value.end() && recurrence->is_object())
    Recurrence.ParseJSON(QByteArray::fromStdString(recurrence->dump()));
  // Comes last because it tests the type, the master id and both dates read above.
  InheritFromMaster();
}

void TOCEvent::InheritFromMaster()
{
  // A valid created or modified date means the occurrence brought its own details, which must not
  // be overwritten.
  if (EventType != oetOccurrence || CreatedDateTime.isValid() || LastModifiedDateTime.isValid() ||
      SeriesMasterID.isEmpty())
    return;
  const TOCEvent* master = FCalendar->GetEvent(SeriesMasterID);
  // The master may not be in the calendar, and an entry naming itself as master has nothing to
  // give.
  if (!master || master == this)
    return;
  // The occurrence keeps its own id, start, end, categories and recurrence; copying the master's
  // times would move it to the first date of the series.
  ChangeKey = master->ChangeKey;
  Subject = master->Subject;
  CreatedDateTime = master->CreatedDateTime;
  LastModifiedDateTime = master->LastModifiedDateTime;
  ReminderMinutesBeforeStart = master->ReminderMinutesBeforeStart;
  IsReminderOn = master->IsReminderOn;
  BodyContent = master->BodyContent;
  BodyContentType = master->BodyContentType;
  Importance = master->Importance;
  Sensitivity = master->Sensitivity;
  LocationDisplayName = master->LocationDisplayName;
  IsAllDay = master->IsAllDay;
  IsCancelled = master->IsCancelled;
  IsOrganizer = master->IsOrganizer;
  ResponseRequested = master->ResponseRequested;
  ShowAs = master->ShowAs;
}

QByteArray TOCEvent::GetJSON()
{
  const QString zone = FCalendar->OutlookCom().TimeZoneName;
  json object;
  // An empty subject goes out as null, not as an empty string.
  object["subject"] = Subject.isEmpty() ? json(nullptr) : json(Std(Subject));
  object["reminderMinutesBeforeStart"] = ReminderMinutesBeforeStart;
  object["isReminderOn"] = IsReminderOn;
  object["body"] = {{"contentType", BodyTypes[BodyContentType]}, {"content", Std(BodyContent)}};
  // Bounded first, so a value outside -1 to 1 cannot index past the table: 5 becomes 1, then
  // position 2, "high".
  object["importance"] = Importances[qBound(-1, int(Importance), 1) + 1];
  object["sensitivity"] = Sensitivities[Sensitivity];
  object["showAs"] = ShowAsTexts[ShowAs];
  QDateTime start = StartDateTime;
  QDateTime end = EndDateTime;
  if (IsAllDay)
  {
    start = QDateTime(StartDateTime.date(), QTime(0, 0));
    // With start and end both on 10 May at 00:00, the end becomes 11 May at 00:00. The member
    // itself changes, which is why this method is not const.
    if (EndDateTime < StartDateTime.addDays(1))
      EndDateTime = StartDateTime.addDays(1);
    end = QDateTime(EndDateTime.date(), QTime(0, 0));
  }
  else if (zone == QLatin1String("UTC"))
  {
    // Takes the UTC clock reading as plain date and time, since the zone name travels beside it
    // and not within the text.
    start = QDateTime(StartDateTime.toUTC().date(), StartDateTime.toUTC().time());
    end = QDateTime(EndDateTime.toUTC().date(), EndDateTime.toUTC().time());
  }
  object["start"] = {{"dateTime", Std(WriteTime(start))}, {"timeZone", Std(zone)}};
  object["end"] = {{"dateTime", Std(WriteTime(end))}, {"timeZone", Std(zone)}};
  object["location"] = {{"displayName", Std(LocationDisplayName)}};
  json categories = json::array();
  for (const QString& category : Categories)
    categories.push_back(Std(category));
  object["categories"] = categories;
  object["isAllDay"] = IsAllDay;
  object["responseRequested"] = ResponseRequested;
  // Parsed again so that the recurrence is nested as JSON and not sent as a quoted string.
  object["recurrence"] = json::parse(Recurrence.GetJSON().toStdString(), nullptr, false);
  return QByteArray::fromStdString(object.dump(2, ' ', true));
}

void TOCEvent::Store()
{
  if (EventType == oetDeleted)
    return;
  TOutlookCom& client = FCalendar->OutlookCom();
  const QByteArray body = GetJSON();
  const QByteArray reply =
    ID.isEmpty()
      ? client.StoreItem("POST", client.GraphURL(QStringLiteral("/me/calendars/") + FCalendar->ID() +
                                                 QStringLiteral("/events")),
                         body)
      : client.StoreItem("PATCH", client.GraphURL(QStringLiteral("/me/events/") + ID), body);
  // Parsing resets the event first, so local values the reply does not repeat are lost. An empty
  // reply leaves the event as it was.
  if (!reply.isEmpty())
    ParseJSON(reply);
}
