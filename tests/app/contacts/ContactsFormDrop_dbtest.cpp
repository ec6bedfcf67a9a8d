/*
 * Tests dragging in the contacts form without a mouse, by calling its drag-over and drop handlers
 * directly. Data is stored first, then the form is opened, a row is focused, the dragged rows are
 * selected, and the handlers judge and carry out the drop on that selection. Results are read from
 * the database or from a form opened again, and from the rows shown. IDs maps names to ids for
 * contacts and groups alike, so a name may be used only once in a test. Rows with fixed texts go
 * by number: T237 is the default account, T207 the collected addresses, T213 the add-group row.
 */
#include "ContactsFormFixture.h"

#include "TestPrompt.h"
#include "model/views/ContactView.h"
#include "model/views/GroupView.h"

#include <QItemSelectionModel>

// Dragging in the contacts view's groups tree: contacts onto groups, accounts and the collected
// addresses, and groups moved among themselves.

namespace
{
class ContactsFormDropTest : public ContactsFormTest
{
protected:
  // Replaces the selection with the contacts named. Kind is tested before the casts, since the
  // list also has a row that is no contact. A name that is not listed selects nothing and raises
  // no error.
  void SelectContacts(const QStringList& Names)
  {
    QItemSelectionModel& Selection = *Form->ContactsVT->selectionModel();
    Selection.clearSelection();
    for (const auto& Node : Form->ContactsVT->Model().Root().Children)
      if (Node->Kind == 0 && Names.contains(static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(1)))
        Selection.select(Form->ContactsVT->Model().IndexOf(Node.get()),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Focuses the first row and selects the others too.
  void SelectGroupRows(const QStringList& Texts)
  {
    QItemSelectionModel& Selection = *Form->GroupsVT->selectionModel();
    // While the selection model's signals are blocked, the form does not react to the single
    // steps; it meets the finished selection when a handler reads it.
    const QSignalBlocker Blocker(Selection);
    Selection.clearSelection();
    for (const QString& Text : Texts)
    {
      TTreeNode* Row = GroupRow(Text);
      ASSERT_NE(Row, nullptr) << Text.toStdString();
      const QModelIndex Index = Form->GroupsVT->Model().IndexOf(Row);
      // Only the first row becomes the current one. The others are added with Select, which leaves
      // the rows already selected as they are.
      if (Text == Texts.front())
        Selection.setCurrentIndex(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      else
        Selection.select(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Translates the group's member ids back into names through IDs, so a member whose id is not in
  // IDs is left out of the result.
  QStringList Members(const QString& Group)
  {
    TContactList Groups(DB(), 0, false, true);
    Groups.LoadAll();
    auto* Found = static_cast<TContactGroup*>(Groups.FindItem(IDs.at(Group)));
    QStringList Names;
    for (const QString& ID : Found->GetLoadedContacts())
      for (const auto& [Name, id] : IDs)
        if (QString::number(id) == ID)
          Names << Name;
    Names.sort();
    return Names;
  }
  // Asks the database directly, so the answer does not depend on what the form or a list has
  // loaded.
  int32_t AccountOf(const QString& Name)
  {
    return DB().ReadFieldAsInteger(QStringLiteral("select idAccount from ContactEditView where idContact=:P0"),
                                   IDs.at(Name));
  }
  // Gives 1 for a collected address and 0 for an ordinary contact.
  int32_t CollAdrOf(const QString& Name)
  {
    return DB().ReadFieldAsInteger(QStringLiteral("select CollAdr from ContactEditView where idContact=:P0"),
                                   IDs.at(Name));
  }
  // The third argument makes this a list of collected addresses. The new id goes into IDs, so that
  // the other helpers find the address by its name.
  int64_t AddCollected(const QString& Name)
  {
    TContactList Collected(DB(), 0, true);
    TContact* Address = Collected.AddNew();
    Address->SetFieldByID(1, Name);
    Address->Store(false);
    return IDs[Name] = Address->GetidItem();
  }
  // Follows the order of a real drag: the target must accept the contacts before they are dropped.
  // The wait lets the list refill, so that callers can check the rows shown.
  void Drop(const QString& Target, bool Copy)
  {
    TTreeNode* Row = GroupRow(Target);
    ASSERT_NE(Row, nullptr) << Target.toStdString();
    ASSERT_TRUE(Form->GroupsVTDragOver(Form->ContactsVT, Row, dmOnNode));
    Form->DropContacts(Row, Copy);
    WaitForFill();
  }
};
}

// One drop of Ann and Bob out of group A. InA and InTarget are the members expected afterwards, in
// alphabetical order, and Account is the one Ann and Bob must end up in.
struct TContactDropCase
{
  const char* Name;
  const char* Target;
  bool Copy;
  QStringList InA;
  QStringList InTarget;
  int32_t Account;
};

class ContactsFormContactDropTest : public ContactsFormDropTest, public ::testing::WithParamInterface<TContactDropCase>
{
};

// Cyd is in group A too but is not dragged, so she must keep both her group and account 1 in every
// case.
TEST_P(ContactsFormContactDropTest, ContactsDroppedOnAGroupMoveOrWithCtrlCopyAndTakeTheGroupsAccount)
{
  const TContactDropCase& Case = GetParam();
  AddAccount(2, "Other");
  AddContact("Ann");
  AddContact("Bob");
  AddContact("Cyd");
  AddContact("Zed", 2);
  AddGroup("A", 1, 0, {"Ann", "Bob", "Cyd"});
  AddGroup("B");
  AddGroup("Far", 2);
  Open();
  // Group A is focused before the selection is made, because it is the group a move takes the
  // contacts out of.
  FocusGroupRow("A");
  SelectContacts({"Ann", "Bob"});
  Drop(Case.Target, Case.Copy);
  EXPECT_EQ(Members("A"), Case.InA);
  EXPECT_EQ(Members(Case.Target), Case.InTarget);
  EXPECT_EQ(AccountOf("Ann"), Case.Account);
  EXPECT_EQ(AccountOf("Bob"), Case.Account);
  EXPECT_EQ(AccountOf("Cyd"), 1);
  // The list shows what the group now holds.
  EXPECT_EQ(ShownNames(), Case.InA);
}

// A move to B leaves Cyd alone in A; a copy leaves all three there and still gives B Ann and Bob.
// Far belongs to account 2, so that move also changes the account of both from 1 to 2. The last
// argument names the tests, and GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Drops, ContactsFormContactDropTest,
                         ::testing::Values(TContactDropCase{"Move", "B", false, {"Cyd"}, {"Ann", "Bob"}, 1},
                                           TContactDropCase{"CtrlCopies", "B", true, {"Ann", "Bob", "Cyd"}, {"Ann", "Bob"}, 1},
                                           TContactDropCase{"OtherAccount", "Far", false, {"Cyd"}, {"Ann", "Bob"}, 2}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Goes both ways: two contacts become collected addresses, then a collected address becomes a
// contact of another account's group.
TEST_F(ContactsFormDropTest, ContactsCrossIntoAndOutOfTheCollectedAddresses)
{
  // Set before Open, as in each test here that uses the T207 row.
  Params::Options.EnabledModules[Params::mMail] = true;
  AddAccount(2, "Other");
  AddContact("Ann");
  AddContact("Bob");
  AddContact("Zed", 2);
  AddCollected("from@mail.test");
  AddGroup("Far", 2);
  Open();
  SelectContacts({"Ann", "Bob"});
  Drop("T207", false);
  EXPECT_EQ(CollAdrOf("Ann"), 1);
  EXPECT_EQ(CollAdrOf("Bob"), 1);
  // Nothing is left to show: Ann and Bob have crossed over, and Zed belongs to the other account.
  EXPECT_EQ(ShownNames(), QStringList());

  FocusGroupRow("T207");
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Bob", "from@mail.test"}));
  SelectContacts({"from@mail.test"});
  Drop("Far", false);
  // One drop has three effects: the address stops being a collected one, takes account 2 from the
  // group, and becomes the group's member.
  EXPECT_EQ(CollAdrOf("from@mail.test"), 0);
  EXPECT_EQ(AccountOf("from@mail.test"), 2);
  EXPECT_EQ(Members("Far"), QStringList({"from@mail.test"}));
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Bob"}));
}

// Rod is read-only. A drop that would change his side or his account leaves both as they are and
// gives a message, while what is dragged with him still moves.
TEST_F(ContactsFormDropTest, AReadOnlyContactStaysOnItsSideAndInItsAccountAndTheUserIsTold)
{
  Params::Options.EnabledModules[Params::mMail] = true;
  TTestPrompt Prompt;
  AddAccount(2, "Other");
  AddContact("Ann");
  AddContact("Rod");
  AddContact("Zed", 2);
  AddGroup("Far", 2);
  AddCollected("from@mail.test");
  {
    // Stored before Open, so that the form loads Rod as read-only.
    TContactList Contacts(DB());
    Contacts.Load(QString::number(IDs.at("Rod")));
    Contacts.Items(0)->SetStatusReadOnly(true);
    Contacts.Items(0)->Store(false);
  }
  Open();
  SelectContacts({"Ann", "Rod"});
  Drop("T207", false);
  EXPECT_EQ(CollAdrOf("Ann"), 1);
  EXPECT_EQ(CollAdrOf("Rod"), 0);
  // Two contacts were dropped, but only Rod was held back, and that gives a single message.
  EXPECT_EQ(Prompt.Messages, QStringList({"R1"}));

  // Onto a group of another account it joins the group but keeps its account.
  SelectContacts({"Rod"});
  Drop("Far", false);
  EXPECT_EQ(AccountOf("Rod"), 1);
  EXPECT_EQ(Members("Far"), QStringList({"Rod"}));
  EXPECT_EQ(Prompt.Messages, QStringList({"R1", "R1"}));

  // A read-only contact that goes nowhere it cannot go is no news.
  FocusGroupRow("T237");
  SelectContacts({"Rod"});
  Drop("T237", false);
  // Still the two messages from before: Rod already belongs to this account, so nothing was
  // refused.
  EXPECT_EQ(Prompt.Messages.size(), 2);
}

// Only asks whether a drop would be accepted; nothing is dropped.
TEST_F(ContactsFormDropTest, ContactsLandOnRowsOnlyAndNeverOnTheAddGroupRow)
{
  AddContact("Ann");
  AddGroup("B");
  Open();
  SelectContacts({"Ann"});
  TTreeNode* Group = GroupRow("B");
  const std::vector<TDropMode> Refused = {dmAbove, dmBelow, dmNowhere};
  for (const TDropMode Mode : Refused)
    EXPECT_FALSE(Form->GroupsVTDragOver(Form->ContactsVT, Group, Mode)) << int(Mode);
  EXPECT_FALSE(Form->GroupsVTDragOver(Form->ContactsVT, GroupRow("T213"), dmOnNode));
  // A null row stands for a place with no row under the pointer.
  EXPECT_FALSE(Form->GroupsVTDragOver(Form->ContactsVT, nullptr, dmOnNode));
  // The same group accepts the contacts on its row, so the refusals above come from the drop mode
  // alone.
  EXPECT_TRUE(Form->GroupsVTDragOver(Form->ContactsVT, Group, dmOnNode));
}

// Sort is the sort field expected after the drop. Rows is the whole tree as text, with two spaces
// for each level.
struct TGroupDropCase
{
  const char* Name;
  TDropMode Mode;
  const char* Target;
  int32_t Sort;
  QStringList Rows;
};

class ContactsFormGroupDropTest : public ContactsFormDropTest, public ::testing::WithParamInterface<TGroupDropCase>
{
};

// Drops Cat in three ways around Ada, then opens the form anew to see what was stored.
TEST_P(ContactsFormGroupDropTest, GroupsDroppedBesideARowTurnTheSortManualAndOnARowKeepIt)
{
  const TGroupDropCase& Case = GetParam();
  // Added out of alphabetical order, so that the order of the names cannot be mistaken for the
  // order of adding.
  AddGroup("Cat");
  AddGroup("Bea");
  const int64_t Ada = AddGroup("Ada");
  AddGroup("Abe", 1, Ada);
  Open();
  FocusGroupRow("Cat");
  ASSERT_TRUE(Form->GroupsVTDragOver(Form->GroupsVT, GroupRow(Case.Target), Case.Mode));
  Form->GroupsVTDragDrop(Case.Mode, GroupRow(Case.Target));
  EXPECT_EQ(Form->GrView().GetSortField(), Case.Sort);
  // What was stored comes back in a new view.
  Form.reset();
  Open();
  Form->GroupsVT->expandAll();
  EXPECT_EQ(TreeRows(), Case.Rows);
}

// By name the groups stand as Ada, Bea, Cat. Above Ada gives Cat, Ada, Bea; below her gives Ada,
// Cat, Bea, with Ada's sub-group Abe staying under her. Both need the manual order, sort field 0.
// On Ada's row Cat becomes her sub-group after Abe, and the sort field is 3.
INSTANTIATE_TEST_SUITE_P(
  Drops, ContactsFormGroupDropTest,
  ::testing::Values(TGroupDropCase{"Above", dmAbove, "Ada", 0, {"T237", "  Cat", "  Ada", "    Abe", "  Bea", "+"}},
                    TGroupDropCase{"Below", dmBelow, "Ada", 0, {"T237", "  Ada", "    Abe", "  Cat", "  Bea", "+"}},
                    TGroupDropCase{"OnRow", dmOnNode, "Ada", 3, {"T237", "  Ada", "    Abe", "    Cat", "  Bea", "+"}}),
  [](const auto& Info) { return std::string(Info.param.Name); });

// Tries each forbidden drop through the drag-over handler only, so the tree stays the same for all
// cases.
TEST_F(ContactsFormDropTest, DropsThatWouldLoseTheTreeAreRefused)
{
  Params::Options.EnabledModules[Params::mMail] = true;
  AddAccount(2, "Other");
  AddContact("Ann", 2);
  const int64_t Ada = AddGroup("Ada");
  AddGroup("Abe", 1, Ada);
  AddGroup("Bea");
  AddCollected("from@mail.test");
  Open();
  Form->GroupsVT->expandAll();
  struct TCase
  {
    QStringList Selected;
    TDropMode Mode;
    const char* Target;
  };
  // Abe is Ada's sub-group, so Ada on Abe or beside him would put her beneath herself. An account
  // in the selection refuses the drag, even together with a group that could go. The collected
  // addresses and the add-group row take no groups.
  const TCase Cases[] = {
    {{"Ada"}, dmOnNode, "Abe"},
    {{"Ada"}, dmAbove, "Abe"},
    {{"Bea", "T237"}, dmOnNode, "Ada"},
    {{"Bea"}, dmOnNode, "T207"},
    {{"Other"}, dmAbove, "T237"},
    {{"Bea"}, dmOnNode, "T213"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Selected.join(u',').toStdString() + " on " + Case.Target);
    // Selected anew in every round, because the handler gets only the tree as its source and
    // judges the tree's selection.
    SelectGroupRows(Case.Selected);
    EXPECT_FALSE(Form->GroupsVTDragOver(Form->GroupsVT, GroupRow(Case.Target), Case.Mode));
  }
  // The same drag without the default account goes.
  SelectGroupRows({"Bea"});
  EXPECT_TRUE(Form->GroupsVTDragOver(Form->GroupsVT, GroupRow("Ada"), dmOnNode));
  EXPECT_TRUE(Form->GroupsVTDragOver(Form->GroupsVT, GroupRow("Other"), dmOnNode));
}

// Only Ada is dragged. Abe must follow her to the other account and stay her sub-group.
TEST_F(ContactsFormDropTest, AGroupDroppedOnAnotherAccountTakesItsSubgroupsAlong)
{
  AddAccount(2, "Other");
  AddContact("Ann", 2);
  const int64_t Ada = AddGroup("Ada");
  AddGroup("Abe", 1, Ada);
  Open();
  FocusGroupRow("Ada");
  Form->GroupsVTDragDrop(dmOnNode, GroupRow("Other"));
  // The form is built again, so the rows compared below come from the database and not from the
  // tree that took the drop.
  Form.reset();
  Open();
  Form->GroupsVT->expandAll();
  EXPECT_EQ(TreeRows(), QStringList({"T237", "Other", "  Ada", "    Abe", "+"}));
}

// Groups A and B hold the same four contacts, so a change of order that reached beyond A would
// show in B.
TEST_F(ContactsFormDropTest, ContactsMovedWithinAGroupPutItInManualOrderAndOtherGroupsKeepTheirs)
{
  for (const char* Name : {"Ada", "Bea", "Cid", "Dan"})
    AddContact(Name);
  AddGroup("A", 1, 0, {"Ada", "Bea", "Cid", "Dan"});
  AddGroup("B", 1, 0, {"Ada", "Bea", "Cid", "Dan"});
  Open();
  FocusGroupRow("A");
  // Looks the node up at every call instead of keeping it, since a refill may replace the list's
  // nodes.
  const auto Row = [this](const QString& Name) {
    return Form->ContactsVT->Model().FindNode(IDs.at(Name));
  };
  // Below the new-contact row, or nowhere, nothing moves.
  SelectContacts({"Cid", "Dan"});
  EXPECT_FALSE(Form->ContactsVTDragDrop(dmBelow, Form->ContactsVT->Model().Root().Children.front().get()));
  EXPECT_FALSE(Form->ContactsVTDragDrop(dmNowhere, nullptr));
  EXPECT_EQ(ShownNames(), QStringList({"Ada", "Bea", "Cid", "Dan"}));

  // Dropped on a contact's row: above it.
  EXPECT_TRUE(Form->ContactsVTDragDrop(dmOnNode, Row("Ada")));
  // Ada, Bea, Cid, Dan turns into Cid, Dan, Ada, Bea: the dragged contacts land above Ada and keep
  // their order among themselves.
  EXPECT_EQ(ShownNames(), QStringList({"Cid", "Dan", "Ada", "Bea"}));
  // The single sort field "0" stands for the manual order.
  EXPECT_EQ(Form->ContView().GetSortFields(), QStringList({"0"}));
  // A refill keeps the order, and so does the view opened again.
  FocusGroupRow("B");
  EXPECT_EQ(ShownNames(), QStringList({"Ada", "Bea", "Cid", "Dan"}));
  FocusGroupRow("A");
  EXPECT_EQ(ShownNames(), QStringList({"Cid", "Dan", "Ada", "Bea"}));
  Form.reset();
  // These flags belong to the class and not to one form, so they outlast the reset; they are
  // raised before the new form opens.
  TContactsForm::ContactsChanged = TContactsForm::GroupsChanged = TContactsForm::FieldsChanged = true;
  Open();
  FocusGroupRow("A");
  EXPECT_EQ(ShownNames(), QStringList({"Cid", "Dan", "Ada", "Bea"}));
  FocusGroupRow("B");
  EXPECT_EQ(ShownNames(), QStringList({"Ada", "Bea", "Cid", "Dan"}));
  // The manual sort belongs to group A alone: with B focused, the view still has its other sort
  // fields.
  EXPECT_NE(Form->ContView().GetSortFields(), QStringList({"0"}));
}
