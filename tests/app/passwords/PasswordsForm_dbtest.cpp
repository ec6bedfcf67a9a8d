#include "app/passwords/PasswordsForm.h"
#include "controls/SearchEdit.h"

#include "app/passwords/DateRangeDialog.h"
#include "app/passwords/PassEntryFilter.h"
#include "app/passwords/PassFindFilters.h"

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "foundation/core/Status.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "controls/VTEditors.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/crypto/PassGenerator.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/UndoStack.h"
#include "model/items/ItemUtils.h"
#include "model/types/ItemCounts.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"
#include "sync/threads/SyncThread.h"

#include <QApplication>
#include <QAction>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <utility>
#include <QToolButton>
#include <QPushButton>
#include <QHeaderView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
const QString Bullets = QString(8, QChar(0x2022));

bool HasAny(const QString& Text, const QString& Set)
{
  return std::any_of(Text.begin(), Text.end(), [&](QChar c) { return Set.contains(c); });
}

// A vault of three nested groups (Work > Projects > Secret) and five entries: Work holds A, B
// and C, Projects C and D, Secret E; the title sorts them A to E.
class PasswordsFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    Params::Passwords.VerticalSplit = true;
    Params::Passwords.VertEntryMode = false;  // the table, right of it the preview
    TPassEntryList Entries(DB());
    for (const char* Title : {"A", "B", "C", "D", "E"})
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(PassField::Title, Title);
      Entry->SetFieldByID(PassField::UserName, QStringLiteral("user-") + Title);
      Entry->SetFieldByID(PassField::Password, QStringLiteral("pw-") + Title);
      Entry->Store(false);
      Entry_[Title] = Entry->FidItem;
    }
    TPassGroupList Groups(DB());
    int64_t Parent = 0;
    for (const char* Title : {"Work", "Projects", "Secret"})
    {
      TPassGroup* Group = Groups.AddNew();
      Group->SetTitle(Title);
      Group->SetidParent(Parent);
      Group->SetExpanded(true);
      Group->Store(false);
      Parent = Group->FidItem;
      Group_[Title] = Parent;
    }
    SetMembers("Work", {"A", "B", "C"});
    SetMembers("Projects", {"C", "D"});
    SetMembers("Secret", {"E"});
    Form = std::make_unique<TPasswordsForm>(DB());
    Form->resize(1000, 520);
    Form->show();
    Form->UpdateData();
  }
  void TearDown() override
  {
    Form.reset();
    // As the program closes a vault: what the views share of it goes with it.
    TDBEvents::DoEvent(dbeAfterClose);
  }

  TDB& DB() { return Vault.DB(); }
  void SetMembers(const char* Group, std::initializer_list<const char*> Entries)
  {
    TPassGroupList Groups(DB());
    Groups.Load(QString::number(Group_[Group]));
    QStringList IDs;
    for (const char* Entry : Entries)
      IDs << QString::number(Entry_[Entry]);
    Groups.Items(0)->SetPassEntries(IDs);
  }
  int MemberRows(const char* Group, const char* Entry)
  {
    return DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from Assignees where idTask=%1 and idContact=:P0").arg(Group_[Group]),
      Entry_[Entry]);
  }
  // Changes made by another connection to the vault, as another program's would be.
  void InAnotherConnection(const std::function<void(TPassEntryList& Entries)>& Change)
  {
    TDB Other;
    Other.DBParams() = DB().DBParams();
    Other.Open(DB().DatabaseName());
    {
      TPassEntryList Entries(Other);
      Change(Entries);
    }
    Other.Close();
  }
  TTreeNode* GroupNode(const char* Title) { return VTFindNode(*Form->GroupsVT, Group_[Title]); }
  void FocusGroup(TTreeNode* Node)
  {
    Form->GroupsVT->selectionModel()->setCurrentIndex(Form->GroupsVT->Model().IndexOf(Node),
                                                      QItemSelectionModel::ClearAndSelect);
  }
  // Status gets what the form puts in the status bar's panel of the item counts.
  void WatchItemsCount(QString& Status)
  {
    Form->OnStatusText = [&Status](int Panel, const QString& Text) {
      if (Panel == 1)
        Status = Text;
    };
  }
  // The titles of the entry rows in list order.
  QStringList ShownTitles()
  {
    QStringList Titles;
    for (const auto& Node : Form->PassEntriesVT->Model().Root().Children)
      if (Node->Kind == 0)
        Titles << static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(PassField::Title);
    return Titles;
  }
  // Lets the window's events run until the list shows Expected, or 10 s have passed.
  void WaitUntilShown(const QStringList& Expected)
  {
    QElapsedTimer Waited;
    Waited.start();
    while (ShownTitles() != Expected && Waited.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  void StoreNote(const char* Title, const QString& HTML)
  {
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(Entry_[Title]));
    Entries.Items(0)->SetFieldByIDHTML(PassField::Notes, HTML);
    Entries.Items(0)->Store(false);
  }
  void SelectEntries(std::initializer_list<const char*> Titles)
  {
    auto* Selection = Form->PassEntriesVT->selectionModel();
    Selection->clearSelection();
    for (const char* Title : Titles)
      Selection->select(Form->PassEntriesVT->Model().IndexOf(VTFindNode(*Form->PassEntriesVT, Entry_[Title])),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  SettingsSandbox Sandbox;
  TScopedAccessState AccessState;
  TModelTestVault Vault;
  std::map<QString, int64_t> Entry_;
  std::map<QString, int64_t> Group_;
  std::unique_ptr<TPasswordsForm> Form;
};
}

TEST_F(PasswordsFormTest, TheTreeNestsTheGroupsUnderTheAllEntriesNodeWithTheCountsTheVaultHolds)
{
  const auto& Top = Form->GroupsVT->Model().Root().Children;
  ASSERT_EQ(Top.size(), 2u);
  EXPECT_EQ(Top[0]->Item, nullptr);
  EXPECT_EQ(Top[0]->Kind, 0);
  EXPECT_EQ(Top[1]->Kind, TPasswordsForm::AddGroupKind);
  EXPECT_EQ(Form->GroupsVT->Model().data(Form->GroupsVT->Model().IndexOf(Top[1].get()), Qt::DisplayRole).toString(),
            " +  " + GetLangStr(3970));
  EXPECT_EQ(GroupNode("Work")->Parent, Top[0].get());
  EXPECT_EQ(GroupNode("Projects")->Parent, GroupNode("Work"));
  EXPECT_EQ(GroupNode("Secret")->Parent, GroupNode("Projects"));
  EXPECT_TRUE(Form->GroupsVT->isExpanded(Form->GroupsVT->Model().IndexOf(GroupNode("Projects"))));

  EXPECT_EQ(Form->GroupCountText(*Top[0]),
            QString::number(DB().ReadFieldAsInteger("select count(*) from PassEntries")));
  for (const char* Title : {"Work", "Projects", "Secret"})
    EXPECT_EQ(
      Form->GroupCountText(*GroupNode(Title)),
      QString::number(DB().ReadFieldAsInteger("select count(*) from Assignees where idTask=:P0", Group_[Title])))
      << Title;
  EXPECT_EQ(Form->GroupCountText(*Top[1]), QString());

  // A group's entries are its members; the all-entries node shows every entry.
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "B", "C", "D", "E"}));
  FocusGroup(GroupNode("Projects"));
  EXPECT_EQ(ShownTitles(), (QStringList{"C", "D"}));
  // An empty group shows no count.
  SetMembers("Secret", {});
  Form->RefreshGroups();
  EXPECT_EQ(Form->GroupCountText(*GroupNode("Secret")), QString());
}

TEST_F(PasswordsFormTest, AMaskedCellShowsBulletsUnlessMaskedFieldsAreShown)
{
  const int Password = Form->PassView().FindFieldColumn(PassField::Password);
  const int UserName = Form->PassView().FindFieldColumn(PassField::UserName);
  ASSERT_GE(Password, 0);
  TTreeNode* A = VTFindNode(*Form->PassEntriesVT, Entry_["A"]);
  ASSERT_NE(A, nullptr);
  struct TCase
  {
    const char* Name;
    bool ShowPassField;
    QString Value;
    QString Shown;
  };
  const TCase cases[] = {
    {"masked", false, "pw-A", Bullets},
    {"shown in plain", true, "pw-A", "pw-A"},
    {"empty", false, "", ""},
  };
  for (const TCase& c : cases)
  {
    Params::Passwords.ShowPassField = c.ShowPassField;
    static_cast<TPassEntry*>(static_cast<TZELKItem*>(A->Item))->SetFieldByID(PassField::Password, c.Value);
    EXPECT_EQ(Form->CellText(*A, Password), c.Shown) << c.Name;
    EXPECT_EQ(Form->CellText(*A, UserName), "user-A") << c.Name;
  }
}

// Typing a title into the quick-add row and pressing Enter stores one entry with a generated
// password, in the focused group, and focuses its row.
TEST_F(PasswordsFormTest, QuickAddWithEnterStoresOneEntryWithAGeneratedPasswordInTheFocusedGroup)
{
  FocusGroup(GroupNode("Projects"));
  ASSERT_EQ(ShownTitles(), (QStringList{"C", "D"}));
  const int Before = DB().ReadFieldAsInteger("select count(*) from PassEntries");
  Form->activateWindow();
  Form->EditAddNewRow();
  QApplication::processEvents();
  TVTEditDelegate* Delegate = static_cast<TVTEditDelegate*>(Form->PassEntriesAddNewVT->itemDelegate());
  ASSERT_NE(Delegate->Editor(), nullptr);
  QWidget* Edit = Delegate->Editor()->Edit();
  QTest::keyClicks(Edit, "Bank");
  QTest::keyClick(Edit, Qt::Key_Return);
  for (int I = 0; I < 5; ++I)
    QApplication::processEvents();

  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), Before + 1);
  EXPECT_EQ(ShownTitles(), (QStringList{"Bank", "C", "D"}));
  const TPassEntry* Focused = Form->GetSelected();
  ASSERT_NE(Focused, nullptr);
  EXPECT_EQ(const_cast<TPassEntry*>(Focused)->GetFieldByID(PassField::Title), "Bank");
  const int64_t ID = Focused->FidItem;
  TPassEntryList Stored(DB());
  Stored.Load(QString::number(ID));
  ASSERT_EQ(Stored.Count(), 1);
  const QString Password = Stored.Items(0)->GetFieldByID(PassField::Password);
  EXPECT_EQ(Password.size(), Params::PassGen.Length);
  EXPECT_EQ(Params::PassGen.Length, 10);
  EXPECT_TRUE(HasAny(Password, PassGenerator::UpperSet) && HasAny(Password, PassGenerator::LowerSet) &&
              HasAny(Password, PassGenerator::NumberSet) && HasAny(Password, Params::DefaultSpecChars))
    << Password.toStdString();
  EXPECT_EQ(
    DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from Assignees where idTask=%1 and idContact=:P0").arg(Group_["Projects"]), ID),
    1);
  // A fresh quick-add entry waits with a new password of its own.
  ASSERT_NE(Form->AddNewEntry(), nullptr);
  EXPECT_FALSE(Form->AddNewEntry()->GetModified());
  EXPECT_NE(Form->AddNewEntry()->GetFieldByID(PassField::Password), Password);
}

