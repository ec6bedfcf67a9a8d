#pragma once

#include "services/graph/OCBody.h"
#include "services/graph/OCRecurrence.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

class TOCCalendar;

enum TOCSensitivity : std::uint8_t
{
  osNormal,
  osPersonal,
  osPrivate,
  osConfidential
};
enum TOCShowAs : std::uint8_t
{
  osaUnknown,
  osaFree,
  osaTentative,
  osaBusy,
  osaOof,
  osaWorkingElsewhere
};
enum TOCEventType : std::uint8_t
{
  oetSingleInstance,
  oetOccurrence,
  oetException,
  oetSeriesMaster,
  oetDeleted
};

// One Graph calendar event of a calendar, which owns it. A timed event's start and end are local
// times (the service sends UTC); an all-day event holds its dates as the service gives them.
class TOCEvent
{
public:
  // Starts now, an hour long; the calendar appends and owns it.
  explicit TOCEvent(TOCCalendar& Calendar);

  TOCCalendar& Calendar() const { return *FCalendar; }
  // Reads an event object (also a delta entry; "@removed" makes it oetDeleted with the bare
  // id). Text that is no object leaves the event reset.
  void ParseJSON(const QByteArray& Text);
  // The body that creates or updates the event. An all-day end less than a day after the
  // start becomes start + 1 day, here too. Times go in the client's time zone name: as UTC for
  // "UTC", else as the local wall-clock time.
  QByteArray GetJSON();
  // Creates (POST into the calendar) or updates (PATCH) the event and reads the reply back;
  // nothing for a deleted entry.
  void Store();

  QString ID;
  QString ChangeKey;
  QString Subject;
  QDateTime CreatedDateTime;
  QDateTime LastModifiedDateTime;
  std::int32_t ReminderMinutesBeforeStart = 0;
  bool IsReminderOn = false;
  QString BodyContent;  // line breaks as CR LF
  TOCBodyContentType BodyContentType = ocbctText;
  QDateTime StartDateTime;
  QDateTime EndDateTime;
  QString LocationDisplayName;
  std::int8_t Importance = 0;  // -1 low, 0 normal, 1 high
  TOCSensitivity Sensitivity = osNormal;
  bool IsAllDay = false;
  bool IsCancelled = false;
  bool IsOrganizer = false;
  bool ResponseRequested = false;
  TOCShowAs ShowAs = osaUnknown;
  TOCEventType EventType = oetSingleInstance;
  TOCRecurrence Recurrence;
  QString SeriesMasterID;
  QStringList Categories;

private:
  void Reset();
  // An occurrence without details of its own takes them from its loaded series master.
  void InheritFromMaster();

  TOCCalendar* FCalendar;
};
