#include "app/calendar/CalendarModule.h"

#include "app/calendar/TaskDialog.h"
#include "app/calendar/TaskViewRoutines.h"
#include "app/calendar/ToDoDialog.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "services/ical/iCalFileImport.h"
#include "services/sendmail/MeetingInvites.h"

#include <memory>

TCalendarModule::TCalendarModule(IModuleHost& Host) : FHost(Host)
{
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
  SetImportEditor(nullptr);
  SetAskForUpdate(nullptr);
  TTaskDialog::SetTaskDate = nullptr;
}

int TCalendarModule::ModuleId() const
{
  return Params::mCalendar;
}

bool TCalendarModule::EditsItemType(int ItemType) const
{
  return ItemType == itTask;
}

TSyncForm* TCalendarModule::CreateView(QWidget*)
{
  return nullptr;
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
}
