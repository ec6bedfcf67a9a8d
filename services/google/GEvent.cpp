/*
 * Turns the JSON of a calendar event into fields and back. SetJSON keeps the text it reads and
 * fills the fields from it; GetJSON lays the fields over that kept text, so members it does not
 * model survive a round trip. Times are local in the fields and are converted to the labelled zone
 * on writing. Changes to reminders set FChanged, which SetJSON resets once it has read everything.
 * NewRecurrenceException uses both directions to copy an event.
 */
#include "services/google/GEvent.h"

#include "foundation/core/ConvertError.h"
#include "services/google/GCalendar.h"
#include "services/google/GoogleJson.h"

#include <QRandomGenerator>
#include <QTimeZone>

using namespace GoogleJson;

// Indexed by TEventPrivacy in both directions, in SetJSON and GetJSON, so the order must match the
// enum.
const char* const EventPrivacyNames[4] = {"default", "public", "private", "confidential"};

namespace
{
// A "dateTime" value: with "Z" or a numeric offset it names an instant, taken into local time;
// without either it is a local wall-clock time. Anything else raises EConvertError.
TDateTime ReadDateTime(const QString& text)
{
  QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!value.isValid())
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
  // On a machine at UTC+2, "10:00:00Z" becomes 12:00, while "10:00:00" without an offset stays
  // 10:00.
  return TDateTime::FromQDateTime(value.toLocalTime());
}

// A "date" value, the day alone.
TDateTime ReadDate(const QString& text)
{
  const QDate day = QDate::fromString(text, Qt::ISODate);
  if (!day.isValid())
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
  return TDateTime::FromQDate(day);
}

// The time of a {"date"} or {"dateTime"} object; AllDay tells which it held.
TDateTime ReadTime(const json& object, bool* AllDay = nullptr)
{
  // The day is looked for first, so an object holding both members counts as all-day. An object
  // with neither gives a default TDateTime and leaves AllDay as it was.
  if (const QString date = Text(object, "date"); !date.isEmpty())
  {
    if (AllDay)
      *AllDay = true;
    return ReadDate(date);
  }
  const QString dateTime = Text(object, "dateTime");
  return dateTime.isEmpty() ? TDateTime() : ReadDateTime(dateTime);
}

