#include "relations/dialogs/SelContDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ContactEditorStandIn.h"
#include "ContactRows.h"
#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/ui/ItemEditors.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

// The contact picker: what it returns after moves, OK and Cancel, the group filter, the find
// text over every field, and adding, editing and deleting contacts from its menu.
namespace
{
// Each contact holds one value in a different field, so a find text can hit exactly one of them.
// Ann is in G, Bob only in G's sub-group H, and Cid in no group.
class SelContDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FA = AddContact("Ann", {{21, "ACME"}});
    FB = AddContact("Bob", {{5, "bob@example.org"}});
    FC = AddContact("Cid", {{3, "+1 555 0100"}});
    FG = AddGroup("G", {FA});
    FH = AddGroup("H", {FB}, FG);
  }
  void TearDown() override { SetEditItemModal(nullptr); }

  TDB& DB() { return FVault.DB(); }
  int64_t AddContact(const QString& Name, std::initializer_list<std::pair<int32_t, QString>> Values = {})
  {
    return AddContactRow(DB(), Name, Values);
  }
  int64_t AddGroup(const QString& Name, std::initializer_list<int64_t> Members, int64_t Parent = 0)
  {
    return AddGroupRow(DB(), Name, Members, Parent);
  }
  // Loads a fresh list each time, so the count shows what is stored and not what the dialog still
  // holds in memory.
  int Contacts()
  {
    TContactList List(DB());
    List.LoadAll();
    return List.Count();
  }
  static QStringList Texts(const QListWidget& List)
  {
    QStringList Texts;
    for (int i = 0; i < List.count(); ++i)
      Texts << List.item(i)->text();
    return Texts;
  }
  // Changes the selection only; the list's current item stays where it was and has to be set
  // separately where a test reads it.
  static void Choose(QListWidget& List, const QStringList& Names)
  {
    List.clearSelection();
    for (int i = 0; i < List.count(); ++i)
      if (Names.contains(List.item(i)->text()))
        List.item(i)->setSelected(true);
  }
  QString Id(int64_t ID) const { return QString::number(ID); }

  TScopedAccessState FAccess;
  TTestLanguage FLanguage{{10, 11, 82, 102, 134, 200, 203, 221, 237, 641, 642, 1924}};
  TModelTestVault FVault;
  // After the vault, which answers prompts of its own.
  TTestPrompt FPrompt;
  int64_t FA = 0, FB = 0, FC = 0, FG = 0, FH = 0;
};

TEST_F(SelContDialogTest, MovesKeepTheRightListsOrderAndCancelLeavesTheIdsAsTheyWere)
{
  TSelContDialog Dialog(nullptr, DB(), false);
  Dialog.SetIDs(Id(FA) + "," + Id(FB));
  EXPECT_EQ(Texts(*Dialog.SelContactsLB), (QStringList{"Ann", "Bob"}));
  EXPECT_EQ(Texts(*Dialog.AllContactsLB), (QStringList{"Ann", "Bob", "Cid"}));
  Choose(*Dialog.AllContactsLB, {"Cid", "Ann"});
  Dialog.SelectBtnClick();
  // Ann is already on the right and keeps her place, Bob stays although he was not chosen, and
  // only Cid is appended.
  EXPECT_EQ(Dialog.IDs(), Id(FA) + "," + Id(FB) + "," + Id(FC));
  // Chosen again, Ann is not added twice.
  Choose(*Dialog.AllContactsLB, {"Ann"});
  Dialog.SelectBtnClick();
  EXPECT_EQ(Texts(*Dialog.SelContactsLB), (QStringList{"Ann", "Bob", "Cid"}));
  Choose(*Dialog.SelContactsLB, {"Bob"});
  Dialog.UnselBtnClick();
  EXPECT_EQ(Dialog.IDs(), Id(FA) + "," + Id(FC));

  // Through the modal entry: OK gives the right list, Cancel the ids unchanged; ids that name
  // no contact are dropped.
  for (const bool OK : {true, false})
  {
    // Set anew for each pass, because OK rewrites the string. The unknown 999 shows the
    // difference: OK drops it, Cancel must leave it in.
    QString IDs = Id(FA) + ",999," + Id(FB);
    WhenShown<TSelContDialog>([OK](TSelContDialog* Shown) {
      Choose(*Shown->AllContactsLB, {"Cid"});
      Shown->SelectBtnClick();
      (OK ? Shown->OKBtn : Shown->CancelBtn)->click();
    });
    EXPECT_EQ(SelectContacts(nullptr, DB(), "Pick", IDs, false), OK);
    EXPECT_EQ(IDs, OK ? Id(FA) + "," + Id(FB) + "," + Id(FC) : Id(FA) + ",999," + Id(FB));
  }
  QString Empty;
  WhenShown<TSelContDialog>([](TSelContDialog* Shown) { Shown->OKBtn->click(); });
  // OK with nothing chosen still counts as accepted: the result is true and the ids are empty.
  EXPECT_TRUE(SelectContacts(nullptr, DB(), "Pick", Empty, false));
  EXPECT_EQ(Empty, "");
}

