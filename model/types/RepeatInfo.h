#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "foundation/core/DateTime.h"

class QIODevice;
class TBaseTask;
class TFbSQL;
class TTask;
class TTaskList;

// How a rule repeats; stored as the ordinal.
enum TRepeatType : uint8_t
{
  rtDaily,
  rtWeekly,
  rtMonthly1,  // a day of the month
  rtMonthly2,  // the n-th weekday of the month
  rtYearly1,   // a day of a month
  rtYearly2,   // the n-th weekday of a month
  rtWorkDays,
};

// How a series ends; stored as the ordinal.
enum TRepeatEndType : uint8_t
{
  retOccurrence,
  retDate,
  retNoEnd,
};

// The date of the WeekNumber-th WeekDay (1 Monday .. 7 Sunday) of the month; a week number past
// the month's last such weekday (5) gives the last one.
TDateTime EncodeDateMonthWeek(int Year, int Month, int WeekNumber, int WeekDay);
// 1 Monday .. 7 Sunday.
int DayOfTheWeek(TDateTime Value);

// The days of a work-days rule, for the whole program, laid out as a weekly rule's weekdays
// (bit 0 Monday .. bit 6 Sunday): Monday to Friday.
inline uint8_t WorkWeekMask = 0x1F;

// The recurrence rule of an event or a to-do: which local days it repeats on. The occurrence
// dates are derived data, rebuilt after every change, so they always match the fields. Every
// series is finite: at most 4000 dates, none later than 130 years after the first nor (except
// the first) 20 years after today.
//
// A rule whose start date is 0 is not set.
class TRepeatInfo
{
public:
  explicit TRepeatInfo(TBaseTask* Parent);
  virtual ~TRepeatInfo();
  TRepeatInfo(const TRepeatInfo&) = delete;
  TRepeatInfo& operator=(const TRepeatInfo&) = delete;

  TBaseTask* GetParent() const { return FParent; }
  void Assign(const TRepeatInfo& Source);
  // Derives the details from the start date: interval 1, its day, its weekday alone, its week
  // of the month, its month; no regeneration.
  void Reset();

  TDateTime GetDate(int Index) const;
  int DateCount() const { return static_cast<int>(FDates.size()); }
  const std::vector<TDateTime>& GetDates() const { return FDates; }
  // Rebuilds the dates from the fields (the start stays as it is), and the end date or the
  // count that the end type does not fix.
  void UpdateDates();

  TDateTime GetStartDate() const { return FStartDate; }
  TRepeatType GetRepeatType() const { return FRepeatType; }
  TRepeatEndType GetRepeatEndType() const { return FRepeatEndType; }
  int32_t GetOccurCount() const { return FOccurCount; }
  TDateTime GetEndDate() const { return FEndDate; }
  uint8_t GetNumber() const { return FNumber; }
  uint8_t GetDay() const { return FDay; }
  uint8_t GetWeekMask() const { return FWeekMask; }
  uint8_t GetWeekNumber() const { return FWeekNumber; }
  uint8_t GetWeekDay() const { return FWeekDay; }
  uint8_t GetMonth() const { return FMonth; }

  // Moving the start of a set rule turns its weekdays along and stamps the owner. The start
  // becomes the rule's first date on or after the day given; no other setter moves it.
  void SetStartDate(TDateTime Value);
  void SetRepeatType(TRepeatType Value);
  void SetRepeatEndType(TRepeatEndType Value);
  void SetOccurCount(int32_t Value);
  void SetEndDate(TDateTime Value);
  void SetNumber(uint8_t Value);
  void SetDay(uint8_t Value);
  void SetWeekMask(uint8_t Value);
  void SetWeekNumber(uint8_t Value);
  void SetWeekDay(uint8_t Value);
  void SetMonth(uint8_t Value);

  // The columns of the rule's select; no row: not set.
  void LoadFromSQL(TFbSQL& Statement);
  void StoreToSQL(TFbSQL& Statement, int64_t idTask);
  virtual void Load();
  // Writes the rule row of the owner (update, else insert; only insert for an owner its list's
  // store batch knows to be new) on write transaction 1; a rule without start takes the
  // owner's start (or end) first.
  void StoreInfo();
  virtual void Store(bool InTransaction);
  virtual void Delete(bool InTransaction);

