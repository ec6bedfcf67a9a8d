/*
 * Checks the membership dialog against a test vault, first for password entries and then, in a
 * derived fixture, for contacts. A test stores groups and memberships, opens the dialog with the
 * item's id, changes ticks by title and closes it with a button. What the dialog shows is read
 * from its tree through Row and Rows, while what was written is read by loading fresh lists from
 * the database, so the two can't be mistaken for each other.
 */
#include "relations/dialogs/MembershDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Account.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// The membership dialog of a password entry: the ticks show the stored membership and only OK
// writes them; groups are added, edited and deleted at once.
namespace
{
class MembershDialogTest : public ::testing::Test
{
protected:
  void Join(int64_t idGroup, int64_t idEntry)
  {
    // The group must already be stored, as the first item is used without a look at the count.
    // AddPassEntry alone is not enough: StorePassEntries writes the change.
    TPassGroupList groups(FVault.DB());
    groups.Load(QString::number(idGroup));
    groups.Items(0)->AddPassEntry(QString::number(idEntry));
    groups.Items(0)->StorePassEntries(false);
  }

  // The groups of the entry as stored, by title.
  QStringList StoredGroups(int64_t idEntry)
  {
    // A new list on each call, so the answer comes from the vault and not from objects the dialog
    // or Join worked on.
    TPassGroupList groups(FVault.DB());
    groups.LoadAll();
    QStringList titles;
    for (int i = 0; i < groups.Count(); ++i)
      if (groups.Items(i)->GetLoadedPassEntries().contains(QString::number(idEntry)))
        titles << groups.Items(i)->FSubject;
    // Sorted so that the result does not hang on the load order; expected lists must therefore be
    // alphabetical.
    titles.sort();
    return titles;
  }

  int64_t MembershipRows(int64_t idEntry)
  {
    // Counts the raw rows, where idContact also holds the ids of password entries. This finds rows
    // even for an entry that was never stored.
    return FVault.DB().ReadFieldAsInt64("select count(*) from Assignees where idContact=:P0", idEntry);
  }

  std::unique_ptr<TMembershDialog> Open(int64_t idItem)
  {
    auto dialog = std::make_unique<TMembershDialog>(nullptr, FVault.DB());
    // The id is set between construction and show(), so the dialog knows its item by the time it
    // appears.
    dialog->FidItem = QString::number(idItem);
    dialog->show();
    return dialog;
  }

  static TTreeNode* Row(TMembershDialog& dialog, const QString& title)
  {
    // The first node with that title wins, and null comes back when there is none. Callers pass
    // the result straight on, so the title has to exist in the tree.
    TTreeNode* found = nullptr;
    dialog.GroupsVT->Model().ForEachNode([&](TTreeNode& node) {
      if (!found && dialog.GroupsVT->Model().OnGetText(node, 1) == title)
        found = &node;
    });
    return found;
  }

  // The rows as "title:tick", children indented by a blank per level.
  static QStringList Rows(TMembershDialog& dialog)
  {
    QStringList rows;
    dialog.GroupsVT->Model().ForEachNode([&](TTreeNode& node) {
      int level = 0;
      // Stops at the tree's root, the node without a parent, which is not a row. For "Web" under
      // "Work" the loop counts Work and ends at the root, giving level 1 and the text " Web:x".
      for (const TTreeNode* up = node.Parent; up && up->Parent; up = up->Parent)
        ++level;
      rows << QString(level, u' ') + dialog.GroupsVT->Model().OnGetText(node, 1) + ":" +
                (dialog.Checked(&node) ? "x" : "-");
    });
    return rows;
  }

