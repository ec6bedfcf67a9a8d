#include "app/calendar/CalendarModule.h"

#include "app/calendar/CalendarExchange.h"
#include "app/calendar/ReminderActions.h"
#include "app/calendar/RemindersForm.h"
#include "app/calendar/TaskDialog.h"
#include "app/calendar/TaskViewRoutines.h"
#include "app/calendar/TasksForm.h"
#include "app/calendar/ToDoDialog.h"
#include "app/calendar/WeatherDays.h"
#include "app/calendar/WeatherIcons.h"
#include "app/calendar/WeatherPlaceDialog.h"
#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TasksSubForm.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/NodeTree.h"
#include "model/types/ReminderQueue.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "services/ical/iCalFileImport.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/weather/WeatherDownload.h"

#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <cmath>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace
{
constexpr int RemindersCaptionText = /*lang*/ 8532;

// The module whose reminders the vault's life-cycle events start and stop.
TCalendarModule* GRemindersModule = nullptr;

void StartModuleReminders()
{
  if (GRemindersModule)
    GRemindersModule->StartReminders();
}

void StopModuleReminders()
{
  if (GRemindersModule)
    GRemindersModule->StopReminders();
}
}

TCalendarModule::TCalendarModule(IModuleHost& Host) : FHost(Host)
{
  static const bool Registered = [] {
    TDBEvents::RegisterEvent(dbeAfterOpen, &StartModuleReminders);
    TDBEvents::RegisterEvent(dbeBeforeClose, &StopModuleReminders);
    return true;
  }();
  (void)Registered;
  GRemindersModule = this;
  // An event or a to-do taken in from a calendar file opens in its editor, modally, and is
  // kept only when the user saves it there; a to-do while the settings offer no to-dos is kept
  // as imported.
  SetImportEditor([this](TBaseTask& Item, bool Invitation) {
    if (auto* ToDo = dynamic_cast<TToDo*>(&Item))
    {
      if (!Params::IsItemEnabled(itToDo))
        return true;
      TToDoDialogOpen Open;
      Open.idToDo = ToDo->GetidItem();
      Open.Invitation = Invitation;
      return EditToDoModal(FHost, Open);
    }
    auto* Event = dynamic_cast<TTask*>(&Item);
    if (!Event)
      return true;
    TTaskDialogOpen Open;
    Open.idTask = Event->GetidItem();
    Open.Invitation = Invitation;
    return EditTaskModal(FHost, Open);
  });
  // The operations on selected events ask the mail side whether participants hear of a change,
  // and a saved event brings the calendar to its day.
  SetAskForUpdate([](TBaseTask& Item, bool Cancel) { return CheckAndAskForUpdate(&Item, Cancel); });
  TTaskDialog::SetTaskDate = [](TDateTime Start) { ::SetTaskDate(Start); };
}

TCalendarModule::~TCalendarModule()
{
  StopReminders();
  if (GRemindersModule == this)
    GRemindersModule = nullptr;
  SetImportEditor(nullptr);
  SetAskForUpdate(nullptr);
  TTaskDialog::SetTaskDate = nullptr;
}

void TCalendarModule::StartReminders()
{
  StopReminders();
  if (!FHost.Connected())
    return;
  FReminders = std::make_unique<TReminderQueue>(FHost.DB());
  FRemindersForm = std::make_unique<TRemindersForm>(*FReminders);
  FReminders->OnDue = [this](const std::vector<TDueReminder>& Added) { RemindersDue(Added); };
  FReminders->OnChanged = [this] { FRemindersForm->Refresh(false); };
  FReminders->Start();
}

void TCalendarModule::StopReminders()
{
  if (FReminders)
    FReminders->Stop();
  FRemindersForm.reset();
  FReminders.reset();
}

