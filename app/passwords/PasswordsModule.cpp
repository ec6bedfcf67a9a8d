#include "app/passwords/PasswordsModule.h"

#include "app/passwords/PassCommands.h"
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
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemUtils.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassGroupView.h"
#include "model/types/PassEntry.h"
#include "model/types/PassGroup.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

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
  return Card;
}

void InstallPasswordsModule(TMainForm& Form)
{
  Form.OnCreateViewForm = [&Form](QWidget* Parent) -> TSyncForm* {
    auto* View = new TPasswordsForm(Form.DB(), Parent);
    View->OnStatusText = [&Form](int Panel, const QString& Text) { Form.SetStatusCaption(Panel, Text); };
    View->OnStartClearClipboard = [&Form] { Form.StartClearCBTimer(); };
    View->OnEditEntry = [&Form, View](TPassEntry& Entry) {
      EditPassEntry(Form, Entry.GetidItem(), 0, false, nullptr, View->GetUndoStack());
    };
    TPassEntryCard* Card = InstallEntryCard(*View);
    View->EntryTags->OnTagsChanged = [View, Card] { Card->SetEntry(View->GetSelected()); };
    View->OnEditGroup = [View](TPassGroup& Group) { return EditPassGroup(Group, View->GetUndoStack(), nullptr); };
    auto* Commands = new TPassCommands(*View);
    Commands->OnAdd = [&Form] { Form.InsertPass(); };
    Commands->OnEntriesChanged = [View] {
      if (auto* Card = View->findChild<TPassEntryCard*>())
        Card->SetEntry(View->GetSelected());
    };
    auto* Toolbar = new TPassToolbar(*View, *Commands);
    Toolbar->OnAdd = [&Form] { Form.InsertPass(); };
    // Edit: the group dialog for every selected group, else the editor for every selected entry
    // (up to 15).
    Commands->OnEdit = [&Form, View, Commands] {
      if (Commands->GroupActive())
      {
        for (const QString& ID : SplitIDs(View->GetGroupsSelection()))
          if (auto* Group = static_cast<TPassGroup*>(View->GrView().GetGroups().FindItem(ID.toLongLong()));
              Group && Form.OnEditPassGroup)
            Form.OnEditPassGroup(*Group);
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
  };
  // A new entry from the main window goes into the group the view shows.
  Form.OnEditPassEntry = [&Form](TUndoStack* UndoStack, bool Deleted, int64_t ItemID, bool Modal) {
    if (Modal)
      return EditPassEntryModal(Form, ItemID, Deleted, false, nullptr);
    int64_t Group = 0;
    if (auto* View = qobject_cast<TPasswordsForm*>(Form.ActiveForm()); View && ItemID == 0)
      if (TPassGroup* Selected = View->GetSelectedGroup())
        Group = Selected->GetidItem();
    EditPassEntry(Form, ItemID, Group, Deleted, nullptr, UndoStack);
    return true;
  };
  Form.OnEditPassGroup = [](TPassGroup& Group) { return EditPassGroup(Group, nullptr, nullptr); };
  // The membership dialog adds and edits groups through the main window's modal editors.
  TMembershDialog::EditItemModal = [Window = QPointer<TMainForm>(&Form)](int64_t idItem) {
    return Window && Window->EditItemModal(-1, false, QString(), idItem);
  };
  // A tag may take its key from a program command or another tag: the main window's actions and
  // the find box's prompt, which names the find key, follow at once.
  TTagPropDialog::OnShortCutsChanged = [Window = QPointer<TMainForm>(&Form)] {
    if (!Window)
      return;
    Window->UpdateShortCuts();
    Window->UpdateTagShortcuts();
    if (auto* View = qobject_cast<TPasswordsForm*>(Window->ActiveForm()); View && View->FindFilters)
    {
      View->UpdateShortCuts();
      View->FindFilters->UpdateFindPrompt();
    }
  };
}