  // Members are built in this order and destroyed in reverse, so access state, clock and language
  // are in place for the vault's whole life.
  TScopedAccessState FAccessState;
  TTestClock FClock;
  TTestLanguage FLanguage{{233, 231, 228, 229, 235, 215, 245, 82, 81, 207, 237}};
  TModelTestVault FVault;
};

TEST_F(MembershDialogTest, TheTreeShowsEveryGroupUnderItsParentTickedWhereTheEntryIsAMember)
{
  const int64_t work = FVault.AddPassGroup("Work");
  FVault.AddPassGroup("Mail", work);
  const int64_t web = FVault.AddPassGroup("Web", work);
  FVault.AddPassGroup("Home");
  const int64_t entry = FVault.AddEntry("Bank");
  Join(web, entry);
  auto dialog = Open(entry);
  // Rows are sorted by title within each level: Home comes before Work although it was added last.
  EXPECT_EQ(Rows(*dialog), (QStringList{"Home:-", "Work:-", " Mail:-", " Web:x"}));
  EXPECT_TRUE(dialog->GroupsVT->isExpanded(dialog->GroupsVT->Model().IndexOf(Row(*dialog, "Work"))));
}

TEST_F(MembershDialogTest, OKWritesTheTicksAndCancelWritesNothing)
{
  const int64_t bank = FVault.AddPassGroup("Bank");
  const int64_t mail = FVault.AddPassGroup("Mail");
  FVault.AddPassGroup("Web");
  const int64_t entry = FVault.AddEntry("Account");
  Join(bank, entry);
  Join(mail, entry);

  struct TCase
  {
    const char* Name;
    QStringList Toggle;
    bool OK;
    QStringList Expected;
  };
  // The cases share one entry and build on each other, so their order matters. From Bank and Mail,
  // Cancel changes nothing; toggling Bank and Web leaves Mail and Web; toggling those two leaves
  // none.
  const TCase cases[] = {
    {"ticks changed, then Cancel", {"Bank", "Web"}, false, {"Bank", "Mail"}},
    {"a group added and one taken away", {"Bank", "Web"}, true, {"Mail", "Web"}},
    {"every group unticked", {"Mail", "Web"}, true, {}},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    auto dialog = Open(entry);
    for (const QString& title : c.Toggle)
      dialog->ToggleNode(Row(*dialog, title));
    (c.OK ? dialog->OKBtn : dialog->CancelBtn)->click();
    EXPECT_EQ(StoredGroups(entry), c.Expected);
  }
  // Asks the table itself, since unticking must remove the rows and not just make the groups stop
  // listing the entry.
  EXPECT_EQ(MembershipRows(entry), 0);
}

TEST_F(MembershDialogTest, OKWithoutAChangeStampsNoGroup)
{
  const int64_t bank = FVault.AddPassGroup("Bank");
  const int64_t entry = FVault.AddEntry("Account");
  Join(bank, entry);
  const auto stamp = [&] {
    TPassGroupList groups(FVault.DB());
    groups.Load(QString::number(bank));
    return groups.Items(0)->FLastChanged.Value();
  };
  const double before = stamp();
  // Without moving the clock, a group stored again could get the same stamp and the comparison
  // below would prove nothing.
  FClock.Advance(60000);
  auto dialog = Open(entry);
  dialog->OKBtn->click();
  EXPECT_EQ(stamp(), before);
  EXPECT_EQ(StoredGroups(entry), QStringList{"Bank"});
}

TEST_F(MembershDialogTest, AMouseClickInTheCheckColumnAndTheSpaceKeyToggleARow)
{
  FVault.AddPassGroup("Bank");
  const int64_t entry = FVault.AddEntry("Account");
  auto dialog = Open(entry);
  TTreeNode* bank = Row(*dialog, "Bank");
  // The rectangle is in viewport coordinates, so the clicks go to the viewport. One lands near the
  // right end of the title column, the other 4 pixels from the left edge, where the check is.
  const QRect row = dialog->GroupsVT->visualRect(dialog->GroupsVT->Model().IndexOf(bank, 1));
  QTest::mouseClick(dialog->GroupsVT->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 2, row.center().y()));
  EXPECT_FALSE(dialog->Checked(bank)) << "a click on the title selects only";
  QTest::mouseClick(dialog->GroupsVT->viewport(), Qt::LeftButton, {}, QPoint(4, row.center().y()));
  EXPECT_TRUE(dialog->Checked(bank));
  // The key acts on the current row. The click before left it ticked, so Space must untick it.
  dialog->GroupsVT->setCurrentIndex(dialog->GroupsVT->Model().IndexOf(bank));
  QTest::keyClick(dialog->GroupsVT, Qt::Key_Space);
  EXPECT_FALSE(dialog->Checked(bank));
}