void TCalendarModule::RemindersDue(const std::vector<TDueReminder>& Added)
{
  QStringList Titles;
  for (const TDueReminder& Due : Added)
    if (Due.HasMessage())
      Titles << Due.Title;
  if (!Titles.isEmpty())
  {
    FRemindersForm->Refresh(true);
    // With the main window hidden to the tray, the tray tells too.
    QWidget* Window = FHost.Window();
    auto* Tray = Window ? Window->findChild<QSystemTrayIcon*>() : nullptr;
    if (Tray && Tray->isVisible() && !Window->isVisible())
      Tray->showMessage(GetLangStr(RemindersCaptionText), Titles.join(u'\n'));
  }
  // The actions run after the look that found them, from the event loop: a question about a
  // program waits for the user, and the vault may be closed meanwhile.
  QTimer::singleShot(0, FRemindersForm.get(), [this, Added] {
    const std::vector<QString> Notes = RunReminderActions(FHost.DB(), Added);
    if (!FReminders || !FRemindersForm)
      return;
    // A reminder without a message has no row: once its actions ran it is done.
    std::vector<int64_t> Done;
    for (size_t I = 0; I < Added.size(); ++I)
    {
      if (!Added[I].HasMessage())
        Done.push_back(Added[I].idReminder);
      else if (!Notes[I].isEmpty())
        FRemindersForm->SetNote(Added[I].idReminder, Notes[I]);
    }
    if (!Done.empty())
      FReminders->Dismiss(Done);
  });
}

int TCalendarModule::ModuleId() const
{
  return Params::mCalendar;
}

bool TCalendarModule::EditsItemType(int ItemType) const
{
  return ItemType == itTask;
}

TSyncForm* TCalendarModule::CreateView(QWidget* Parent)
{
  auto* Form = new TTasksForm(FHost, Parent);
  Form->OnStatusText = [this](int Panel, const QString& Text) { FHost.SetStatusCaption(Panel, Text); };
  Form->OnForecast = [this](TDateTime Day) -> std::optional<TDayForecast> {
    if (!FWeatherData)
      return std::nullopt;
    return WeatherDayForecast(*FWeatherData, Day, Clock::Now());
  };
  Form->OnWantWeather = [this] { RequestWeather(); };
  FView = Form;
  TTasksSubForm* Agenda = Form->SubCal->TasksFrm();
  Agenda->OnDrawWeather = [this](QPainter& Painter, const QRect& Icon, TDateTime Day) {
    return DrawAgendaWeather(Painter, Icon, Day);
  };
  FillWeatherMenu(*Agenda->WeatherPM);
  return Form;
}

bool TCalendarModule::EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal)
{
  if (ItemType != itTask || !FHost.Connected())
    return false;
  // An occurrence of a series asks first whether it or the series is meant.
  TTaskList Events(FHost.DB(), Deleted);
  if (ItemId != 0)
    Events.Load(QString::number(ItemId));
  if (Events.Count() > 0)
  {
    if (Modal)
      return EditTaskModal(FHost, *Events.Items(0), Deleted);
    return EditTask(FHost, *Events.Items(0), UndoStack, Deleted) != nullptr;
  }
  if (Modal)
  {
    TTaskDialogOpen Open;
    Open.idTask = ItemId;
    Open.Deleted = Deleted;
    return EditTaskModal(FHost, Open);
  }
  EditTask(FHost, UndoStack, true, Deleted, 0, ItemId);
  return true;
}

void InstallCalendarModule(IModuleHost& Host)
{
  Host.AddModule(std::make_unique<TCalendarModule>(Host));
  // Calendar files go in and out of the calendar and to-do modules alike.
  CreateCalendarExchangeCommands(Host);
}

void TCalendarModule::RequestWeather()
{
  if (!FView)
    return;
  GetWeatherData(FView, [this](std::unique_ptr<TWeatherData> Data) { WeatherDataReceived(std::move(Data)); });
}

void TCalendarModule::WeatherDataReceived(std::unique_ptr<TWeatherData> Data)
{
  // A forecast issued more than nine days ago tells nothing about the days shown.
  constexpr double StaleDays = 9;
  const TDateTime Now = Clock::Now();
  if (Data && Data->FUpdatedAt.Value() < Now.Value() - StaleDays)
    Data.reset();
  FWeatherData = std::move(Data);
  if (!FView)
    return;
  std::map<int64_t, QImage> Icons;
  if (FWeatherData)
  {
    // Drawn larger than the 16 px grid so that the captions' icon squares shrink them cleanly
    // on any screen.
    const qreal Scale = 2 * FView->devicePixelRatioF();
    const int64_t Today = static_cast<int64_t>(std::floor(Now.Value()));
    for (int64_t Day = Today; Day < Today + 16; ++Day)
    {
      const QString Name = WeatherDayIconName(*FWeatherData, TDateTime(static_cast<double>(Day)), Now);
      if (!Name.isEmpty())
        Icons[Day] = WeatherIconImage(Name, Scale);
    }
  }
  FView->SetWeatherIcons(Icons);
  FView->SubCal->TasksFrm()->TasksVT->viewport()->update();
}

