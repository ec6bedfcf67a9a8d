#include "controls/CustomizeToolbar.h"
#include "controls/InsertSymbolDialog.h"
#include "controls/HyperlinkDialog.h"
#include "controls/ListDialog.h"
#include "controls/ParaDialog.h"
#include "controls/PropertiesDialog.h"
#include "controls/RemAdvDialog.h"
#include "controls/RemBeforeDialog.h"
#include "foundation/ui/ZELKSpellForm.h"

#include "DialogsOnDesktop.h"
#include "ModelTestRows.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"
#include "model/types/Reminder.h"

#include "richtext/RichDocument.h"

#include <QAction>
#include <QScreen>
#include <QTextCursor>
#include <QToolBar>

using namespace ZelkTest;

// The dialogs of the controls under a window manager, each opened over the program's main
// window: it opens whole on the screen and centred on that window, keeps the size it opened
// with, keeps what its layout needs when dragged smaller, and Escape answers it.
namespace
{
class ControlsDialogsOnDesktop : public TDialogsOnDesktop<>
{
};

TEST_P(ControlsDialogsOnDesktop, OpensCentredOnItsOwnerAndKeepsItsSize)
{
  ExpectTheDialogSettles("controls-dialog-");
}

bool OpenToolbarCustomizing(QWidget* owner)
{
  QToolBar toolbar;
  toolbar.addAction("fixed");
  toolbar.addSeparator();
  for (int tag = 1; tag <= 4; ++tag)
  {
    QAction* button = toolbar.addAction(QStringLiteral("&Button %1").arg(tag));
    SetActionTag(button, -tag);
    SetActionGroupIndex(button, 3);
  }
  OrderToolbar(&toolbar, "-1,-2,2,-3");
  bool hideText = false;
  return CustomizeToolbar(&toolbar, "-1,-2,-3,-4", hideText, owner);
}

// An entry with two earlier versions, its properties opened at their first page.
bool OpenProperties(QWidget* owner)
{
  TModelTestVault vault;
  const int64_t entry = vault.AddEntry("alpha");
  for (const char* subject : {"beta", "gamma"})
    WriteRow(vault.DB(), "update PassEntryEditView set Subject=:P0,LastChanged=current_timestamp where idPassEntry=:P1",
             [&](TSQL& SQL)
             {
               SQL.Params(0).SetAsUTF8String(subject);
               SQL.Params(1).SetAsInt64(entry);
             });
  TItemProperties item;
  item.DB = &vault.DB();
  item.idItem = entry;
  item.Subject = "gamma";
  item.Created = TDateTime(46000.5);
  item.LastChanged = TDateTime(46000.6);
  TPropertiesDialog dialog(owner, item);
  // Its one button is OK, which Escape answers as well.
  dialog.ShowParentModal();
  return false;
}

const TDialogCase<> Cases[] = {
  {"properties", OpenProperties},
  {"reminder-before-exact",
   [](QWidget* owner)
   {
     TDateTime before(0.5), exact(46000.75);
     return ReminderBefore(owner, before, 0, true, exact);
   }},
  {"reminder-before-interval",
   [](QWidget* owner)
   {
     TDateTime before(0.5), exact;
     return ReminderBefore(owner, before, 0, false, exact);
   }},
  {"reminder-advanced",
   [](QWidget* owner)
   {
     TReminder reminder(nullptr);
     return ShowRemAdv(owner, reminder);
   }},
  {"toolbar", OpenToolbarCustomizing},
  {"symbol",
   [](QWidget* owner)
   {
     // It opens larger than the stand-in main window: over one that fills the screen, as the
     // program's usually does, so that it can open centred.
     const QRect before = owner->geometry();
     owner->setGeometry(owner->screen()->availableGeometry().adjusted(10, 40, -10, -10));
     QString font = "DejaVu Sans";
     int character = 0;
     const bool ok = ShowSymbolDialog(owner, font, character, false);
     owner->setGeometry(before);
     return ok;
   }},
  {"hyperlink",
   [](QWidget* owner)
   {
     QString text = "shop", target = "https://www.example.org";
     return HyperlinkEdit(owner, text, target, false);
   }},
  {"paragraph",
   [](QWidget* owner)
   {
     // Taller than the stand-in main window: over one that fills the screen, as the program's
     // usually does.
     const QRect before = owner->geometry();
     owner->setGeometry(owner->screen()->availableGeometry().adjusted(10, 40, -10, -10));
     TParaInfo paragraph;
     paragraph.FirstIndent = -20;
     paragraph.LeftIndent = 40;
     const bool ok = EditParaInfo(owner, paragraph);
     owner->setGeometry(before);
     return ok;
   }},
  {"list",
   [](QWidget* owner)
   {
     TRichDocument document;
     QTextCursor cursor(&document);
     cursor.insertText("milk");
     return EditList(owner, cursor);
   }},
  {"spelling",
   [](QWidget* owner)
   {
     TZELKSpellFrm form(owner, "wrod", {"word", "ward", "wrote"});
     return form.ShowParentModal() == IDOK;
   }},
};
INSTANTIATE_TEST_SUITE_P(, ControlsDialogsOnDesktop, ::testing::ValuesIn(Cases), ControlsDialogsOnDesktop::CaseName);
}  // namespace
