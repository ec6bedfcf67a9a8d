#pragma once

#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "mobile/android/AnSZELKItem.h"

// A to-do list of the Android phone. Its index is its position among the server's lists.
class TAnSTaskList : public TAnSZELKBaseItem
{
public:
  using TAnSZELKBaseItem::TAnSZELKBaseItem;

  // Clamped into the lists' positions; the list moves there.
  void SetIndex(int32_t Value) override;

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  // Frees the list's to-dos at once: only the list goes to the phone, which drops them itself.
  void Delete(bool Batch) override;
  void Store(bool Batch) override;
};

enum class TAnSRepeatEndType : uint8_t
{
  retOccurrence = 0,
  retDate = 1,
  retNoEnd = 2
};

enum class TAnSRepeatType : uint8_t
{
  rtDaily = 0,
  rtWeekly = 1,
  rtMonthly1 = 2,
  rtMonthly2 = 3,
  rtYearly1 = 4,
  rtYearly2 = 5,
  rtWorkDays = 6
};

// The repeat rule of a to-do as the phone holds it; the engine maps it to the vault's rules.
struct TAnSRepeatInfo
{
  uint8_t WeekMask = 0;
  TDateTime EndTime;
  uint8_t WeekDay = 0;
  TAnSRepeatEndType RepeatEndType = TAnSRepeatEndType::retNoEnd;
  uint8_t Day = 0;
  TAnSRepeatType RepeatType = TAnSRepeatType::rtDaily;
  uint8_t Month = 0;
  uint8_t WeekNumber = 0;
  uint8_t Number = 0;
  int32_t OccurCount = 0;
  uint16_t RegenerateCount = 0;
};

// A to-do of the Android phone ("task" on the wire). Times are local; a start or due time
// without a time part is a whole day, and a whole-day due date is held as the next midnight.
class TAnSTask : public TAnSZELKFieldsItem
{
public:
  using TAnSZELKFieldsItem::TAnSZELKFieldsItem;

  int64_t ParentID() const { return FParentID; }
  void SetParentID(int64_t Value) { FParentID = Value; }
  int64_t ListID() const { return FListID; }
  void SetListID(int64_t Value) { FListID = Value; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool Value) { FExpanded = Value; }
  TDateTime StartTime() const { return FStartTime; }
  void SetStartTime(TDateTime Value) { FStartTime = Value; }
  TDateTime DueTime() const { return FDueTime; }
  void SetDueTime(TDateTime Value) { FDueTime = Value; }
  uint8_t Completion() const { return FCompletion; }
  void SetCompletion(uint8_t Value) { FCompletion = Value; }
  int8_t Priority() const { return FPriority; }
  void SetPriority(int8_t Value) { FPriority = Value; }
  bool ShowInCalendar() const { return FShowInCalendar; }
  void SetShowInCalendar(bool Value) { FShowInCalendar = Value; }
  QString Notes() const { return FNotes; }
  void SetNotes(const QString& Value) { FNotes = Value; }
  QString Location() const { return FLocation; }
  void SetLocation(const QString& Value) { FLocation = Value; }
  int64_t CategoryID() const { return FCategoryID; }
  void SetCategoryID(int64_t Value) { FCategoryID = Value; }
  QStringList ContactIDs() const { return FContactIDs; }
  void SetContactIDs(const QStringList& Value) { FContactIDs = Value; }
  // Local reminder times.
  const std::vector<TDateTime>& Reminders() const { return FReminders; }
  void SetReminders(const std::vector<TDateTime>& Value) { FReminders = Value; }

  TAnSRepeatInfo* RepeatInfo() const { return FRepeatInfo.get(); }
  // Takes the rule; none removes it.
  void SetRepeatInfo(std::unique_ptr<TAnSRepeatInfo> Value) { FRepeatInfo = std::move(Value); }

  // The last to-do of the server with the parent id; none for 0 or an unknown id.
  TAnSTask* GetParent() const;
  // The depth in the tree; a parent chain that loops counts as top level.
  int GetLevel() const;

  TXMLNode& GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const override;
  void FromXML(TXMLNode& Element) override;
  void Delete(bool Batch) override;
  void Store(bool Batch) override;

private:
  int64_t FParentID = 0;
  int64_t FListID = 0;
  bool FExpanded = true;
  TDateTime FStartTime;
  TDateTime FDueTime;
  uint8_t FCompletion = 0;
  int8_t FPriority = 0;
  bool FShowInCalendar = false;
  QString FNotes;
  std::unique_ptr<TAnSRepeatInfo> FRepeatInfo;
  QString FLocation;
  int64_t FCategoryID = -1;
  QStringList FContactIDs;
  std::vector<TDateTime> FReminders;
};
