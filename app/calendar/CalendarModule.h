#pragma once

#include <QPointer>
#include <QRect>
#include <memory>
#include <vector>

#include "app/shell/Module.h"
#include "foundation/core/DateTime.h"

class IModuleHost;
class TReminderQueue;
class TRemindersForm;
class TTasksForm;
class QMenu;
class QPainter;
class TWeatherData;
struct TDueReminder;

// The calendar module of the main window: events in the event editor, from every list that
// offers items of any kind (related items, tagged items, the item picker) once the settings
// enable the calendar, and the editor that a calendar file taken in opens; its view is TTasksForm.
// While a vault is open it keeps the reminders of its events, to-dos and contacts' dates and
// shows the reminders window when one comes due.
class TCalendarModule : public IModule
{
public:
  explicit TCalendarModule(IModuleHost& Host);
  ~TCalendarModule() override;

  int ModuleId() const override;
  bool EditsItemType(int ItemType) const override;
  TSyncForm* CreateView(QWidget* Parent) override;
  bool EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal) override;

  // The reminders of the open vault: started after the vault opened, stopped before it closes.
  void StartReminders();
  void StopReminders();
  TReminderQueue* Reminders() const { return FReminders.get(); }
  TRemindersForm* RemindersForm() const { return FRemindersForm.get(); }

  // The last forecast of the [Weather] place, null while there is none; the view's planners
  // show its icons on their day captions and its weather hint over them.
  const TWeatherData* WeatherData() const { return FWeatherData.get(); }
  // Asks for the forecast again (from the cache while it is fresh); the answer replaces it.
  void RequestWeather();
  void WeatherDataReceived(std::unique_ptr<TWeatherData> Data);
  // A day's icon on an agenda heading, today's temperature left of it; the rectangle drawn in.
  QRect DrawAgendaWeather(QPainter& Painter, const QRect& Icon, TDateTime Day);

private:
  // The agenda's weather menu: the forecast on or off, its place and its units.
  void FillWeatherMenu(QMenu& Menu);
  void RemindersDue(const std::vector<TDueReminder>& Added);

  IModuleHost& FHost;
  std::unique_ptr<TReminderQueue> FReminders;
  std::unique_ptr<TRemindersForm> FRemindersForm;
  std::unique_ptr<TWeatherData> FWeatherData;
  QPointer<TTasksForm> FView;
};

// Registers the calendar module with the main window.
void InstallCalendarModule(IModuleHost& Host);