TEST_F(MembershDialogTest, EditAndDeleteFollowTheFocusedAndSelectedRows)
{
  FVault.AddPassGroup("Bank");
  auto dialog = Open(FVault.AddEntry("Account"));
  TNodeTree& tree = *dialog->GroupsVT;
  // Clears the selection and the current row together, since one button follows the focus and the
  // other the selection.
  tree.selectionModel()->clear();
  EXPECT_FALSE(dialog->EditBtn->isEnabled());
  EXPECT_FALSE(dialog->DeleteBtn->isEnabled());
  tree.setCurrentIndex(tree.Model().IndexOf(Row(*dialog, "Bank")));
  EXPECT_TRUE(dialog->EditBtn->isEnabled());
  EXPECT_TRUE(dialog->DeleteBtn->isEnabled());
}

TEST_F(MembershDialogTest, AGroupAddedFromTheDialogStaysAndAnAddCancelledLeavesNothing)
{
  FVault.AddPassGroup("Bank");
  const int64_t entry = FVault.AddEntry("Account");
  bool answer = false;
  int64_t asked = 0;
  // Takes the place of the group editor: it notes the id it is asked to edit and, when answer is
  // true, stores a group under that very id. Returning false plays a cancelled editor.
  TMembershDialog::EditItemModal = [&](int64_t id) {
    asked = id;
    if (answer)
    {
      TPassGroupList groups(FVault.DB());
      TPassGroup* group = groups.AddNew();
      group->SetidItem(id);
      group->SetTitle("Shop");
      group->Store(false);
    }
    return answer;
  };
  auto dialog = Open(entry);
  dialog->AddBtn->click();
  EXPECT_NE(asked, 0);
  EXPECT_EQ(Rows(*dialog), QStringList{"Bank:-"});
  // The dialog had already made an id for the new group, yet after the cancel Bank is still the
  // one group in the vault.
  EXPECT_EQ(FVault.DB().ReadFieldAsInt64("select count(*) from PassGroupEditView"), 1);

  answer = true;
  dialog->AddBtn->click();
  EXPECT_EQ(Rows(*dialog), (QStringList{"Bank:-", "Shop:-"}));
  EXPECT_EQ(dialog->GroupsVT->FocusedNode(), Row(*dialog, "Shop"));
  dialog->CancelBtn->click();
  // Cancel drops the ticks but not the group, which was stored when it was added: Bank and Shop
  // make 2.
  EXPECT_EQ(FVault.DB().ReadFieldAsInt64("select count(*) from PassGroupEditView"), 2);
  // The hook belongs to the class and holds references to this test's locals, so it must be
  // cleared before they go out of scope.
  TMembershDialog::EditItemModal = nullptr;
}

