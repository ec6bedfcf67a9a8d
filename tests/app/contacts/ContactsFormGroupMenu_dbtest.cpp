/*
 * Checks the group menu by selecting rows in the tree, preparing the menu as if it were opening,
 * and triggering its actions without showing it. Results are read back through newly loaded lists,
 * so a change has to reach the vault to count. The menu's state belongs to the selection at the
 * time it was prepared: after a new selection or a stored change it has to be prepared again
 * before ticks and visibility are read.
 */
#include "ContactsFormFixture.h"

#include "DialogDriver.h"
#include "ShellOpenRecorder.h"
#include "app/contacts/ContactUndoKinds.h"
#include "controls/PropertiesDialog.h"
#include "model/items/TagStore.h"
#include "model/items/UndoStack.h"
#include "model/views/GroupView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

// The group menu's sharing, tags, dial and properties items for the groups the tree selects.

namespace
{
// The dial test also fills the field after this one, 82.
constexpr int32_t GroupPhone = 81;

class ContactsFormGroupMenuTest : public ContactsFormTest
{
protected:
  // The rows focused, the first of them current, and the menu made ready as it opens.
  void SelectRows(const QStringList& Rows)
  {
    // Focusing comes first because it sets the current row; the other rows are then added with
    // Select, which keeps what is already selected. The menu is prepared last, since its items
    // depend on the finished selection.
    FocusGroupRow(Rows.front());
    for (const QString& Text : Rows.mid(1))
      Form->GroupsVT->selectionModel()->select(Form->GroupsVT->Model().IndexOf(GroupRow(Text)),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Form->GroupPMPopup();
  }
  // The group found belongs to the list passed in, so the caller keeps that list alive while using
  // the pointer. Name must be one that AddGroup stored.
  TContactGroup* StoredGroup(TContactList& Groups, const QString& Name)
  {
    Groups.LoadAll();
    return static_cast<TContactGroup*>(Groups.FindItem(IDs.at(Name)));
  }
  QStringList StoredTags(const QString& Name)
  {
    TContactList Groups(DB(), 0, false, true);
    return ReadTagsText(StoredGroup(Groups, Name)->GetTags());
  }
  int StoredStatus(const QString& Name)
  {
    TContactList Groups(DB(), 0, false, true);
    return StoredGroup(Groups, Name)->GetStatus();
  }
  // Writes past any open view, which has to be given UpdateData before it can show the change.
  void SetGroup(const QString& Name, const std::function<void(TContactGroup&)>& Change)
  {
    TContactList Groups(DB(), 0, false, true);
    TContactGroup* Group = StoredGroup(Groups, Name);
    Change(*Group);
    Group->Store(false);
  }
  QAction* TagItem(const QString& Tag)
  {
    // Raising the signal directly fills the submenu without showing it. As it is filled anew, an
    // action from an earlier call should not be used again; the tests fetch it afresh.
    Form->GrTagsMI->aboutToShow();
    for (QAction* Item : Form->GrTagsMI->actions())
      if (Item->text() == Tag)
        return Item;
    return nullptr;
  }
};
}

TEST_F(ContactsFormGroupMenuTest, ItsItemsShowForTheRowsTheyCanActOn)
{
  AddGroup("Team");
  AddGroup("Locked");
  AddGroup("Other");
  SetGroup("Team", [](TContactGroup& Group) { Group.SetFieldByID(GroupPhone, "555 100"); });
  SetGroup("Locked", [](TContactGroup& Group) { Group.SetStatusReadOnly(true); });
  Open();
  // The edit item is greyed out where it does not apply, while the others are hidden. With two
  // rows the dial menu follows the focused one: "Other" has no number, but "Team" comes first and
  // has one.
  const struct
  {
    QStringList Rows;
    bool Edit, Shares, Dial, Properties;
  } Cases[] = {
    {{"Team"}, true, true, true, true},
    // Read-only: no sharing or tags; without a number nothing to dial.
    {{"Locked"}, true, false, false, true},
    // Two groups: the properties are one group's.
    {{"Team", "Other"}, true, true, true, false},
    // An account row is no group.
    {{"T237"}, false, false, false, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Rows.join(u'+').toStdString());
    SelectRows(Case.Rows);
    EXPECT_EQ(Form->GrEditMI->isEnabled(), Case.Edit);
    EXPECT_EQ(Form->GrStatusMI->menuAction()->isVisible(), Case.Shares);
    EXPECT_EQ(Form->GrTagsMI->menuAction()->isVisible(), Case.Shares);
    EXPECT_EQ(Form->GrDialSMI->menuAction()->isVisible(), Case.Dial);
    EXPECT_EQ(Form->GrPropMI->isVisible(), Case.Properties);
  }
}

TEST_F(ContactsFormGroupMenuTest, ATagItemAddsOrRemovesItsTagOnEverySelectedGroupAndRemoveAllClearsThem)
{
  AddGroup("Team");
  AddGroup("Other");
  AddGroup("Apart");
  SetGroup("Team", [](TContactGroup& Group) { Group.SetTags("red"); });
  // "Apart" carries the same tag but is never selected, so it shows at the end that the commands
  // kept to the selection.
  SetGroup("Apart", [](TContactGroup& Group) { Group.SetTags("red"); });
  Open();
  SelectRows({"Team", "Other"});
  // Not every selected group carries "red": its item is unticked and adds it to both.
  QAction* Red = TagItem("red");
  ASSERT_NE(Red, nullptr);
  EXPECT_FALSE(Red->isChecked());
  Red->trigger();
  // Team had the tag before and must hold it once, not twice.
  EXPECT_EQ(StoredTags("Team"), QStringList{"red"});
  EXPECT_EQ(StoredTags("Other"), QStringList{"red"});
  // Now both carry it: ticked, and a click takes it from both.
  Red = TagItem("red");
  ASSERT_NE(Red, nullptr);
  EXPECT_TRUE(Red->isChecked());
  Red->trigger();
  EXPECT_TRUE(StoredTags("Team").isEmpty());
  EXPECT_TRUE(StoredTags("Other").isEmpty());

  SetGroup("Team", [](TContactGroup& Group) { Group.SetTags("blue, green"); });
  // The tags were written behind the view's back, so it reads them before the rows are selected
  // again.
  Form->UpdateData();
  WaitForFill();
  SelectRows({"Team", "Other"});
  Form->GrTagsRemoveAllMIClick();
  EXPECT_TRUE(StoredTags("Team").isEmpty());
  // A group not selected keeps its tags.
  EXPECT_EQ(StoredTags("Apart"), QStringList{"red"});
}

TEST_F(ContactsFormGroupMenuTest, ASharingChoiceIsStoredForTheSelectedGroupsAndCanBeUndone)
{
  // The undo at the end needs these kinds, so they are registered before the change is made.
  RegisterContactUndoKinds();
  AddGroup("Team");
  AddGroup("Other");
  Open();
  SelectRows({"Team", "Other"});
  const QList<QAction*> Items = Form->GrStatusMI->actions();
  ASSERT_GE(Items.size(), 2);
  // The item's position matches the stored status here: the first is ticked for status 0, and the
  // second stores 1.
  EXPECT_TRUE(Items[0]->isChecked());
  Items[1]->trigger();
  EXPECT_EQ(StoredStatus("Team"), 1);
  EXPECT_EQ(StoredStatus("Other"), 1);
  // Ticks are set while the menu is prepared, so it is prepared again before the new one is read.
  Form->GroupPMPopup();
  EXPECT_TRUE(Form->GrStatusMI->actions()[1]->isChecked());
  ASSERT_NE(Form->GetUndoStack(), nullptr);
  Form->GetUndoStack()->Undo();
  EXPECT_EQ(StoredStatus("Team"), 0);
}

TEST_F(ContactsFormGroupMenuTest, TheDialMenuListsTheFocusedGroupsNumbersAndCallsThePickedOne)
{
  AddGroup("Team");
  SetGroup("Team", [](TContactGroup& Group) {
    Group.SetFieldByID(GroupPhone, "555 100");
    Group.SetFieldByID(GroupPhone + 1, "  ");
  });
  Open();
  SelectRows({"Team"});
  Form->GrDialSMI->aboutToShow();
  const QList<QAction*> Items = Form->GrDialSMI->actions();
  // Two fields are filled but one item appears: a number of blanks alone is left out.
  ASSERT_EQ(Items.size(), 1);
  EXPECT_TRUE(Items[0]->text().endsWith(": 555 100")) << Items[0]->text().toStdString();
  // In place before the click, so that the call is recorded; the number is passed on with its
  // blank, as "tel:555 100".
  TShellOpenRecorder Opened;
  Items[0]->trigger();
  ASSERT_EQ(Opened.Names.size(), 1);
  EXPECT_EQ(Opened.Names[0], "tel:555 100");
}

TEST_F(ContactsFormGroupMenuTest, PropertiesShowTheFocusedGroup)
{
  AddGroup("Team");
  Open();
  SelectRows({"Team"});
  QString Shown;
  // Arranged before the trigger, which returns once the dialog has closed: the callback has to
  // read the title and dismiss the dialog while it is up.
  WhenShown<TPropertiesDialog>([&Shown](TPropertiesDialog* Dialog) {
    Shown = Dialog->windowTitle();
    Dialog->reject();
  });
  Form->GrPropMI->trigger();
  EXPECT_TRUE(Shown.contains("Team")) << Shown.toStdString();
}