TEST_F(PasswordsFormTest, AQuickAddRowLeftUnchangedOrLeftWithEscapeStoresNothing)
{
  Form->activateWindow();
  Form->EditAddNewRow();
  auto* Delegate = static_cast<TVTEditDelegate*>(Form->PassEntriesAddNewVT->itemDelegate());
  ASSERT_NE(Delegate->Editor(), nullptr);
  Form->AddNewEntry()->SetFieldByID(PassField::UserName, "typed before");
  QTest::keyClicks(Delegate->Editor()->Edit(), "Bank");
  QTest::keyClick(Delegate->Editor()->Edit(), Qt::Key_Escape);
  for (int I = 0; I < 3; ++I)
    QApplication::processEvents();
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "B", "C", "D", "E"}));
  EXPECT_FALSE(Form->AddNewEntry()->GetModified());

  const int Before = DB().ReadFieldAsInteger("select count(*) from PassEntries");
  Form->CommitAddNew(false);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), Before);
  Form->AddNewEntry()->SetFieldByID(PassField::Title, "typed, then cancelled");
  Form->CommitAddNew(true);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries"), Before);
  EXPECT_FALSE(Form->AddNewEntry()->GetModified());
}

// Entries dropped on a group move there from the focused group; with Ctrl they also stay.
TEST_F(PasswordsFormTest, DroppedEntriesMoveToTheGroupAndWithCtrlJoinItAsWell)
{
  struct TCase
  {
    const char* Name;
    bool Ctrl;
    int StaysInWork;
  };
  for (const TCase& c : {TCase{"plain drop moves", false, 0}, TCase{"Ctrl drop adds", true, 1}})
  {
    SetMembers("Work", {"A", "B", "C"});
    SetMembers("Secret", {"E"});
    Form->RefreshGroups();
    FocusGroup(GroupNode("Work"));
    SelectEntries({"A", "B"});
    Form->GroupsDropEntries(GroupNode("Secret"), c.Ctrl);
    for (const char* Entry : {"A", "B"})
    {
      EXPECT_EQ(MemberRows("Secret", Entry), 1) << c.Name << " " << Entry;
      EXPECT_EQ(MemberRows("Work", Entry), c.StaysInWork) << c.Name << " " << Entry;
    }
    EXPECT_EQ(MemberRows("Work", "C"), 1) << c.Name;
    EXPECT_EQ(MemberRows("Secret", "E"), 1) << c.Name;
    EXPECT_EQ(ShownTitles(), c.Ctrl ? (QStringList{"A", "B", "C"}) : QStringList{"C"}) << c.Name;
  }
  // The drop is one step of the undo stack.
  Form->GetUndoStack()->Undo();
  EXPECT_EQ(MemberRows("Work", "A"), 1);
  EXPECT_EQ(MemberRows("Secret", "A"), 0);
}

TEST_F(PasswordsFormTest, AGroupDropsOnlyOntoOrBesideAnotherGroupOutsideItsOwnSubtree)
{
  TTreeNode* All = Form->GroupsVT->Model().Root().Children.front().get();
  TTreeNode* AddRow = Form->GroupsVT->Model().Root().Children.back().get();
  struct TCase
  {
    const char* Dragged;
    TTreeNode* Target;
    TDropMode Mode;
    bool Allowed;
  };
  const TCase cases[] = {
    {"Work", GroupNode("Secret"), dmOnNode, false},   // its own grandchild
    {"Work", GroupNode("Projects"), dmBelow, false},  // beside its own child
    {"Projects", GroupNode("Projects"), dmOnNode, false},
    {"Projects", All, dmOnNode, false},  // the all-entries node
    {"Secret", AddRow, dmAbove, false},  // the add-group row
    {"Secret", GroupNode("Work"), dmOnNode, true},
    {"Secret", GroupNode("Work"), dmAbove, true},
    {"", GroupNode("Work"), dmOnNode, false},  // the all-entries node dragged
  };
  for (const TCase& c : cases)
  {
    Form->GroupsVT->selectionModel()->clearSelection();
    Form->GroupsVT->selectionModel()->select(Form->GroupsVT->Model().IndexOf(*c.Dragged ? GroupNode(c.Dragged) : All),
                                             QItemSelectionModel::Select);
    EXPECT_EQ(Form->GroupsDragAllowed(Form->GroupsVT, c.Target, c.Mode), c.Allowed) << c.Dragged;
  }

  // A refused drop changes nothing; an allowed one moves the group under its target.
  Form->GroupsVT->selectionModel()->clearSelection();
  Form->GroupsVT->selectionModel()->select(Form->GroupsVT->Model().IndexOf(GroupNode("Work")),
                                           QItemSelectionModel::Select);
  Form->GroupsDropGroups(dmOnNode, GroupNode("Secret"));
  EXPECT_EQ(DB().ReadFieldAsInt64("select idParent from PassGroups where idPassGroup=:P0", Group_["Work"]), 0);
  Form->GroupsVT->selectionModel()->clearSelection();
  Form->GroupsVT->selectionModel()->select(Form->GroupsVT->Model().IndexOf(GroupNode("Secret")),
                                           QItemSelectionModel::Select);
  Form->GroupsDropGroups(dmOnNode, GroupNode("Work"));
  EXPECT_EQ(DB().ReadFieldAsInt64("select idParent from PassGroups where idPassGroup=:P0", Group_["Secret"]),
            Group_["Work"]);
  EXPECT_EQ(GroupNode("Secret")->Parent, GroupNode("Work"));
}

TEST_F(PasswordsFormTest, TheAddGroupRowAndRenamingInPlaceStoreTheGroups)
{
  // Typed while a group was focused: a child of it.
  FocusGroup(GroupNode("Secret"));
  Form->GroupsVTAddNewData("Bank");
  const int64_t Bank = DB().ReadFieldAsInt64("select idPassGroup from PassGroups where Subject='Bank'");
  ASSERT_GT(Bank, 0);
  EXPECT_EQ(DB().ReadFieldAsInt64("select idParent from PassGroups where idPassGroup=:P0", Bank), Group_["Secret"]);
  EXPECT_EQ(Form->GetSelectedGroup()->FidItem, Bank);
  // Typed while the all-entries node was focused: at the top; empty text makes nothing.
  FocusGroup(Form->GroupsVT->Model().Root().Children.front().get());
  Form->GroupsVTAddNewData("Mail");
  EXPECT_EQ(DB().ReadFieldAsInt64("select idParent from PassGroups where Subject='Mail'"), 0);
  const int Groups = DB().ReadFieldAsInteger("select count(*) from PassGroups");
  Form->GroupsVTAddNewData("  ");
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassGroups"), Groups);

  // Renaming in place, through the tree's editor.
  TTreeNode* Work = GroupNode("Work");
  FocusGroup(Work);
  Form->activateWindow();
  Form->GroupsVT->setFocus();
  Form->GroupsVT->edit(Form->GroupsVT->Model().IndexOf(Work));
  auto* Delegate = static_cast<TVTEditDelegate*>(Form->GroupsVT->itemDelegate());
  ASSERT_NE(Delegate->Editor(), nullptr);
  auto* Edit = qobject_cast<QLineEdit*>(Delegate->Editor()->Edit());
  ASSERT_NE(Edit, nullptr);
  Edit->selectAll();
  QTest::keyClicks(Edit, "Office");
  QTest::keyClick(Edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(DB().ReadFieldAsString("select Subject from PassGroups where idPassGroup=:P0", Group_["Work"]), "Office");
}

TEST_F(PasswordsFormTest, TheSortModesOrderTheGroupsAndASecondChoiceReversesThem)
{
  // The new group is focused afterwards, so each is typed with the all-entries node focused.
  for (const char* Title : {"Zeta", "Alpha"})
  {
    FocusGroup(Form->GroupsVT->Model().Root().Children.front().get());
    Form->GroupsVTAddNewData(Title);
  }
  const auto TopGroups = [&] {
    QStringList Titles;
    for (const auto& Node : Form->GroupsVT->Model().Root().Children.front()->Children)
      Titles << static_cast<TPassGroup*>(static_cast<TZELKItem*>(Node->Item))->FSubject;
    return Titles;
  };
  EXPECT_EQ(TopGroups(), (QStringList{"Alpha", "Work", "Zeta"}));
  Form->SetGroupSort(3);
  EXPECT_EQ(Form->GroupSort(), -3);
  EXPECT_EQ(TopGroups(), (QStringList{"Zeta", "Work", "Alpha"}));
  Form->SetGroupSort(0);
  EXPECT_EQ(TopGroups(), (QStringList{"Work", "Zeta", "Alpha"}));  // the order they were made
}

// Each group keeps its own columns: a column hidden in one is still shown in another.
TEST_F(PasswordsFormTest, EachGroupKeepsItsOwnColumns)
{
  FocusGroup(GroupNode("Work"));
  Form->SetColumnShown(PassField::UserName, false);
  FocusGroup(GroupNode("Projects"));
  EXPECT_FALSE(Form->PassEntriesVT->header()->isSectionHidden(Form->PassView().FindFieldColumn(PassField::UserName)));
  FocusGroup(GroupNode("Work"));
  EXPECT_TRUE(Form->PassEntriesVT->header()->isSectionHidden(Form->PassView().FindFieldColumn(PassField::UserName)));
}

// Another connection renames one entry and deletes another: the merge shows the new title,
// drops the deleted row, keeps the selection and records nothing for undo.
TEST_F(PasswordsFormTest, AChangeFromAnotherConnectionIsMergedKeepingTheSelectionOutOfTheUndoStack)
{
  SelectEntries({"B"});
  Form->PassEntriesVT->selectionModel()->setCurrentIndex(
    Form->PassEntriesVT->Model().IndexOf(VTFindNode(*Form->PassEntriesVT, Entry_["B"])),
    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const int UndoGroups = Form->GetUndoStack()->UndoGroupCount();
  {
    TDB Other;
    Other.DBParams() = DB().DBParams();
    Other.Open(DB().DatabaseName());
    TPassEntryList Entries(Other);
    Entries.Load(QString::number(Entry_["B"]) + "," + QString::number(Entry_["D"]));
    ASSERT_EQ(Entries.Count(), 2);
    Entries.Items(0)->SetFieldByID(PassField::Title, "B renamed");
    Entries.Items(0)->Store(false);
    Entries.DeleteItems(QString::number(Entry_["D"]), true, false);
    Other.Close();
  }
  Form->RefreshEntries();
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "B renamed", "C", "E"}));
  ASSERT_NE(Form->GetSelected(), nullptr);
  EXPECT_EQ(Form->GetSelected()->FidItem, Entry_["B"]);
  EXPECT_EQ(Form->GetUndoStack()->UndoGroupCount(), UndoGroups);
  EXPECT_FALSE(Form->GetUndoStack()->CanUndo() && Form->GetUndoStack()->UndoGroupCount() > UndoGroups);
}

