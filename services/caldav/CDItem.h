#pragma once

#include "foundation/core/DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TCDCalendar;
class TDavConnection;
class TDavWorker;

enum TEventPrivacy
{
  epDefault,
  epPrivate,
  epPublic
};
enum TReminderMethod
{
  rmPopUp,
  rmEmail
};
enum TReminderPeriod
{
  rpMinutes,
  rpHours,
  rpDays,
  rpWeeks,
  rpDateTime
};

// One VALARM of an item: an offset from the item's start in whole periods, or a moment.
struct TCDReminder
{
  TReminderMethod FMethod = rmPopUp;
  TReminderPeriod FPeriod = rpMinutes;
  // The offset's size. A negative count is always before the start; a count read back is
  // never negative and FAfterStart keeps on which side of the start it lies.
  int32_t FPeriodsCount = 0;
  bool FAfterStart = false;
  TDateTime FDateTime;  // UTC, with rpDateTime
  // Whose default zone DateTimeInDefaultTZ means; none: UTC.
  const TCDCalendar* FCalendar = nullptr;

  // FDateTime as wall-clock time of the calendar's default zone (DateTimeInDefaultTZ) or of
  // the computer's (DateTimeInLocalTZ); 0 stays 0 both ways.
  TDateTime GetDateTimeDef() const;
  void SetDateTimeDef(TDateTime x);
  TDateTime GetDateTimeLoc() const;
  void SetDateTimeLoc(TDateTime x);
};

// "-P…" or "P…" of an offset: minutes and hours in the T form, days, and weeks as days; a
// negative count gives the minus sign.
QString SetTrigger(TReminderPeriod period, int32_t count);
// Reads a relative TRIGGER line into the reminder's period, count and side.
void GetTrigger(const QString& line, TCDReminder& reminder);

// A text routine of the calendar items: the value after the first ':' outside quotes,
// quoted-printable decoded when the line says so, unescaped.
QString CalDAVGetValue(const QString& line);
// The text between the first ';' and the first ':' (empty without parameters).
QString CalDAVGetParams(const QString& line);
// "yyyymmddThhnnss" of a value as it stands.
QString CalDAVDateTimeToiCalDate(TDateTime value);
bool IsUTCZone(const QString& zone);
// The zone a TZID names: an IANA name the database knows, or a Windows name's IANA zone;
// empty for an unknown name.
QString ZoneOfName(const QString& name);
// The zone of a DTSTART, DTEND or DUE line: "UTC" for a value with "Z", the TZID's zone, or
// empty (floating, a date, or a zone nobody knows).
QString ReadZone(const QString& line);
// A wall-clock time of one zone as wall-clock time of another (empty: the computer's zone).
TDateTime ConvertWallClock(TDateTime value, const QString& fromZone, const QString& toZone);

// One calendar object resource of a CalDAV calendar, kept as its iCalendar lines and edited in
// place: reading parses a few properties, every setter rewrites only its own lines, and what the
// model does not know is written back as it came. The VTIMEZONE blocks of zones the built-in
// table lacks are kept and written back with the item.
class TCDItem
{
public:
  explicit TCDItem(TCDCalendar* calendar);
  virtual ~TCDItem();
  TCDItem(const TCDItem&) = delete;
  TCDItem& operator=(const TCDItem&) = delete;

  virtual void SetiCal(const QString& value);
  QString GetiCal() { return GetiCalFor(false); }

  int FindProp(const QString& propName, const QStringList& params) const;
  void SetPropValue(const QString& propName, const QStringList& params, const QString& value,
                    const QString& fullName = QString());
  void DeleteProp(const QString& propName);
  // propName with the value in zone: a date-time with TZID, "Z" for UTC, floating without zone.
  void SetDateTimePropValue(const QString& propName, const QString& zone, TDateTime x);
  int ItemEndIndex() const;
  // Where lines go before the item's END line; the end of the text when it lacks one.
  int InsertionIndex() const;

  void SetTitle(const QString& value);
  void SetDescription(const QString& value);
  void SetLocation(const QString& value);
  void SetCategories(const QString& value);
  void SetPrivacy(TEventPrivacy value);
  // A rule the vault's repeat engine cannot expand as RFC 5545 does is kept as its text and is
  // read-only: replacing it by another raises an Exception; removing it stays possible.
  void SetRepeatRule(const QString& value);
  bool RepeatRuleHeld() const;
  void SetHRef(const QString& value);
  QString GetID() const;
  TDateTime GetLastModified() const;