QString DateText(TDateTime value)
{
  return value.ToQDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// A local time as the wall-clock time of the zone it is labelled with. An unknown zone gets
// the local time as it stands.
QString DateTimeText(TDateTime value, const QString& zone)
{
  // The text carries no offset, so its digits must already be those of the zone: 12:00 local at
  // UTC+2 is written as 10:00:00.000 for "Etc/GMT".
  QDateTime local = value.ToQDateTime();
  const QTimeZone target(zone.toUtf8());
  if (target.isValid())
    local = local.toTimeZone(target);
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString ZoneOr(const QString& zone)
{
  return IsBlank(zone) ? QStringLiteral("Etc/GMT") : zone;
}

// Writes a start or end object: a date for an all-day event, else a date-time of the zone the
// object names (the calendar's when it names none).
void WriteTime(json& object, TDateTime value, bool allDay, const QString& calendarZone)
{
  // GetJSON passes object["start"], which is null when the kept text had no such member.
  if (!object.is_object())
    object = json::object();
  if (allDay)
  {
    // The kept text may come from a timed event; its time and zone must not stay beside the date.
    object.erase("dateTime");
    object.erase("timeZone");
    object["date"] = Std(DateText(value));
    return;
  }
  object.erase("date");
  // The zone has to be settled before the next step, which reads it back to convert the time. A
  // zone the server sent is kept in preference to the calendar's.
  if (!Member(object, "timeZone"))
    object["timeZone"] = Std(ZoneOr(calendarZone));
  object["dateTime"] = Std(DateTimeText(value, Text(object, "timeZone")));
}
}

TGEvent::TGEvent(TGCalendar& Calendar) : FCalendar(&Calendar) {}

TGEvent::~TGEvent() = default;

void TGEvent::SetID(const QString& Value)
{
  // Setting the id it already has is allowed even for a stored event; only a different one raises.
  if (Value == FID)
    return;
  if (Stored)
    throw Exception(QStringLiteral("Event is stored. Can not change ID for this event."));
  FID = Value;
}

void TGEvent::SetRemindersUseDefault(bool Value)
{
  if (Value == FRemindersUseDefault)
    return;
  FRemindersUseDefault = Value;
  FChanged = true;
}

void TGEvent::SetGoogleMeetAssigned(bool Value)
{
  if (!Value)
    FHasGoogleMeet = false;
}

void TGEvent::SetJSON(const QByteArray& Text)
{
  if (Text == FJSON)
    return;
  Stored = true;
  FJSON = Text;
  const json object = ParseObject(Text);
  FID = GoogleJson::Text(object, "id");
  FETag = GoogleJson::Text(object, "etag");
  Title = GoogleJson::Text(object, "summary");
  Description = GoogleCrLf(GoogleJson::Text(object, "description"));
  Location = GoogleJson::Text(object, "location");
  const QString created = GoogleJson::Text(object, "created");
  const QString updated = GoogleJson::Text(object, "updated");
  CreatedTime = created.isEmpty() ? TDateTime() : ReadDateTime(created);
  UpdatedTime = updated.isEmpty() ? TDateTime() : ReadDateTime(updated);
  // Only the start decides whether the event is all-day; the end is read without the flag.
  AllDay = false;
  if (const json* start = Member(object, "start"))
    StartTime = ReadTime(*start, &AllDay);
  if (const json* end = Member(object, "end"))
    EndTime = ReadTime(*end);
  // Frees the old reminders, so pointers from NewReminder or GetReminder end here.
  FReminders.clear();
  FRemindersUseDefault = false;
  if (const json* reminders = Member(object, "reminders"))
  {
    FRemindersUseDefault = Flag(*reminders, "useDefault");
    GoogleReadReminders(Member(*reminders, "overrides"), [this](TReminderMethod method, int32_t minutes) {
      TGReminder* reminder = NewReminder();
      reminder->SetMethod(method);
      reminder->SetMinutes(minutes);
    });
  }
  RepeatRule.clear();
  // Takes the first entry only and cuts off its six leading characters: "RRULE:FREQ=DAILY" becomes
  // "FREQ=DAILY". GetJSON puts the prefix back.
  if (const json* recurrence = Member(object, "recurrence"); recurrence && recurrence->is_array() &&
                                                              !recurrence->empty() && recurrence->front().is_string())
    RepeatRule = QString::fromStdString(recurrence->front().get<std::string>()).mid(6);
  const QString status = GoogleJson::Text(object, "status");
  Status = status == QLatin1String("confirmed") ? esConfirmed
           : status == QLatin1String("cancelled") ? esCancelled
                                                  : esTentative;
  FOriginalEventID = GoogleJson::Text(object, "recurringEventId");
  FOriginalStartTime = TDateTime();
  // The original start has a meaning only for an occurrence of a repeating event, so it is read
  // only along with the id of that event.
  if (!FOriginalEventID.isEmpty())
    if (const json* original = Member(object, "originalStartTime"))
      FOriginalStartTime = ReadTime(*original);
  const QString visibility = GoogleJson::Text(object, "visibility");
  for (int i = 0; i < 4; ++i)
    if (visibility.contains(QLatin1String(EventPrivacyNames[i])))
    {
      Privacy = TEventPrivacy(i);
      break;
    }
  ColorKey = GoogleJson::Text(object, "colorId");
  FGoogleMeetURI.clear();
  FGoogleMeetRequestStatus = gmrsNone;
  GoogleMeetRequest = false;
  if (const json* conference = Member(object, "conferenceData"))
  {
    if (const json* request = Member(*conference, "createRequest"))
    {
      GoogleMeetRequest = true;
      if (const json* state = Member(*request, "status"))
      {
        const QString code = GoogleJson::Text(*state, "statusCode");
        FGoogleMeetRequestStatus = code == QLatin1String("pending")   ? gmrsPending
                                   : code == QLatin1String("success") ? gmrsSuccess
                                   : code == QLatin1String("failure") ? gmrsFailure
                                                                      : gmrsNone;
      }
    }
    if (const json* points = Member(*conference, "entryPoints"); points && points->is_array() && !points->empty())
      if (Member(points->front(), "uri"))
      {
        FGoogleMeetURI = GoogleJson::Text(points->front(), "uri");
        FHasGoogleMeet = !FGoogleMeetURI.isEmpty();
      }
  }
  // Must come last: creating and filling the reminders above has marked the event changed,
  // although it now equals the text just read.
  FChanged = false;
}

QByteArray TGEvent::GetJSON()
{
  // Starting from the kept text preserves members that have no field here. An event never read or
  // written starts from an empty object.
  json object = FJSON.isEmpty() ? json::object() : ParseObject(FJSON);
  const QString zone = FCalendar->TimeZone();
  object["summary"] = Std(Title);
  // Erased first and written again only when not blank, so a field the user has emptied does not
  // survive from the old text. The id and ETag are left out of the text and stay in FID and FETag.
  for (const char* key : {"id", "etag", "description", "location"})
    object.erase(key);
  if (!IsBlank(Description))
    object["description"] = Std(Description);
  if (!IsBlank(Location))
    object["location"] = Std(Location);
  WriteTime(object["start"], StartTime, AllDay, zone);
  WriteTime(object["end"], EndTime, AllDay, zone);
  // With the default reminders the overrides are written empty; otherwise at most five of the
  // event's own are sent.
  object["reminders"] = {{"useDefault", FRemindersUseDefault},
                         {"overrides", FRemindersUseDefault ? json::array() : GoogleReminders(FReminders, 5)}};
  object.erase("recurrence");
  if (!IsBlank(RepeatRule))
    object["recurrence"] = json::array({Std(QStringLiteral("RRULE:") + RepeatRule)});
  object["status"] = Status == esTentative ? "tentative" : Status == esCancelled ? "cancelled" : "confirmed";
  object["visibility"] = EventPrivacyNames[Privacy];
  object.erase("recurringEventId");
  object.erase("originalStartTime");
  if (!IsBlank(FOriginalEventID))
  {
    object["recurringEventId"] = Std(FOriginalEventID);
    json original = json::object();
    if (AllDay)
      original["date"] = Std(DateText(FOriginalStartTime));
    else
    {
      // The time is converted to the same zone that the next line names; both must use one value
      // or the occurrence would point to another instant.
      original["dateTime"] = Std(DateTimeText(FOriginalStartTime, ZoneOr(zone)));
      original["timeZone"] = Std(ZoneOr(zone));
    }
    object["originalStartTime"] = original;
  }
  object.erase("colorId");
  if (!IsBlank(ColorKey))
    object["colorId"] = Std(ColorKey);
  object.erase("conferenceDataVersion");
  object.erase("conferenceData");
  if (!FHasGoogleMeet && FGoogleMeetURI.isEmpty() &&
      (FGoogleMeetRequestStatus == gmrsNone || FGoogleMeetRequestStatus == gmrsFailure))
    object["conferenceData"] = {
      {"createRequest", {{"conferenceSolutionKey", {{"type", "hangoutsMeet"}}}, {"requestId", Std(ReqID())}}}};
  // Keeping the new text means that a later SetJSON with exactly this text does nothing.
  FJSON = Write(object);
  return FJSON;
}

TGReminder* TGEvent::NewReminder()
{
  // The reminder holds this event's address for its callback. The event owns the reminder, so the
  // callback cannot outlive it. The returned pointer stays valid when more reminders are added, as
  // the vector holds only owners.
  FReminders.push_back(std::make_unique<TGReminder>([this] { FChanged = true; }));
  FChanged = true;
  return FReminders.back().get();
}

void TGEvent::DeleteReminder(int Index)
{
  // Index must lie between 0 and ReminderCount() - 1.
  FReminders.erase(FReminders.begin() + Index);
  FChanged = true;
}

TGEvent* TGEvent::NewRecurrenceException(TDateTime ExceptionStartTime)
{
  // The length moves along with the start: an event from 9:00 to 10:30 with an exception at 14:00
  // ends at 15:30.
  const TDateTime Length = TDateTime(EndTime.Value() - StartTime.Value());
  // Also renews this event's own kept text, as any call of GetJSON does.
  const QByteArray Text = GetJSON();
  TGEvent* Occurrence = FCalendar->NewEvent();
  Occurrence->SetJSON(Text);
  // These fields are set after SetJSON, which would overwrite them. The kept text of the
  // occurrence still describes the repeating event until its next GetJSON.
  Occurrence->FID.clear();
  Occurrence->RepeatRule.clear();
  Occurrence->FOriginalEventID = FID;
  Occurrence->FOriginalStartTime = ExceptionStartTime;
  Occurrence->StartTime = ExceptionStartTime;
  Occurrence->EndTime = TDateTime(ExceptionStartTime.Value() + Length.Value());
  return Occurrence;
}

QString ReqID()
{
  static const char* const Classes[] = {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"};
  // The lengths of the strings in Classes, in the same order; they bound the index drawn below.
  static const int Sizes[] = {26, 26, 10};
  QRandomGenerator& random = *QRandomGenerator::global();
  QString id;
  for (int i = 0; i < 12; ++i)
  {
    // The class is drawn before the character, so a given digit (1 in 30) comes up more often than
    // a given letter (1 in 78).
    const int kind = int(random.bounded(3));
    id += QLatin1Char(Classes[kind][random.bounded(Sizes[kind])]);
  }
  return id;
}