// Copies of entries stored on the list's connection, as the editor stores them, in one
// transaction: its change event brings the edit, the new entry and the deletion into the list
// without a call of the list's own.
TEST_F(PasswordsFormTest, EntriesStoredBesideTheListReachItThroughTheChangeEvent)
{
  int64_t Added = 0;
  {
    TPassEntryList Copies(DB());
    Copies.Load(QString::number(Entry_["B"]) + "," + QString::number(Entry_["D"]));
    ASSERT_EQ(Copies.Count(), 2);
    DB().StartTransaction(1);
    Copies.Items(0)->SetFieldByID(PassField::Title, "B edited");
    Copies.Items(0)->Store(true);
    TPassEntry* New = Copies.AddNew();
    New->SetFieldByID(PassField::Title, "F");
    New->Store(true);
    Added = New->FidItem;
    Copies.DeleteItems(QString::number(Entry_["D"]), true, true);
    DB().CommitTransaction(1);
  }
  const QStringList Expected{"A", "B edited", "C", "E", "F"};
  WaitUntilShown(Expected);
  EXPECT_EQ(ShownTitles(), Expected);
  EXPECT_NE(VTFindNode(*Form->PassEntriesVT, Added), nullptr);
}

// Changes the process did not note (a row deleted by a plain statement) or noted beyond what
// it keeps of them (a large import) still reach the list: every row is compared then.
TEST_F(PasswordsFormTest, ChangesNotNotedOrTooManyToKeepStillReachTheList)
{
  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.GetDB().ExecWriteSQL(1, "delete from PassEntries where idPassEntry=:P0", Entry_["C"], false);
  });
  Form->RefreshEntries();
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "B", "D", "E"}));

  InAnotherConnection([&](TPassEntryList& Entries) {
    for (int I = 0; I <= TChangedItems::Kept; ++I)
      Entries.AddNew()->SetFieldByID(PassField::Title, QString("Z%1").arg(I, 4, 10, QChar('0')));
    Entries.Store(false);
  });
  Form->RefreshEntries();
  EXPECT_EQ(Form->GetPassCount(), 4 + TChangedItems::Kept + 1);
  EXPECT_EQ(ShownTitles().mid(0, 5), (QStringList{"A", "B", "D", "E", "Z0000"}));
}

// Rows written by plain statements, which the process notes nothing of, as the only change
// since the list looked: the refresh looks for them by their last change, and a count of the
// rows that does not add up (a row gone, or one stored with an older time) reads every row.
TEST_F(PasswordsFormTest, RowsWrittenUnnotedReachTheListWhateverTheirLastChange)
{
  // The list looks a day from now, later than any row stored by the fixture.
  TTestClock Clock(QDateTime::currentDateTime().addDays(1));
  Form->UpdateData();
  const TDateTime Looked = Clock.Now();
  Clock.Advance(60000);
  // Copies the stored fields of one entry onto a row, new or not, with a last change.
  const auto CopyFields = [&](const char* From, int64_t To, TDateTime Stamp, bool Insert) {
    InAnotherConnection([&](TPassEntryList& Entries) {
      TDB& Other = Entries.GetDB();
      TSQL& SQL = Other.PrepareWriteSQL(
        1, Insert ? QStringLiteral("insert into PassEntries (idPassEntry,LastChanged,ReadAccess,WriteAccess,Subject,"
                                   "FieldsData,Status) select :P0,:P1,-1,-1,Subject,FieldsData,0 from PassEntries "
                                   "where idPassEntry=:P2")
                  : QStringLiteral("update PassEntries set LastChanged=:P0,FieldsData=(select FieldsData from "
                                   "PassEntries where idPassEntry=:P1) where idPassEntry=:P2"));
      Other.StartTransaction(1);
      SQL.Params(Insert ? 0 : 2).SetAsInt64(To);
      SetAsDateTime(SQL.Params(Insert ? 1 : 0), Stamp);
      SQL.Params(Insert ? 2 : 1).SetAsInt64(Entry_[From]);
      SQL.ExecQuery();
      Other.CommitTransaction(1);
    });
  };
  const auto TitleOf = [&](int64_t ID) {
    const TTreeNode* Node = VTFindNode(*Form->PassEntriesVT, ID);
    return Node ? static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(PassField::Title)
                : QString();
  };
  const int64_t NewNow = CreateID(itPassEntry);
  const int64_t NewOld = CreateID(itPassEntry);
  struct TCase
  {
    const char* What;
    const char* From;
    int64_t To;
    TDateTime Stamp;
    bool Insert;
  };
  for (const TCase& Case : std::initializer_list<TCase>{
         {"a row changed at the clock's time", "E", Entry_["B"], Clock.Now(), false},
         {"a row added at the clock's time", "A", NewNow, Clock.Now(), true},
         {"a row changed with a stamp from before the look, committed after it", "D", Entry_["C"],
          Looked - 10.0 / 86400, false},
         {"a row added with an old stamp, as an imported entry keeps it", "A", NewOld, TDateTime(40000), true}})
  {
    SCOPED_TRACE(Case.What);
    CopyFields(Case.From, Case.To, Case.Stamp, Case.Insert);
    Form->RefreshEntries();
    EXPECT_EQ(TitleOf(Case.To), Case.From);
  }
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "A", "A", "D", "D", "E", "E"}));
  // Nothing written: the list stays as it is.
  Form->RefreshEntries();
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "A", "A", "D", "D", "E", "E"}));
}

// Rows that leave the list or come back by plain statements of another connection, which the
// process notes nothing of and which leave no fresh last change to find them by: each reaches
// the list at the next refresh.
TEST_F(PasswordsFormTest, RowsLeavingOrComingBackUnnotedReachTheList)
{
  const auto Run = [&](const QString& Statement, const char* Entry, TDateTime Stamp) {
    InAnotherConnection([&](TPassEntryList& Entries) {
      TDB& Other = Entries.GetDB();
      TSQL& SQL = Other.PrepareWriteSQL(1, Statement.arg(Entry_[Entry]));
      Other.StartTransaction(1);
      if (SQL.ParamCount() > 0)
        SetAsDateTime(SQL.Params(0), Stamp);
      SQL.ExecQuery();
      Other.CommitTransaction(1);
    });
  };
  const TDateTime Now = Clock::Now();
  struct TCase
  {
    const char* What;
    QString Statement;
    const char* Entry;
    TDateTime Stamp;
    QStringList Shown;
  };
  for (const TCase& Case : std::initializer_list<TCase>{
         {"a row deleted", "delete from PassEntries where idPassEntry=%1", "B", {}, {"A", "C", "D", "E"}},
         {"a row moved to the trash with a fresh last change",
          "update PassEntries set Status=1,LastChanged=:P0 where idPassEntry=%1",
          "C",
          Now,
          {"A", "D", "E"}},
         {"a row moved to the trash, its last change kept",
          "update PassEntries set Status=1 where idPassEntry=%1",
          "D",
          {},
          {"A", "E"}},
         {"a row back from the trash, its last change kept",
          "update PassEntries set Status=0 where idPassEntry=%1",
          "C",
          {},
          {"A", "C", "E"}},
         {"a row given a last change from long ago, as a copy from elsewhere keeps it",
          "update PassEntries set LastChanged=:P0 where idPassEntry=%1",
          "A",
          TDateTime(40000),
          {"A", "C", "E"}}})
  {
    SCOPED_TRACE(Case.What);
    Run(Case.Statement, Case.Entry, Case.Stamp);
    Form->RefreshEntries();
    EXPECT_EQ(ShownTitles(), Case.Shown);
  }
  const TTreeNode* Copied = VTFindNode(*Form->PassEntriesVT, Entry_["A"]);
  ASSERT_NE(Copied, nullptr);
  EXPECT_EQ(static_cast<TPassEntry*>(static_cast<TZELKItem*>(Copied->Item))->FLastChanged, TDateTime(40000));
}

