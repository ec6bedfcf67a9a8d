/*
 * Drives the assignee frame through its public members, with a stored to-do and real contacts in a
 * test vault behind it. The tests put contact ids into the to-do, load it into the frame, act on
 * the frame and then compare the to-do's own list, the rows of the Assignees table and the chips'
 * labels. The flag given to Load decides whether a change reaches the table at once. The picker
 * and the chip menu block the call that opens them, so their answers are queued before that call.
 */
#include "app/calendar/AssigneeFrame2.h"

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ContactList.h"
#include "model/types/ToDoList.h"
#include "relations/dialogs/SelContDialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The assignee chips of a to-do: choosing contacts in the picker, removing them, opening them,
// the read-only state, stored at once or left to the editor, and the rows the chips flow into.
namespace
{
class AssigneeFrame2Test : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FParent = std::make_unique<QWidget>();
    FParent->resize(400, 300);
    // Shown, so that a resize lays the chips out at once.
    FParent->show();
    FFrame = new TAssigneeFrame2(FParent.get());
    FFrame->resize(400, 40);
    // Counts notifications, not contacts: choosing two contacts in one go is expected to raise
    // this by one.
    FFrame->OnDataChange = [this] { ++FChanges; };
    FToDo = FToDos.AddNew();
    FToDo->SetTitle("Plan");
    // Stored before a test begins, so that assignees written at once have a to-do in the vault to
    // belong to.
    FToDo->Store(false);
  }
  void TearDown() override
  {
    // The handler installed by the opening test captures that test's locals by reference, so it
    // must not stay in place for a later test.
    SetEditItemModal(nullptr);
    // Runs while the to-do and the vault still exist; the members are destroyed after TearDown.
    FFrame->Done();
  }

  // Returns just the id, because the list that made the contact is gone when the function returns.
  int64_t NewContact(const QString& name)
  {
    TContactList contacts(FVault.DB());
    TContact* contact = contacts.AddNew();
    contact->SetFullName(name);
    contact->Store(false);
    return contact->GetidItem();
  }
  // The assignees the vault holds for the to-do, sorted as texts.
  QStringList Stored()
  {
    QStringList ids;
    // Asks the table itself, so assignees that are so far held in memory by the to-do do not show
    // up here.
    TSQL& sql = FVault.DB().ExecReadSQL(
      QStringLiteral("select idContact from Assignees where idTask=%1 order by idContact").arg(FToDo->GetidItem()));
    for (; !sql.Eof(); sql.Next())
      ids << QString::number(sql.Fields(0).AsInt64());
    sql.Close();
    // The query orders the ids as numbers, while the tests sort their expected lists as strings,
    // where "10" comes before "9". Without this second sort a comparison would depend on how many
    // digits the ids have.
    ids.sort();
    return ids;
  }
  // The names come in chip order; a test that does not care about the order sorts them itself.
  QStringList Names() const
  {
    QStringList names;
    for (const auto& chip : FFrame->Chips())
      names << chip.Name->text();
    return names;
  }
  // The contacts of those names are chosen in the picker the add button opens.
  static void Pick(const QStringList& names)
  {
    // Must be called before the click that opens the picker, since that click does not return
    // until the dialog is closed. The names are captured by value because the lambda runs after
    // Pick has returned.
    WhenShown<TSelContDialog>([names](TSelContDialog* dialog) {
      // Each row is set either way, so a row that was already selected when the dialog opened is
      // not taken by accident.
      for (int i = 0; i < dialog->AllContactsLB->count(); ++i)
        dialog->AllContactsLB->item(i)->setSelected(names.contains(dialog->AllContactsLB->item(i)->text()));
      dialog->SelectBtnClick();
      dialog->OKBtn->click();
    });
  }
  // The chip menu's visible commands while it is open at the chip.
  QStringList MenuOf(int chip)
  {
    QStringList shown;
    // The zero timer fires inside the menu's own loop. Capturing the local list by reference
    // relies on PopupChipMenu not returning before the menu is closed.
    QTimer::singleShot(0, [this, &shown] {
      // Visibility is what counts, not the enabled state: a read-only frame still lists AddMI here
      // although that action is disabled.
      for (QAction* action : FFrame->AssigneePM->actions())
        if (action->isVisible())
          shown << action->objectName();
      FFrame->AssigneePM->close();
    });
    FFrame->PopupChipMenu(chip, QPoint(0, 0));
    return shown;
  }

  Params::TScopedAllItemsEnabled FAllItems;
  TTestLanguage FLanguage{{34, 45, 46, 1984, 1986}};
  TModelTestVault FVault;
  // Declared after FVault because it is built from the vault's database; the reverse order of
  // destruction then ends the list before the vault, and FParent with the frame before both.
  TToDoList FToDos{FVault.DB()};
  TToDo* FToDo = nullptr;
  std::unique_ptr<QWidget> FParent;
  TAssigneeFrame2* FFrame = nullptr;
  int FChanges = 0;
};

