/*
 * Drives a real contacts view over a test vault and checks what each command on the groups tree
 * leaves behind. A typical test stores accounts, contacts and groups first, opens the view so that
 * its tree is built from them, calls a handler or sends a mouse or key event, and then reads the
 * tree, the settings or the vault. Rows are looked up by the text they show, while stored groups
 * are looked up by the ID kept under the name they were added with. A view is destroyed and opened
 * again where a setting has to outlive it.
 */
#include "ContactsFormFixture.h"

#include "controls/SearchEdit.h"
#include "foundation/core/Shell.h"
#include "foundation/text/TagText.h"
#include "controls/VTEditors.h"
#include "model/views/GroupView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

// The groups tree's own commands: renaming in place, the counts, opening by double click and
// Enter, the sort menu, the stored open and closed rows and hiding the tree.

namespace
{
class ContactsFormGroupsTest : public ContactsFormTest
{
protected:
  // Reads the name from the vault through a list of its own, so a rename that reached just the
  // open view would not pass. Name is the one given to AddGroup, which stays the key in IDs after
  // a rename; an unknown name makes at() throw.
  QString GroupName(const QString& Name)
  {
    TContactList Groups(DB(), 0, false, true);
    Groups.LoadAll();
    return static_cast<TContact*>(Groups.FindItem(IDs.at(Name)))->GetFieldByID(80);
  }
  // Row is the text the tree shows now, and it must be there: the lookup's result is dereferenced
  // unchecked.
  QString CountOf(const QString& Row) { return Form->GroupCountText(*GroupRow(Row)); }
};
}

TEST_F(ContactsFormGroupsTest, OnlyWritableGroupsAndAccountsButTheDefaultOneAreRenamedInPlace)
{
  Params::Options.EnabledModules[Params::mMail] = true;
  AddAccount(2, "Other");
  AddContact("Ann", 2);
  AddGroup("Open");
  AddGroup("Locked");
  {
    // The group is made read-only before the view opens, so the tree already loads it in that
    // state.
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(IDs.at("Locked")));
    Groups.Items(0)->SetStatusReadOnly(true);
    Groups.Items(0)->Store(false);
  }
  TContactList Collected(DB(), 0, true);
  Collected.AddNew()->SetFieldByID(1, "from@mail.test");
  Collected.Items(0)->Store(false);
  Open();
  const std::pair<const char*, bool> Cases[] = {
    {"T237", false}, {"Other", true}, {"Open", true}, {"Locked", false}, {"T207", false}, {"T213", false},
  };
  for (const auto& [Row, Editable] : Cases)
  {
    SCOPED_TRACE(Row);
    ASSERT_NE(GroupRow(Row), nullptr);
    // The permission is tested twice: first as the handler's answer, then through the delegate,
    // where an editor must exist exactly when that answer is true.
    EXPECT_EQ(Form->GroupsVTEditing(*GroupRow(Row)), Editable);
    // F2 opens an editor exactly where renaming is allowed.
    Form->GroupsVT->setFocus();
    Form->GroupsVT->setCurrentIndex(Form->GroupsVT->Model().IndexOf(GroupRow(Row)));
    Form->GroupsVT->edit(Form->GroupsVT->currentIndex());
    EXPECT_EQ(static_cast<TVTEditDelegate*>(Form->GroupsVT->itemDelegate())->Editor() != nullptr, Editable);
    // Closes the editor before the next row, which would otherwise start with one still open and
    // could pass or fail for the wrong reason.
    static_cast<TVTEditDelegate*>(Form->GroupsVT->itemDelegate())->CancelEditNode();
  }
}

TEST_F(ContactsFormGroupsTest, ANewNameIsStoredAndAnEmptyOneChangesNothing)
{
  AddAccount(2, "Other");
  AddContact("Ann", 2);
  AddGroup("Team");
  Open();
  // The cases build on each other: "Crew" is stored first, and the next three must leave it.
  // "<b></b>" counts as empty because no text remains without its tags, while "<b>Bold</b> crew"
  // is stored with them.
  const std::pair<const char*, const char*> Cases[] = {
    {"Crew", "Crew"}, {"", "Crew"}, {"  ", "Crew"}, {"<b></b>", "Crew"}, {"<b>Bold</b> crew", "<b>Bold</b> crew"},
  };
  for (const auto& [Typed, Stored] : Cases)
  {
    Form->GroupsVTNewData(IDs.at("Team"), Typed);
    EXPECT_EQ(GroupName("Team"), Stored) << Typed;
  }
  // The stored name keeps its tags but the row shows plain text, so the row is found as "Bold
  // crew".
  EXPECT_EQ(Form->GroupsVT->Model().OnGetText(*GroupRow("Bold crew"), 0), "Bold crew");

  // Accounts are renamed by account number. Account 2 becomes "Work", the blank name after it must
  // not replace that, and the default account 1 refuses "Mine".
  Form->GroupsVTNewText(2, "Work");
  Form->GroupsVTNewText(2, " ");
  Form->GroupsVTNewText(1, "Mine");
  TAccountList Accounts(DB(), itContact);
  Accounts.Load();
  QStringList Names;
  for (int I = 0; I < Accounts.Count(); ++I)
    Names << QString::number(Accounts.Get(I)->FidAccount) + "=" + Accounts.Get(I)->GetName();
  EXPECT_TRUE(Names.contains("2=Work")) << Names.join(u' ').toStdString();
  EXPECT_FALSE(Names.contains("1=Mine"));
}

