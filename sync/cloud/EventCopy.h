#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/core/DateTime.h"
#include "model/items/SyncFingerprint.h"

class TBaseTask;
class TCDEvent;
class TCDItem;
class TCategoryList;
class TReminder;
class TReminderList;
class TSyncInfoList;
class TTask;

// How an event of the vault and a VEVENT resource of the cloud's CalDAV collection stand for
// each other. The standard properties carry what iCalendar has a place for; the vault's own
// values travel as "X-ZELK-…" properties. A resource is edited in place: only the lines the
// mapping owns are rewritten, so what another client wrote (attendees, its own X- lines) stays.
namespace CloudEvents
{
inline constexpr const char* TitleHTMLProp = "X-ZELK-TITLEHTML";
inline constexpr const char* TextHTMLProp = "X-ZELK-TEXTHTML";
inline constexpr const char* PriorityProp = "X-ZELK-PRIORITY";
inline constexpr const char* CompletionProp = "X-ZELK-COMPLETION";
inline constexpr const char* CompletedProp = "X-ZELK-COMPLETED";
inline constexpr const char* CategoryIDProp = "X-ZELK-IDCATEGORY";
inline constexpr const char* ExclusiveProp = "X-ZELK-EXCLUSIVE";
inline constexpr const char* ReadOnlyProp = "X-ZELK-READONLY";
inline constexpr const char* TagsProp = "X-ZELK-TAGS";

// A resource with more alarms than this is not read past it: a peer can't make the vault store
// an unbounded number of reminders per event.
inline constexpr int MaxReminders = 100;

// The categories an event names, on both sides: the vault's list (found by name, and where a
// name is new, added to it) and the category records that pair the vault's own categories with
// the cloud's ids. Without records only stock categories keep their ids.
struct TEventCategories
{
  TCategoryList* List = nullptr;
  const TSyncInfoList* Records = nullptr;
};

// "X-ZELK-REMINDER" for the first reminder, "X-ZELK-REMINDER1" … for the others.
QString GetReminderFieldName(int Index);

// The value of an X- property of the item, "" when absent.
QString GetXProp(const TCDItem& Item, const QString& Name);
// An empty value removes the property; another replaces the first line of that name or adds one.
void SetXProp(TCDItem& Item, const QString& Name, const QString& Value);

// The event into the resource, which keeps every line the mapping does not own. A series' master
// writes its rule (the kept text of a rule the repeat engine only approximates, else the
// engine's) and its exceptions: a removed occurrence as EXDATE, a changed one as an instance
// filled by this same mapping. An exception the resource already has is edited in place.
// ExceptionsKnown: the master's exceptions are those its rule holds in memory (set by a copy
// into the vault whose series is not committed yet), not read from the vault.
void CopyTask(TTask& Task, TCDEvent& Event, const TEventCategories& Categories, bool ExceptionsKnown = false);

// What a copy into the vault leaves to the store of the series: its occurrences are written
// from the rule and the exceptions (TTaskRepeatInfo::StoreFromExceptions) before the master is
// stored, or the series goes (TTaskRepeatInfo::Delete).
enum class TSeriesChange
{
  None,
  Store,
  Remove,
};

// The resource into the event. Reminders come down only for an event that starts after the
// start of today, so that an old event does not ring again. Keys (names of EventValues) limits
// the copy to those values; empty: all. A resource with a rule makes the event a series; its
// removed and changed occurrences become the series' exceptions.
TSeriesChange CopyTask(TCDEvent& Event, TTask& Task, const TEventCategories& Categories, const QStringList& Keys = {});

// The values the mapping carries, read off a resource, in one form for both sides: an event's
// values are those of a resource it was copied into. Times are local times to the second, line
// breaks are LF, the reminders one value, and a series with its exceptions one value.
TSyncFingerprint::TValues EventValues(const TCDEvent& Event);
TSyncFingerprint::TValues TaskValues(TTask& Task, const TEventCategories& Categories, bool ExceptionsKnown = false);

// A resource and an event that met without a sync record are one: same start, end and title.
bool IsEqual(const TCDEvent& Event, const TTask& Task);
// What events and to-dos carry alike, into a resource: title, text, location, private status,
// category, the formatted title and text, the priority, completion and category id properties,
// the read-only status and the tags (written under TagsName).
void CopyBaseTask(TBaseTask& Task, TCDItem& Item, const TEventCategories& Categories, const QString& TagsName);
// The same out of a resource, limited to Keys (empty: all), around the kind's own values (Own),
// which are set before the item may become read-only. Priority and completion are the kind's own.
void CopyBaseTask(const TCDItem& Item, TBaseTask& Task, const TEventCategories& Categories, const QStringList& Keys,
                  const std::function<void()>& Own);
// The values CopyBaseTask carries out of a resource.
void BaseTaskValues(const TCDItem& Item, TSyncFingerprint::TValues& Values);
// The detail lines ("X-ZELK-REMINDER…") of the first Count reminders; those of later ones go.
void WriteReminderDetails(TReminderList& Reminders, int Count, TCDItem& Item);
void ReadReminderDetails(const TCDItem& Item, int Index, TReminder& Reminder);
// The details of reminder Index as one value.
QString ReminderDetailsValue(const TCDItem& Item, int Index);
// A time as the values compare it: whole seconds ("" for none).
QString SecondsText(TDateTime Time);
// A text as the values compare it: line breaks as LF.
QString LinesText(const QString& Text);

// The latest LAST-MODIFIED of the resource and its changed occurrences, in local time.
TDateTime EventLastModifiedInLocalTZ(const TCDEvent& Event);
}
