#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "foundation/core/DateTime.h"
#include "model/views/View.h"

class TBaseTask;
class TBaseTaskList;
class TCalendarList;
class TTaskList;

// The model of the event list: the active events with their calendars, the categories shown,
// dates in the user's locale (a weekday in front when the short date format has none). View
// id 2; without sort keys events follow calendar, start, end and position.
class TTaskView : public TView
{
public:
  static constexpr int32_t ViewID = 2;

  explicit TTaskView(TDB& DB);
  ~TTaskView() override;

  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TTaskList& GetTasks() const { return *FTasks; }
  TCalendarList& GetCalendars() const { return *FCalendars; }
  // The text of a field of an event, or of a to-do shown among events.
  QString GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat) override;
  // By each sort key in turn, then by calendar, start, end, position, title and last change.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
  // The stored layout and the categories shown; in a links panel the columns from default or
  // unparented rows show only title, start and end.
  void Load(int64_t idParent) override;
  void Store() override;

  // Category ids (decimal) to show, sorted, each once; a change modifies the view.
  const QStringList& GetShowCategories() const { return FShowCategories; }
  void SetShowCategories(const QStringList& Value);
  // Drops the events whose category is not shown (nothing while no category is chosen).
  void DeleteCategories();
  // Drops the events without calendar or whose calendar is not selected.
  void DeleteCalendars();

private:
  // The order of two items by one field K (its absolute value), ascending.
  int CompareTask(TBaseTask& A, TBaseTask& B, int32_t K);

  std::unique_ptr<TCalendarList> FCalendars;
  std::unique_ptr<TTaskList> FTasks;
  QStringList FShowCategories;
};

// The date texts of the event and to-do lists, in the locale of the program.
namespace TaskTexts
{
// The short date.
QString Date(TDateTime Value);
// The long time.
QString Time(TDateTime Value);
// Date and time; a value at midnight shows the date alone.
QString DateTime(TDateTime Value);
// "<short weekday>, " for the display form when the short date format names no weekday;
// empty otherwise.
QString WeekdayPrefix(TDateTime Value, bool ExportFormat);
// DateTime, or empty for 0.
QString OptionalDateTime(TDateTime Value);
// A category list with no duplicates, sorted, from ids in any order.
QStringList SortedCategories(const QStringList& IDs);
// Shown becomes the sorted Value; true when that changed it.
bool AssignCategories(QStringList& Shown, const QStringList& Value);
// Drops the items whose category is not shown (nothing while no category is chosen).
void DeleteUnshown(const QStringList& Shown, TBaseTaskList& List);
}
