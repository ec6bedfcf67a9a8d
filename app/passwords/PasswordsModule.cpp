#include "app/passwords/PasswordsModule.h"

#include "app/passwords/PassEditDialog.h"
#include "app/passwords/PassGroupDialog.h"
#include "app/passwords/PasswordsForm.h"
#include "app/shell/MainForm.h"
#include "app/shell/MainStatusBar.h"
#include "foundation/db/Database.h"
#include "model/types/PassEntry.h"
#include "model/types/PassGroup.h"
#include "relations/dialogs/MembershDialog.h"

#include <QPointer>

void InstallPasswordsModule(TMainForm& Form)
{
  Form.OnCreateViewForm = [&Form](QWidget* Parent) -> TSyncForm* {
    auto* View = new TPasswordsForm(Form.DB(), Parent);
    View->OnStatusText = [&Form](int Panel, const QString& Text) { Form.StatusBar1->SetCaption(Panel, Text); };
    View->OnStartClearClipboard = [&Form] { Form.StartClearCBTimer(); };
    View->OnEditEntry = [&Form, View](TPassEntry& Entry) {
      EditPassEntry(Form, Entry.GetidItem(), 0, false, nullptr, View->GetUndoStack());
    };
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
}
