#include "app/passwords/PasswordsModule.h"

#include "app/passwords/PassCommands.h"
#include "foundation/net/UsageReport.h"
#include "app/passwords/PassEditDialog.h"
#include "app/passwords/PassEntryCard.h"
#include "app/passwords/PassEntryMenu.h"
#include "app/passwords/PassEntryTags.h"
#include "app/passwords/PassFieldsMenu.h"
#include "app/passwords/PassFindFilters.h"
#include "app/passwords/PassGroupDialog.h"
#include "app/passwords/PassGroupMenu.h"
#include "app/passwords/PassToolbar.h"
#include "app/passwords/PasswordsForm.h"
#include "app/passwords/PassGenDlg.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemUtils.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassGroupView.h"
#include "model/types/PassEntry.h"
#include "model/types/PassGroup.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/TagPropDialog.h"

#include <QAction>
#include <QStyle>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

// The preview pane shows the focused entry as a card, a moment after the focus settled.
static TPassEntryCard* InstallEntryCard(TPasswordsForm& View)
{
  auto* Layout = new QVBoxLayout(View.PreviewPnl);
  auto* Card = new TPassEntryCard(View.PreviewPnl);
  Layout->addWidget(Card);
  Card->HostAttachments();
  QObject::connect(&View, &TPasswordsForm::LanguageSwitched, Card, [Card] { Card->LanguageChanged(); });
  Card->OnFindEntry = [&View](int64_t ID) { return static_cast<TPassEntry*>(View.PassEntries().FindItem(ID)); };
  Card->OnStored = [&View](TPassEntry&) { View.PassEntriesVT->viewport()->update(); };
  Card->OnTagsChanged = [&View](TPassEntry&) { View.UpdatePassEntries({}, false); };
  Card->OnStartClearClipboard = [&View] {
    if (View.OnStartClearClipboard)
      View.OnStartClearClipboard();
  };
  auto* Timer = new QTimer(Card);
  Timer->setSingleShot(true);
  Timer->setInterval(250);
  QObject::connect(Timer, &QTimer::timeout, Card, [&View, Card] { Card->SetEntry(View.GetSelected()); });
  QObject::connect(View.PassEntriesVT->selectionModel(), &QItemSelectionModel::currentChanged, Timer,
                   [Timer] { Timer->start(); });
  // A list read again or changed (an entry stored in its editor, restored, imported, deleted;
  // another group chosen, maybe an empty one) may hold a newer version of the entry shown, or
  // no longer the focused one: the card follows once the list settled.
  auto* Follow = new QTimer(Card);
  Follow->setSingleShot(true);
  Follow->setInterval(0);
  const auto FollowNow = [&View, Card, Timer] {
    TPassEntry* Selected = View.GetSelected();
    // The focus moved with the list (each key typed into the find box moves it): the card
    // follows once the focus settled, as for a focus moved by hand, instead of being built
    // again at every key before the list is painted. A shown entry the list lost goes at once.
    if (TPassEntry* Shown = Card->Entry(); Shown && Shown != Selected)
    {
      Timer->start();
      return;
    }
    Card->Refresh(Selected);
  };
  QObject::connect(Follow, &QTimer::timeout, Card, FollowNow);
  QAbstractItemModel* Model = View.PassEntriesVT->model();
  const auto Start = [Follow] { Follow->start(); };
  QObject::connect(Model, &QAbstractItemModel::modelReset, Follow, Start);
  QObject::connect(Model, &QAbstractItemModel::layoutChanged, Follow, Start);
  QObject::connect(Model, &QAbstractItemModel::dataChanged, Follow, Start);
  QObject::connect(Model, &QAbstractItemModel::rowsInserted, Follow, Start);
  QObject::connect(Model, &QAbstractItemModel::rowsRemoved, Follow, Start);
  // Every store of the program (the editor, a restore, an import, a sync) is told at once: the
  // view merges what changed, once however many items a write told of, as soon as all are
  // told, and the card follows in the same pass. That is ahead of the paint of the window an
  // editor's closing uncovers, which then shows the stored version: nothing is painted twice.
  auto Pending = std::make_shared<bool>(false);
  QObject::connect(&Notifier(), &TNotifier::ItemChanged, Card,
                   [&View, Pending](const QString& Vault, int64_t, TItemType Type, TItemChange) {
                     if ((Type == itPassEntry || Type == itPassGroup) &&
                         Vault == View.PassEntries().GetDB().DatabaseName())
                       *Pending = true;
                   });
  QObject::connect(&Notifier(), &TNotifier::ItemChangesTold, Card, [&View, Follow, FollowNow, Pending] {
    if (!std::exchange(*Pending, false))
      return;
    View.RefreshGroups();
    View.RefreshEntries();
    if (Follow->isActive())
    {
      Follow->stop();
      FollowNow();
    }
  });
  return Card;
}