// A refresh that finds nothing written since the list looked reads no entry's row, also not to
// count the rows: at 50,000 entries that count was most of its time.
TEST_F(PasswordsFormTest, ARefreshThatFindsNothingReadsNoEntryRow)
{
  // Enough rows that reading them all is no cheaper than picking them out.
  DB().ExecSQLStrings(1,
                      "SET TERM ^ ;\nexecute block as declare I integer = 0; begin while (I < 300) do begin "
                      "insert into PassEntries (idPassEntry,LastChanged,ReadAccess,WriteAccess,Status) values "
                      "(900000+:I,current_timestamp,-1,-1,0); I = I + 1; end end^\nSET TERM ; ^\nCOMMIT;",
                      false);
  // The list looks a day from now, later than any row stored before.
  TTestClock Clock(QDateTime::currentDateTime().addDays(1));
  Form->UpdateData();
  const auto TableReads = [&] { return ZelkTest::TableReads(DB(), "PASSENTRIES", true); };
  const int64_t Before = TableReads();
  Form->RefreshEntries();
  EXPECT_EQ(TableReads(), Before);
  EXPECT_EQ(Form->GetPassCount(), 305);
  // A row deleted elsewhere makes the next refresh read them all, and the one after none.
  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.GetDB().ExecWriteSQL(1, "delete from PassEntries where idPassEntry=:P0", Entry_["E"], false);
  });
  Form->RefreshEntries();
  EXPECT_EQ(Form->GetPassCount(), 304);
  EXPECT_EQ(VTFindNode(*Form->PassEntriesVT, Entry_["E"]), nullptr);
  const int64_t After = TableReads();
  Form->RefreshEntries();
  EXPECT_EQ(TableReads(), After);
}

// A find typed while worker threads still parse the notes leaves out the entries waiting for
// theirs, instead of parsing them while the key waits: they are found once the workers end,
// by the search that follows them or by the next key, whose growing text looks again at the
// entries left out besides those shown.
TEST_F(PasswordsFormTest, AFindWhileTheNotesAreParsedFindsTheirEntriesOnceTheyAre)
{
  StoreNote("B", "<b>zebra</b> crossing");
  TPassEntryList& List = Form->PassEntries();
  const auto Waiting = [&] { return static_cast<TPassEntry*>(List.FindItem(Entry_["B"]))->PlainTextsWaiting(); };
  const auto WorkersDone = [&] {
    QElapsedTimer Waited;
    Waited.start();
    while (!List.PlainTextsMadeAhead() && Waited.elapsed() < 10000)
      QThread::msleep(1);
    return List.PlainTextsMadeAhead();
  };
  for (const bool NextKey : {false, true})
  {
    SCOPED_TRACE(NextKey ? "found by the next key" : "found by the search after the workers");
    Form->SetFindText(QString());
    Form->UpdateData();
    // Workers that have not reached the notes yet.
    List.MakePlainTextsAhead(0);
    ASSERT_TRUE(Waiting());
    Form->SetFindText("zebra");
    EXPECT_EQ(ShownTitles(), QStringList());
    EXPECT_TRUE(Waiting()) << "nothing was parsed while the key waited";
    List.MakePlainTextsAhead(1);
    ASSERT_TRUE(WorkersDone());
    if (NextKey)
      Form->SetFindText("zebra cross");
    WaitUntilShown(QStringList{"B"});
    EXPECT_EQ(ShownTitles(), QStringList{"B"});
  }
}

// From the list's showing on, the notes are parsed and the search's texts kept in the
// background: a search made meanwhile leaves out what is not ready, and the whole search that
// follows finds it, also when a newer key stopped that whole search once.
TEST_F(PasswordsFormTest, ASearchWhileTheTextsAreKeptFindsWhatASearchAfterThemFinds)
{
  StoreNote("B", "<b>zebra</b> crossing");
  TPassEntryList& List = Form->PassEntries();
  bool KeyWaiting = false;
  int Asked = 0;
  Form->NewerKeyWaiting = [&] {
    ++Asked;
    return std::exchange(KeyWaiting, false);
  };
  for (const bool Stopped : {false, true})
  {
    SCOPED_TRACE(Stopped ? "the whole search stopped once" : "the whole search undisturbed");
    Form->FindCB->clear();
    Form->UpdateData();
    // Workers that have not reached the notes yet.
    List.MakePlainTextsAhead(0);
    Form->FindCB->setText("zebra");
    EXPECT_EQ(ShownTitles(), QStringList());
    KeyWaiting = Stopped;
    Asked = 0;
    WaitUntilShown(QStringList{"B"});
    EXPECT_EQ(ShownTitles(), QStringList{"B"});
    EXPECT_EQ(Asked, Stopped ? 2 : 1);
    Form->FindCB->setText("user-c");
    EXPECT_EQ(ShownTitles(), QStringList{"C"});
  }
}

// A key typed while the search's texts are still kept shows at once only the rows in sight
// and the selected entry, found in the list's order; the whole search after the texts then
// shows what a search of the whole list shows, the selection kept, also when a newer key, a
// stored entry or another group came in between.
TEST_F(PasswordsFormTest, AKeyWhileTheTextsAreKeptShowsTheRowsInSightFirstAndTheWholeListAfter)
{
  QStringList Ks;
  {
    TPassEntryList Entries(DB());
    for (int I = 0; I < 40; ++I)
    {
      const QString Title = QStringLiteral("Q%1").arg(I, 2, 10, QChar('0'));
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(PassField::Title, Title);
      Entry->SetFieldByID(PassField::UserName, "user-" + Title);
      Entry->Store(false);
      Entry_[Title] = Entry->FidItem;
      Ks << Title;
    }
  }
  SetMembers("Work", {"A", "Q05", "Q39"});
  Form->RefreshGroups();
  // A few rows in sight.
  Form->resize(1000, 220);
  QString Status;
  WatchItemsCount(Status);
  struct TCase
  {
    const char* Name;
    std::function<void()> Meanwhile;
    QStringList Expected;
    bool KeepsSelection;
  };
  const TCase Cases[] = {
    {"undisturbed", [] {}, Ks, true},
    {"a newer key", [&] { Form->FindCB->setText("q3"); }, Ks.filter("Q3"), true},
    {"another group", [&] { FocusGroup(GroupNode("Work")); }, QStringList{"Q05", "Q39"}, false},
    // Last: the entry found from then on.
    {"an entry stored",
     [&] {
       auto* A = static_cast<TPassEntry*>(Form->PassEntries().FindItem(Entry_["A"]));
       A->SetFieldByID(PassField::Title, "QA");
       A->Store(false);
     },
     Ks + QStringList{"QA"}, true},
  };
  for (const TCase& c : Cases)
  {
    SCOPED_TRACE(c.Name);
    FocusGroup(Form->GroupsVT->Model().Root().Children[0].get());
    Form->FindCB->clear();
    Form->UpdateData();
    // Workers that have not reached the notes yet.
    Form->PassEntries().MakePlainTextsAhead(0);
    SelectEntries({"Q39"});
    Form->FindCB->setText("q");
    const QStringList First = ShownTitles();
    ASSERT_GE(First.size(), 2);
    EXPECT_LT(First.size(), Ks.size());
    EXPECT_EQ(First.mid(0, First.size() - 1), Ks.mid(0, First.size() - 1));
    EXPECT_EQ(First.last(), "Q39");
    ASSERT_NE(Form->GetSelected(), nullptr);
    EXPECT_EQ(Form->GetSelected()->FidItem, Entry_["Q39"]);
    c.Meanwhile();
    WaitUntilShown(c.Expected);
    EXPECT_EQ(ShownTitles(), c.Expected);
    EXPECT_EQ(Status, GetLangStr(244).arg(c.Expected.size()));
    if (c.KeepsSelection)
    {
      ASSERT_NE(Form->GetSelected(), nullptr);
      EXPECT_EQ(Form->GetSelected()->FidItem, Entry_["Q39"]);
    }
  }
}

// The clock stands still: another connection stores two versions of an entry within one
// millisecond, the list showing the first when the second comes; the refresh still finds it.
TEST_F(PasswordsFormTest, AChangeFromAnotherConnectionInTheMillisecondOfTheShownVersionIsMerged)
{
  ZelkTest::TTestClock Clock;
  for (const QString Title : {"B 1", "B 2"})
  {
    InAnotherConnection([&](TPassEntryList& Entries) {
      Entries.Load(QString::number(Entry_["B"]));
      ASSERT_EQ(Entries.Count(), 1);
      Entries.Items(0)->SetFieldByID(PassField::Title, Title);
      Entries.Items(0)->Store(false);
    });
    Form->RefreshEntries();
    EXPECT_EQ(ShownTitles(), (QStringList{"A", Title, "C", "D", "E"}));
  }
}

// A background refresh (a server's vault has one at each change event) merges what another
// program changed; an entry this window stored after the refresh read it ends in the window's
// state, and a refresh of a list read again meanwhile is dropped.
TEST_F(PasswordsFormTest, ARefreshFromAnotherConnectionMergesAndALaterStoreOfTheWindowStands)
{
  InstallPassItemListMakers();  // as the program does at start: the refresh makes its list so
  ZelkTest::TTestClock Clock;
  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.Load(QString::number(Entry_["A"]) + ',' + QString::number(Entry_["B"]));
    ASSERT_EQ(Entries.Count(), 2);
    for (int I = 0; I < 2; ++I)
    {
      Entries.Items(I)->SetFieldByID(PassField::Title, Entries.Items(I)->FSubject + " elsewhere");
      Entries.Items(I)->Store(false);
    }
  });
  // The refresh has its result before its event is handled.
  const auto Refreshed = [&] {
    TZELKItemList* Items = nullptr;
    QStringList* Deleted = nullptr;
    for (int Waited = 0; Waited < 20000 && !GetSyncResult(&Form->PassEntries(), Items, Deleted); Waited += 5)
      QThread::msleep(5);
    return Items != nullptr;
  };
  CreateSyncThread(Form->PassEntries(), Form.get());
  ASSERT_TRUE(Refreshed());
  Clock.Advance(1000);
  auto* A = static_cast<TPassEntry*>(Form->PassEntries().FindItem(Entry_["A"]));
  A->SetFieldByID(PassField::Title, "A here");
  A->Store(false);
  EXPECT_TRUE(WaitUntil([&] {
    return ShownTitles() == QStringList{"A here", "B elsewhere", "C", "D", "E"};
  }))
    << ShownTitles().join(',').toStdString();
  EXPECT_EQ(SyncThreadCount(&Form->PassEntries()), 0) << "the merged refresh is freed";

  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.Load(QString::number(Entry_["C"]));
    Entries.Items(0)->SetFieldByID(PassField::Title, "C elsewhere");
    Entries.Items(0)->Store(false);
  });
  CreateSyncThread(Form->PassEntries(), Form.get());
  ASSERT_TRUE(Refreshed());
  Form->UpdateData();
  QCoreApplication::processEvents();
  EXPECT_EQ(SyncThreadCount(&Form->PassEntries()), 0);
  EXPECT_EQ(ShownTitles(), (QStringList{"A here", "B elsewhere", "C elsewhere", "D", "E"}));
}