TEST_F(MembershDialogTest, DeletingAsksOrWarnsByTheReadOnlyGroupsOfTheSelection)
{
  // Work holds Mail, which may be read-only, and Web.
  struct TCase
  {
    const char* Name;
    bool MailReadOnly;
    QString Selected;
    int Answer;
    int ShownText;
    QStringList Left;
  };
  // The text depends on the selected groups with those below them: 235 when all can go, 245 when
  // some are read-only, 215 when none can go. With Mail read-only, deleting Work removes Web, but
  // Work stays because it still holds Mail.
  const TCase cases[] = {
    {"all deletable, Yes", false, "Work", IDYES, 235, {}},
    {"all deletable, No", false, "Work", IDNO, 235, {"Work", "Mail", "Web"}},
    {"a read-only group below, the rest deleted", true, "Work", IDYES, 245, {"Work", "Mail"}},
    {"a read-only group below, No", true, "Work", IDNO, 245, {"Work", "Mail", "Web"}},
    {"nothing deletable", true, "Mail", IDOK, 215, {"Work", "Mail", "Web"}},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // A new prompt for each case, so that one message in it means one message from this case.
    TTestPrompt prompt;
    // Removes what the case before left behind; otherwise its groups would turn up among the rows
    // and titles would be found twice.
    FVault.DB().ExecWriteSQL(1, "delete from PassGroups", false);
    const int64_t work = FVault.AddPassGroup("Work");
    const int64_t mail = FVault.AddPassGroup("Mail", work);
    FVault.AddPassGroup("Web", work);
    if (c.MailReadOnly)
    {
      TPassGroupList groups(FVault.DB());
      groups.Load(QString::number(mail));
      groups.Items(0)->SetStatusReadOnly(true);
      groups.Items(0)->Store(false);
    }
    const int64_t entry = FVault.AddEntry("Account");
    auto dialog = Open(entry);
    dialog->GroupsVT->selectionModel()->select(dialog->GroupsVT->Model().IndexOf(Row(*dialog, c.Selected)),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    prompt.MessageAnswers = {c.Answer};
    dialog->DeleteBtnClick(true);
    ASSERT_EQ(prompt.Messages.size(), 1);
    EXPECT_EQ(prompt.Messages[0], GetLangStr(c.ShownText));
    QStringList left;
    // Cuts a row down to its title: " Mail:-" is trimmed to "Mail:-" and then cut at the colon to
    // "Mail".
    for (const QString& row : Rows(*dialog))
      left << row.trimmed().section(u':', 0, 0);
    EXPECT_EQ(left, c.Left);
  }
}

// In English, as the user sees it, with groups three levels deep.
// Run with QT_SCALE_FACTOR=1.5 for the scaled look (its own file).
TEST(MembershDialogLook, AnEntryInTwoOfSixGroups)
{
  // Not built on the fixture, whose test language would replace the real texts that InitLang loads
  // here.
  SettingsSandbox sandbox;
  ASSERT_TRUE(InitLang());
  TScopedAccessState accessState;
  TModelTestVault vault;
  const int64_t work = vault.AddPassGroup("Work");
  vault.AddPassGroup("Mail", work);
  const int64_t web = vault.AddPassGroup("Web", work);
  const int64_t shops = vault.AddPassGroup("Shops", web);
  vault.AddPassGroup("Books", shops);
  vault.AddPassGroup("Home");
  const int64_t entry = vault.AddEntry("Bank");
  for (const int64_t group : {work, shops})
  {
    TPassGroupList groups(vault.DB());
    groups.Load(QString::number(group));
    groups.Items(0)->AddPassEntry(QString::number(entry));
    groups.Items(0)->StorePassEntries(false);
  }
  TMembershDialog dialog(nullptr, vault.DB());
  dialog.FidItem = QString::number(entry);
  dialog.show();
  dialog.resize(320, 300);
  QApplication::processEvents();
  const qreal scale = dialog.devicePixelRatioF();
  EXPECT_TRUE(dialog.grab().save(
    ArtifactPath(scale == 1 ? QString("membership-dialog.png") : QString("membership-dialog@%1x.png").arg(scale))));
}

TEST_F(MembershDialogTest, ANewEntryCancelledAfterItsMembershipDialogLeavesNoMembershipRow)
{
  FVault.AddPassGroup("Bank");
  const int64_t stored = FVault.AddEntry("Stored");
  // An id with no entry stored under it, as a new entry has while its window is still open.
  const int64_t unstored = CreateID(itPassEntry);
  for (const int64_t entry : {stored, unstored})
  {
    auto dialog = Open(entry);
    dialog->ToggleNode(Row(*dialog, "Bank"));
    dialog->OKBtn->click();
    // OK writes the membership for either id, so there is a row to remove in both rounds and the
    // counts below mean something.
    ASSERT_EQ(MembershipRows(entry), 1);
    // The entry window is cancelled.
    DeleteUnstoredMembership(FVault.DB(), entry);
  }
  EXPECT_EQ(MembershipRows(stored), 1);
  EXPECT_EQ(MembershipRows(unstored), 0);
  EXPECT_EQ(StoredGroups(stored), QStringList{"Bank"});
}
}

// The contact variant: a contact belongs to one account (or to the collected addresses), and
// only that account's groups can hold it.
namespace
{
class ContactMembershDialogTest : public MembershDialogTest
{
protected:
  void SetUp() override
  {
    TAccountList accounts(FVault.DB(), itContact);
    // The accounts already there are loaded first, so Cloud is added beside them as account 2.
    // Family goes to account 1 and Team to account 2 below.
    accounts.Load();
    TAccount* cloud = accounts.AddNew();
    cloud->FidAccount = 2;
    cloud->SetName("Cloud");
    accounts.Store(false);
    TContactList groups(FVault.DB(), 0, false, true);
    for (const auto& [name, account] : {std::pair<const char*, int32_t>{"Family", 1}, {"Team", 2}})
    {
      auto* group = static_cast<TContactGroup*>(groups.AddNew());
      group->SetFieldByID(ContactField::GroupName, name);
      group->SetidAccount(account);
    }
    groups.Store(false);
    TContact* anna = FContacts.AddNew();
    anna->SetFieldByID(ContactField::FirstName, "Anna");
    anna->Store(false);
  }

