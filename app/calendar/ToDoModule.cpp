/*
 * Connects the to-do editor and the to-do view to the main window. EditItem sorts a request by
 * item type and opens the editor modally or not, provided the host is connected, while the view
 * reports its status texts back through the host.
 */
#include "app/calendar/ToDoModule.h"

#include "app/calendar/ToDoDialog.h"
#include "app/calendar/ToDosForm.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/ItemType.h"
#include "foundation/settings/Params.h"

#include <memory>

TToDoModule::TToDoModule(IModuleHost& Host) : FHost(Host) {}

int TToDoModule::ModuleId() const
{
  return Params::mToDo;
}

bool TToDoModule::EditsItemType(int ItemType) const
{
  return ItemType == itToDo || ItemType == itToDoList;
}

TSyncForm* TToDoModule::CreateView(QWidget* Parent)
{
  auto* Form = new TToDosForm(FHost, Parent);
  Form->OnStatusText = [this](int Panel, const QString& Text) { FHost.SetStatusCaption(Panel, Text); };
  return Form;
}

bool TToDoModule::EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal)
{
  if (!EditsItemType(ItemType) || !FHost.Connected())
    return false;
  TToDoDialogOpen Open;
  Open.UndoStack = UndoStack;
  if (ItemType == itToDoList)
    Open.idList = static_cast<int32_t>(ItemId);
  else
  {
    Open.idToDo = ItemId;
    Open.Deleted = Deleted;
  }
  // Only the modal call returns the editor's own result; the other way, true just means that the
  // editor was called.
  if (Modal)
    return EditToDoModal(FHost, Open);
  if (ItemType == itToDoList)
    EditToDo(FHost, Open.idList, UndoStack, -1, 0);
  else
    EditToDo(FHost, ItemId, TDateTime(), TDateTime(), UndoStack, Deleted);
  return true;
}

void InstallToDoModule(IModuleHost& Host)
{
  Host.AddModule(std::make_unique<TToDoModule>(Host));
}
