#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "model/types/BaseTask.h"

class TTaskList;
class TTaskRepeatInfo;
class TTemplate;

// A calendar event: a timed or all-day span with busy flag, optional recurrence (a series is
// stored as one row per occurrence, see TTaskRepeatInfo), a contact date it mirrors and a
// video-meeting link.
//
// A timed event never ends before it starts; an all-day event starts on a whole day and ends
// on a whole day at least one day later (the end is exclusive). Changing an occurrence of a
// series marks it as changed individually (Repeating 2) and stamps its master.
class TTask : public TBaseTask
{
public:
  explicit TTask(TTaskList* List);
  TTask(TTaskList* List, TFromRow Row);
  ~TTask() override;

  TTaskList* GetEventList() const;
  bool GetAllDay() const override { return FAllDay; }
  // The repeating state; 0 for an event without series.
  int8_t GetRepeating() const { return FidParent != 0 ? FRepeating : 0; }
  QString GetPath() override;
  // Takes the list's default calendar when the event has none yet.
  int32_t GetidCalendar() override;
  // A timed event that covers at least one whole day.
  bool AsAllDay() const;
  TTaskRepeatInfo& GetRepeatInfo() { return *FRepeatInfo; }

  void SetStartTime(TDateTime Value) override;
  void SetEndTime(TDateTime Value) override;
  void SetTitle(const QString& Value) override;
  void SetTitleHTML(const QString& Value) override;
  void SetText(const QString& Value) override;
  void SetTextHTML(const QString& Value) override;
  void SetLocation(const QString& Value) override;
  void SetPriority(int Value) override;
  void SetAllDay(bool Value) override;
  void SetidCalendar(int32_t Value) override;
  void SetExclusive(bool Value);
  void SetGoogleMeeting(const QString& Value);
  // 0 ends the series, and with it the rule text below.
  void SetRepeating(int8_t Value);
  // The repeat rule of a series' master as a calendar file gave it (an RRULE value), kept where
  // the repeat engine holds only an approximation of it, so that exports write it back as it
  // came; empty for a rule the engine holds. Occurrences do not carry it.
  const QString& GetRepeatRuleText() const { return FRepeatRuleText; }
  void SetRepeatRuleText(const QString& Value);
  // The kept rule of the event's series: its own for the master, the master's for an
  // occurrence (read from the vault when the master is not in the list); empty without series.
  QString GetSeriesRepeatRuleText();
  // The event editor shows the repeat rule without letting it be changed: a change through the
  // repeat engine would replace the rule by the engine's approximation. Removing the series
  // stays possible.
  bool RepeatRuleReadOnly() { return !GetSeriesRepeatRuleText().isEmpty(); }

  void Assign(const TZELKItem& Item, bool FullCopy) override;
  // Applies an event template (name=value lines).
  void Assign(const TTemplate& Template);
  QString GetFullText() override;

  void LoadFromSQL(TFbSQL& Row) override;
  // Binds and runs the insert or update, the custom field values as to-dos store them. A title,
  // location or tags longer than their column are refused with ETaskValueTooLong before
  // anything is written.
  void StoreToSQL(TFbSQL& Statement);
  // The same into the statement StatementFor gives: a short one (TTaskList::FStoreNewShortSQL)
  // when Short, the long columns being empty.
  void StoreToSQL(const std::function<TFbSQL&(bool Short)>& StatementFor);
  void StoreUserDataToSQL(TFbSQL& Statement);
  // Writes the row, the per-user row, the reminders, participants and attachments; an event
  // without calendar gets the list's default first. The series is written by the rule.
  void Store(bool InTransaction) override;
  // Writes the event and all its parts as a new row: its row was deleted in the open
  // transaction (a series written again), which the vault's committed state does not show yet.
  void StoreAgain(bool InTransaction);
  // Keeps the event's own id.
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  bool FExclusive = false;
  int8_t FRepeating = 0;
  bool FAllDay = false;
  int64_t FidContact = 0;
  int32_t FidField = 0;
  QString FGoogleMeeting;

private:
  void RepeatChanged();
  void OnCategoryChanged();
  // The field, stamp and modified flag of a setter that passed its checks.
  template <typename F>
  void Change(F&& Set);

  std::unique_ptr<TTaskRepeatInfo> FRepeatInfo;
  QString FRepeatRuleText;
  bool FForceInsert = false;
};
