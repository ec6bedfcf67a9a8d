#pragma once

#include <QString>

#include "foundation/core/DateTime.h"

class TBaseTaskList;
class TNodeTree;
class TToDo;
struct TTreeNode;

// The routines the calendar's lists share over their trees, whose rows carry events and to-dos
// and whose heading rows have kinds of their own.

// A heading of a day or section (kinds 100 to 109) or the footer of a day (200).
bool NodeIsSection(const TTreeNode* Node);
// The distinct categories of the selected rows' items, without "none", ascending as text.
QString ToDoGetSelectedCategories(const TNodeTree& Tree);
// The to-do of the focused row; null when no row is focused or it holds no to-do.
TToDo* GetSelected(const TNodeTree& Tree);
// Gives the focused to-do a place in the schedule at Time (see ToDoDropToTime), then repaints.
void DropToTime(TNodeTree& Tree, int SlotCode, TDateTime Time);
// Selects the rows of the listed ids, the first focused, unless every one is selected already.
void SelectRecords(TNodeTree& Tree, const QString& IDs);

// The calendar's view as these operations see it.
class ITasksView
{
public:
  virtual ~ITasksView() = default;
  virtual TBaseTaskList& GetTaskList() = 0;
  // The selected items that may be changed, as comma text.
  virtual QString GetEditSelection() = 0;
  // Builds the lists again from the vault.
  virtual void UpdateTasks() = 0;
  // Shows the date (the planners follow it) and brings a time of day (in days) into view.
  virtual void ShowDate(TDateTime Date) = 0;
  virtual void ShowTimeOfDay(double TimeOfDay) = 0;
};

// The view the calendar module shows, or none.
void SetTasksView(ITasksView* View);
ITasksView* GetTasksView();
// Moves the view's selected items to the date, each keeping its time of day and length, then
// goes to the date and rebuilds the view.
void DropToDate(ITasksView& View, TDateTime Date);
// Sets the calendar's current date and brings the view to it; nothing when it is the date
// already.
void SetTaskDate(TDateTime Date);
