#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/items/NotifyStringList.h"
#include "model/types/BaseTask.h"

class TTemplate;
class TToDoList;
class TToDoRepeatInfo;

// The to-do options of the program. No settings key holds them in this edition.
struct TToDoOptions
{
  // A to-do's completion follows that of its sub-to-dos.
  static inline bool CompletionRollUp = false;
  // Completed to-dos are removed this many days after their completion; negative: never. Never
  // is the start value: a count of 0 would remove every completed to-do at each open.
  static inline int DeleteCompletedDays = -1;
};

// A task without a fixed appointment: optional start and due date (a due date without a time
// of day is stored as the following midnight, like the exclusive end of an all-day event), a
// completion, a to-do list, sub-to-dos (the parent is another to-do), assigned contacts, a flag
// that shows it in the calendar's schedule, a floating flag that moves an overdue to-do to
// today, the item it follows up and a rule that makes the next to-do when one is completed.
//
// Setters do nothing on a to-do that is read-only on the network, unless said otherwise.
class TToDo : public TBaseTask
{
public:
  // A new to-do, expanded.
  explicit TToDo(TBaseTaskList* List);
  TToDo(TBaseTaskList* List, TFromRow Row);
  ~TToDo() override;

  // The owning list when it is a to-do list; null among events.
  TToDoList* GetToDoList() const;
  int32_t GetidList() const { return FidList; }
  bool GetExpanded() const { return FExpanded; }
  bool GetShowInSchedule() const { return FShowInSchedule; }
  bool GetFloating() const { return FFloating; }
  int64_t GetFollowUpID() const { return FFollowUpID; }

  // The due date: the end, or the day before it for an end without a time of day.
  TDateTime GetDueDate() const;
  void SetDueDate(TDateTime Value);
  // Neither start nor end has a time of day.
  bool GetAllDay() const override;
  // The span the calendar shows, 0 unless the to-do is shown in the schedule.
  TDateTime GetCalendarStartTime() const override;
  TDateTime GetCalendarEndTime() const override;
  // The sub-to-dos in the owning list, in list order.
  int ItemCount() const;
  TToDo* Items(int Index) const;
  // Made on first use.
  TToDoRepeatInfo& GetRepeatInfo();
  bool HasRepeatInfo() const { return static_cast<bool>(FRepeatInfo); }
  // Whether a rule is stored, asked again after each change and each store of the to-do.
  bool IsRepeating();
  // A change of the rule stamps its to-do: it may have stored or removed the rule.
  void SetLastChanged(TDateTime Value) override;
  // Contact ids (decimal) and names; read on first use.
  TNotifyStringList& GetAssignees();
  QString GetAssignedNames();

  void SetidList(int32_t Value);
  // Refused while the to-do has neither start nor end.
  void SetShowInSchedule(bool Value);
  // Per user: no event, no read-only check.
  void SetExpanded(bool Value);
  // Refused while the to-do has no due date.
  void SetFloating(bool Value);
  void SetFollowUpID(int64_t Value);
  void SetidCalendar(int32_t Value) override;
  // A due date without a time of day never lies before the start's day.
  void SetStartTime(TDateTime Value) override;
  // An end before the start is raised: to the start, or for a whole day to the start's day + 1.
  void SetEndTime(TDateTime Value) override;
  // Clamped to -1..100. Completing or reopening (100, or 0 and less) does the same to the
  // sub-to-dos; with the roll-up option the parent follows.
  void SetCompletion(int Value) override;
  // A sub-to-do joins its parent's list.
  void SetidParent(int64_t Value) override;
  // The all-day switch belongs to events.
  void SetAllDay(bool Value) override;

  // Moves an overdue floating to-do to today.
  void UpdateFloating();
  // Makes the to-do that follows a completed repeating one (see the store).
  void CreateNextRepeat();
  void LoadAssignees();
  // The assignees are read again on next use.
  void ForgetAssignees() { FAssigneesLoaded = false; }
  void StoreAssignees();

  std::vector<TItemReference> GetReferencesItemsID(bool BackTextOnly) override;
  void Assign(const TZELKItem& Item, bool FullCopy) override;
  // Applies a to-do template (name=value lines).
  void Assign(const TTemplate& Template);
  QString GetFullText() override;

  void LoadFromSQL(TFbSQL& Row) override;
  // Binds and runs the insert or update. A title, location or tags longer than their column
  // are refused with ETaskValueTooLong before anything is written.
  void StoreToSQL(TFbSQL& Statement);
  void StoreUserDataToSQL(TFbSQL& Statement);
  // Moves a floating to-do, gives a to-do without list the default one, makes the next to-do
  // of a completed repeating one, then writes the row, the per-user row, reminders,
  // participants, assignees, attachments and rule.
  void Store(bool InTransaction) override;
  void LoadFromStream(QIODevice& Stream) override;
  void StoreToStream(QIODevice& Stream) override;

  int32_t FidList = 0;
  bool FExpanded = false;
  bool FShowInSchedule = false;
  bool FSetCompleted = false;
  bool FFloating = false;
  int64_t FFollowUpID = 0;

private:
  void Init();
  void AssigneesChange();
  void Stamp();
  // The read mask of a to-do list, through the owning list's cache when there is one.
  int64_t ListAccess(int32_t idList);

  TNotifyStringList FAssignees;
  QString FAssignedNames;
  std::unique_ptr<TToDoRepeatInfo> FRepeatInfo;
  bool FAssignessChanged = false;
  bool FAssigneesLoaded = false;
  bool FIsRepeating = false;
  // FIsRepeating holds for the stamp it was read at, until the next change or store.
  bool FIsRepeatingKnown = false;
  TDateTime FIsRepeatingStamp;
};

// A to-do's completion from its sub-to-dos: the mean, -1 counting as 0; unchanged while every
// sub-to-do is at -1.
void UpdateCompletion(TToDo* ToDo);