namespace
{
constexpr int PassGenText = /*lang*/ 6833;
constexpr int NewEntryText = /*lang*/ 6818;
constexpr int TrayNewEntryText = /*lang*/ 6805;
// The [ShortCuts] command of a new entry, a key of the whole desktop too.
constexpr int NewEntryCommand = 106;
}  // namespace

TPasswordsModule::TPasswordsModule(IModuleHost& host) : FHost(host)
{
  QWidget* window = host.Window();
  FPassGenAction = new QAction(window);
  FPassGenAction->setObjectName("PassGenMI");
  SetLangTag(FPassGenAction, PassGenText);
  QObject::connect(FPassGenAction, &QAction::triggered, window, [window] {
    GeneratePassword(window, QString(), true);
    ReportUsage(QStringLiteral("PasswordGenerator"));
  });
  host.AddToolsCommand(FPassGenAction);
  FInsertPassAction = new QAction(window);
  FInsertPassAction->setObjectName("InsertPass");
  SetLangTag(FInsertPassAction, NewEntryText);
  FInsertPassAction->setIcon(window->style()->standardIcon(QStyle::SP_FileIcon));
  QObject::connect(FInsertPassAction, &QAction::triggered, window, [this] { InsertPass(); });
  host.AddNewItemCommand({FInsertPassAction, NewEntryCommand, QStringLiteral("newpassword"), TrayNewEntryText});
  TPassGenDlg::OnStartClearClipboard = [&host] { host.StartClearCBTimer(); };
  // The membership dialog adds and edits groups through the main window's modal editors.
  TMembershDialog::EditItemModal = [&host, Window = QPointer<QWidget>(window)](int64_t idItem) {
    return Window && host.EditItemModal(-1, false, QString(), idItem);
  };
  // A tag may take its key from a program command or another tag: the main window's actions and
  // the find box's prompt, which names the find key, follow at once.
  TTagPropDialog::OnShortCutsChanged = [&host, Window = QPointer<QWidget>(window)] {
    if (!Window)
      return;
    host.UpdateShortCuts();
    host.UpdateTagShortcuts();
    if (auto* View = qobject_cast<TPasswordsForm*>(host.ActiveForm()); View && View->FindFilters)
    {
      View->UpdateShortCuts();
      View->FindFilters->UpdateFindPrompt();
    }
  };
}

TPasswordsModule::~TPasswordsModule()
{
  TPassGenDlg::OnStartClearClipboard = nullptr;
}

int TPasswordsModule::ModuleId() const
{
  return Params::mPasswords;
}

bool TPasswordsModule::EditsItemType(int itemType) const
{
  return itemType == itPassEntry || itemType == itPassGroup;
}

