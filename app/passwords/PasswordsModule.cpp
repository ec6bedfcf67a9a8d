#include "app/passwords/PasswordsModule.h"

#include "app/passwords/PasswordsForm.h"
#include "app/shell/MainForm.h"
#include "app/shell/MainStatusBar.h"
#include "foundation/db/Database.h"

void InstallPasswordsModule(TMainForm& Form)
{
  Form.OnCreateViewForm = [&Form](QWidget* Parent) -> TSyncForm* {
    auto* View = new TPasswordsForm(Form.DB(), Parent);
    View->OnStatusText = [&Form](int Panel, const QString& Text) { Form.StatusBar1->SetCaption(Panel, Text); };
    View->OnStartClearClipboard = [&Form] { Form.StartClearCBTimer(); };
    return View;
  };
}