TEST_F(AssigneeFrame2Test, ContactsChosenInThePickerBecomeTheAssigneesStoredAtOnceOrLeftToTheEditor)
{
  const int64_t ann = NewContact("Ann Lee");
  const int64_t bob = NewContact("Bob Ray");
  // Never picked, so it would show up in the results if the frame took more than the chosen rows.
  NewContact("Cid Moe");
  for (const bool storeInDB : {false, true})
  {
    SCOPED_TRACE(storeInDB ? "stored at once" : "left to the editor");
    // The first pass leaves both contacts on the to-do in memory, so the second has to clear them
    // to start with a hidden frame. Storing brings the table to the same empty state.
    FToDo->GetAssignees().Clear();
    FToDo->Store(false);
    FFrame->Load(FToDo, storeInDB);
    EXPECT_TRUE(FFrame->isHidden()) << "no assignee, no frame";
    FChanges = 0;

    Pick({"Ann Lee", "Bob Ray"});
    FFrame->AddBtnClick();

    QStringList both{QString::number(ann), QString::number(bob)};
    both.sort();
    QStringList assigned = FToDo->GetAssignees().Lines();
    assigned.sort();
    EXPECT_EQ(assigned, both);
    QStringList names = Names();
    names.sort();
    EXPECT_EQ(names, QStringList({"Ann Lee", "Bob Ray"}));
    EXPECT_FALSE(FFrame->isHidden());
    EXPECT_EQ(FChanges, 1);
    // Left to the editor, the to-do already lists both contacts while its table rows are still
    // missing.
    EXPECT_EQ(Stored(), storeInDB ? both : QStringList());
  }
}

TEST_F(AssigneeFrame2Test, CancelInThePickerChangesNothing)
{
  const int64_t ann = NewContact("Ann Lee");
  NewContact("Bob Ray");
  FToDo->GetAssignees().Add(QString::number(ann));
  FFrame->Load(FToDo, true);
  WhenShown<TSelContDialog>([](TSelContDialog* dialog) {
    // Contacts are selected and taken over before Cancel, so that there is a pending choice to
    // throw away.
    dialog->AllContactsLB->selectAll();
    dialog->SelectBtnClick();
    dialog->CancelBtn->click();
  });
  FFrame->AddBtnClick();
  EXPECT_EQ(FToDo->GetAssignees().Lines(), QStringList{QString::number(ann)});
  EXPECT_EQ(FChanges, 0);
}

TEST_F(AssigneeFrame2Test, ARemoveButtonOrTheMenusDeleteTakesOneAssigneeOffAndTheLastHidesTheFrame)
{
  const int64_t ann = NewContact("Ann Lee");
  const int64_t bob = NewContact("Bob Ray");
  FToDo->GetAssignees().SetText(QString::number(ann) + "\r\n" + QString::number(bob));
  // Both rows must be in the table first, otherwise the later checks of Stored() could not tell a
  // removal from a row that was never written.
  FToDo->Store(false);
  FFrame->Load(FToDo, true);
  ASSERT_EQ(FFrame->Chips().size(), 2u);

  FFrame->Chips()[0].RemoveBtn->click();
  EXPECT_EQ(FToDo->GetAssignees().Lines(), QStringList{QString::number(bob)});
  EXPECT_EQ(Stored(), QStringList{QString::number(bob)});
  EXPECT_EQ(Names(), QStringList{"Bob Ray"});
  EXPECT_FALSE(FFrame->isHidden());

  // The menu's Delete acts on the chip it was opened at.
  QTimer::singleShot(0, [this] {
    FFrame->DeleteMI->trigger();
    FFrame->AssigneePM->close();
  });
  // Index 0 now means Bob, as Ann's chip is gone. Triggering an action from code does not close
  // the menu, so the queued lambda closes it and lets this call return.
  FFrame->PopupChipMenu(0, QPoint(0, 0));
  EXPECT_TRUE(FToDo->GetAssignees().Lines().isEmpty());
  EXPECT_TRUE(Stored().isEmpty());
  EXPECT_TRUE(FFrame->isHidden());
  EXPECT_EQ(FChanges, 2);
}

