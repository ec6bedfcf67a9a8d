/*
 * Holds one calendar's fields, events and default reminders, and converts the fields from and to
 * JSON. SetJSON fills the fields and ends with FChanged off; the setters and reminder edits turn
 * it on, and GetJSON writes the fields into the kept text. FChanged starts on, so a calendar that
 * was never read counts as one to send. The calendar owns its events and reminders through unique
 * pointers, so a pointer handed out stays valid while its list grows and dies when its entry is
 * removed. Palette colours and keys come from the owning TGCalendars.
 */
#include "services/google/GCalendar.h"

#include "services/google/GCalendars.h"
#include "services/google/GEvent.h"
#include "services/google/GoogleJson.h"

using namespace GoogleJson;

namespace
{
// Line breaks as CR LF, whatever the server sent.
QString CrLf(const QString& text)
{
  // Pairs are collapsed first; otherwise the CR of a CR LF would become a break of its own and
  // each line end would double.
  QString result = text;
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(u'\r', u'\n');
  return result.replace(u'\n', QStringLiteral("\r\n"));
}

// "#rrggbb" as a colour with red in the low byte; -1 for anything else.
int64_t ColorOfText(const QString& text)
{
  if (text.size() != 7 || !text.startsWith(u'#'))
    return -1;
  bool ok = false;
  const uint32_t rgb = text.mid(1).toUInt(&ok, 16);
  if (!ok)
    return -1;
  // Red and blue change places and green stays: "#ff8000" is read as 0xFF8000 and returned as
  // 0x0080FF.
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

QString TextOfColor(int64_t color)
{
  // The inverse of ColorOfText: 0x0080FF gives "#ff8000". The mask would turn -1 into white, so a
  // caller must rule out "no colour" first.
  const uint32_t c = uint32_t(color) & 0xFFFFFF;
  return QStringLiteral("#%1%2%3")
    .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
    .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
    .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// The reminders of an array member: "method" "popup" or "email" (exactly), else dropped.
template <typename TNew>
void ReadReminders(const json* list, TNew NewReminder)
{
  if (!list || !list->is_array())
    return;
  for (const json& item : *list)
  {
    const QString method = Text(item, "method");
    const int index = method == QLatin1String(ReminderMethodNames[rmPopUp]) ? rmPopUp
                      : method == QLatin1String(ReminderMethodNames[rmEmail]) ? rmEmail
                                                                              : -1;
    if (index < 0)
      continue;
    const json* minutes = Member(item, "minutes");
    // Minutes that are missing or not an integer count as 10.
    NewReminder(TReminderMethod(index), minutes && minutes->is_number_integer() ? minutes->get<int32_t>() : 10);
  }
}
}

QString GoogleCrLf(const QString& text)
{
  return CrLf(text);
}

json GoogleReminders(const std::vector<std::unique_ptr<TGReminder>>& reminders, size_t most)
{
  json list = json::array();
  // Reminders beyond the first "most" are left out, in list order.
  for (size_t i = 0; i < reminders.size() && i < most; ++i)
    list.push_back({{"minutes", reminders[i]->Minutes()}, {"method", ReminderMethodNames[reminders[i]->Method()]}});
  return list;
}

void GoogleReadReminders(const json* list, const std::function<void(TReminderMethod, int32_t)>& add)
{
  ReadReminders(list, add);
}

TGCalendar::TGCalendar(TGCalendars& Calendars) : FCalendars(&Calendars)
{
  // A new calendar starts in the primary calendar's time zone, or in GMT while no primary one is
  // known.
  const TGCalendar* primary = Calendars.GetPrimaryCalendar();
  FTimeZone = primary ? primary->TimeZone() : QStringLiteral("Etc/GMT");
}

TGCalendar::~TGCalendar() = default;

void TGCalendar::SetJSON(const QByteArray& Text)
{
  // The same text returns before anything is reset, so the fields and FChanged stay as they are.
  if (Text == FJSON)
    return;
  // These are the values for members the text may lack. The reminders must be emptied because
  // reading appends to them.
  FDeleted = false;
  FColor = -1;
  FAccessRole = marOwner;
  FIsGoogleMeetAllowed = false;
  FDefaultReminders.clear();
  FJSON = Text;
  const json object = ParseObject(Text);
  FID = GoogleJson::Text(object, "id");
  FETag = GoogleJson::Text(object, "etag");
  FName = GoogleJson::Text(object, "summary");
  FNameOverride = GoogleJson::Text(object, "summaryOverride");
  FDescription = CrLf(GoogleJson::Text(object, "description"));
  FLocation = GoogleJson::Text(object, "location");
  FTimeZone = GoogleJson::Text(object, "timeZone");
  SetColorKey(GoogleJson::Text(object, "colorId"));
  FPrimary = Flag(object, "primary");
  // Read after the colour key, because SetColorKey overwrites FColor with the palette's colour; a
  // valid explicit background therefore wins, and an invalid one leaves FColor alone.
  if (const QString background = GoogleJson::Text(object, "backgroundColor"); ColorOfText(background) >= 0)
    FColor = ColorOfText(background);
  // Without the member the role stays owner; an unknown role gives marNoRestrictions. The names
  // stand in the order of the enum: "writer" is index 2, and marFreeBusyReader + 2 is marWriter.
  if (Member(object, "accessRole"))
  {
    static const char* const roles[] = {"freeBusyReader", "reader", "writer", "owner"};
    const QString role = GoogleJson::Text(object, "accessRole");
    FAccessRole = marNoRestrictions;
    for (int i = 0; i < 4; ++i)
      if (role == QLatin1String(roles[i]))
        FAccessRole = TCalendarAccessRole(marFreeBusyReader + i);
  }
  ReadReminders(Member(object, "defaultReminders"), [this](TReminderMethod method, int32_t minutes) {
    TGReminder* reminder = NewDefaultReminder();
    reminder->SetMethod(method);
    reminder->SetMinutes(minutes);
  });
  // One matching entry is enough. The string check comes first because get would throw on another
  // type.
  if (const json* conference = Member(object, "conferenceProperties"))
    if (const json* types = Member(*conference, "allowedConferenceSolutionTypes"); types && types->is_array())
      for (const json& type : *types)
        FIsGoogleMeetAllowed = FIsGoogleMeetAllowed || (type.is_string() && type.get<std::string>() == "hangoutsMeet");
  // Must come last: SetColorKey and NewDefaultReminder above have turned the flag on, though
  // reading is no local edit.
  FChanged = false;
}

QByteArray TGCalendar::GetJSON()
{
  // A calendar without earlier text starts as a selected one; otherwise the last text supplies the
  // members not touched below.
  json object = FJSON.isEmpty() ? json{{"selected", true}} : ParseObject(FJSON);
  object.erase("kind");
  object["summary"] = Std(FName);
  if (!IsBlank(FNameOverride))
    object["summaryOverride"] = Std(FNameOverride);
  // Erased first so that a field emptied locally disappears from the text instead of keeping its
  // old value. The id, etag and access role are not written back.
  for (const char* key : {"id", "etag", "accessRole", "description", "location", "colorId", "backgroundColor",
                          "foregroundColor"})
    object.erase(key);
  if (!IsBlank(FDescription))
    object["description"] = Std(FDescription);
  if (!IsBlank(FLocation))
    object["location"] = Std(FLocation);
  if (!IsBlank(FTimeZone))
    object["timeZone"] = Std(FTimeZone);
  if (!IsBlank(FColorKey))
    object["colorId"] = Std(FColorKey);
  if (FColor != -1)
  {
    // Reduces the field itself to 24 bits, so Color() may answer differently after writing.
    FColor &= 0xFFFFFF;
    object["backgroundColor"] = Std(TextOfColor(FColor));
    object["foregroundColor"] = "#000000";
  }
  object["defaultReminders"] = GoogleReminders(FDefaultReminders, FDefaultReminders.size());
  FJSON = Write(object);
  return FJSON;
}

namespace
{
// Setting an equal value does not turn the flag on, so it causes no request at the next Store.
template <typename T>
void SetChanged(T& field, const T& value, bool& changed)
{
  if (field == value)
    return;
  field = value;
  changed = true;
}
}

void TGCalendar::SetName(const QString& Value)
{
  SetChanged(FName, Value, FChanged);
}

void TGCalendar::SetNameOverride(const QString& Value)
{
  SetChanged(FNameOverride, Value, FChanged);
}

void TGCalendar::SetDescription(const QString& Value)
{
  SetChanged(FDescription, Value, FChanged);
}

void TGCalendar::SetLocation(const QString& Value)
{
  SetChanged(FLocation, Value, FChanged);
}

void TGCalendar::SetTimeZone(const QString& Value)
{
  SetChanged(FTimeZone, Value, FChanged);
}

// Turns on FChanged because the access rule is sent along with the calendar itself.
void TGCalendar::SetPublicAccessType(TCalendarPublicAccessType Value)
{
  SetChanged(FPublicAccessType, Value, FChanged);
}

void TGCalendar::SetColorKey(const QString& Value)
{
  if (Value == FColorKey)
    return;
  FColorKey = Value;
  FColor = FCalendars->GetCalendarColor(Value);
  FChanged = true;
}

void TGCalendar::SetColor(int64_t Value)
{
  if (Value == FColor)
    return;
  FColor = Value;
  // Cleared before the search, so a colour outside the palette ends with no key; on duplicates the
  // first palette entry wins.
  FColorKey.clear();
  for (int i = 0; i < FCalendars->CalendarColorsCount(); ++i)
    if (int64_t(FCalendars->GetCalendarColor(i)) == Value)
    {
      FColorKey = FCalendars->GetCalendarColorKey(i);
      break;
    }
  FChanged = true;
}

QString TGCalendar::LinkHTML() const
{
  return FCalendars->CalendarWebBase + QStringLiteral("/calendar/embed?src=") + FixURL(FID) +
         QStringLiteral("&ctz=") + FTimeZone;
}

QString TGCalendar::LinkiCal() const
{
  return FCalendars->CalendarWebBase + QStringLiteral("/calendar/ical/") + FixURL(FID) +
         QStringLiteral("/public/basic.ics");
}

QString TGCalendar::LinkXML() const
{
  return FCalendars->CalendarWebBase + QStringLiteral("/calendar/feeds/") + FixURL(FID) +
         QStringLiteral("/public/basic");
}

TGReminder* TGCalendar::NewDefaultReminder()
{
  // The callback holds this calendar's address, so later edits of the reminder mark the calendar
  // as changed.
  FDefaultReminders.push_back(std::make_unique<TGReminder>([this] { FChanged = true; }));
  FChanged = true;
  return FDefaultReminders.back().get();
}

void TGCalendar::DeleteDefaultReminder(int Index)
{
  // Index must lie within the list; it is not checked here.
  FDefaultReminders.erase(FDefaultReminders.begin() + Index);
  FChanged = true;
}

TGEvent* TGCalendar::NewEvent()
{
  FEvents.push_back(std::make_unique<TGEvent>(*this));
  return FEvents.back().get();
}

int TGCalendar::IndexOfEvent(const TGEvent* Event) const
{
  for (size_t i = 0; i < FEvents.size(); ++i)
    if (FEvents[i].get() == Event)
      return int(i);
  return -1;
}

int TGCalendar::IndexOfEventByID(const QString& ID) const
{
  // The first match wins; GetEventByID searches from the other end.
  for (size_t i = 0; i < FEvents.size(); ++i)
    if (FEvents[i]->ID() == ID)
      return int(i);
  return -1;
}

TGEvent* TGCalendar::FindEventByID(const QString& ID) const
{
  const int index = IndexOfEventByID(ID);
  return index < 0 ? nullptr : FEvents[size_t(index)].get();
}

void TGCalendar::Clear()
{
  // Frees the events locally only; nothing is sent to the server.
  FEvents.clear();
}

void TGCalendar::RemoveEvent(int Index)
{
  FEvents.erase(FEvents.begin() + Index);
}

std::unique_ptr<TGEvent> TGCalendar::TakeEvent(TGEvent* Event)
{
  const int index = IndexOfEvent(Event);
  if (index < 0)
    return nullptr;
  // Ownership is moved out before the erase, which then removes just an empty slot and leaves the
  // event alive.
  std::unique_ptr<TGEvent> taken = std::move(FEvents[size_t(index)]);
  FEvents.erase(FEvents.begin() + index);
  return taken;
}

void TGCalendar::AdoptEvent(std::unique_ptr<TGEvent> Event)
{
  // The event must point to its new owner, since its own Store and Delete go through FCalendar.
  // Event must not be null.
  Event->FCalendar = this;
  FEvents.push_back(std::move(Event));
}