TEST_F(ContactsFormGroupsTest, CountsShowActiveMembersAndFollowADeletedMember)
{
  AddContact("Ann");
  AddContact("Bob");
  AddGroup("Two", 1, 0, {"Ann", "Bob"});
  AddGroup("None");
  // Set before the view opens, so that the first trigger below switches the counts on and the
  // second switches them off.
  Params::Contacts.ShowCount = false;
  Open();
  EXPECT_EQ(CountOf("Two"), "");
  Form->ShowNumberAction->trigger();
  EXPECT_TRUE(Params::Contacts.ShowCount);
  EXPECT_EQ(CountOf("Two"), "2");
  // A group without members shows an empty text, not "0".
  EXPECT_EQ(CountOf("None"), "");
  EXPECT_EQ(CountOf("T237"), "2");
  EXPECT_EQ(CountOf("T213"), "");

  // Nothing edits the group itself: its count falls from 2 to 1 because Bob is gone.
  // ContactsChanged is set before the update so that the view reads the contacts again instead of
  // counting those it holds.
  Form->Contacts().DeleteItems(QString::number(IDs.at("Bob")), true, false);
  TContactsForm::ContactsChanged = true;
  Form->UpdateContacts(QString(), false);
  WaitForFill();
  EXPECT_EQ(CountOf("Two"), "1");
  EXPECT_EQ(CountOf("T237"), "1");
  Form->ShowNumberAction->trigger();
  EXPECT_EQ(CountOf("Two"), "");
}

TEST_F(ContactsFormGroupsTest, ADoubleClickOrEnterOpensTheGroupButNotJustAfterARowWasOpened)
{
  const int64_t Team = AddGroup("Team");
  AddGroup("Sub", 1, Team);
  Open();
  QList<int64_t> Edited;
  int Added = 0;
  Form->OnEditContact = [&](int64_t ID) { Edited << ID; };
  Form->OnAddGroup = [&] { ++Added; };
  FocusGroupRow("Team");
  // Outlasts the pause after a row is opened, in which double clicks are ignored; rows may have
  // opened while the view was being filled.
  QTest::qWait(1100);
  Form->GroupsVTDblClick(GroupRow("Team"));
  EXPECT_EQ(Edited, QList<int64_t>({Team}));
  // A null row stands for a double click beside the rows, which asks for a new group.
  Form->GroupsVTDblClick(nullptr);
  EXPECT_EQ(Added, 1);

  // Qt does nothing when a row that is already open is expanded, so the pause would not start
  // again and the next checks would mean nothing.
  ASSERT_FALSE(Form->GroupsVT->isExpanded(Form->GroupsVT->Model().IndexOf(GroupRow("Team"))));
  Form->GroupsVT->expand(Form->GroupsVT->Model().IndexOf(GroupRow("Team")));
  Form->GroupsVTDblClick(GroupRow("Team"));
  Form->GroupsVTDblClick(nullptr);
  EXPECT_EQ(Edited.size(), 1);
  EXPECT_EQ(Added, 1);

  // Enter opens a group, never an account.
  Form->GroupsVT->setFocus();
  // Enter is not held back by the pause: it comes right after the row was opened and still adds
  // Team a second time.
  QTest::keyClick(Form->GroupsVT, Qt::Key_Return);
  EXPECT_EQ(Edited, QList<int64_t>({Team, Team}));
  FocusGroupRow("T237");
  Form->GroupsVT->setFocus();
  QTest::keyClick(Form->GroupsVT, Qt::Key_Return);
  EXPECT_EQ(Edited.size(), 2);
}