TEST_F(AssigneeFrame2Test, AReadOnlyToDoShowsChipsWithoutRemoveButtonsAndOffersNoAddingOrDeleting)
{
  const int64_t ann = NewContact("Ann Lee");
  FToDo->GetAssignees().Add(QString::number(ann));
  FFrame->Load(FToDo, false);
  // Taken while the to-do can still be edited, as the list to compare the read-only menu with.
  EXPECT_EQ(MenuOf(0), QStringList({"OpenMI", "AddMI", "DeleteMI"}));
  ASSERT_NE(FFrame->Chips()[0].RemoveBtn, nullptr);

  FFrame->SetReadOnly(true);
  ASSERT_EQ(FFrame->Chips().size(), 1u);
  EXPECT_EQ(FFrame->Chips()[0].RemoveBtn, nullptr);
  EXPECT_FALSE(FFrame->AddBtn->isEnabled());
  EXPECT_FALSE(FFrame->AddMI->isEnabled());
  EXPECT_EQ(MenuOf(0), QStringList({"OpenMI", "AddMI"}));
  // Nothing reaches the to-do, whichever way it is asked.
  FFrame->DeleteExecute(0);
  // No picker answer is queued here, because a read-only frame is expected not to open the picker
  // at all.
  FFrame->AddBtnClick();
  EXPECT_EQ(FToDo->GetAssignees().Lines(), QStringList{QString::number(ann)});
  EXPECT_EQ(FChanges, 0);

  // A to-do read-only in itself loads so.
  FToDo->SetStatusReadOnly(true);
  FFrame->Load(FToDo, false);
  EXPECT_TRUE(FFrame->ReadOnly());
}

TEST_F(AssigneeFrame2Test, OpenAndADoubleClickOpenTheContactModallyAndShowItsNewName)
{
  const int64_t ann = NewContact("Ann Lee");
  FToDo->GetAssignees().Add(QString::number(ann));
  FFrame->Load(FToDo, false);
  std::vector<int64_t> opened;
  // Takes the place of the contact editor. It renames the contact through a list of its own and
  // stores it, so the frame has to fetch the new name after the handler returns.
  SetEditItemModal([&](int itemType, int64_t id) {
    EXPECT_EQ(itemType, itContact);
    opened.push_back(id);
    TContactList contacts(FVault.DB());
    contacts.Load(QString::number(id));
    contacts.Items(0)->SetFullName("Ann Lee-Ray");
    contacts.Items(0)->Store(false);
    return true;
  });
  QTimer::singleShot(0, [this] {
    FFrame->OpenMI->trigger();
    FFrame->AssigneePM->close();
  });
  FFrame->PopupChipMenu(0, QPoint(0, 0));
  EXPECT_EQ(Names(), QStringList{"Ann Lee-Ray"});
  QWidget* chip = FFrame->Chips()[0].Panel;
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), chip->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // Delivered directly to the chip's panel and handled before sendEvent returns, so no timer is
  // needed; the second entry in the opened list comes from here.
  QApplication::sendEvent(chip, &click);
  EXPECT_EQ(opened, std::vector<int64_t>({ann, ann}));
  EXPECT_EQ(FChanges, 0) << "opening changes no assignment";
}

TEST_F(AssigneeFrame2Test, ManyAssigneesWrapIntoRowsAndTheFrameGrowsByAChipPerRowAtTheBottomOfItsParent)
{
  QStringList ids;
  for (int i = 1; i <= 9; ++i)
    ids << QString::number(NewContact(QStringLiteral("Contact number %1").arg(i)));
  FToDo->GetAssignees().SetText(ids.join("\r\n"));
  FFrame->Load(FToDo, false);
  ASSERT_EQ(FFrame->Chips().size(), 9u);
  const int chip = FFrame->ChipHeight();
  const int margins = 2 * SPix(FFrame, 7);
  EXPECT_GT(FFrame->Rows(), 2);
  // With a chip height of 20 and a scaled margin of 7, three rows would make 3 * 20 + 14 = 74. In
  // a parent 300 high the frame then starts at 226, which keeps its bottom on the parent's.
  EXPECT_EQ(FFrame->height(), FFrame->Rows() * chip + margins);
  EXPECT_EQ(FFrame->y() + FFrame->height(), FParent->height());
  // Every chip lies inside the pane, rows from its top; a row's chips share their borders.
  for (size_t i = 0; i < FFrame->Chips().size(); ++i)
  {
    const QRect r = FFrame->Chips()[i].Panel->geometry();
    EXPECT_LE(r.right(), FFrame->AssigneePan->width()) << i;
    EXPECT_EQ(r.top() % chip, 0) << i;
    if (i > 0 && r.top() == FFrame->Chips()[i - 1].Panel->geometry().top())
    {
      // QRect::right() is the last column inside the rectangle, so equal values mean an overlap of
      // one pixel: a chip at 0 with a width of 100 ends in column 99, and the next one starts at
      // 99.
      EXPECT_EQ(r.left(), FFrame->Chips()[i - 1].Panel->geometry().right()) << i;
    }
  }

  // Twice as wide: fewer rows, and the frame shrinks by a chip's height per row it lost.
  const int rows = FFrame->Rows();
  // The parent is widened first and keeps its height of 300, so the bottom edge the frame is
  // checked against stays the same.
  FParent->resize(800, 300);
  FFrame->resize(800, FFrame->height());
  EXPECT_LT(FFrame->Rows(), rows);
  EXPECT_EQ(FFrame->height(), FFrame->Rows() * chip + margins);
  EXPECT_EQ(FFrame->y() + FFrame->height(), FParent->height());
}
}  // namespace
