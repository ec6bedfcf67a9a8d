#pragma once

#include <cstdint>
#include <vector>

#include "mobile/android/AnSZELKItem.h"

// A category of the phone's calendar: a name and a colour (lowest byte red, then green, blue).
class TAnSZELKCategory : public TAnSZELKBaseItem
{
public:
  using TAnSZELKBaseItem::TAnSZELKBaseItem;

  uint32_t Color() const { return FColor; }
  void SetColor(uint32_t Value) { FColor = Value; }

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  // A category the phone never had (id 0) goes at once, and its events lose it.
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  uint32_t FColor = 0;
};

enum class TAnSZELKEventRepeatState : uint8_t
{
  erpSingleEvent = 0,
  erpRepeatingEvent = 1,
  erpRepeatExcepted = 2
};

enum class TAnSZELKEventRecurrenceRange : uint8_t
{
  errOcurrences = 0,
  errByDate = 1,
  errNoEnd = 2
};

// An event of the phone's calendar. Times are local; an all-day event's end is the start of the
// day after its last day. Priorities are held on the desktop's scale -2..3.
class TAnSZELKEvent : public TAnSZELKItem
{
public:
  static constexpr uint8_t NoRecurrence = 255;

  explicit TAnSZELKEvent(TAndroidServerExt& Server);

  // The phone's priority 0..5 on the desktop's scale; a value outside is taken as the nearest.
  static int8_t DesktopPriority(int PhoneValue);
  static int PhonePriority(int8_t DesktopValue);

  int64_t ParentID() const { return FParentID; }
  void SetParentID(int64_t Value) { FParentID = Value; }
  TAnSZELKEventRepeatState RepeatState() const { return FRepeatState; }
  void SetRepeatState(TAnSZELKEventRepeatState Value) { FRepeatState = Value; }
  QString Location() const { return FLocation; }
  void SetLocation(const QString& Value) { FLocation = Value; }
  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }
  bool AllDay() const { return FAllDay; }
  void SetAllDay(bool Value) { FAllDay = Value; }
  TDateTime StartTime() const { return FStartTime; }
  void SetStartTime(TDateTime Value) { FStartTime = Value; }
  TDateTime EndTime() const { return FEndTime; }
  void SetEndTime(TDateTime Value) { FEndTime = Value; }
  int64_t CategoryID() const { return FCategoryID; }
  void SetCategoryID(int64_t Value) { FCategoryID = Value; }
  int8_t Priority() const { return FPriority; }
  void SetPriority(int8_t Value) { FPriority = Value; }
  // Local reminder times.
  const std::vector<TDateTime>& Reminders() const { return FReminders; }
  void SetReminders(const std::vector<TDateTime>& Value) { FReminders = Value; }
  TDateTime RecurrenceEndDate() const { return FRecurrenceEndDate; }
  void SetRecurrenceEndDate(TDateTime Value) { FRecurrenceEndDate = Value; }
  TDateTime RecurrenceStartDate() const { return FRecurrenceStartDate; }
  void SetRecurrenceStartDate(TDateTime Value) { FRecurrenceStartDate = Value; }
  uint8_t RecurrenceType() const { return FRecurrenceType; }
  void SetRecurrenceType(uint8_t Value) { FRecurrenceType = Value; }
  int32_t RecurrenceOcurrences() const { return FRecurrenceOcurrences; }
  void SetRecurrenceOcurrences(int32_t Value) { FRecurrenceOcurrences = Value; }
  TAnSZELKEventRecurrenceRange RecurrenceRange() const { return FRecurrenceRange; }
  void SetRecurrenceRange(TAnSZELKEventRecurrenceRange Value) { FRecurrenceRange = Value; }
  uint8_t RecurrenceNumber() const { return FRecurrenceNumber; }
  void SetRecurrenceNumber(uint8_t Value) { FRecurrenceNumber = Value; }
  uint8_t RecurrenceDay() const { return FRecurrenceDay; }
  void SetRecurrenceDay(uint8_t Value) { FRecurrenceDay = Value; }
  uint8_t RecurrenceWeekMask() const { return FRecurrenceWeekMask; }
  void SetRecurrenceWeekMask(uint8_t Value) { FRecurrenceWeekMask = Value; }
  uint8_t RecurrenceWeekNumber() const { return FRecurrenceWeekNumber; }
  void SetRecurrenceWeekNumber(uint8_t Value) { FRecurrenceWeekNumber = Value; }
  uint8_t RecurrenceWeekDay() const { return FRecurrenceWeekDay; }
  void SetRecurrenceWeekDay(uint8_t Value) { FRecurrenceWeekDay = Value; }
  uint8_t RecurrenceMonth() const { return FRecurrenceMonth; }
  void SetRecurrenceMonth(uint8_t Value) { FRecurrenceMonth = Value; }
  uint8_t Completion() const { return FCompletion; }
  void SetCompletion(uint8_t Value) { FCompletion = Value; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value) { FExclusive = Value; }

  // Before the event is sent: an event that recurs, or that belongs to another event that
  // recurs, is a repeating one.
  void AdjustRepeatState();

  // An event without a series start date takes its start's day here, when it recurs.
  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  // An event the phone never had (id 0) goes at once.
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  int64_t FParentID = 0;
  TAnSZELKEventRepeatState FRepeatState = TAnSZELKEventRepeatState::erpSingleEvent;
  QString FLocation;
  QString FNotes;
  bool FAllDay = false;
  TDateTime FStartTime;
  TDateTime FEndTime;
  int64_t FCategoryID = -1;
  int8_t FPriority = 0;
  std::vector<TDateTime> FReminders;
  mutable TDateTime FRecurrenceEndDate;
  mutable TDateTime FRecurrenceStartDate;
  uint8_t FRecurrenceType = NoRecurrence;
  int32_t FRecurrenceOcurrences = 0;
  TAnSZELKEventRecurrenceRange FRecurrenceRange = TAnSZELKEventRecurrenceRange::errNoEnd;
  uint8_t FRecurrenceNumber = 0;
  uint8_t FRecurrenceDay = 0;
  uint8_t FRecurrenceWeekMask = 0;
  uint8_t FRecurrenceWeekNumber = 0;
  uint8_t FRecurrenceWeekDay = 0;
  uint8_t FRecurrenceMonth = 0;
  uint8_t FCompletion = 0;
  bool FExclusive = false;
};