TEST_F(ContactsFormGroupsTest, ClosedRowsStayClosedInTheNextView)
{
  AddAccount(2, "Other");
  AddContact("Ann", 2);
  const int64_t Team = AddGroup("Team");
  AddGroup("Sub", 1, Team);
  const int64_t Far = AddGroup("Far", 2);
  AddGroup("FarSub", 2, Far);
  Open();
  // Opens all rows first, so that collapsing "Other" is a real change. The subgroups give both
  // tested rows something to open.
  Form->GroupsVT->expandAll();
  Form->GroupsVT->collapse(Form->GroupsVT->Model().IndexOf(GroupRow("Other")));
  Form->GroupsVT->expand(Form->GroupsVT->Model().IndexOf(GroupRow("Team")));
  // The old view has to go before Open, which would otherwise construct the new one while the old
  // still exists and has not been torn down.
  Form.reset();
  Open();
  EXPECT_FALSE(Form->GroupsVT->isExpanded(Form->GroupsVT->Model().IndexOf(GroupRow("Other"))));
  EXPECT_TRUE(Form->GroupsVT->isExpanded(Form->GroupsVT->Model().IndexOf(GroupRow("Team"))));
  // The second round closes a row that came back open, which shows that a stored open state is
  // replaced too.
  Form->GroupsVT->collapse(Form->GroupsVT->Model().IndexOf(GroupRow("Team")));
  Form.reset();
  Open();
  EXPECT_FALSE(Form->GroupsVT->isExpanded(Form->GroupsVT->Model().IndexOf(GroupRow("Team"))));
}

TEST_F(ContactsFormGroupsTest, TheSortMenuReversesAChoiceMadeTwiceAndMarksItsDirection)
{
  AddGroup("Bea");
  AddGroup("Ada");
  AddGroup("Cat");
  Open();
  struct TCase
  {
    int Command;
    int32_t Sort;
    const char* Caption;
    QStringList Rows;
  };
  // Each case starts from the sort the one before it left, so their order matters. Command 0 gives
  // -3 and then 3, command 2 gives 4 and then -4, and command 3 has no direction and stays 0. The
  // arrow does not follow the sign alone: 3 points up but 4 points down. Empty Rows means the
  // order is not compared.
  const TCase Cases[] = {
    {0, -3, "T17043 \u2193", {"T237", "  Cat", "  Bea", "  Ada", "+"}},
    {0, 3, "T17043 \u2191", {"T237", "  Ada", "  Bea", "  Cat", "+"}},
    {2, 4, "T17045 \u2193", {}},
    {2, -4, "T17045 \u2191", {}},
    {1, 2, "T17044 \u2193", {}},
    {3, 0, "T17046", {}},
    {3, 0, "T17046", {}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Caption);
    Form->SetGroupSort(Case.Command);
    EXPECT_EQ(Form->GroupSort(), Case.Sort);
    EXPECT_EQ(Form->GroupSortCaption(Case.Command), Case.Caption);
    if (!Case.Rows.isEmpty())
    {
      EXPECT_EQ(TreeRows(), Case.Rows);
    }
  }
  // With command 3 chosen last, command 0 has lost its arrow: a direction is marked just on the
  // sort in use.
  EXPECT_EQ(Form->GroupSortCaption(0), "T17043");
}

TEST_F(ContactsFormGroupsTest, HidingTheGroupsLeavesTheListAndComesBackWithTheSetting)
{
  AddContact("Ann");
  Open();
  ASSERT_TRUE(Form->GroupsVT->isVisible());
  Form->HideGroupAction->trigger();
  EXPECT_TRUE(Params::Contacts.HideGroup);
  EXPECT_FALSE(Form->GroupsVT->isVisible());
  EXPECT_TRUE(Form->ContactsVT->isVisible());
  // The setting lives in Params, not in the view, so the next view must start hidden with its
  // action ticked.
  Form.reset();
  Open();
  EXPECT_FALSE(Form->GroupsVT->isVisible());
  EXPECT_TRUE(Form->HideGroupAction->isChecked());
  Form->HideGroupAction->trigger();
  EXPECT_TRUE(Form->GroupsVT->isVisible());
}

