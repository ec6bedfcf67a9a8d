#include "relations/tags/TagExplorerForm.h"

#include "DialogDriver.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TaggedEntries.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "controls/SearchEdit.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/NodeTree.h"
#include "model/items/ItemUtils.h"
#include "model/items/TagStore.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Note.h"
#include "model/types/PassEntryList.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/views/SearchView.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

using namespace ZelkTest;

namespace
{
// Password entries (the kind this edition offers) tagged work and home twice each, Zeta, alpha
// and beta once, one untagged; "unused" is a known tag no item carries.
class TagExplorerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::ResetParams();
    IDs = AddTaggedEntries(DB(), {"work", "home", "home, work", "", "Zeta, alpha", "beta"});
    Params::Tags.TagNames = {"unused"};
    TTagExplorerForm::ShowReport = [this](QWidget*, const TTableReport& Report) { Reports.push_back(Report); };
  }
  void TearDown() override
  {
    DoneTagExplorer();
    TTagExplorerForm::ShowReport = nullptr;
  }

  TDB& DB() { return Vault.DB(); }

  // Opens (or reopens) the explorer and runs its refresh at once instead of after its timer.
  TTagExplorerForm& Open(const QString& Current, const QString& ItemTags = QString(), TZELKItem* Item = nullptr)
  {
    ShowTagExplorer(DB(), ItemTags, Current, Item);
    TTagExplorerForm& Form = *TagExplorer();
    Form.UpdateTimer->stop();
    Form.UpdateTimerTag = 1;
    Form.UpdateTimerTimer();
    return Form;
  }
  // The items refresh the timer would run after a change of the tag selection.
  static void RunItemsTimer(TTagExplorerForm& Form)
  {
    Form.UpdateTimer->stop();
    Form.UpdateTimerTimer();
  }
  static void Select(TTagExplorerForm& Form, const QStringList& Tags)
  {
    Form.TagsVT->clearSelection();
    for (const QString& Tag : Tags)
      Form.TagRow(Tag)->setSelected(true);
    RunItemsTimer(Form);
  }
  // The subjects of the listed items, sorted.
  static QStringList Listed(TTagExplorerForm& Form)
  {
    QStringList Subjects;
    Form.ItemsVT->Model().ForEachNode([&](TTreeNode& Node) {
      Subjects << Form.GetAllItemsFieldText(*static_cast<TZELKItem*>(Node.Item), TSearchView::TitleField);
    });
    Subjects.sort();
    return Subjects;
  }
  static QStringList TagOrder(TTagExplorerForm& Form)
  {
    QStringList Tags;
    for (int I = 0; I < Form.TagsVT->topLevelItemCount(); ++I)
      Tags << Form.TagsVT->topLevelItem(I)->data(0, Qt::UserRole).toString();
    return Tags;
  }

  SettingsSandbox Sandbox;
  TTestLanguage Language{{}, {{8840, "T8840 %1"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  QStringList IDs;
  std::vector<TTableReport> Reports;
};
}

// Each tag's count is the number of items whose Tags column holds it; a known tag no item
// carries shows 0.
TEST_F(TagExplorerTest, CountsAreThoseOfTheTagsColumns)
{
  std::map<QString, int> Expected{{"unused", 0}};
  for (const QString& Text : LoadedTags(DB(), IDs))
    for (const QString& Tag : ReadTagsText(Text))
      ++Expected[Tag];
  TTagExplorerForm& Form = Open("work");
  std::map<QString, int> Shown;
  for (int I = 0; I < Form.TagsVT->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = Form.TagsVT->topLevelItem(I);
    Shown[Row->data(0, Qt::UserRole).toString()] = Row->text(TTagExplorerForm::CountColumn).toInt();
  }
  EXPECT_EQ(Shown, Expected);
}

// The model's other kinds carry tags in their own tables; where the edition offers them, the
// explorer counts and lists them with the entries.
TEST_F(TagExplorerTest, NotesToDosAndEventsCountAndListWithTheEntries)
{
  Params::TScopedAllItemsEnabled AllKinds;
  TNoteList Notes(DB());
  TNote* Note = Notes.AddNew();
  Note->SetidTree(AddNoteTree(DB()));
  Note->SetTitle("a note");
  Note->SetTags("work, notes");
  Note->Store(false);
  TToDoList ToDos(DB());
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetTitle("a to-do");
  ToDo->SetTags("work");
  ToDo->Store(false);
  TTaskList Events(DB());
  TTask* Event = Events.AddNew();
  Event->SetStartTime(EncodeDateTime(2026, 12, 1, 10, 0, 0, 0));
  Event->SetEndTime(EncodeDateTime(2026, 12, 1, 11, 0, 0, 0));
  Event->SetTitle("an event");
  Event->SetTags("notes");
  Event->Store(false);

  TTagExplorerForm& Form = Open("work");
  std::map<QString, int> Shown;
  for (int I = 0; I < Form.TagsVT->topLevelItemCount(); ++I)
  {
    const QTreeWidgetItem* Row = Form.TagsVT->topLevelItem(I);
    Shown[Row->data(0, Qt::UserRole).toString()] = Row->text(TTagExplorerForm::CountColumn).toInt();
  }
  EXPECT_EQ(Shown["work"], 4);
  EXPECT_EQ(Shown["notes"], 2);
  EXPECT_EQ(Listed(Form), (QStringList{"a note", "a to-do", "home, work", "work"}));
  Select(Form, {"work", "notes"});
  EXPECT_EQ(Listed(Form), (QStringList{"a note", "a to-do", "an event", "home, work", "work"}));
}

// With mail switched on the explorer counts and lists tagged messages; switched off it leaves
// them out.
TEST_F(TagExplorerTest, TaggedMessagesCountAndListWhileMailIsOn)
{
  TMailAccountList Accounts(DB());
  TMailAccount* Account = Accounts.AddNew();
  Account->SetUseGlobalFolders(false);
  Account->Store(false);
  TMailFolder* Folder = Account->GetFolders().AddNew();
  Folder->SetName("Inbox");
  Account->StoreFolders(false);
  TMessageList Messages(DB());
  TMessage* Message = Messages.AddNew();
  Message->SetidAccount(Account->GetidAccount());
  Message->SetidFolder(int32_t(Folder->GetidItem()));
  Message->SetSourceText("From: sender3@example.test\r\nSubject: Invoice 7\r\n\r\nbody\r\n");
  Message->SetTags("work, mail");
  Message->Store(false, true, true);
  const auto WorkAndMail = [](TTagExplorerForm& Form) {
    std::map<QString, int> Shown;
    for (int I = 0; I < Form.TagsVT->topLevelItemCount(); ++I)
    {
      const QTreeWidgetItem* Row = Form.TagsVT->topLevelItem(I);
      Shown[Row->data(0, Qt::UserRole).toString()] = Row->text(TTagExplorerForm::CountColumn).toInt();
    }
    return std::make_pair(Shown["work"], Shown["mail"]);
  };

  Params::Options.EnabledModules[Params::mMail] = true;
  TTagExplorerForm& WithMail = Open("work");
  EXPECT_EQ(WorkAndMail(WithMail), std::make_pair(3, 1));
  EXPECT_EQ(Listed(WithMail), (QStringList{"Invoice 7", "home, work", "work"}));
  DoneTagExplorer();

  Params::Options.EnabledModules[Params::mMail] = false;
  TTagExplorerForm& WithoutMail = Open("work");
  EXPECT_EQ(WorkAndMail(WithoutMail).first, 2);
  EXPECT_EQ(Listed(WithoutMail), (QStringList{"home, work", "work"}));
}

TEST_F(TagExplorerTest, TheItemsOfTheSelectedTagsAreListedOnceEach)
{
  TTagExplorerForm& Form = Open("work");
  EXPECT_EQ(Form.SelectedTags(), QStringList{"work"});
  EXPECT_EQ(Listed(Form), (QStringList{"home, work", "work"}));

  Select(Form, {"work", "home"});
  EXPECT_EQ(Listed(Form), (QStringList{"home", "home, work", "work"}));

  Select(Form, {});
  EXPECT_EQ(Listed(Form), (QStringList{"Zeta, alpha", "beta", "home", "home, work", "work"}));

  Select(Form, {"unused"});
  EXPECT_TRUE(Listed(Form).isEmpty());
}

// The search box in item mode keeps the items whose text holds the search text; the module
// choice keeps the items of that module.
TEST_F(TagExplorerTest, TheSearchAndTheModuleNarrowTheItems)
{
  TTagExplorerForm& Form = Open(QString());
  Select(Form, {});
  Form.SearchInCB->setCurrentIndex(1);
  Form.FSearchInItems = true;
  Form.TagFilterEd->setText("alph");
  EXPECT_EQ(Listed(Form), QStringList{"Zeta, alpha"});
  EXPECT_EQ(Form.ItemsEmptyText(), "");
  Form.TagFilterEd->setText("nowhere");
  EXPECT_TRUE(Listed(Form).isEmpty());
  EXPECT_EQ(Form.ItemsEmptyText(), "T8840 nowhere");
  EXPECT_EQ(Form.TagsEmptyText(), "");  // the tags are not searched
  Form.TagFilterEd->setText(QString());

  // Tag mode: the text filters the tag rows instead.
  Form.FSearchInItems = false;
  Form.TagFilterEd->setText("WOR");
  QStringList Visible;
  for (int I = 0; I < Form.TagsVT->topLevelItemCount(); ++I)
    if (!Form.TagsVT->topLevelItem(I)->isHidden())
      Visible << Form.TagsVT->topLevelItem(I)->data(0, Qt::UserRole).toString();
  EXPECT_EQ(Visible, QStringList{"work"});
  EXPECT_EQ(Form.TagsEmptyText(), "");
  Form.TagFilterEd->setText("nothing");
  EXPECT_EQ(Form.TagsEmptyText(), "T8840 nothing");
  EXPECT_EQ(Form.ItemsEmptyText(), "");
  Form.TagFilterEd->setText(QString());

  ASSERT_GE(Form.ModulesCB->count(), 2);
  for (int Line = 0; Line < Form.ModulesCB->count(); ++Line)
  {
    Form.ModulesCB->setCurrentIndex(Line);
    Form.UpdateItems(true, true, false);
    const qint64 Module = Form.ModulesCB->currentData().toLongLong();
    EXPECT_EQ(Listed(Form).size(), Module == 0 || Module == Params::mPasswords ? 5 : 0) << Module;
  }
}

// Equal counts stay in alphabetical order whichever way the count column sorts.
TEST_F(TagExplorerTest, EqualCountsStayAlphabeticalInBothDirections)
{
  TTagExplorerForm& Form = Open("work");
  Form.TagsVT->sortByColumn(TTagExplorerForm::CountColumn, Qt::AscendingOrder);
  EXPECT_EQ(TagOrder(Form), (QStringList{"unused", "alpha", "beta", "Zeta", "home", "work"}));
  Form.TagsVT->sortByColumn(TTagExplorerForm::CountColumn, Qt::DescendingOrder);
  EXPECT_EQ(TagOrder(Form), (QStringList{"home", "work", "alpha", "beta", "Zeta", "unused"}));
  Form.TagsVT->sortByColumn(TTagExplorerForm::TagColumn, Qt::DescendingOrder);
  EXPECT_EQ(TagOrder(Form), (QStringList{"Zeta", "work", "unused", "home", "beta", "alpha"}));
  // The order is kept for the next fill.
  Form.UpdateTags();
  EXPECT_EQ(TagOrder(Form).first(), "Zeta");
}

// Deleting a tag takes it from every item, the one the explorer was opened for included.
TEST_F(TagExplorerTest, DeletingATagRemovesItFromTheOpeningItem)
{
  TPassEntryList Entries(DB());
  Entries.Load(IDs[2]);
  TZELKItem* Item = Entries.FindItem(IDs[2].toLongLong());
  ASSERT_NE(Item, nullptr);
  TTagExplorerForm& Form = Open("home", "home,work", Item);
  Prompt.MessageAnswers = {IDYES};
  Form.TagDeleteMIClick();
  EXPECT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(Item->GetTags(), "work");
  EXPECT_EQ(Form.FCurrentItemTags, "work");
  EXPECT_EQ(LoadedTags(DB(), IDs), (QStringList{"work", "", "work", "", "Zeta, alpha", "beta"}));
  EXPECT_EQ(Form.TagRow("home"), nullptr);
  EXPECT_FALSE(Params::Tags.TagNames.contains("home"));

  // No: nothing changes.
  Form.TagRow("work")->setSelected(true);
  Prompt.MessageAnswers = {IDNO};
  Form.TagDeleteMIClick();
  EXPECT_EQ(LoadedTags(DB(), IDs)[0], "work");
}

// A second opening reuses the window and selects the new tag.
TEST_F(TagExplorerTest, ASecondOpeningSelectsTheNewTag)
{
  TTagExplorerForm& First = Open("work");
  TTagExplorerForm& Second = Open("beta");
  EXPECT_EQ(&First, &Second);
  EXPECT_EQ(Second.SelectedTags(), QStringList{"beta"});
  EXPECT_EQ(Listed(Second), QStringList{"beta"});
  // A tag of the item that no item carries yet is listed with 0.
  TTagExplorerForm& Third = Open("fresh", "fresh,work");
  EXPECT_EQ(Third.TagRow("fresh")->text(TTagExplorerForm::CountColumn), "0");
  EXPECT_EQ(Third.SelectedTags(), QStringList{"fresh"});
}

// Ctrl+P prints the item list as it shows; with an empty list it does nothing.
TEST_F(TagExplorerTest, PrintingNeedsItems)
{
  TTagExplorerForm& Form = Open("unused");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  QTest::keyClick(&Form, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(Reports.empty());

  Select(Form, {"work", "home"});
  QTest::keyClick(&Form, Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(Reports.size(), 1u);
  const TTableReport& Report = Reports[0];
  EXPECT_EQ(Report.Rows.size(), 3u);
  ASSERT_EQ(Report.Columns.size(), 4u);  // kind, subject, created, last changed
  EXPECT_FALSE(Report.Rows[0][0].Image.isNull());
  QStringList Subjects;
  for (const auto& Row : Report.Rows)
    Subjects << Row[1].Text;
  Subjects.sort();
  EXPECT_EQ(Subjects, (QStringList{"home", "home, work", "work"}));
}

// An item's hint never shows a masked value: the password, and a field the user masked.
TEST_F(TagExplorerTest, ItemHintsLeaveOutMaskedValues)
{
  TPassEntryList Entries(DB());
  TPassEntryFieldList& Fields = Entries.GetFields();
  const int Index = Fields.AddField("PIN", 0);
  Fields.Items(Index)->SetMasked(true);
  Fields.Store(false);
  const int32_t Pin = Fields.Items(Index)->GetidField();
  TPassEntry* Entry = Entries.AddNew();
  Entry->SetFieldByID(PassField::Title, "bank");
  Entry->SetFieldByID(PassField::UserName, "jane");
  Entry->SetFieldByID(PassField::Password, "s3cret-value");
  Entry->SetFieldByID(Pin, "4711-pin");
  Entry->SetTags("money");
  Entry->Store(false);
  TTagExplorerForm& Form = Open("money");
  const QString Hint = Form.ItemHintText(Entry->FidItem);
  EXPECT_TRUE(Hint.contains("jane")) << Hint.toStdString();
  EXPECT_FALSE(Hint.contains("s3cret")) << Hint.toStdString();
  EXPECT_FALSE(Hint.contains("4711")) << Hint.toStdString();
  // The listed item keeps its values.
  TZELKItem* Listed = Form.GetItem(Entry->FidItem);
  ASSERT_NE(Listed, nullptr);
  EXPECT_EQ(static_cast<TPassEntry*>(Listed)->GetFieldByID(PassField::Password), "s3cret-value");
}

// Open and Go to act only on kinds the main window edits; Enter opens the focused item.
TEST_F(TagExplorerTest, OpenAndGoToOnlyForKindsTheProgramEdits)
{
  QList<int64_t> Opened, Shown;
  SetOpenItem([&](int64_t ID) { Opened << ID; });
  SetGoToItem([&](int64_t ID) { Shown << ID; });
  TTagExplorerForm& Form = Open("beta");
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
  Form.ItemsVT->setFocus();
  Form.ItemsVT->setCurrentIndex(Form.ItemsVT->Model().index(0, 0));
  const int64_t Beta = IDs[5].toLongLong();

  SetCanEditItemType([](int) { return false; });
  Form.ItemsPMPopup();
  EXPECT_FALSE(Form.DetailsMI->isEnabled());
  EXPECT_FALSE(Form.GoToItemMI->isEnabled());
  EXPECT_TRUE(Form.DeleteMI->isEnabled());
  QTest::keyClick(Form.ItemsVT, Qt::Key_Return);
  EXPECT_TRUE(Opened.isEmpty());

  SetCanEditItemType([](int Type) { return Type == itPassEntry; });
  Form.ItemsPMPopup();
  EXPECT_TRUE(Form.DetailsMI->isEnabled());
  QTest::keyClick(Form.ItemsVT, Qt::Key_Return);
  Form.GoToItemMI->trigger();
  EXPECT_EQ(Opened, QList<int64_t>{Beta});
  EXPECT_EQ(Shown, QList<int64_t>{Beta});
  SetCanEditItemType(nullptr);
  SetOpenItem(nullptr);
  SetGoToItem(nullptr);
}

// Delete asks first and moves the focused item out of the vault's live items.
TEST_F(TagExplorerTest, DeleteRemovesTheItemAfterTheQuestion)
{
  TTagExplorerForm& Form = Open("work");
  Form.ItemsVT->setCurrentIndex(Form.ItemsVT->Model().index(0, 0));
  Prompt.MessageAnswers = {IDNO};
  Form.DeleteMIClick();
  EXPECT_EQ(Listed(Form).size(), 2);
  Prompt.MessageAnswers = {IDYES};
  Form.DeleteMIClick();
  EXPECT_EQ(Listed(Form).size(), 1);
  EXPECT_EQ(SplitIDs(LoadItemsOfTag(DB(), "work")).size(), 1);
}

// The header's menu shows a hidden column, which the list and its printout then carry.
TEST_F(TagExplorerTest, TheHeaderMenuShowsAColumnThatThenPrints)
{
  TTagExplorerForm& Form = Open("work");
  TSearchView& View = Form.GetAllItemsView();
  const int TagsColumn = View.FindFieldColumn(TSearchView::TagsField);
  ASSERT_GE(TagsColumn, 0);
  EXPECT_TRUE(Form.ItemsVT->header()->isSectionHidden(TagsColumn));
  Form.FieldsPMPopup();
  QAction* Item = nullptr;
  for (QAction* Action : Form.FieldsPM->actions())
    if (!Action->isSeparator() && ActionTag(Action) == TagsColumn)
      Item = Action;
  ASSERT_NE(Item, nullptr);
  EXPECT_FALSE(Item->isChecked());
  Item->trigger();
  EXPECT_FALSE(Form.ItemsVT->header()->isSectionHidden(TagsColumn));
  EXPECT_TRUE(View.GetColumnVisible(TagsColumn));

  Form.PrintMIClick();
  ASSERT_EQ(Reports.size(), 1u);
  const TTableReport& Report = Reports[0];
  ASSERT_EQ(Report.Columns.size(), 5u);
  QStringList Tags;
  for (const auto& Row : Report.Rows)
    for (size_t C = 0; C < Report.Columns.size(); ++C)
      if (Report.Columns[C].Column == TagsColumn)
        Tags << Row[C].Text;
  Tags.sort();
  EXPECT_EQ(Tags, (QStringList{"home, work", "work"}));
}

// What the user changes while a search runs is searched: a new search text restarts the running
// search, a new tag selection follows once it has ended, also when its timer ran out meanwhile.
TEST_F(TagExplorerTest, ChangesDuringASearchAreSearched)
{
  TTagExplorerForm& Form = Open(QString());
  Form.FProcessEvery = 0;  // the input is looked at after every step
  Form.FSearchInItems = true;
  // The first look comes while the ids are read, the second while the items are searched.
  const auto DuringTheSearch = [&Form](std::function<void()> Change) {
    QTimer::singleShot(0, &Form, [&Form, Change] {
      QTimer::singleShot(0, &Form, [&Form, Change] {
        EXPECT_TRUE(Form.FLoading);
        Change();
      });
    });
  };
  DuringTheSearch([&Form] { Form.TagFilterEd->setText("home"); });
  Select(Form, {});
  EXPECT_FALSE(Form.FLoading);
  EXPECT_EQ(Listed(Form), (QStringList{"home", "home, work"}));

  Form.TagFilterEd->setText(QString());
  RunItemsTimer(Form);
  DuringTheSearch([&Form] {
    Form.TagsVT->clearSelection();
    Form.TagRow("beta")->setSelected(true);
    Form.UpdateTimerTimer();  // its timer runs out while the search still runs
  });
  Select(Form, {"work"});
  EXPECT_EQ(Listed(Form), (QStringList{"home, work", "work"}));  // the search that ran
  EXPECT_TRUE(Form.UpdateTimer->isActive());  // the new selection's refresh waits for its timer
  RunItemsTimer(Form);
  EXPECT_EQ(Listed(Form), QStringList{"beta"});
}

// The colour filter: every tag, the tags without colour, or the tags of one colour; a selected
// tag the filter hides leaves the selection.
TEST_F(TagExplorerTest, TheColourFilterShowsTheTagsOfItsLine)
{
  SetTagColor(DB(), "work", 0x0000FF);
  SetTagColor(DB(), "beta", 0x0000FF);
  SetTagColor(DB(), "home", 0x00FF00);
  TTagExplorerForm& Form = Open("home");
  const auto Visible = [&Form] {
    QStringList Tags;
    for (int I = 0; I < Form.TagsVT->topLevelItemCount(); ++I)
      if (!Form.TagsVT->topLevelItem(I)->isHidden())
        Tags << Form.TagsVT->topLevelItem(I)->data(0, Qt::UserRole).toString();
    Tags.sort(Qt::CaseInsensitive);
    return Tags;
  };
  ASSERT_EQ(Form.ByColorCB->count(), 4);  // all, without colour, and the two colours in use
  EXPECT_EQ(Form.SelectedTags(), QStringList{"home"});
  struct TCase
  {
    int Line;
    QStringList Tags;
  };
  const TCase Cases[] = {
    {0, {"alpha", "beta", "home", "unused", "work", "Zeta"}},
    {1, {"alpha", "unused", "Zeta"}},
    {Form.ByColorCB->findData(0x0000FF), {"beta", "work"}},
    {Form.ByColorCB->findData(0x00FF00), {"home"}},
  };
  for (const TCase& Case : Cases)
  {
    Form.ByColorCB->setCurrentIndex(Case.Line);
    Form.MeasureTags();
    EXPECT_EQ(Visible(), Case.Tags) << Case.Line;
  }
  // The lines that hid it took it out of the selection.
  EXPECT_TRUE(Form.SelectedTags().isEmpty());
  EXPECT_FALSE(Form.TagRow("home")->isSelected());

  // A refill keeps the chosen colour line.
  Form.ByColorCB->setCurrentIndex(Form.ByColorCB->findData(0x00FF00));
  Form.UpdateTags();
  EXPECT_EQ(Form.ByColorCB->currentData().toInt(), 0x00FF00);
}