// A refresh that found many entries merges them a few at a time, the window answering between
// the passes.
TEST_F(PasswordsFormTest, ManyEntriesOfARefreshAreMergedAPassAtATime)
{
  InstallPassItemListMakers();
  InAnotherConnection([&](TPassEntryList& Entries) {
    for (int I = 0; I < 120; ++I)
      Entries.AddNew()->SetFieldByID(PassField::Title, QString("N%1").arg(I, 3, 10, QChar('0')));
    Entries.Store(false);
  });
  const auto Refresh = [&] {
    CreateSyncThread(Form->PassEntries(), Form.get());
    TZELKItemList* Items = nullptr;
    QStringList* Deleted = nullptr;
    for (int Waited = 0; Waited < 20000 && !GetSyncResult(&Form->PassEntries(), Items, Deleted); Waited += 5)
      QThread::msleep(5);
    return Items ? Items->Count() : -1;
  };
  ASSERT_EQ(Refresh(), 120);
  QCoreApplication::sendPostedEvents(Form.get());
  EXPECT_EQ(Form->GetPassCount(), 5 + 50) << "the first pass";
  EXPECT_TRUE(WaitUntil([&] { return SyncThreadCount(&Form->PassEntries()) == 0; })) << "freed when all are merged";
  EXPECT_EQ(Form->GetPassCount(), 125);
  EXPECT_EQ(ShownTitles().mid(0, 6), (QStringList{"A", "B", "C", "D", "E", "N000"}));
}

// A keystroke orders what it finds by the places the list's sort gave; a change of the list
// gives new places, and so does an entry the places do not know.
TEST_F(PasswordsFormTest, WhatAFindKeepsStandsInTheListsOrderAlsoAfterChanges)
{
  Form->SetFindText("user");
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "B", "C", "D", "E"}));
  Form->SetFindText("user-");
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "B", "C", "D", "E"}));
  {
    TDB Other;
    Other.DBParams() = DB().DBParams();
    Other.Open(DB().DatabaseName());
    TPassEntryList Entries(Other);
    Entries.Load(QString::number(Entry_["B"]));
    ASSERT_EQ(Entries.Count(), 1);
    Entries.Items(0)->SetFieldByID(PassField::Title, "Z");
    Entries.Items(0)->Store(false);
    TPassEntry* Added = Entries.AddNew();
    Added->SetFieldByID(PassField::Title, "Ba");
    Added->SetFieldByID(PassField::UserName, "user-Ba");
    Added->Store(false);
    Other.Close();
  }
  Form->RefreshEntries();
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "Ba", "C", "D", "E", "Z"}));
  Form->SetFindText("user-b");
  EXPECT_EQ(ShownTitles(), (QStringList{"Ba", "Z"}));
  Form->SetFindText("user-");
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "Ba", "C", "D", "E", "Z"}));
  Form->SetFindText("");
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "Ba", "C", "D", "E", "Z"}));
}

// A few changes move, add and drop their own rows: each row stands where a rebuild of the whole
// list puts it (equal titles in the list's order), and the selection stays.
TEST_F(PasswordsFormTest, AFewChangesMoveTheirRowsWhereARebuildOfTheListPutsThem)
{
  Form->SetFindText("user-");
  SelectEntries({"E"});
  Form->PassEntriesVT->selectionModel()->setCurrentIndex(
    Form->PassEntriesVT->Model().IndexOf(VTFindNode(*Form->PassEntriesVT, Entry_["E"])),
    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  int64_t Added = 0;
  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.Load(QString::number(Entry_["B"]) + "," + QString::number(Entry_["C"]) + "," +
                 QString::number(Entry_["D"]) + "," + QString::number(Entry_["A"]));
    ASSERT_EQ(Entries.Count(), 4);
    Entries.Items(0)->SetFieldByID(PassField::Title, "E");        // B: beside E, before it in the list
    Entries.Items(1)->SetFieldByID(PassField::UserName, "nobody");  // C: the find no longer keeps it
    Entries.Items(2)->SetFieldByID(PassField::Title, "0");        // D: to the top
    for (int I = 0; I < 3; ++I)
      Entries.Items(I)->Store(false);
    TPassEntry* New = Entries.AddNew();
    New->SetFieldByID(PassField::Title, "Ca");
    New->SetFieldByID(PassField::UserName, "user-Ca");
    New->Store(false);
    Added = New->FidItem;
    Entries.DeleteItems(QString::number(Entry_["A"]), true, false);
  });
  const auto RowIDs = [this] {
    QList<int64_t> IDs;
    for (const auto& Node : Form->PassEntriesVT->Model().Root().Children)
      if (Node->Kind == 0)
        IDs << Node->NodeID();
    return IDs;
  };
  Form->RefreshEntries();
  const QList<int64_t> Merged = RowIDs();
  EXPECT_EQ(Merged, (QList<int64_t>{Entry_["D"], Added, Entry_["B"], Entry_["E"]}));
  EXPECT_EQ(ShownTitles(), (QStringList{"0", "Ca", "E", "E"}));
  ASSERT_NE(Form->GetSelected(), nullptr);
  EXPECT_EQ(Form->GetSelected()->FidItem, Entry_["E"]);
  Form->UpdatePassEntries({}, false);
  EXPECT_EQ(RowIDs(), Merged);
}

