/*
 * Connects contact and contact-group editing to the main window's host. Construction creates two
 * window-owned actions and hands them to the host as new-item commands. CreateView builds the list
 * form and routes its callbacks back into this module. Requests to open an item meet in EditItem,
 * which picks the contact or the group editor, modal or not. InsertContactGroup calls the group
 * editor directly, since it also passes an account and a parent group.
 */
#include "app/contacts/ContactsModule.h"

#include "app/contacts/ContEditDialog.h"
#include "app/contacts/ContGroupEditDialog.h"
#include "foundation/core/ItemID.h"
#include "app/contacts/ContactsForm.h"
#include "app/contacts/ContactUndoKinds.h"
#include "app/shell/ModuleHost.h"
#include "foundation/db/Database.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"

#include <QAction>
#include <QStyle>
#include <QWidget>
#include <memory>

namespace
{
constexpr int NewContactText = /*lang*/ 16835;
constexpr int TrayNewContactText = /*lang*/ 16836;
constexpr int NewGroupText = /*lang*/ 16981;
// A new contact has no key of its own yet.
constexpr int NoShortCut = 0;
}

TContactsModule::TContactsModule(IModuleHost& Host) : FHost(Host)
{
  QWidget* Window = Host.Window();
  FInsertContactAction = new QAction(Window);
  FInsertContactAction->setObjectName("InsertContact");
  SetLangTag(FInsertContactAction, NewContactText);
  QObject::connect(FInsertContactAction, &QAction::triggered, Window, [this] { InsertContact(); });
  FInsertContactAction->setIcon(Window->style()->standardIcon(QStyle::SP_FileIcon));
  Host.AddNewItemCommand(
    {FInsertContactAction, NoShortCut, QStringLiteral("newcontact"), TrayNewContactText, Params::mContacts});
  FInsertGroupAction = new QAction(Window);
  FInsertGroupAction->setObjectName("InsertContactGroup");
  SetLangTag(FInsertGroupAction, NewGroupText);
  QObject::connect(FInsertGroupAction, &QAction::triggered, Window, [this] { InsertContactGroup(); });
  FInsertGroupAction->setIcon(Window->style()->standardIcon(QStyle::SP_DirIcon));
  Host.AddNewItemCommand(
    {FInsertGroupAction, NoShortCut, QString(), 0, Params::mContacts, true});
}

int TContactsModule::ModuleId() const
{
  return Params::mContacts;
}

bool TContactsModule::EditsItemType(int ItemType) const
{
  return ItemType == itContact || ItemType == itContGroup;
}

TSyncForm* TContactsModule::CreateView(QWidget* Parent)
{
  // The status callback captures the host itself, not this local name, so it stays valid after
  // CreateView returns for as long as the host lives. The other callbacks capture this, so the
  // module must outlive its views.
  IModuleHost& Host = FHost;
  auto* View = new TContactsForm(Host.DB(), Parent);
  View->OnStatusText = [&Host](int Panel, const QString& Text) { Host.SetStatusCaption(Panel, Text); };
  View->OnEditContact = [this, View](int64_t ID) { EditItem(itContact, false, ID, View->GetUndoStack(), false); };
  View->OnAddContact = [this] { InsertContact(); };
  View->OnAddGroup = [this] { InsertContactGroup(); };
  return View;
}

// False means either an item type this module does not edit or, for a modal call, the result of
// the modal editor. A modeless call returns true once the editor has been asked to open, not when
// something was saved. ItemId 0 skips the type lookup, so a new item keeps the kind asked for.
bool TContactsModule::EditItem(int ItemType, bool Deleted, int64_t ItemId, TUndoStack* UndoStack, bool Modal)
{
  // A group's id opens the group's editor whichever kind was asked for.
  if (ItemId != 0 && GetItemType(ItemId) == itContGroup)
    ItemType = itContGroup;
  if (ItemType == itContGroup)
  {
    if (Modal)
      return EditContactGroupModal(FHost, Deleted, false, ItemId);
    EditContactGroup(FHost, 0, UndoStack, Deleted, ItemId, 0);
    return true;
  }
  if (ItemType != itContact)
    return false;
  if (Modal)
    return EditContactModal(FHost, ItemId, Deleted);
  EditContact(FHost, ItemId, 0, Deleted, 0, UndoStack);
  return true;
}

void TContactsModule::InsertContact()
{
  if (!FHost.Connected() || !FHost.Window()->isEnabled() || !Params::IsItemEnabled(itContact))
    return;
  LogAdd("InsertContact");
  EditItem(itContact, false, 0, nullptr, false);
}

void TContactsModule::InsertContactGroup()
{
  if (!FHost.Connected() || !FHost.Window()->isEnabled() || !Params::IsItemEnabled(itContGroup))
    return;
  LogAdd("InsertContactGroup");
  int64_t idParent = 0;
  int32_t idAccount = 0;
  TUndoStack* UndoStack = nullptr;
  // Account, parent and undo stack come from the contacts view only while it is the active form;
  // from any other view the group starts with 0, 0 and no undo stack.
  if (auto* View = FHost.ViewMode() == Params::mContacts ? qobject_cast<TContactsForm*>(FHost.ActiveForm()) : nullptr)
  {
    idParent = View->GetSelectedGroupID();
    idAccount = View->GetSelectedidAccount();
    UndoStack = View->GetUndoStack();
  }
  EditContactGroup(FHost, idAccount, UndoStack, false, 0, idParent);
}

void InstallContactsModule(IModuleHost& Host)
{
  RegisterContactUndoKinds();
  Host.AddModule(std::make_unique<TContactsModule>(Host));
}