  // Start and end (an event's DTEND, a task's DUE) as wall-clock times of their zones (IANA
  // names; empty: floating or a date).
  // A plain item (an entry of the all-items list) has no text to rewrite.
  virtual void SetStartTime(TDateTime x) { FStartTime = x; }
  virtual void SetStartTimeTZ(const QString& zone) { FStartTimeTZ = zone; }
  TDateTime FStartTime, FEndTime;
  QString FStartTimeTZ, FEndTimeTZ;
  // The start in the calendar's default zone and in the computer's local time.
  TDateTime GetStartTimeDef() const;
  void SetStartTimeDef(TDateTime x);
  TDateTime GetStartTimeLoc() const;
  void SetStartTimeLoc(TDateTime x);

  void AddReminder(const TCDReminder& value);
  const TCDReminder& GetReminder(int index) const { return FReminders.at(index); }
  void SetReminder(int index, const TCDReminder& value);
  void DeleteReminder(int index);
  int GetReminderCount() const { return static_cast<int>(FReminders.size()); }

  // With batch only flags the item (an earlier batch's error goes); otherwise PUTs it now:
  // while it is new only where no resource is, later only over the version of its ETag. A
  // newer one on the server raises EDavStaleResource and stays; the item keeps its changes and
  // stays flagged with the error for the run that reads the server's version (DavStoreNow).
  void Store(bool batch);
  // With batch only flags it (an earlier batch's error goes); otherwise DELETEs the resource
  // while the server holds the version of its ETag (404 counts as gone) and removes the item
  // from its calendar, which frees it. A newer version raises EDavStaleResource: the resource
  // and the item stay.
  void Delete(bool batch);
  void ResetStoring()
  {
    FToDelete = false;
    FToStore = false;
  }
  void Assign(const TCDItem& item);
  // The store steps of Store(false): DTSTAMP, SEQUENCE, no LAST-MODIFIED; the resource URL
  // and body to PUT.
  void PrepareStore(QString& url, QByteArray& body);
  // The conditional PUT of a prepared body over connection; the item takes the new ETag.
  void Put(TDavConnection& connection, const QString& url, const QByteArray& body);

  const QStringList& iCalLines() const { return FiCal; }
  const QStringList& CustomFields() const { return FCustomFields; }
  QStringList& CustomFields() { return FCustomFields; }
  TCDCalendar* Calendar() const { return FCalendar; }
  virtual bool IsTask() const { return false; }
  // The calendar's default zone ("UTC" without a calendar).
  QString DefaultZone() const;

  QString FHRef;
  QString FUID;
  QString FTitle, FDescription, FLocation, FCategories;
  TEventPrivacy FPrivacy = epPublic;
  QString FRepeatRule;
  int32_t FItemBegin = 4;
  int32_t FSequence = 0;
  TDateTime FLastModified, FDTStamp;
  QString FETag;
  bool FETagOnly = false;
  bool FGetOnNextMultiget = false;
  bool FLoaded = false;
  bool FToDelete = false;
  bool FToStore = false;
  bool FStored = false;
  TDavWorker* FStoreThread = nullptr;
  QString FStoreError;
  // The server refused the last store because it holds a newer version: the item keeps its
  // changes, and the server's version must be read and merged before it is stored again.
  bool FStale = false;

protected:
  QString GetiCalFor(bool embedded);
  // A changed occurrence is written without zone definitions (its series carries them).
  virtual bool WritesZones() const { return true; }
  // Where an event writes its recurrence lines (before the header is taken).
  virtual void WriteRecurrence(bool /*embedded*/) {}
  // What an event appends after its own component (its changed occurrences).
  virtual QString WriteOccurrences() { return {}; }

  TCDCalendar* FCalendar;
  QStringList FiCal;
  QStringList FCustomFields;
  std::vector<TCDReminder> FReminders;
  // Zone name → the VTIMEZONE lines the resource brought, for zones the table lacks.
  QList<std::pair<QString, QStringList>> FOwnZones;
};
