#include "app/contacts/ContEditDialog.h"

#include "ContEditFixture.h"
#include "DialogDriver.h"
#include "controls/tabs/PageControl.h"
#include "foundation/ui/NodeTree.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/dialogs/MembershDialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace ZelkTest;

// The contact editor's membership line: the membership dialog from either page, the group a
// new member was opened from ticked there, what the line and the grid show after OK, and the
// rows a never-saved contact leaves.
namespace
{
class ContEditMembershipTest : public ContEditFixture
{
protected:
  // Answers the membership dialog once it shows: records the rows as "title:tick", sets the
  // ticks given and clicks OK (or Cancel).
  void Answer(QStringList& Seen, std::initializer_list<std::pair<const char*, bool>> Ticks, bool OK = true)
  {
    WhenShown<TMembershDialog>([&Seen, Ticks, OK](TMembershDialog* Dialog) {
      auto& Model = Dialog->GroupsVT->Model();
      Model.ForEachNode([&](TTreeNode& Node) {
        Seen << Model.OnGetText(Node, 1) + ":" + (Dialog->Checked(&Node) ? "x" : "-");
        for (const auto& [Title, Tick] : Ticks)
          if (Model.OnGetText(Node, 1) == Title)
            Dialog->SetChecked(&Node, Tick);
      });
      (OK ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
  }
  QString GridGroups(TContEditDialog& Dialog) { return Dialog.PersonalSG->Value(Dialog.PersonalSG->GroupsRow()); }
};

TEST_F(ContEditMembershipTest, ANewMemberSeesItsGroupTickedAndANeverSavedOneLeavesNoRow)
{
  const int64_t G = NewGroup("G");
  NewGroup("H");
  QPointer<TContEditDialog> Dialog = Open(0, G);
  const int64_t ID = Dialog->ContactId();
  QStringList Seen;
  Answer(Seen, {{"H", true}});
  Dialog->MembershBtn->click();
  Settle();
  EXPECT_TRUE(Seen.contains("G:x")) << Seen.join(' ').toStdString();
  EXPECT_TRUE(Seen.contains("H:-"));
  EXPECT_TRUE(Dialog->MembershipLbl->text().contains("G")) << Dialog->MembershipLbl->text().toStdString();
  EXPECT_TRUE(Dialog->MembershipLbl->text().contains("H"));
  EXPECT_TRUE(GridGroups(*Dialog).contains("H")) << GridGroups(*Dialog).toStdString();
  EXPECT_TRUE(Dialog->Modified());
  EXPECT_EQ(Rows("Assignees", ID), 2);
  // Closed without saving: the dialog's rows go with the contact that never was.
  FPrompt.MessageAnswers = {IDNO};
  Dialog->close();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(Rows("ContactEditView", ID), 0);
  EXPECT_EQ(Rows("Assignees", ID), 0);
}

TEST_F(ContEditMembershipTest, AGroupUntickedForANewMemberStaysUntickedWhenSaved)
{
  const int64_t G = NewGroup("G");
  const int64_t H = NewGroup("H");
  QPointer<TContEditDialog> Dialog = Open(0, G);
  const int64_t ID = Dialog->ContactId();
  Edit(*Dialog, 1)->setText("Ada");
  QStringList Seen;
  Answer(Seen, {{"G", false}, {"H", true}});
  Dialog->MembershBtn->click();
  Settle();
  ASSERT_TRUE(Dialog->Save());
  EXPECT_EQ(Rows("Assignees", ID), 1);
  EXPECT_EQ(DB().ReadFieldAsInt64("select idTask from Assignees where idContact=:P0", ID), H);
  // A saved contact keeps its rows when its window closes.
  Dialog->close();
  Settle();
  EXPECT_EQ(Rows("Assignees", ID), 1);
}

TEST_F(ContEditMembershipTest, TheAllFieldsButtonOpensTheSameDialogAndGivesTheGridTheFocusBack)
{
  NewGroup("G");
  const int64_t ID = NewContact("Ann");
  TContEditDialog* Dialog = Open(ID);
  Dialog->resize(900, 1400);  // the groups row, the grid's last, in view
  Dialog->show();
  Dialog->PageControl1->SetActivePage(Dialog->AllFieldsTS);
  Dialog->activateWindow();
  QApplication::setActiveWindow(Dialog);
  Settle();
  ASSERT_TRUE(Dialog->PersonalSG->MembershAllBtn->isVisible());
  QStringList Seen;
  Answer(Seen, {{"G", true}});
  Dialog->PersonalSG->MembershAllBtn->click();
  Settle();
  EXPECT_TRUE(Seen.contains("G:-")) << Seen.join(' ').toStdString();
  EXPECT_TRUE(GridGroups(*Dialog).contains("G"));
  EXPECT_TRUE(Dialog->MembershipLbl->text().contains("G"));
  EXPECT_EQ(QApplication::focusWidget(), Dialog->PersonalSG);
  // Cancel changes nothing.
  Seen.clear();
  Answer(Seen, {{"G", false}}, false);
  Dialog->MembershBtn->click();
  Settle();
  EXPECT_TRUE(Seen.contains("G:x"));
  EXPECT_EQ(Rows("Assignees", ID), 1);
}
}  // namespace