QRect TCalendarModule::DrawAgendaWeather(QPainter& Painter, const QRect& Icon, TDateTime Day)
{
  if (!FWeatherData)
    return {};
  const TDateTime Now = Clock::Now();
  const QString Name = WeatherDayIconName(*FWeatherData, Day, Now);
  if (Name.isEmpty())
    return {};
  const qreal Ratio = Painter.device() ? Painter.device()->devicePixelRatioF() : 1;
  Painter.save();
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(Icon, WeatherIconImage(Name, Ratio * Icon.width() / 16.0));
  Painter.restore();
  QRect Drawn = Icon;
  if (std::floor(Day.Value()) == std::floor(Now.Value()))
  {
    std::unique_lock Lock(Params::WeatherLock());
    const int Units = Params::Weather.Units;
    Lock.unlock();
    const QString Temperature = WeatherTemperatureText(*FWeatherData, Now, Units);
    if (!Temperature.isEmpty())
    {
      const int Width = Painter.fontMetrics().horizontalAdvance(Temperature);
      const QRect Text(Icon.left() - 4 - Width, Icon.top(), Width, Icon.height());
      Painter.drawText(Text, Qt::AlignRight | Qt::AlignVCenter, Temperature);
      Drawn = Drawn.united(Text);
    }
  }
  return Drawn;
}

void TCalendarModule::FillWeatherMenu(QMenu& Menu)
{
  constexpr int ShowWeatherText = /*lang*/ 8230;
  constexpr int PlaceText = /*lang*/ 8231;
  constexpr int UnitsText = /*lang*/ 8232;
  constexpr int UnitNamesText = /*lang*/ 8233;
  QAction* Show = Menu.addAction(GetLangStr(ShowWeatherText));
  Show->setObjectName("WeatherShowMI");
  Show->setCheckable(true);
  QAction* Place = Menu.addAction(GetLangStr(PlaceText));
  Place->setObjectName("WeatherPlaceMI");
  QMenu* Units = Menu.addMenu(GetLangStr(UnitsText));
  Units->setObjectName("WeatherUnitsMI");
  auto* UnitGroup = new QActionGroup(Units);
  QList<QAction*> UnitActions;
  for (int Unit = 0; Unit < 2; ++Unit)
  {
    QAction* Action = Units->addAction(GetLangSubStr(UnitNamesText, Unit));
    Action->setObjectName(Unit == 0 ? "WeatherMetricMI" : "WeatherUSUnitsMI");
    Action->setCheckable(true);
    UnitGroup->addAction(Action);
    UnitActions << Action;
  }
  // The menu shows the settings as they are when it opens.
  QObject::connect(&Menu, &QMenu::aboutToShow, &Menu, [Show, UnitActions] {
    std::lock_guard Lock(Params::WeatherLock());
    Show->setChecked(Params::Weather.Show);
    UnitActions[Params::Weather.Units == 1 ? 1 : 0]->setChecked(true);
  });
  QObject::connect(Show, &QAction::triggered, &Menu, [this](bool Checked) {
    {
      std::lock_guard Lock(Params::WeatherLock());
      Params::Weather.Show = Checked;
    }
    RequestWeather();
  });
  for (int Unit = 0; Unit < 2; ++Unit)
    QObject::connect(UnitActions[Unit], &QAction::triggered, &Menu, [this, Unit] {
      {
        std::lock_guard Lock(Params::WeatherLock());
        if (Params::Weather.Units == Unit)
          return;
        Params::Weather.Units = Unit;
        // The US service answers in the units asked for: the next request asks again.
        Params::Weather.NextUpdate = 0;
      }
      RequestWeather();
    });
  QObject::connect(Place, &QAction::triggered, &Menu, [this] {
    double Lat = 0;
    double Lng = 0;
    {
      std::lock_guard Lock(Params::WeatherLock());
      Lat = Params::Weather.Lat;
      Lng = Params::Weather.Lng;
    }
    if (!EditWeatherPlace(FView, Lat, Lng))
      return;
    {
      std::lock_guard Lock(Params::WeatherLock());
      if (Lat == Params::Weather.Lat && Lng == Params::Weather.Lng)
        return;
      Params::Weather.Lat = Lat;
      Params::Weather.Lng = Lng;
      // The cached forecast is another place's.
      Params::Weather.NextUpdate = 0;
      Params::Weather.LastModified.clear();
    }
    QFile::remove(TWeatherDataGetThread::CacheFileName());
    RequestWeather();
  });
}
