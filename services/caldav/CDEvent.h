#pragma once

#include "services/caldav/CDItem.h"

// A VEVENT resource: start and end with their zones, the all-day form (DTEND exclusive), and
// the exceptions of a repeating event: removed occurrences (EXDATE) and changed occurrences,
// which travel as further VEVENT blocks of the same resource.
class TCDEvent : public TCDItem
{
public:
  // A new event from the template: one hour from the current whole hour in the default zone.
  explicit TCDEvent(TCDCalendar* calendar);
  // An event read from text only (a changed occurrence of a series).
  TCDEvent(TCDCalendar* calendar, const QString& text);
  ~TCDEvent() override;

  void SetiCal(const QString& value) override;
  void SetStartTime(TDateTime x) override;
  void SetStartTimeTZ(const QString& zone) override;
  void SetEndTime(TDateTime x);
  TDateTime GetEndTime() const { return FEndTime; }
  void SetEndTimeTZ(const QString& zone);
  // The end in the calendar's default zone and in the computer's local time.
  TDateTime GetEndTimeDef() const;
  void SetEndTimeDef(TDateTime x);
  TDateTime GetEndTimeLoc() const;
  void SetEndTimeLoc(TDateTime x);
  void SetAllDay(bool value);
  bool AllDay() const { return FAllDay; }
  TDateTime RecurrenceID() const { return FRecurrenceID; }

  int ExceptionsCount() const { return static_cast<int>(FExceptions.size()); }
  QString ExceptionKey(int index) const { return FExceptions.at(index).Key; }
  TDateTime GetExceptionOrigDateTime(int index) const;
  TCDEvent* GetExceptionInstance(int index) const { return FExceptions.at(index).Instance.get(); }
  int AddRemovalException(TDateTime occurrenceDate);
  int AddChangingException(TDateTime occurrenceDate);
  void DeleteException(int index);

protected:
  bool WritesZones() const override { return FRecurrenceID.IsNone(); }
  void WriteRecurrence(bool embedded) override;
  QString WriteOccurrences() override;

private:
  struct TException
  {
    QString Key;
    std::unique_ptr<TCDEvent> Instance;  // none for a removed occurrence
  };
  QString NewExceptionKey(TDateTime occurrenceDate) const;

  bool FAllDay = false;
  TDateTime FRecurrenceID;
  std::vector<TException> FExceptions;
};
