#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "mobile/protocol/WireItem.h"

class TiPhoneServer;

enum TiPSCalendarType : int32_t
{
  scltLocal = 0,
  scltCalDAV = 1,
  scltExchange = 2,
  scltSubscription = 3,
  scltBirthday = 4,
};

enum TiPSEventStatus : int32_t
{
  sesNone = 0,
  sesConfirmed = 1,
  sesTentative = 2,
  sesCanceled = 3,
};

enum TiPSRecurrenceFrequency : int32_t
{
  srfDaily = 0,
  srfWeekly = 1,
  srfMonthly = 2,
  srfYearly = 3,
};

// An organizer or attendee as the phone sent it; never written back.
struct TiPSEParticipant
{
  QString Name;
  int32_t Role = 0;
  int32_t Status = 0;
  int32_t PartType = 0;
  QString URL;
  int32_t ID = 0;  // the phone's contact id
};

struct TiPSAlarm
{
  TDateTime AbsoluteDate;      // local; 0 for a relative alarm
  int32_t RelativeOffset = 0;  // seconds from the start
};

// A recurrence rule. Week-day entries may hold the day and a week number joined by "=".
struct TiPSRecurrenceRule
{
  TiPSRecurrenceFrequency Frequency = srfDaily;
  int32_t Interval = 1;
  QStringList WeekDays, MonthDays, YearMonths, YearWeeks, YearDays, Positions;
  TDateTime EndDate;     // 0: none
  int32_t EndCount = 0;  // 0: none
};

// A calendar of the phone. Its colour has red in the low byte, then green, then blue.
class TiPSCalendar : public TWireItem
{
public:
  explicit TiPSCalendar(TiPhoneServer& Server) : FiPServer(Server) {}

  QString Title;
  TiPSCalendarType CalendarType = scltLocal;
  bool ReadOnlyCalendar = false;  // the calendar itself cannot be changed
  bool ReadOnlyContent = false;   // its events cannot be changed
  uint32_t Color = 0;

  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  TXMLNode& WriteXML(TXMLNode& List) const override;
  void WriteDeleteID(TXMLNode& Element) const override;
  void Store(bool Batch);
  // Without Batch a calendar the phone never had goes at once with its events.
  void Delete(bool Batch);

private:
  TiPhoneServer& FiPServer;
};

// An event of the phone. Times are local; an all-day event's travel as they stand.
class TiPSEvent : public TWireItem
{
public:
  explicit TiPSEvent(TiPhoneServer& Server) : FiPServer(Server) {}

  QString Title, Location, Notes;  // notes with CR LF line breaks
  bool AllDay = false;
  TDateTime StartTime, OrigStartTime, EndTime;
  bool Detached = false;
  std::vector<TiPSRecurrenceRule> RecRules;
  int32_t Availability = 255;  // 255: not given
  std::unique_ptr<TiPSEParticipant> Organizer;
  TiPSEventStatus Status = sesNone;
  int32_t BirthdayPersonID = 0;
  QString TimeZone, URL, UUID;
  std::vector<TiPSEParticipant> Attendees;
  std::vector<TiPSAlarm> Alarms;

  TDateTime CreatedTime() const { return FCreated; }
  TiPSCalendar* Calendar() const { return FCalendar; }
  void SetCalendar(TiPSCalendar* Value) { FCalendar = Value; }

  // Reads an "event" element. An all-day event's times are taken as they stand wherever its
  // "allDay" stands in the element.
  void FromXML(TXMLNode& Element);
  QString GetXML() const;
  TXMLNode& WriteXML(TXMLNode& List) const override;
  void Store(bool Batch);
  // Without Batch an event the phone never had goes at once.
  void Delete(bool Batch);

private:
  TiPhoneServer& FiPServer;
  TDateTime FCreated;
  TiPSCalendar* FCalendar = nullptr;
};