// Typing on narrows the list from what it shows, but a change merged in between and a query
// that an operator widens are searched in the whole list again.
TEST_F(PasswordsFormTest, TypingOnShowsWhatAFreshSearchOfTheWholeListShows)
{
  const auto Type = [this](const char* Text) {
    Form->SetFindText(Text);
    return ShownTitles();
  };
  EXPECT_EQ(Type("user-"), (QStringList{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(Type("user-c"), (QStringList{"C"}));
  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.Load(QString::number(Entry_["B"]));
    ASSERT_EQ(Entries.Count(), 1);
    Entries.Items(0)->SetFieldByID(PassField::UserName, "user-cb");
    Entries.Items(0)->Store(false);
  });
  Form->RefreshEntries();
  EXPECT_EQ(ShownTitles(), (QStringList{"B", "C"}));
  EXPECT_EQ(Type("user-cb"), (QStringList{"B"}));
  EXPECT_EQ(Type("user-c"), (QStringList{"B", "C"}));
  EXPECT_EQ(Type("user-c OR user-a"), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(Type("user-c OR user-a NOT user-cb"), (QStringList{"A", "C"}));
  EXPECT_EQ(Type(""), (QStringList{"A", "B", "C", "D", "E"}));
}

// Taking keys back widens the list from what it shows: the entries shown stay in their places
// among those found again, a change merged in between is searched in the whole list, and a
// shorter text that an operator makes no plain prefix is searched in the whole list too.
TEST_F(PasswordsFormTest, TakingKeysBackShowsWhatAFreshSearchOfTheWholeListShows)
{
  const auto Type = [this](const char* Text) {
    Form->SetFindText(Text);
    return ShownTitles();
  };
  EXPECT_EQ(Type("user-c"), (QStringList{"C"}));
  EXPECT_EQ(Type("user-"), (QStringList{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(Type("user-e"), (QStringList{"E"}));
  EXPECT_EQ(Type(""), (QStringList{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(Type("pw-d"), (QStringList{"D"}));
  EXPECT_EQ(Type("pw"), (QStringList{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(Type("user-c"), (QStringList{"C"}));
  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.Load(QString::number(Entry_["C"]) + "," + QString::number(Entry_["A"]));
    ASSERT_EQ(Entries.Count(), 2);
    for (int I = 0; I < 2; ++I)
      Entries.Items(I)->SetFieldByID(PassField::UserName,
                                     Entries.Items(I)->FidItem == Entry_["C"] ? "nobody" : "user-cc");
    Entries.Items(0)->Store(false);
    Entries.Items(1)->Store(false);
  });
  Form->RefreshEntries();
  EXPECT_EQ(ShownTitles(), (QStringList{"A"}));
  EXPECT_EQ(Type("user-"), (QStringList{"A", "B", "D", "E"}));
  EXPECT_EQ(Type("user-d OR pw-b"), (QStringList{"B", "D"}));
  EXPECT_EQ(Type("user-d OR pw-"), (QStringList{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(Type("user-d"), (QStringList{"D"}));
}

// A text searched again, as keys taken back give, shows what it showed before only while the
// list is as it was: an entry changed elsewhere, another group focused or a column added since
// is searched anew, and the list then shows what a search of the whole list shows.
TEST_F(PasswordsFormTest, ATextSearchedAgainShowsWhatItShowedOnlyWhileTheListIsAsItWas)
{
  const auto Type = [this](const char* Text) {
    Form->SetFindText(Text);
    return ShownTitles();
  };
  const QStringList All{"A", "B", "C", "D", "E"};
  for (const char* Text : {"user-c", "user-", "user", "user-c", "user-", "pw-d", "user-c", "pw-d"})
  {
    SCOPED_TRACE(Text);
    const QStringList Shown = Type(Text);
    // The same text searched by an update of the whole list, which reads every entry again.
    Form->UpdatePassEntries({}, false);
    EXPECT_EQ(Shown, ShownTitles());
  }
  EXPECT_EQ(Type("user-"), All);

  struct TCase
  {
    const char* Name;
    std::function<void()> Change;
    QStringList Shown;
  };
  const TCase Cases[] = {
    {"an entry changed elsewhere",
     [this] {
       InAnotherConnection([&](TPassEntryList& Entries) {
         Entries.Load(QString::number(Entry_["B"]));
         ASSERT_EQ(Entries.Count(), 1);
         Entries.Items(0)->SetFieldByID(PassField::UserName, "user-cb");
         Entries.Items(0)->Store(false);
       });
       Form->RefreshEntries();
     },
     {"B", "C"}},
    {"another group focused", [this] { FocusGroup(GroupNode("Projects")); }, {"C"}},
    {"a filter set",
     [this] {
       Form->Filter().SetHasAttachments(true);
       Form->UpdatePassEntries({}, false);
     },
     {}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // "user-c" searched over the list before the change, then taken back.
    Type("user-c");
    Type("user-");
    Case.Change();
    EXPECT_EQ(Type("user-c"), Case.Shown);
    Form->UpdatePassEntries({}, false);
    EXPECT_EQ(ShownTitles(), Case.Shown);
  }
}

// Keys that arrive together are searched once, for the last text: the texts a newer key made
// stale are never searched. A key that acts on what the find found, leaving the box and a text
// the program sets find the text searched at once, with the rows a search of it alone shows.
TEST_F(PasswordsFormTest, KeysArrivingTogetherAreSearchedOnceForTheLastText)
{
  const QStringList All{"A", "B", "C", "D", "E"};
  QApplication::setActiveWindow(Form.get());
  Form->FindCB->setFocus();
  ASSERT_TRUE(Form->FindCB->hasFocus());
  QTest::keyClicks(Form->FindCB, "user-c");
  EXPECT_EQ(Form->Filter().FindText(), QString());
  EXPECT_EQ(ShownTitles(), All);
  QApplication::processEvents();
  EXPECT_EQ(Form->Filter().FindText(), "user-c");
  EXPECT_EQ(ShownTitles(), QStringList{"C"});

  struct TCase
  {
    const char* Typed;
    Qt::Key Then;
    QStringList Shown;
  };
  for (const TCase& Case : {TCase{"\bd", Qt::Key_Return, {"D"}}, TCase{"\b\b", Qt::Key_Down, All},
                            TCase{"-e", Qt::Key_PageDown, {"E"}}, TCase{"\b", Qt::Key_Tab, All}})
  {
    SCOPED_TRACE(Case.Typed);
    for (const char* Key = Case.Typed; *Key; ++Key)
      if (*Key == '\b')
        QTest::keyClick(Form->FindCB, Qt::Key_Backspace);
      else
        QTest::keyClick(Form->FindCB, *Key);
    QTest::keyClick(Form->FindCB, Case.Then);
    EXPECT_EQ(Form->Filter().FindText(), Form->FindCB->text().trimmed());
    EXPECT_EQ(ShownTitles(), Case.Shown);
    QApplication::processEvents();
    Form->FindCB->setFocus();
  }

  QTest::keyClicks(Form->FindCB, "b");
  Form->PassEntriesVT->setFocus();
  EXPECT_EQ(ShownTitles(), QStringList{"B"});
  Form->FindCB->setText("user-d");
  EXPECT_EQ(ShownTitles(), QStringList{"D"});
  Form->FindCB->clear();
  EXPECT_EQ(ShownTitles(), All);
}

// A typed key known to be the last one pressed is searched as it is taken, before the box's
// echo is painted; a key that may have others queued with it waits for them, as keys arriving
// together do.
TEST_F(PasswordsFormTest, ATypedKeyKnownToBeTheLastIsSearchedAsItIsTaken)
{
  const QStringList All{"A", "B", "C", "D", "E"};
  QApplication::setActiveWindow(Form.get());
  Form->FindCB->setFocus();
  ASSERT_TRUE(Form->FindCB->hasFocus());
  Form->NewerKeyWaiting = [] { return false; };
  for (const bool Alone : {true, false})
  {
    SCOPED_TRACE(Alone ? "the last key" : "keys may follow");
    Form->FindCB->clear();
    Form->KeyTakenAlone = [Alone] { return Alone; };
    QTest::keyClicks(Form->FindCB, "user-");
    QApplication::processEvents();
    EXPECT_EQ(ShownTitles(), All);
    QTest::keyClick(Form->FindCB, 'c');
    EXPECT_EQ(ShownTitles(), Alone ? QStringList{"C"} : All);
    QApplication::processEvents();
    EXPECT_EQ(ShownTitles(), QStringList{"C"});
    EXPECT_EQ(Form->Filter().FindText(), "user-c");
  }
}

// Each find key that fills the list anew selects the selected entries it still shows and
// focuses the focused one, with or without the quick-add row above the entries, in the table
// and in the list of two-line rows; a key that shows none of the selected entries focuses the
// entry focused after the last key when it shows it, else the first entry. The list is
// repainted after each key.
TEST_F(PasswordsFormTest, AKeyThatFillsTheListAnewKeepsTheSelectedEntriesItShows)
{
  const bool QuickAdd = Params::Passwords.QuickAdd;
  for (const auto Layout : {TPasswordsForm::lyDetailsRight, TPasswordsForm::lyList})
    for (const bool WithQuickAdd : {true, false})
    {
      SCOPED_TRACE(Layout == TPasswordsForm::lyList ? "list" : "table");
      SCOPED_TRACE(WithQuickAdd ? "quick-add row" : "no quick-add row");
      Params::Passwords.QuickAdd = WithQuickAdd;
      Form->SetFindText("");
      Form->SetLayout(Layout);
      Form->UpdateData();
      const auto Select = [this](std::initializer_list<const char*> Titles, const char* Focused) {
        SelectEntries(Titles);
        Form->PassEntriesVT->selectionModel()->setCurrentIndex(
          Form->PassEntriesVT->Model().IndexOf(VTFindNode(*Form->PassEntriesVT, Entry_[Focused])),
          QItemSelectionModel::NoUpdate);
      };
      Select({"B", "D"}, "D");
      const auto Selected = [this] {
        QStringList Titles;
        for (const TTreeNode* Node : Form->PassEntriesVT->SelectedNodes())
          if (Node->Kind == 0)
            Titles << static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(PassField::Title);
        Titles.sort();
        return Titles;
      };
      // "user-e" shows none of the selected entries: the first row is focused then, as after
      // any update. Before "user-e OR user-c" B alone is selected and focused, which it does
      // not show: the entry focused after the key before, E, is focused, not the first row.
      struct TStep
      {
        const char* Typed;
        QStringList Shown;
        QStringList Selected;
        const char* Focused;
        const char* SelectFirst = nullptr;
      };
      for (const TStep& Step : {TStep{"user-d OR user-b", {"B", "D"}, {"B", "D"}, "D"},
                                TStep{"user-", {"A", "B", "C", "D", "E"}, {"B", "D"}, "D"},
                                TStep{"user-d OR user-e", {"D", "E"}, {"D"}, "D"},
                                TStep{"user-e", {"E"}, {"E"}, "E"},
                                TStep{"user-", {"A", "B", "C", "D", "E"}, {"E"}, "E"},
                                TStep{"user-e OR user-c", {"C", "E"}, {"E"}, "E", "B"}})
      {
        SCOPED_TRACE(Step.Typed);
        if (Step.SelectFirst)
          Select({Step.SelectFirst}, Step.SelectFirst);
        Form->SetFindText(Step.Typed);
        EXPECT_EQ(ShownTitles(), Step.Shown);
        EXPECT_EQ(Selected(), Step.Selected);
        ASSERT_NE(Form->GetSelected(), nullptr);
        EXPECT_EQ(Form->GetSelected()->FidItem, Entry_[Step.Focused]);
        EXPECT_TRUE(Form->PassEntriesVT->updatesEnabled());
        EXPECT_TRUE(Form->PassEntriesVT->viewport()->updatesEnabled());
      }
    }
  Params::Passwords.QuickAdd = QuickAdd;
}

// A search of a typed text stops when a newer key waits to be taken: the rows and the find text
// stay as the last search left them, and the search is made again, to its end, unless newer
// typed text comes first. Texts the program sets, and keys that act on what the find found,
// are searched whole without asking.
TEST_F(PasswordsFormTest, ASearchOfATypedTextStopsForANewerKeyAndTheLastTextIsSearched)
{
  const QStringList All{"A", "B", "C", "D", "E"};
  QApplication::setActiveWindow(Form.get());
  Form->FindCB->setFocus();
  ASSERT_TRUE(Form->FindCB->hasFocus());
  bool Waiting = false;
  QStringList Asked;
  // What the list and the filter showed right after a stop, before anything else ran.
  QStringList RowsAfterStop;
  QString TextAfterStop = "-";
  Form->NewerKeyWaiting = [&] {
    Asked << Form->Filter().FindText();
    if (Waiting)
      QTimer::singleShot(0, Form.get(), [&] {
        RowsAfterStop = ShownTitles();
        TextAfterStop = Form->Filter().FindText();
      });
    return std::exchange(Waiting, false);
  };
  const auto Settle = [] {
    for (int I = 0; I < 5; ++I)
      QApplication::processEvents();
  };

  // A key waits: the stale search changes nothing, and its text is searched again whole.
  Waiting = true;
  QTest::keyClicks(Form->FindCB, "user-c");
  Settle();
  EXPECT_EQ(RowsAfterStop, All);
  EXPECT_EQ(TextAfterStop, QString());
  EXPECT_EQ(Asked, QStringList{"user-c"});
  EXPECT_EQ(ShownTitles(), QStringList{"C"});

  // The newer key typed on while the stopped search waits: only its text is searched.
  Asked.clear();
  Waiting = true;
  QTest::keyClick(Form->FindCB, Qt::Key_Backspace);
  QApplication::processEvents();
  QTest::keyClick(Form->FindCB, 'd');
  Settle();
  EXPECT_EQ(RowsAfterStop, QStringList{"C"});
  EXPECT_EQ(Asked.first(), "user-");
  EXPECT_EQ(Asked.last(), "user-d");
  EXPECT_EQ(ShownTitles(), QStringList{"D"});

  // No key waits: one question, one search.
  Asked.clear();
  QTest::keyClick(Form->FindCB, Qt::Key_Backspace);
  Settle();
  EXPECT_EQ(Asked, QStringList{"user-"});
  EXPECT_EQ(ShownTitles(), All);

  // A key that acts on what the find found and a text the program sets never ask.
  Asked.clear();
  Waiting = true;
  QTest::keyClick(Form->FindCB, 'e');
  QTest::keyClick(Form->FindCB, Qt::Key_Return);
  EXPECT_EQ(ShownTitles(), QStringList{"E"});
  Form->FindCB->setText("user-b");
  EXPECT_EQ(ShownTitles(), QStringList{"B"});
  EXPECT_TRUE(Asked.isEmpty());
}

// While the find box waits for a keystroke the entries' texts are read ahead; a change merged
// afterwards is still found by its new text only.
TEST_F(PasswordsFormTest, TextsReadAheadForTheFindBoxFollowLaterChanges)
{
  QApplication::setActiveWindow(Form.get());
  Form->FindCB->setFocus();
  ASSERT_TRUE(Form->FindCB->hasFocus());
  QApplication::processEvents();
  InAnotherConnection([&](TPassEntryList& Entries) {
    Entries.Load(QString::number(Entry_["B"]));
    ASSERT_EQ(Entries.Count(), 1);
    Entries.Items(0)->SetFieldByID(PassField::UserName, "user-q");
    Entries.Items(0)->Store(false);
  });
  Form->RefreshEntries();
  QApplication::processEvents();
  Form->SetFindText("user-q");
  EXPECT_EQ(ShownTitles(), (QStringList{"B"}));
  Form->SetFindText("user-b");
  EXPECT_EQ(ShownTitles(), QStringList());
  Form->SetFindText("user-");
  EXPECT_EQ(ShownTitles(), (QStringList{"A", "B", "C", "D", "E"}));
}

namespace
{
// The program's status display as far as a delayed report goes: it counts the windows it opens
// and, when asked to keep the interface painted, paints the form as the event loop would.
class TPaintingStatus : public TStatusDisplay
{
public:
  explicit TPaintingStatus(QWidget& Form) : FForm(Form) { SetStatusDisplay(this); }
  ~TPaintingStatus() override { SetStatusDisplay(nullptr); }
  int Opened = 0;
  int Painted = 0;

protected:
  void OpenWindow(const TStatus&, bool) override { ++Opened; }
  void ProcessMessages() override
  {
    ++Painted;
    FForm.repaint();
    QApplication::processEvents();
  }

private:
  QWidget& FForm;
};
}

// Reading a long list again keeps a waiting report's window up once its delay passed, and the
// form can be painted meanwhile: its rows no longer point at the entries being read anew.
TEST_F(PasswordsFormTest, ALongReloadOpensTheDelayedStatusWindowAndPaintsMeanwhile)
{
  TPassEntryList More(DB());
  for (int I = 0; I < 1200; ++I)
    More.AddNew()->SetFieldByID(PassField::Title, QString("More %1").arg(I));
  More.Store(false);
  ZelkTest::TTestClock Clock;
  TPaintingStatus Status(*Form);
  Status.ShowTextAfter(200, QString(), "Please wait...", false);
  Clock.Advance(250);
  Form->UpdateData();
  EXPECT_EQ(Status.Opened, 1);
  EXPECT_GE(Status.Painted, 2);
  Status.Hide();
  EXPECT_EQ(Form->GetPassCount(), 1205);
  ASSERT_NE(GroupNode("Work"), nullptr);
  // Building and sorting the rows of the entries read keeps it painted as well.
  Status.ShowTextAfter(200, QString(), "Please wait...", false);
  Clock.Advance(250);
  Form->UpdatePassEntries({}, false);
  EXPECT_EQ(Status.Opened, 2);
  Status.Hide();
  EXPECT_EQ(ShownTitles().mid(0, 3), (QStringList{"A", "B", "C"}));
}

// A reload counts each group's entries among those it read, as the vault counts them: an
// entry in the trash or a membership of no entry counts nowhere, and a collapsed group's
// children have theirs as well.
TEST_F(PasswordsFormTest, AViewWhoseEntriesWereReadAheadShowsWhatItsFirstLoadReadHereShows)
{
  Params::Passwords.ShowCount = true;
  // The rows, their order, the selection, the count of the list and of every group.
  const auto Showing = [](TPasswordsForm& View) {
    QStringList Shown{View.GetDisplayed(), QString::number(View.GetPassCount()), View.GetSelection(false)};
    View.GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
      if (Node.Kind == 0)
        Shown << QString::number(Node.NodeID()) + '=' + View.GroupCountText(Node);
    });
    return Shown;
  };
  const auto Shows = [this, &Showing](bool Ahead) {
    TPasswordsForm View(DB());
    if (!Ahead)
      View.PassEntries().DropRowsAhead();
    View.resize(1000, 520);
    View.show();
    View.UpdateData();
    return Showing(View);
  };
  // The fixture's five entries with one selected, then one entry, then none.
  Form->SelectRecord({}, Entry_["C"]);
  Form->SaveData();
  Form.reset();
  const QStringList Five = Shows(false);
  EXPECT_EQ(Five[1], "5");
  EXPECT_EQ(Shows(true), Five);
  for (const char* Title : {"A", "B", "D", "E"})
    DB().ExecWriteSQL(1, "delete from PassEntries where idPassEntry=:P0", Entry_[Title], false);
  const QStringList One = Shows(false);
  EXPECT_EQ(One[1], "1");
  EXPECT_EQ(Shows(true), One);
  DB().ExecWriteSQL(1, "delete from PassEntries", false);
  const QStringList None = Shows(false);
  EXPECT_EQ(None[1], "0");
  EXPECT_EQ(Shows(true), None);
}

TEST_F(PasswordsFormTest, AReloadCountsTheEntriesOfEveryGroupAsTheVaultDoes)
{
  Params::Passwords.ShowCount = true;
  TPassGroupList Groups(DB());
  for (int I = 0; I < 12; ++I)
  {
    TPassGroup* Group = Groups.AddNew();
    Group->SetTitle(QString("Top %1").arg(I));
    Group->SetExpanded(I > 0);
    Group->AddPassEntry(QString::number(Entry_["A"]));
    Group->Store(false);
    TPassGroup* Child = Groups.AddNew();
    Child->SetTitle(QString("Child %1").arg(I));
    Child->SetidParent(Group->FidItem);
    for (const char* Title : {"B", "C", "D", "E"})
      if (I % 3 == 0 || Title[0] - 'A' <= I % 5)
        Child->AddPassEntry(QString::number(Entry_[Title]));
    Child->Store(false);
  }
  // A group whose parent is gone shows under "All" and is counted as any other.
  TPassGroup* Orphan = Groups.AddNew();
  Orphan->SetTitle("Orphan");
  Orphan->SetidParent(987654321);
  Orphan->AddPassEntry(QString::number(Entry_["B"]));
  Orphan->Store(false);
  Groups.Store(false);
  DB().ExecWriteSQL(1, "update PassEntries set Status=1 where idPassEntry=:P0", Entry_["E"], false);
  DB().ExecWriteSQL(1, "insert into Assignees (idTask,idContact) values(:P0,123456789)", Group_["Work"], false);
  Form->UpdateData();

  int Counted = 0;
  Form->GroupsVT->Model().ForEachNode([&](TTreeNode& Node) {
    if (Node.Kind != 0)
      return;
    const int64_t ID = Node.Item ? Node.Item->GetidItem() : 0;
    const int Expected = GetPassGroupItemCount(DB(), ID);
    EXPECT_EQ(Form->GroupCountText(Node), Expected == 0 ? QString() : QString::number(Expected)) << ID;
    ++Counted;
  });
  // "All", the three groups of the fixture, 24 new ones and the orphan.
  EXPECT_EQ(Counted, 1 + 3 + 24 + 1);
  EXPECT_EQ(Form->GroupCountText(*GroupNode("Work")), "3");
  EXPECT_EQ(Form->GroupCountText(*GroupNode("Secret")), QString());
  EXPECT_EQ(Form->GroupCountText(*Form->GroupsVT->Model().Root().Children[0]), "4");
  const TTreeNode* OrphanRow = VTFindNode(*Form->GroupsVT, Orphan->FidItem);
  ASSERT_NE(OrphanRow, nullptr);
  EXPECT_EQ(Form->GroupCountText(*OrphanRow), "1");
}

TEST_F(PasswordsFormTest, DroppingEntriesBesideAnotherKeepsTheListInCustomOrder)
{
  SelectEntries({"E"});
  Form->PassEntriesDrop(dmAbove, VTFindNode(*Form->PassEntriesVT, Entry_["A"]));
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "A", "B", "C", "D"}));
  EXPECT_EQ(Form->PassView().GetSortField(), 0);
  Form->UpdatePassEntries({}, false);
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "A", "B", "C", "D"}));
  // The first find after the list was shown keeps that order.
  Form->SetFindText("user-e OR user-a");
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "A"}));
  Form->SetFindText("");
  // Onto an entry: refused.
  SelectEntries({"D"});
  Form->PassEntriesDrop(dmOnNode, VTFindNode(*Form->PassEntriesVT, Entry_["A"]));
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "A", "B", "C", "D"}));
}

