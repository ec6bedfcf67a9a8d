#pragma once

#include "services/caldav/CDItem.h"

// A VTODO resource: start and due with their zones, completion, priority and parent.
class TCDTask : public TCDItem
{
public:
  // A new task from the template, without start or due.
  explicit TCDTask(TCDCalendar* calendar);

  void SetiCal(const QString& value) override;
  void SetStartTime(TDateTime x) override;
  void SetStartTimeTZ(const QString& zone) override;
  void SetDueTime(TDateTime x);
  TDateTime GetDueTime() const { return FEndTime; }
  void SetDueTimeTZ(const QString& zone);
  // The due time in the calendar's default zone and in the computer's local time (0 stays 0).
  TDateTime GetDueTimeDef() const;
  void SetDueTimeDef(TDateTime x);
  TDateTime GetDueTimeLoc() const;
  void SetDueTimeLoc(TDateTime x);
  // Start and due at once (none leaves a value out), both of one value type as iCalendar asks:
  // dates, or date-times in the zones given (an empty zone writes a floating time).
  void SetStartAndDue(TDateTime start, const QString& startZone, TDateTime due, const QString& dueZone, bool dates);
  void SetCompleted(bool value);
  void SetPriority(int value);
  void SetParentId(const QString& value);
  bool IsTask() const override { return true; }

  bool FCompleted = false;
  uint8_t FPriority = 0;
  QString FParentID;
};