  // 32 bytes, little-endian.
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;
  // The rule as a sentence of the user's language.
  QString ToString() const;

  // A calendar file's rule that the fields only approximate, kept as its RRULE text (empty for
  // none): while set, the dates are that rule's as RFC 5545 expands it, within the same limits.
  const QString& GetRuleText() const { return FRuleText; }
  void SetRuleText(const QString& Value);

  int32_t FRegenerate = 0;

protected:
  virtual bool IsToDoRule() const { return false; }
  TDateTime GetFirstDate(TDateTime D) const;
  TDateTime GetNextDate(TDateTime D) const;
  void StampOwner();
  // The owner has no row yet, and so neither a rule row nor occurrences: its list's store
  // batch made it with a new id.
  bool ParentIsFresh() const;
  // The start becomes the first date.
  void NormaliseStart();

  TBaseTask* FParent;
  TDateTime FStartDate;
  TRepeatType FRepeatType = rtDaily;
  TRepeatEndType FRepeatEndType = retOccurrence;
  int32_t FOccurCount = 10;
  TDateTime FEndDate;
  uint8_t FNumber = 1;
  uint8_t FDay = 1;
  uint8_t FWeekMask = 0;
  uint8_t FWeekNumber = 1;
  uint8_t FWeekDay = 1;
  uint8_t FMonth = 1;
  std::vector<TDateTime> FDates;
  QString FRuleText;
  // What FDates were last worked out from: a copy of a rule whose dates still stand takes them
  // instead of working them out again (a series copies its rule into every occurrence).
  struct TDatesBasis
  {
    TDateTime StartDate, EndDate, Today;
    TRepeatType RepeatType;
    TRepeatEndType RepeatEndType;
    int32_t OccurCount, Regenerate;
    uint8_t Number, Day, WeekMask, WeekNumber, WeekDay, Month;
    bool ToDo;
    QString RuleText;
    bool operator==(const TDatesBasis&) const = default;
  };
  TDatesBasis DatesBasis(TDateTime Today) const;
  std::optional<TDatesBasis> FDatesBasis;
  QString FStoreUpdSQL;
  QString FStoreNewSQL;
};

// The rule of a to-do: with a regenerate count the next to-do follows its completion.
class TToDoRepeatInfo : public TRepeatInfo
{
public:
  using TRepeatInfo::TRepeatInfo;

protected:
  bool IsToDoRule() const override { return true; }
};

// The rule of a calendar event, which also writes its series: one event row per occurrence, the
// master's own row the first. Occurrences the user changed (Repeating 2) are kept through a
// regeneration, and dates the user deleted stay empty when the series is rewritten from its
// exceptions.
class TTaskRepeatInfo : public TRepeatInfo
{
public:
  explicit TTaskRepeatInfo(TTask* Parent);
  ~TTaskRepeatInfo() override;

  TTask* GetTask() const;
  // Occurrence dates ("yyyymmdd") that differ from the plain series: a changed occurrence, or
  // null for a date without one.
  std::map<QString, TTask*>& GetExceptions();
  // A changed occurrence of Date, made from the master; its key.
  QString AddChangingException(TDateTime Date);
  void LoadToExceptions();
  void StoreFromExceptions(bool InTransaction);
  // Regenerates the series of the owner (the master), keeping its changed occurrences.
  void Store(bool InTransaction) override;
  // Deletes the rule and the unchanged occurrences of the owner's series.
  void Delete(bool InTransaction) override;

  // A series that repeats at the wall-clock time of a zone other than the computer's: given the
  // start an occurrence has at the master's local time of day, the start that zone gives it.
  // Unset, occurrences keep the master's local time of day. Not stored: whoever reads a series
  // in another zone (a calendar server's) sets it before the occurrences are written.
  std::function<TDateTime(TDateTime LocalStart)> OnOccurrenceStart;

private:
  // A new occurrence of the master on Date in FTasks.
  TTask* NewOccurrence(TTaskList& List, TDateTime Date);
  // The dates ("yyyymmdd") the stored changed occurrences of the owner's series stand for: the
  // dates they were made for, not the days they were moved to.
  std::set<QString> ChangedOccurrenceDates();
  void BeginSeries();

  std::unique_ptr<std::map<QString, TTask*>> FExceptions;
  std::unique_ptr<TTaskList> FTasks;
};

QString DateKey(TDateTime Date);