TEST_F(ContactsFormGroupsTest, AGroupNameShowsTheFindTextMarkedAndTheAddRowOffersANewGroup)
{
  AddContact("Ann");
  AddGroup("Team");
  Open();
  // The rectangle is taken once and used for all the pictures, which are comparable because the
  // row stays in place during the find.
  const QRect Row = Form->GroupsVT->visualRect(Form->GroupsVT->Model().IndexOf(GroupRow("Team")));
  const auto Shot = [&] { return Form->GroupsVT->viewport()->grab(Row).toImage(); };
  const QImage Plain = Shot();
  Form->FindCB->setText("ea");
  WaitForFill();
  EXPECT_NE(Shot(), Plain) << "the find text is not marked in the group's name";
  Form->FindCB->setText("");
  WaitForFill();
  // The picture returns to the first one, so the difference above came from the find text and not
  // from focus or repainting.
  EXPECT_EQ(Shot(), Plain);

  int Added = 0;
  Form->OnAddGroup = [&] { ++Added; };
  const QRect End = Form->GroupsVT->visualRect(Form->GroupsVT->Model().IndexOf(GroupRow("T213")));
  QTest::mouseClick(Form->GroupsVT->viewport(), Qt::LeftButton, {}, End.center());
  ASSERT_TRUE(Form->AddNewGroupPM->isVisible());
  Form->AddNewGroupPM->actions().front()->trigger();
  // Triggering an action from code does not close its menu, so the popup is hidden by hand.
  Form->AddNewGroupPM->hide();
  EXPECT_EQ(Added, 1);
}

TEST_F(ContactsFormGroupsTest, ALinkInAGroupNameOpensOnlyWithCtrlHeld)
{
  AddContact("Ann");
  AddGroup("https://example.test/team");
  AddGroup("Plain");
  Open();
  QStringList Opened;
  // The hook records the name instead of opening it. It holds a reference to the local list, so it
  // is removed again before the test ends.
  SetShellOpenHook([&](const QString& Name) {
    Opened << Name;
    return true;
  });
  const auto RowCentre = [&](const QString& Text) {
    return Form->GroupsVT->visualRect(Form->GroupsVT->Model().IndexOf(GroupRow(Text))).center();
  };
  const QString Site = "https://example.test/team";
  EXPECT_EQ(Form->GroupLinkAt(*GroupRow(Site), RowCentre(Site)), Site);
  EXPECT_EQ(Form->GroupLinkAt(*GroupRow("Plain"), RowCentre("Plain")), "");
  EXPECT_EQ(Form->GroupLinkAt(*GroupRow("T237"), RowCentre("T237")), "");

  // The hand shows over the link and the add-group row only.
  const std::pair<const char*, Qt::CursorShape> Cursors[] = {
    {"https://example.test/team", Qt::PointingHandCursor}, {"Plain", Qt::ArrowCursor}, {"T213", Qt::PointingHandCursor}};
  for (const auto& [Row, Shape] : Cursors)
  {
    QTest::mouseMove(Form->GroupsVT->viewport(), RowCentre(Row));
    EXPECT_EQ(Form->GroupsVT->viewport()->cursor().shape(), Shape) << Row;
  }
  QTest::mouseClick(Form->GroupsVT->viewport(), Qt::LeftButton, {}, RowCentre(Site));
  EXPECT_TRUE(Opened.isEmpty());
  QTest::mouseClick(Form->GroupsVT->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(Site));
  QTest::mouseClick(Form->GroupsVT->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre("Plain"));
  SetShellOpenHook({});
  // Three clicks leave one entry: the plain click on the link and the Ctrl click on "Plain" add
  // nothing.
  EXPECT_EQ(Opened, QStringList({Site}));
}

TEST_F(ContactsFormGroupsTest, AGroupsHintShowsItsLinkOrItsWholeNameCutAndNothingWhileHintsAreOff)
{
  AddContact("Ann");
  const QString Long = "<b>Team</b> " + QString(1200, u'x');
  AddGroup(Long);
  AddGroup("https://example.test/team");
  Open();
  const auto Hint = [&](const QString& Text) {
    TTreeNode* Row = GroupRow(Text);
    return Form->GroupHint(*Row, Form->GroupsVT->visualRect(Form->GroupsVT->Model().IndexOf(Row)).center());
  };
  // The row shows the name without tags, so it is looked up that way. That text has 5 + 1200 =
  // 1205 characters; the hint is cut to MaxGroupHint, the three dots included.
  const QString Shown = Hint(TagTextToText(Long));
  EXPECT_EQ(Shown.size(), TContactsForm::MaxGroupHint);
  EXPECT_TRUE(Shown.startsWith("Team xxx")) << Shown.left(20).toStdString();
  EXPECT_TRUE(Shown.endsWith("...")) << Shown.right(5).toStdString();
  EXPECT_EQ(Hint("https://example.test/team"), "https://example.test/team");
  EXPECT_EQ(Hint("T237"), "");
  // Changed while the view is open: the option is read for each hint, not once at the start.
  Params::Options.DisableTooltips = true;
  EXPECT_EQ(Hint("https://example.test/team"), "");
}
