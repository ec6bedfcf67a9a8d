/*
 * Runs one parameterized test over a table of openers. Each entry pairs a name with a function
 * that gets the owner window and the vault, prepares the little data its dialog needs and makes
 * the call that opens it, while the shared base checks how the dialog settles. Values passed by
 * reference are locals of the opener, so they last until that call returns.
 */
#include "relations/dialogs/AddrFieldDialog.h"
#include "relations/dialogs/CategoryDialog.h"
#include "relations/dialogs/ContFieldDialog.h"
#include "relations/dialogs/SynchrForm.h"
#include "relations/dialogs/TemplatesDialog.h"
#include "relations/dialogs/YesNoValuesDialog.h"

#include "DialogsOnDesktop.h"
#include "TestItems.h"
#include "model/types/ContactField.h"

using namespace ZelkTest;

// The field, category, location, template and conflict dialogs under a window manager, each
// opened over the program's main window: it opens whole on the screen and centred on that
// window, keeps the size it opened with, keeps what its layout needs when dragged smaller, and
// Escape answers it.
namespace
{
// Adds nothing of its own: it names the suite and ties the base to TDialogsVault, the same vault
// type the entries of Cases are written for.
class RelationsDialogsOnDesktop : public TDialogsOnDesktop<TDialogsVault>
{
};

TEST_P(RelationsDialogsOnDesktop, OpensCentredOnItsOwnerAndKeepsItsSize)
{
  ExpectTheDialogSettles("relations-dialog-");
}

const TDialogCase<TDialogsVault> Cases[] = {
  {"location",
   [](QWidget* owner, TDialogsVault&)
   {
     QStringList locations{"Office", "Home"};
     int index = 0;
     return EditLocation(owner, locations, index);
   }},
  {"mail-headers",
   [](QWidget* owner, TDialogsVault&)
   {
     QStringList headers{"X-Mailer"};
     int index = 0;
     return EditMailHeaders(owner, headers, index);
   }},
  {"category",
   [](QWidget* owner, TDialogsVault& vault)
   {
     int32_t id = -1;
     return EditCategory(owner, vault.DB(), id);
   }},
  {"field",
   [](QWidget* owner, TDialogsVault& vault)
   {
     TContactFieldList fields(vault.DB(), false);
     int index = -1;
     return EditField(owner, fields, index, -1);
   }},
  {"address-field",
   [](QWidget* owner, TDialogsVault& vault)
   {
     TContactFieldList fields(vault.DB(), false);
     int index = -1;
     return AddAddrField(owner, fields, 0, index);
   }},
  {"yes-no-values",
   [](QWidget* owner, TDialogsVault&)
   {
     QString yes = "Yes", no = "No";
     return EditYesNoValues(owner, yes, no);
   }},
  {"templates",
   [](QWidget* owner, TDialogsVault& vault)
   {
     {
       // The inner block ends this list before the dialog opens. The dialog is given just the
       // database, so the template has to be stored by then.
       TTemplateList list(vault.DB());
       list.FindTemplate("Weekly", true)->SetType(ttTask);
       list.Store(false);
     }
     return EditTemplates(owner, vault.DB(), ttTask);
   }},
  {"conflicts",
   [](QWidget*, TDialogsVault& vault)
   {
     // Declared outside the loop so that the list outlives the records, which refer to its items
     // until SynchrItems returns.
     TTestItemList list(vault.DB());
     std::vector<TSyncItems> items;
     for (const char* title : {"Dentist", "Team meeting"})
     {
       TTestItem* item = list.AddNew();
       item->FSubject = title;
       TSyncItems record;
       record.Item1 = item;
       record.Title2 = QString(title) + " (phone)";
       record.Text2 = "changed on the phone";
       items.push_back(record);
     }
     return SynchrItems(items, QString(), "Changed on both sides since the last run:");
   }},
};
// The instantiation prefix is left empty. Another dialog is covered by one more entry in Cases.
INSTANTIATE_TEST_SUITE_P(, RelationsDialogsOnDesktop, ::testing::ValuesIn(Cases), RelationsDialogsOnDesktop::CaseName);
}  // namespace