TEST_F(PasswordsFormTest, TheThreeLayoutsAndTheStatusBarCount)
{
  QString Status;
  WatchItemsCount(Status);
  struct TCase
  {
    TPasswordsForm::TLayout Layout;
    const char* File;
    bool Header;
  };
  for (const TCase& c : {TCase{TPasswordsForm::lyDetailsBelow, "passwords-details-below.png", true},
                         TCase{TPasswordsForm::lyDetailsRight, "passwords-details-right.png", true},
                         TCase{TPasswordsForm::lyList, "passwords-list.png", false}})
  {
    Form->SetLayout(c.Layout);
    EXPECT_EQ(Form->Layout(), c.Layout);
    EXPECT_EQ(!Form->PassEntriesVT->isHeaderHidden(), c.Header) << c.File;
    EXPECT_EQ(Form->GetPassCount(), 5) << c.File;
    for (int I = 0; I < 3; ++I)  // the layout settles, then the columns follow the width
      QApplication::processEvents();
    Form->grab().save(ArtifactPath(c.File));
  }
  EXPECT_EQ(Status, GetLangStr(244).arg(5));
  SelectEntries({"A", "B", "C"});
  EXPECT_TRUE(Status.endsWith(": 3")) << Status.toStdString();
}

// A double click on a password or user name copies the value itself, never the bullets; on an
// empty one, or on another column, the entry opens.
TEST_F(PasswordsFormTest, ADoubleClickCopiesAUserNameOrPasswordAndOtherwiseOpensTheEntry)
{
  int Countdowns = 0;
  QStringList Opened;
  Form->OnStartClearClipboard = [&] { ++Countdowns; };
  Form->OnEditEntry = [&](TPassEntry& Entry) { Opened << Entry.GetFieldByID(PassField::Title); };
  TTreeNode* A = VTFindNode(*Form->PassEntriesVT, Entry_["A"]);
  const auto Cell = [&](int32_t idField) {
    return Form->PassEntriesVT->Model().IndexOf(A, Form->PassView().FindFieldColumn(idField));
  };
  Form->PassEntriesVTDblClick(Cell(PassField::Password));
  EXPECT_EQ(ClipboardAsString(), "pw-A");
  // Marked so that clipboard managers keep no copy past the clearing.
  QByteArray hint;
  EXPECT_TRUE(LoadFromClipboard(hint, CF_SECRET_HINT));
  EXPECT_EQ(hint, "secret");
  Form->PassEntriesVTDblClick(Cell(PassField::UserName));
  EXPECT_EQ(ClipboardAsString(), "user-A");
  EXPECT_EQ(Countdowns, 2);
  EXPECT_TRUE(Opened.isEmpty());

  static_cast<TPassEntry*>(static_cast<TZELKItem*>(A->Item))->SetFieldByID(PassField::Password, "");
  Form->PassEntriesVTDblClick(Cell(PassField::Password));
  Form->PassEntriesVTDblClick(Cell(PassField::Title));
  EXPECT_EQ(Opened, (QStringList{"A", "A"}));
  EXPECT_EQ(ClipboardAsString(), "user-A");
  EXPECT_EQ(Countdowns, 2);
}

