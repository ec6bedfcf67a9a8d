#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "foundation/core/DateTime.h"
#include "services/ical/CalendarAttachment.h"
#include "services/ical/CalendarParticipant.h"

namespace iCalObj
{
class TCalendar;

// A component of an iCalendar document: an event, a to-do or an alarm. Loading reads the
// component's own unfolded lines into the fields; storing rebuilds the lines from the fields,
// so properties the model does not know are not kept.
class TCalendarObject
{
public:
  TCalendarObject(QString Name, TCalendar* Calendar);
  virtual ~TCalendarObject();

  virtual TDateTime GetEndTime() const = 0;
  // FOrganizer, or the organizer's address when the name is empty.
  QString GetOrganizer() const;
  // Every participant's full string, joined by ", ".
  QString GetPartList() const;
  // Reads the lines after Lines[Index] up to this component's END line (left in Index).
  virtual void LoadFromStrings(const QStringList& Lines, int& Index);
  // Appends BEGIN, the own lines folded and END to Target; nothing when there are no lines.
  virtual void StoreToStrings(QStringList& Target);

  QString FName;
  QStringList FStrings;
  QString FSummary;
  QString FLocation;
  TDateTime FStartTime;
  TDateTime FEndTime;
  TDateTime FDuration;
  std::vector<std::unique_ptr<TParticipant>> FParticipants;
  QString FOrganizer;
  QString FOrganizerEMail;
  QString FDescription;
  std::vector<std::unique_ptr<TCalendarAttachment>> FAttachments;
  TCalendar* FCalendar;

protected:
  virtual void LoadProperties() = 0;
  virtual void StoreProperties() = 0;
  // The ORGANIZER line's name and address.
  void ReadOrganizer(const QString& Line);
  void WriteOrganizer();
};

class TCalendarAlarm : public TCalendarObject
{
public:
  TCalendarAlarm() : TCalendarObject(QStringLiteral("VALARM"), nullptr) {}

  TDateTime GetEndTime() const override { return FTrigger; }

  // An absolute time, or a signed offset in days when read from a relative trigger.
  TDateTime FTrigger;
  // A relative trigger counts from the end (RELATED=END), not the start.
  bool FRelatedToEnd = false;
  int32_t FRepeat = 0;
  QString FAction;
  QString FAttach;

protected:
  void LoadProperties() override;
  void StoreProperties() override;
};

// What events and to-dos share beyond the base: identity, class, categories, repeat rule, alarms.
class TCalendarItem : public TCalendarObject
{
public:
  using TCalendarObject::TCalendarObject;

  // FEndTime when set, else the start plus the duration.
  TDateTime GetEndTime() const override;

  QString FUID;
  TDateTime FLastModified;
  int32_t FPrivate = 0;
  TDateTime FDTStamp;
  QStringList FCategories;
  QString FRepeatRule;
  // The EXDATE and RDATE lines as read, written back as they are, and their dates in local
  // time: the occurrences the rule's series leaves out and those it adds.
  QStringList FExDateLines, FRDateLines;
  std::vector<TDateTime> FExDates, FRDates;
  // DTSTART (and DTEND or DUE) are dates (VALUE=DATE), not times: a whole-day item. A timed
  // item at midnight is not one.
  bool FAllDay = false;
  // The zone DTSTART was read in (GetDateZone): the zone whose wall clock a series keeps.
  QString FStartZone;
  // The IANA zone whose wall-clock times DTSTART and DTEND or DUE are written in, with a TZID;
  // empty writes them in UTC. A repeating item needs its zone: the weekdays and days of the
  // month its rule names are those of that zone, and a series keeps its time of day across the
  // zone's daylight-saving changes.
  QString FTimeZone;
  std::vector<std::unique_ptr<TCalendarAlarm>> FAlarms;

protected:
  // The lines both read alike; false for a name that is not one of them.
  bool LoadCommonProperty(const QString& Name, const QString& Line, int& Index);
  // CATEGORIES, RRULE, the alarms and the attachments, the lines both end with.
  void StoreTail();
};

class TCalendarEvent : public TCalendarItem
{
public:
  explicit TCalendarEvent(TCalendar* Calendar);

  TDateTime GetRecurrenceIDAsDateTime() const;
  void SetRecurrenceIDAsDateTime(TDateTime Value);

  // STATUS, COMPLETED, PRIORITY and TRANSP as read, written back as they came.
  QStringList FKeptLines;
  // The RECURRENCE-ID value, and its parameters ("TZID=…", "VALUE=DATE") as read, so that
  // the occurrence keeps naming the instant it replaces.
  QString FRecurrenceID;
  QString FRecurrenceIDParams;

protected:
  void LoadProperties() override;
  void StoreProperties() override;
};

// A to-do; its due time is held in the end time.
class TCalendarToDo : public TCalendarItem
{
public:
  explicit TCalendarToDo(TCalendar* Calendar);

  QString FParentUID;
  int32_t FPercentComplete = 0;
  int32_t FPriority = 0;

protected:
  void LoadProperties() override;
  void StoreProperties() override;
};
}