  // The live object in FContacts, not a copy from the vault: the dialog works on it and the tests
  // read its stamp from it.
  TContact& Anna() { return *FContacts.Items(0); }

  std::unique_ptr<TMembershDialog> OpenContact(bool collected)
  {
    auto dialog = std::make_unique<TMembershDialog>(nullptr, FVault.DB());
    dialog->FidItem = QString::number(Anna().GetidItem());
    // Beyond the item id, the contact variant needs the type, the account, the contact itself and
    // the collected flag, all set before show().
    dialog->FItemType = itContact;
    dialog->FidAccount = Anna().GetidAccount();
    dialog->FContact = &Anna();
    dialog->FCollectedAdr = collected;
    dialog->show();
    return dialog;
  }

  QStringList StoredContactGroups()
  {
    TContactList groups(FVault.DB(), 0, false, true);
    groups.LoadAll();
    QStringList names;
    for (int i = 0; i < groups.Count(); ++i)
      if (static_cast<TContactGroup*>(groups.Get(i))->GetLoadedContacts().contains(QString::number(Anna().GetidItem())))
        names << groups.Get(i)->FSubject;
    return names;
  }

  // Built after the base fixture's members, so FVault is ready for it, and destroyed before them.
  TContactList FContacts{FVault.DB()};
};

TEST_F(ContactMembershDialogTest, TheTicksOfAContactStayWithinItsOneAccount)
{
  auto dialog = OpenContact(false);
  const QString local = GetLangStr(237);
  EXPECT_EQ(Rows(*dialog), (QStringList{local + ":x", " Family:-", "Cloud:-", " Team:-"}));
  dialog->ToggleNode(Row(*dialog, local));
  EXPECT_TRUE(dialog->Checked(Row(*dialog, local))) << "the only account ticked stays ticked";
  dialog->ToggleNode(Row(*dialog, "Family"));
  dialog->ToggleNode(Row(*dialog, "Team"));
  // Ticking Team moves the contact to Cloud: the local account and Family, ticked just before,
  // both lose their ticks.
  EXPECT_EQ(Rows(*dialog), (QStringList{local + ":-", " Family:-", "Cloud:x", " Team:x"}));
  dialog->OKBtnClick();
  // The dialog hands the chosen account back in the field it was given it in.
  EXPECT_EQ(dialog->FidAccount, 2);
  EXPECT_EQ(StoredContactGroups(), QStringList{"Team"});
}

TEST_F(ContactMembershDialogTest, TheCollectedAddressesRowComesBackAsTheFlagAndStampsTheContactWhenItChanged)
{
  struct TCase
  {
    const char* Name;
    bool TickCloud;
    bool ExpectedCollected;
    bool ExpectedStamped;
  };
  const TCase cases[] = {
    {"left as it was", false, true, false},
    {"moved to an account", true, false, true},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    const double before = Anna().FLastChanged.Value();
    FClock.Advance(60000);
    bool collected = true;
    // Set up before EditMembership is called, because that call returns only after the dialog was
    // answered.
    WhenShown<TMembershDialog>([&](TMembershDialog* dialog) {
      EXPECT_TRUE(dialog->Checked(Row(*dialog, GetLangStr(207))));
      if (c.TickCloud)
        dialog->ToggleNode(Row(*dialog, "Cloud"));
      dialog->OKBtn->click();
    });
    ASSERT_TRUE(EditMembership(nullptr, FVault.DB(), Anna(), collected));
    // The flag goes in as true and comes back through the same variable, false once Cloud was
    // ticked. The advanced clock makes a new stamp differ from the one noted before.
    EXPECT_EQ(collected, c.ExpectedCollected);
    EXPECT_EQ(Anna().FLastChanged.Value() != before, c.ExpectedStamped);
  }
}
}