TEST_F(PasswordsFormTest, TheCustomChangeRangeIsAskedWithTheDateRangeDialogAndFiltersByIt)
{
  WhenShown<TDateRangeDialog>([](TDateRangeDialog* Dialog) {
    Dialog->AfterDTP->setDate(QDate(2020, 1, 1));
    Dialog->BeforeDTP->setDate(QDate(2020, 1, 3));
    Dialog->OKBtn->click();
  });
  Form->FindFilters->ModiFilterTodayTBMIClick(0);
  EXPECT_EQ(Form->Filter().ModiFilterAfter(), TDateTime::FromQDate(QDate(2020, 1, 1)));
  EXPECT_EQ(Form->Filter().ModiFilterBefore(), TDateTime::FromQDate(QDate(2020, 1, 3)));
}

// Reloading (as after the options dialog) frees the entries the rows pointed at: the selection
// must be read before, not from the freed entries after.
TEST_F(PasswordsFormTest, ReloadingKeepsTheSelectedEntriesSelected)
{
  SelectEntries({"B", "D"});
  Form->UpdateData();
  QStringList Selected = SplitIDs(Form->GetPassSelection(false));
  Selected.sort();
  QStringList Expected{QString::number(Entry_["B"]), QString::number(Entry_["D"])};
  Expected.sort();
  EXPECT_EQ(Selected, Expected);
}

// The view says when it shows less than everything: the found label counts what the find text
// found or says that nothing was, the empty list names the text that found nothing, the filter
// button shows that a filter is on, and the bar over the view says private items are hidden,
// with a link that shows them again.
TEST_F(PasswordsFormTest, TheViewSaysWhenItIsFilteredOrHidesPrivateItems)
{
  TPassFindFilters& Filters = *Form->FindFilters;
  const auto Shown = [this](const QWidget* Widget) { return Widget->isVisibleTo(Form.get()); };
  EXPECT_FALSE(Shown(Filters.FindLbl));
  Form->SetFindText("user-");
  EXPECT_TRUE(Shown(Filters.FindLbl));
  EXPECT_EQ(Filters.FindLbl->text(), GetLangStr(8842).arg(5));
  EXPECT_FALSE(Shown(Filters.NotFoundLbl));
  Form->SetFindText("nowhere");
  EXPECT_EQ(Filters.FindLbl->text(), GetLangStr(8841));
  EXPECT_TRUE(Shown(Filters.NotFoundLbl));
  EXPECT_EQ(Filters.NotFoundLbl->text(), GetLangStr(8840).arg("nowhere"));
  QApplication::processEvents();
  Form->grab().save(ZelkTest::ArtifactPath("passwords-nothing-found.png"));
  Form->SetFindText("");
  EXPECT_FALSE(Shown(Filters.FindLbl));
  EXPECT_FALSE(Shown(Filters.NotFoundLbl));

  const qint64 PlainIcon = Filters.FilterBtn->icon().cacheKey();
  EXPECT_EQ(Filters.FilterBtn->toolTip(), GetLangStr(7135));
  Form->Filter().SetHasAttachments(true);
  Form->UpdatePassEntries({}, false);
  EXPECT_EQ(Filters.FilterBtn->toolTip(), GetLangStr(1925));
  EXPECT_NE(Filters.FilterBtn->icon().cacheKey(), PlainIcon);
  Form->Filter().Clear();
  Form->UpdatePassEntries({}, false);
  EXPECT_EQ(Filters.FilterBtn->toolTip(), GetLangStr(7135));
  EXPECT_EQ(Filters.FilterBtn->icon().cacheKey(), PlainIcon);

  EXPECT_FALSE(Shown(Form->CustomizedPnl));
  Params::Options.HidePrivate[6] = true;
  Form->UpdateData();
  ASSERT_TRUE(Shown(Form->CustomizedPnl));
  EXPECT_TRUE(Form->CustomizedLbl->text().startsWith(GetLangStr(2004)));
  EXPECT_TRUE(Form->CustomizedLbl->text().contains(">" + GetLangStr(2006).toHtmlEscaped() + "</a>"));
  Form->grab().save(ZelkTest::ArtifactPath("passwords-private-hidden.png"));
  QTimer::singleShot(0, [] {
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(Menu);
    Menu->setActiveAction(Menu->findChild<QAction*>("CustomizedShowMI"));
    QTest::keyClick(Menu, Qt::Key_Return);
  });
  emit Form->CustomizedLbl->linkActivated("private");
  EXPECT_FALSE(Params::Options.HidePrivate[6]);
  EXPECT_FALSE(Shown(Form->CustomizedPnl));

  // Closed by the user, the bar stays away while private items stay hidden.
  Params::Options.HidePrivate[6] = true;
  Form->UpdateData();
  Form->CustHideBtn->click();
  Form->UpdateData();
  EXPECT_FALSE(Shown(Form->CustomizedPnl));
  Params::Options.HidePrivate[6] = false;
}

// In the right layouts the entry list gets its width beside the group tree, and what the window
// gains goes to the preview; the width is kept for the next start.
TEST_F(PasswordsFormTest, TheListKeepsItsWidthAndThePreviewTakesTheRest)
{
  for (const bool List : {false, true})
  {
    SCOPED_TRACE(List ? "list" : "details right");
    Form->SetLayout(List ? TPasswordsForm::lyList : TPasswordsForm::lyDetailsRight);
    Params::MainForm.PassWidth = 400;
    Params::MainForm.PassGroupsWidth = 200;
    Form->resize(1000, 520);
    Form->UpdateData();
    QApplication::processEvents();
    EXPECT_NEAR(Form->PassEntriesPan->width(), SPix(Form.get(), 400), 2);
    EXPECT_NEAR(Form->GroupsVT->width(), SPix(Form.get(), 200), 2);
    const int Entries = Form->PassEntriesPan->width();
    Form->resize(1400, 520);
    QApplication::processEvents();
    EXPECT_EQ(Form->PassEntriesPan->width(), Entries);
    EXPECT_GE(Form->PreviewPnl->width(), 1400 - Form->ListsPan->width() - 12);
    Form->grab().save(ZelkTest::ArtifactPath(List ? "passwords-split-list.png" : "passwords-split-details-right.png"));
    Form->SaveData();
    EXPECT_NEAR(Params::MainForm.PassWidth, 400, 2);
  }
}

// Stores of this program merged row by row: the edited entry shows what was stored at its
// sorted place, and the status bar's count follows rows that came or went while an edit that
// keeps every row leaves it as it was.
TEST_F(PasswordsFormTest, AStoreMergedInPlaceShowsTheStoredEntryAndTheCountOfRowsThatCameOrWent)
{
  QString Status;
  WatchItemsCount(Status);
  struct TCase
  {
    const char* Name;
    std::function<void(TPassEntryList&)> Store;
    QStringList Shown;
  };
  const auto Edit = [this](const char* Title, const char* To) {
    return [this, Title, To](TPassEntryList& Entries) {
      Entries.Load(QString::number(Entry_[Title]));
      Entries.Items(0)->SetFieldByID(PassField::Title, To);
      Entries.Items(0)->Store(false);
    };
  };
  const TCase Cases[] = {
    {"title edited, the row moves", Edit("A", "Zed"), {"B", "C", "D", "E", "Zed"}},
    {"title edited, the row stays", Edit("C", "Cee"), {"B", "Cee", "D", "E", "Zed"}},
    {"entry added",
     [](TPassEntryList& Entries) {
       TPassEntry* New = Entries.AddNew();
       New->SetFieldByID(PassField::Title, "F");
       New->Store(false);
     },
     {"B", "Cee", "D", "E", "F", "Zed"}},
  };
  Form->RefreshEntries();
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Status.clear();
    {
      TPassEntryList Entries(DB());
      Case.Store(Entries);
    }
    Form->RefreshEntries();
    EXPECT_EQ(ShownTitles(), Case.Shown);
    EXPECT_EQ(Form->GetPassCount(), Case.Shown.size());
    // Unchanged (not told again) for an edit; told anew when rows came or went.
    const bool Moved = QString(Case.Name).startsWith("title");
    EXPECT_EQ(Status, Moved ? QString() : GetLangStr(244).arg(Case.Shown.size()));
  }
}