TSyncForm* TPasswordsModule::CreateView(QWidget* Parent)
{
  IModuleHost& Form = FHost;
  auto* View = new TPasswordsForm(Form.DB(), Parent);
  View->OnStatusText = [&Form](int Panel, const QString& Text) { Form.SetStatusCaption(Panel, Text); };
  View->OnStartClearClipboard = [&Form] { Form.StartClearCBTimer(); };
  View->OnEditEntry = [&Form, View](TPassEntry& Entry) {
    EditPassEntry(Form, Entry.GetidItem(), 0, false, nullptr, View->GetUndoStack());
  };
  TPassEntryCard* Card = InstallEntryCard(*View);
  // The card's related entries open in the editor and are shown in this view; the other kinds
  // it lists (the messages of the entry's addresses) in their own windows.
  Card->LinksFrame1->OnOpenItems = [&Form, View](const QList<int64_t>& IDs) {
    for (const int64_t ID : IDs)
      if (GetItemType(ID) == itPassEntry)
        EditPassEntry(Form, ID, 0, false, nullptr, View->GetUndoStack());
      else
        OpenItem(ID);
  };
  Card->LinksFrame1->OnGoToItem = [View](int64_t ID) { View->SelectRecord(QString(), ID); };
  View->EntryTags->OnTagsChanged = [View, Card] { Card->SetEntry(View->GetSelected()); };
  View->OnEditGroup = [View](TPassGroup& Group) { return EditPassGroup(Group, View->GetUndoStack(), nullptr); };
  auto* Commands = new TPassCommands(*View);
  Commands->OnAdd = [this] { InsertPass(); };
  Commands->OnEntriesChanged = [View] {
    if (auto* Card = View->findChild<TPassEntryCard*>())
      Card->SetEntry(View->GetSelected());
  };
  auto* Toolbar = new TPassToolbar(*View, *Commands);
  Toolbar->OnAdd = [this] { InsertPass(); };
  // Edit: the group dialog for every selected group, else the editor for every selected entry
  // (up to 15).
  Commands->OnEdit = [View, Commands] {
    if (Commands->GroupActive())
    {
      for (const QString& ID : SplitIDs(View->GetGroupsSelection()))
        if (auto* Group = static_cast<TPassGroup*>(View->GrView().GetGroups().FindItem(ID.toLongLong())))
          EditPassGroup(*Group, nullptr, nullptr);
      return;
    }
    const QStringList IDs = SplitIDs(VTGetSelectionID(*View->PassEntriesVT, false, true));
    if (IDs.size() > TPassCommands::MaxEdited || !View->OnEditEntry)
      return;
    for (const QString& ID : IDs)
      if (auto* Entry = static_cast<TPassEntry*>(View->PassEntries().FindItem(ID.toLongLong())))
        View->OnEditEntry(*Entry);
  };
  new TPassEntryMenu(*View, *Commands);
  new TPassGroupMenu(*View, *Commands);
  new TPassFieldsMenu(*View);
  return View;
}

void TPasswordsModule::InsertPass()
{
  if (!FHost.Connected() || !FHost.Window()->isEnabled() || !Params::IsItemEnabled(itPassEntry))
    return;
  LogAdd("InsertPass");
  TSyncForm* view = FHost.ViewMode() == Params::mPasswords ? FHost.ActiveForm() : nullptr;
  if (view)
    view->SaveData();
  EditItem(itPassEntry, false, 0, view ? view->GetUndoStack() : nullptr, false);
}

bool TPasswordsModule::HasVertGridLines() const
{
  return !Params::Passwords.VertEntryMode;
}

bool TPasswordsModule::EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal)
{
  if (itemType == itPassGroup)
    return EditGroup(deleted, itemId, modal);
  if (modal)
    return EditPassEntryModal(FHost, itemId, deleted, false, nullptr);
  // A new entry from the main window goes into the group the view shows.
  int64_t group = 0;
  if (auto* view = qobject_cast<TPasswordsForm*>(FHost.ActiveForm()); view && itemId == 0)
    if (TPassGroup* selected = view->GetSelectedGroup())
      group = selected->GetidItem();
  EditPassEntry(FHost, itemId, group, deleted, nullptr, undoStack);
  return true;
}

bool TPasswordsModule::EditGroup(bool deleted, int64_t itemId, bool modal)
{
  TPassGroupList groups(FHost.DB(), deleted);
  if (itemId != 0)
    groups.Load(QString::number(itemId));
  TPassGroup* group = groups.Count() > 0 ? groups.Items(0) : nullptr;
  const bool isNew = itemId == 0;
  if (!group)
  {
    group = groups.AddNew();
    if (isNew)
      group->Store(false);
    else if (modal)
      group->SetidItem(itemId);  // edited under the id asked for, stored only on OK
    else
      return false;
  }
  const bool confirmed = EditPassGroup(*group, nullptr, nullptr);
  if (!confirmed && isNew)
    groups.DeleteItem(group, false, nullptr, false);
  return confirmed;
}

void InstallPasswordsModule(IModuleHost& host)
{
  host.AddModule(std::make_unique<TPasswordsModule>(host));
}