TEST_F(SelContDialogTest, AGroupListsItsDirectMembersAndTheFindTextMatchesAnyField)
{
  TSelContDialog Dialog(nullptr, DB(), false);
  Dialog.SetIDs(QString());
  // Entry 0 stands for no group filter, followed by G and H.
  ASSERT_EQ(Dialog.GroupCB->count(), 3);
  // The group is found by the id in its item data, not by position; the cast gives QVariant a type
  // it takes on every platform.
  Dialog.GroupCB->setCurrentIndex(Dialog.GroupCB->findData(qlonglong(FG)));
  EXPECT_EQ(Texts(*Dialog.AllContactsLB), QStringList{"Ann"});  // not Bob of the sub-group H
  Dialog.GroupCB->setCurrentIndex(Dialog.GroupCB->findData(qlonglong(FH)));
  EXPECT_EQ(Texts(*Dialog.AllContactsLB), QStringList{"Bob"});
  EXPECT_TRUE(Dialog.GroupCB->currentText().startsWith("        H"));  // a level deeper
  Dialog.GroupCB->setCurrentIndex(0);
  // Ann is hit through field 21, Bob through field 5 in other capitals, and Cid through digits in
  // the middle of field 3.
  const struct
  {
    const char* Find;
    QStringList Names;
  } Cases[] = {
    {"", {"Ann", "Bob", "Cid"}}, {"acme", {"Ann"}}, {"EXAMPLE.org", {"Bob"}}, {"555", {"Cid"}}, {"o", {"Bob"}},
    {"nobody", {}},
  };
  for (const auto& Case : Cases)
  {
    // Setting the text refills the list at once. The first case changes nothing, as the field is
    // already empty, and so checks the list left by the return to entry 0.
    Dialog.FindEd->setText(Case.Find);
    EXPECT_EQ(Texts(*Dialog.AllContactsLB), Case.Names) << Case.Find;
  }
}

TEST_F(SelContDialogTest, TheMenuAddsEditsAndAfterAQuestionDeletesContacts)
{
  TSelContDialog Dialog(nullptr, DB(), false);
  Dialog.SetIDs(QString());
  int64_t Edited = 0;
  bool Stores = false;
  InstallContactEditorStandIn(DB(), Stores, Edited, "Dee");
  const int Before = Contacts();
  // Add, cancelled in the editor: nothing left behind.
  Dialog.AddMIClick();
  // A non-zero id proves that the editor was really opened, so the unchanged count is the result
  // of cancelling.
  EXPECT_NE(Edited, 0);
  EXPECT_EQ(Contacts(), Before);
  EXPECT_EQ(Dialog.AllContactsLB->count(), 3);
  // Add, saved: the new contact alone selected.
  Stores = true;
  Dialog.AddMIClick();
  EXPECT_EQ(Contacts(), Before + 1);
  ASSERT_EQ(Dialog.AllContactsLB->selectedItems().size(), 1);
  EXPECT_EQ(Dialog.AllContactsLB->selectedItems()[0]->text(), "Dee");
  // Edit needs one selected entry, and keeps it current.
  Choose(*Dialog.AllContactsLB, {"Ann", "Bob"});
  Dialog.SelContPMPopup(Dialog.AllContactsLB);
  EXPECT_FALSE(Dialog.EditMI->isEnabled());
  Choose(*Dialog.AllContactsLB, {"Ann"});
  Dialog.AllContactsLB->setCurrentItem(Dialog.AllContactsLB->selectedItems()[0]);
  Dialog.SelContPMPopup(Dialog.AllContactsLB);
  EXPECT_TRUE(Dialog.EditMI->isEnabled());
  Dialog.EditMIClick();
  // Edited last held the id of Dee, so finding Ann's id here shows that Edit opened the selected
  // contact.
  EXPECT_EQ(Edited, FA);
  EXPECT_EQ(Dialog.AllContactsLB->currentItem()->text(), "Ann");
  // The right list offers neither Add nor Delete.
  Dialog.SelContPMPopup(Dialog.SelContactsLB);
  EXPECT_FALSE(Dialog.AddMI->isVisible());
  EXPECT_FALSE(Dialog.DeleteMI->isVisible());
  // Delete asks, as it is final; No keeps the contact.
  Dialog.SelContPMPopup(Dialog.AllContactsLB);
  Choose(*Dialog.AllContactsLB, {"Cid"});
  FPrompt.Messages.clear();
  FPrompt.MessageAnswers = {IDNO};
  Dialog.DeleteMIClick();
  EXPECT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(Contacts(), Before + 1);
  // Cid is still selected after the No, so the second click asks about the same contact.
  FPrompt.MessageAnswers = {IDYES};
  Dialog.DeleteMIClick();
  // One added and one deleted: Dee came, Cid went, and the count is back at its start.
  EXPECT_EQ(Contacts(), Before);
  EXPECT_EQ(Texts(*Dialog.AllContactsLB), (QStringList{"Ann", "Bob", "Dee"}));
}

TEST_F(SelContDialogTest, InMailModeContactsWithoutAnAddressAreRed)
{
  TSelContDialog Dialog(nullptr, DB(), true);
  Dialog.SetIDs(Id(FC));
  for (int i = 0; i < Dialog.AllContactsLB->count(); ++i)
  {
    const QListWidgetItem* Entry = Dialog.AllContactsLB->item(i);
    // Compares two truth values, so it fails both when Bob is red and when Ann or Cid is not; only
    // Bob has an address in field 5.
    EXPECT_EQ(Entry->foreground().color() == QColor(255, 0, 0), Entry->text() != "Bob") << Entry->text().toStdString();
  }
  EXPECT_EQ(Dialog.SelContactsLB->item(0)->foreground().color(), QColor(255, 0, 0));
}
}  // namespace
