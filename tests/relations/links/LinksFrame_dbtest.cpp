#include "relations/links/LinksFrame.h"

#include "ModelTestVault.h"
#include "TestPrompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/ParamStore.h"
#include "foundation/settings/Params.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "platform/firebird/FbClient.h"
#include "foundation/ui/ItemEditors.h"
#include "model/types/PassEntryList.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/views/View.h"
#include "relations/columns/AllItemsTree.h"
#include "relations/report/TableReport.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include "controls/tabs/CollectionTabControl.h"
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// Entry A links explicitly to B; C links to B through its notes.
class LinksFrameTest : public ::testing::Test
{
protected:
  TScopedAccessState AccessState;
  TModelTestVault Vault{TVaultKind::Encrypted};
  TPassEntryList Entries{Vault.DB()};
  TLinksFrame Frame;

  LinksFrameTest()
  {
    SetCanEditItemType([](int Type) { return Type == itPassEntry; });
  }
  ~LinksFrameTest() override { SetCanEditItemType(nullptr); }

  TDB& DB() { return Vault.DB(); }
  QString URLOf(int64_t ID) { return GetItemLink(DB(), itPassEntry, ID, 0); }
  TPassEntry* Entry(const QString& Title)
  {
    TPassEntry* Item = Entries.AddNew();
    Item->SetFieldByID(PassField::Title, Title);
    return Item;
  }
  QStringList Rows()
  {
    QStringList Texts;
    for (int I = 0; I < Frame.ItemsVT->topLevelItemCount(); ++I)
      Texts << Frame.ItemsVT->topLevelItem(I)->text(Frame.Tree->MainColumn());
    return Texts;
  }
  void Focus(const QString& Text)
  {
    const auto Found = Frame.ItemsVT->findItems(Text, Qt::MatchExactly, Frame.Tree->MainColumn());
    ASSERT_EQ(Found.size(), 1);
    Frame.ItemsVT->setCurrentItem(Found[0]);
  }
  // A stored entry "A" with an explicit link to a stored "B", shown on the panel.
  TPassEntry* LinkedPair()
  {
    TPassEntry* A = Entry("A");
    TPassEntry* B = Entry("B");
    B->Store(false);
    A->GetNonTextLinks().AddNew()->SetLink(URLOf(B->FidItem));
    A->Store(false);
    Frame.Load(A, QString(), true, false);
    return A;
  }
  int64_t StoredExplicitLinks(TPassEntry* Item)
  {
    return DB().ReadFieldAsInt64("select count(*) from Links where idItem=:P0 and NonText=1", Item->FidItem);
  }
};

TEST_F(LinksFrameTest, ListsBackLinksAndRemovesOnlyExplicitOnesOnTheItemThatHoldsThem)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  TPassEntry* C = Entry("C");
  A->GetNonTextLinks().AddNew()->SetLink(URLOf(B->FidItem));
  C->SetNotesHTML("see <a href=\"" + URLOf(B->FidItem) + "\">B</a>");
  for (TPassEntry* Item : {A, B, C})
    Item->Store(false);

  Frame.Load(B, QString(), true, true);
  EXPECT_EQ(Rows(), (QStringList{"A", "C"}));
  EXPECT_EQ(Frame.Count(), 2);

  Focus("C");
  EXPECT_FALSE(Frame.DeleteLinkMI->isEnabled()) << "a text link is not removed here";
  Focus("A");
  EXPECT_TRUE(Frame.DeleteLinkMI->isEnabled());
  Frame.DeleteLinkSelected();
  EXPECT_EQ(Rows(), QStringList{"C"});
  EXPECT_EQ(StoredExplicitLinks(A), 0);

  Frame.Done();
  EXPECT_EQ(Rows(), QStringList{});
}

TEST_F(LinksFrameTest, AnUnsavedItemKeepsItsRemovedLinkForItsEditor)
{
  TPassEntry* B = Entry("B");
  B->Store(false);
  TPassEntry* New = Entry("new");
  New->GetNonTextLinks().AddNew()->SetLink(URLOf(B->FidItem));

  Frame.Load(New, QString(), false, true);
  EXPECT_EQ(Rows(), QStringList{"B"});
  Focus("B");
  Frame.DeleteLinkSelected();
  EXPECT_EQ(Rows(), QStringList{});
  EXPECT_EQ(New->GetNonTextLinks().Count(), 0);
  EXPECT_EQ(DB().ReadFieldAsInt64("select count(*) from Links"), 0);
}

TEST_F(LinksFrameTest, OpenTakesOneToFifteenRowsAndGoToExactlyOne)
{
  TPassEntry* Hub = Entry("hub");
  for (int I = 0; I < 16; ++I)
  {
    TPassEntry* Other = Entry(QString("e%1").arg(I, 2, 10, QChar('0')));
    Other->Store(false);
    Hub->GetNonTextLinks().AddNew()->SetLink(URLOf(Other->FidItem));
  }
  Hub->Store(false);
  Frame.Load(Hub, QString(), true, false);
  ASSERT_EQ(Frame.ItemsVT->topLevelItemCount(), 16);
  QList<int64_t> Opened;
  int64_t Shown = 0;
  Frame.OnOpenItems = [&](const QList<int64_t>& IDs) { Opened = IDs; };
  Frame.OnGoToItem = [&](int64_t ID) { Shown = ID; };

  struct Case
  {
    int Selected;
    bool Open;
    bool GoTo;
  };
  for (const Case& Case : {Case{0, false, false}, Case{1, true, true}, Case{2, true, false}, Case{15, true, false},
                           Case{16, false, false}})
  {
    Frame.ItemsVT->clearSelection();
    Frame.ItemsVT->setCurrentItem(Case.Selected ? Frame.ItemsVT->topLevelItem(0) : nullptr,
                                  0, QItemSelectionModel::NoUpdate);
    for (int I = 0; I < Case.Selected; ++I)
      Frame.ItemsVT->topLevelItem(I)->setSelected(true);
    Frame.UpdateButtons();
    EXPECT_EQ(Frame.DetailsBtn->isEnabled(), Case.Open) << Case.Selected << " selected";
    EXPECT_EQ(Frame.GoToItemBtn->isEnabled(), Case.GoTo) << Case.Selected << " selected";
  }

  Frame.ItemsVT->setCurrentItem(Frame.ItemsVT->topLevelItem(1));
  Frame.ItemsVT->topLevelItem(2)->setSelected(true);
  Frame.DetailsBtn->click();
  const auto ID = [&](int Row) { return Frame.ItemsVT->topLevelItem(Row)->data(0, Qt::UserRole).toLongLong(); };
  EXPECT_EQ(Opened, (QList<int64_t>{ID(1), ID(2)}));
  Frame.ItemsVT->setCurrentItem(Frame.ItemsVT->topLevelItem(3));
  Frame.GoToItemBtn->click();
  EXPECT_EQ(Shown, ID(3));
}

// Add runs the item picker: its links join the item's explicit links, stored at once on a card.
TEST_F(LinksFrameTest, AddedLinksAreStoredOnTheItemAndListedAsBackLinksOnTheOther)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  for (TPassEntry* Item : {A, B})
    Item->Store(false);
  int PickedAt = -1;
  Frame.OnSelectLinks = [&](QString& Links, int Module) {
    PickedAt = Module;
    // The same link twice, and once more below: it is added once.
    Links = URLOf(B->FidItem) + "\n" + URLOf(B->FidItem) + "\n";
    return true;
  };
  Frame.Load(A, QString(), true, false);
  ASSERT_TRUE(Frame.AddBtn->isEnabled());
  Frame.AddBtn->click();
  Frame.AddBtn->click();
  EXPECT_EQ(PickedAt, 0);
  EXPECT_EQ(Rows(), QStringList{"B"});
  EXPECT_EQ(Frame.RelatedIDs().Kind(B->FidItem), rlForward);
  QList<std::pair<int64_t, bool>> Stored;
  ForEachLinkStartingWith(DB(), "/passwords/" + QString::number(B->FidItem), false,
                          [&](int64_t idItem, bool NonText, const QString& Link) {
                            if (Link == "/passwords/" + QString::number(B->FidItem))
                              Stored.append({idItem, NonText});
                          });
  EXPECT_EQ(Stored, (QList<std::pair<int64_t, bool>>{{A->FidItem, true}}));

  TLinksFrame Other;
  Other.Load(B, QString(), true, false);
  ASSERT_TRUE(Other.RelatedIDs().Contains(A->FidItem));
  EXPECT_EQ(Other.RelatedIDs().Kind(A->FidItem), rlExplicitBack);

  // A read-only item takes no links.
  Frame.SetReadOnly(true);
  EXPECT_FALSE(Frame.AddBtn->isEnabled());
  EXPECT_FALSE(Frame.CreateBtn->isEnabled());
}

TEST_F(LinksFrameTest, ANewRelatedItemIsLinkedThroughTheLinkItsEditorStored)
{
  TPassEntry* A = Entry("A");
  A->Store(false);
  TPassEntry* Made = Entry("made");
  Made->Store(false);
  QList<int> Created;
  Frame.OnCreateItem = [&](int Type) {
    Created << Type;
    LastStoredItemLink = URLOf(Made->FidItem);
    return Created.size() == 1;
  };
  Frame.Load(A, QString(), false, false);
  Frame.CreatePMPopup();
  // Only kinds with an editor are offered: password entries in this edition.
  ASSERT_EQ(Frame.CreatePM->actions().size(), 1);
  Frame.CreatePM->actions()[0]->trigger();
  EXPECT_EQ(Created, QList<int>{itPassEntry});
  EXPECT_EQ(Rows(), QStringList{"made"});
  EXPECT_EQ(StoredExplicitLinks(A), 0) << "an editor's panel keeps the link for the editor";
  EXPECT_EQ(A->GetNonTextLinks().Count(), 1);

  // A cancelled editor links nothing.
  Frame.NewItemClick(itPassEntry);
  EXPECT_EQ(A->GetNonTextLinks().Count(), 1);

  SetCanEditItemType(nullptr);
  Frame.CreatePMPopup();
  EXPECT_TRUE(Frame.CreatePM->actions().isEmpty());
}

// The item made from the Create list is on the panel's item the moment its editor stores it,
// before the editor returns: the editor's window is gone by then, and a save of the panel's item
// pressed at once stores the link. That save's own link, and links stored in an editor opened
// from the new item's panel, are not linked to the panel's item.
TEST_F(LinksFrameTest, ANewRelatedItemIsOnTheItemTheMomentItsEditorStoresIt)
{
  TPassEntry* A = Entry("A");
  A->Store(false);
  TPassEntry* Made = Entry("made");
  TPassEntry* Inner = Entry("inner");
  TLinksFrame MadesPanel;
  MadesPanel.OnCreateItem = [&](int) {
    Inner->Store(false);
    ItemLinkStored(URLOf(Inner->FidItem));
    return true;
  };
  int LinksAtStore = -1;
  Frame.OnCreateItem = [&](int) {
    // The new item's editor makes an item from its own panel, then stores its own.
    Made->Store(false);
    MadesPanel.Load(Made, QString(), false, false);
    MadesPanel.NewItemClick(itPassEntry);
    Made->Store(false);
    ItemLinkStored(URLOf(Made->FidItem));
    LinksAtStore = A->GetNonTextLinks().Count();
    // The panel's item saved at once, as its window's Ctrl+Enter does.
    A->Store(false);
    ItemLinkStored(URLOf(A->FidItem));
    return true;
  };
  Frame.Load(A, QString(), false, false);
  Frame.NewItemClick(itPassEntry);
  EXPECT_EQ(LinksAtStore, 1) << "the link came only after the editor returned";
  ASSERT_EQ(A->GetNonTextLinks().Count(), 1);
  EXPECT_EQ(A->GetNonTextLinks()[0]->GetLink(), URLOf(Made->FidItem));
  EXPECT_EQ(Rows(), QStringList{"made"});
  ASSERT_EQ(Made->GetNonTextLinks().Count(), 1);
  EXPECT_EQ(Made->GetNonTextLinks()[0]->GetLink(), URLOf(Inner->FidItem));
  MadesPanel.Done();
}

// Events and to-dos made from an entry's Create list are listed under their tabs while their
// modules are on; a kind whose module is off is not.
TEST_F(LinksFrameTest, LinkedEventsAndToDosAreListedUnderTheirTabsWhileTheirModulesAreOn)
{
  TTaskList Events(DB());
  TTask* Event = Events.AddNew();
  Event->SetTitle("Dentist");
  Event->Store(false);
  TToDoList ToDos(DB());
  TToDo* ToDo = ToDos.AddNew();
  ToDo->SetTitle("Pack boxes");
  ToDo->Store(false);
  TPassEntry* A = Entry("A");
  A->GetNonTextLinks().AddNew()->SetLink(GetItemLink(DB(), itTask, Event->GetidItem(), 0));
  A->GetNonTextLinks().AddNew()->SetLink(GetItemLink(DB(), itToDo, ToDo->GetidItem(), 0));
  A->Store(false);
  {
    // Passwords alone: nothing of the others is listed.
    Frame.Load(A, QString(), true, false);
    EXPECT_TRUE(Rows().isEmpty());
    Frame.Done();
  }
  const Params::TScopedAllItemsEnabled AllItems;
  TLinksFrame Panel;
  Panel.Load(A, QString(), true, false);
  EXPECT_EQ(Panel.Count(), 2);
  QStringList All;
  for (int I = 0; I < Panel.ItemsVT->topLevelItemCount(); ++I)
    All << Panel.ItemsVT->topLevelItem(I)->text(Panel.Tree->MainColumn());
  All.sort();
  EXPECT_EQ(All, (QStringList{"Dentist", "Pack boxes"}));
  Panel.SelectModuleTab(Params::mToDo);
  ASSERT_EQ(Panel.ItemsVT->topLevelItemCount(), 1);
  EXPECT_EQ(Panel.ItemsVT->topLevelItem(0)->text(Panel.Tree->MainColumn()), "Pack boxes");
  Panel.Done();
}

TEST_F(LinksFrameTest, TheKeysOfASplitButtonOpenTheCreateList)
{
  TPassEntry* A = Entry("A");
  A->Store(false);
  Frame.Load(A, QString(), false, false);
  for (const int Key : {int(Qt::Key_Down), int(Qt::Key_F4), int(Qt::Key_Space)})
  {
    bool Listed = false;
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&] {
      if (Frame.CreatePM->isVisible())
      {
        Listed = !Frame.CreatePM->actions().isEmpty();
        Frame.CreatePM->close();
      }
    });
    Closer.start(5);
    // Space is the button's own press: the picker, not the list.
    int Picked = 0;
    Frame.OnSelectLinks = [&](QString&, int) {
      ++Picked;
      return false;
    };
    QTest::keyClick(Frame.CreateBtn, Qt::Key(Key));
    QApplication::processEvents();
    EXPECT_EQ(Listed, Key != Qt::Key_Space) << Key;
    EXPECT_EQ(Picked, Key == Qt::Key_Space ? 1 : 0) << Key;
  }
}

TEST_F(LinksFrameTest, TheSearchBoxAndTheModuleTabsNarrowTheList)
{
  TPassEntry* Hub = Entry("hub");
  for (const char* Title : {"Bank", "Mail", "Shop"})
  {
    TPassEntry* Other = Entry(Title);
    Other->SetFieldByID(PassField::UserName, QString(Title) == "Mail" ? "banker" : "me");
    Other->Store(false);
    Hub->GetNonTextLinks().AddNew()->SetLink(URLOf(Other->FidItem));
  }
  Hub->Store(false);
  Frame.Load(Hub, QString(), true, false);
  EXPECT_EQ(Rows(), (QStringList{"Bank", "Mail", "Shop"}));

  // Any text of the item counts, in any letter case.
  Frame.FindEd->setText("bank");
  EXPECT_EQ(Rows(), (QStringList{"Bank", "Mail"}));
  Frame.FindEd->clear();

  // This edition shows the all-items tab and the passwords tab, with its count.
  QList<int> Shown;
  for (int I = 0; I < Frame.ZELKTabControl->Tabs().Count(); ++I)
    if (Frame.ZELKTabControl->Tabs().Items(I).Visible())
      Shown << Frame.ZELKTabControl->Tabs().Items(I).Tag;
  EXPECT_EQ(Shown, (QList<int>{0, 6}));
  const TZELKTabCollectionItem& Passwords = Frame.ZELKTabControl->Tabs().Items(6);
  Frame.resize(800, 300);
  Frame.LanguageChanged();
  EXPECT_TRUE(Passwords.Caption().endsWith("  (3)")) << Passwords.Caption().toStdString();
  Frame.resize(400, 300);
  Frame.LanguageChanged();
  EXPECT_TRUE(Passwords.Caption().isEmpty()) << "a narrow panel shows pictures only";
  EXPECT_TRUE(Passwords.Hint().endsWith("  (3)"));

  // A click on the passwords tab shows the columns of the panel's passwords view.
  Frame.resize(800, 300);
  Frame.show();
  Frame.LanguageChanged();
  QApplication::processEvents();
  QTest::mouseClick(Frame.ZELKTabControl, Qt::LeftButton, {}, Frame.ZELKTabControl->CalcMappedTabRect(6).center());
  EXPECT_EQ(Frame.TabModule(), 6);
  EXPECT_EQ(Frame.Tree->View()->GetidView(), 8);
  EXPECT_EQ(Rows(), (QStringList{"Bank", "Mail", "Shop"}));
  Frame.SelectModuleTab(0);
  EXPECT_EQ(Frame.Tree->View()->GetidView(), 10);
}

TEST_F(LinksFrameTest, HideCompletedIsStoredPerTabAndOpenWantsAnEditableKind)
{
  LinkedPair();
  Frame.ResultsPMPopup();
  EXPECT_TRUE(Frame.HideCompletedMI->isVisible());
  EXPECT_FALSE(Frame.HideCompletedMI->isChecked());
  Frame.HideCompletedMI->trigger();
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks0"), "1");
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks1"), "0");
  Frame.SelectModuleTab(6);
  Frame.ResultsPMPopup();
  EXPECT_FALSE(Frame.HideCompletedMI->isVisible()) << "only the all-items, calendar and to-do tabs";

  Frame.OnOpenItems = [](const QList<int64_t>&) {};
  Focus("B");
  Frame.UpdateButtons();
  EXPECT_TRUE(Frame.DetailsBtn->isEnabled());
  SetCanEditItemType(nullptr);
  Frame.UpdateButtons();
  EXPECT_FALSE(Frame.DetailsBtn->isEnabled()) << "a kind without an editor is not opened";
}

// With every module on, the calendar tab keeps its own choice.
TEST_F(LinksFrameTest, HideCompletedOnTheCalendarTabStoresItsOwnParameter)
{
  const Params::TScopedAllItemsEnabled AllItems;
  TLinksFrame Panel;
  TPassEntry* A = LinkedPair();
  Panel.Load(A, QString(), true, false);
  Panel.SelectModuleTab(Params::mCalendar);
  ASSERT_EQ(Panel.TabModule(), Params::mCalendar);
  Panel.ResultsPMPopup();
  ASSERT_TRUE(Panel.HideCompletedMI->isVisible());
  Panel.HideCompletedMI->trigger();
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks1"), "1");
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks0"), "0");
  EXPECT_EQ(LoadParam(DB(), "HideCompletedLinks2"), "0");
  Panel.Done();
}

// With the mail module on, the panel counts the messages of the item's addresses outside the
// trash at once and searches them in the background behind the "Searching" indicator, which a
// failing search ends too; Done stops a running search.
TEST_F(LinksFrameTest, TheMailOfTheAddressesIsCountedAndSearchedInTheBackground)
{
  const Params::TScopedAllItemsEnabled AllItems;
  DB().StartTransaction(1);
  DB().PrepareWriteSQL(1, "insert into MailAccountView (idAccount,Name,DelFolder) values (1,'mail',30)").ExecQuery();
  for (const int Folder : {20, 30})
  {
    TSQL& SQL = DB().PrepareWriteSQL(1, "insert into MailFolderView (idFolder,idParent,idAccount,Name) values (:P0,0,1,'f')");
    SQL.Params(0).SetAsInteger(Folder);
    SQL.ExecQuery();
  }
  for (const auto& [Folder, Email] : {std::pair{20, "a@x.invalid"}, {20, "a@x.invalid"}, {30, "a@x.invalid"},
                                      {20, "b@x.invalid"}})
  {
    const int64_t ID = CreateID(itMessage);
    TSQL& Message = DB().PrepareWriteSQL(
      1, "insert into MessageView (idMessage,idParent,idFolder,idAccount,CharSet) values(:P0,0,:P1,1,'utf-8')");
    Message.Params(0).SetAsInt64(ID);
    Message.Params(1).SetAsInteger(Folder);
    Message.ExecQuery();
    TSQL& Address = DB().PrepareWriteSQL(1, "insert into MessageEmailView (idMessage,Email,EmailType) values(:P0,:P1,0)");
    Address.Params(0).SetAsInt64(ID);
    Address.Params(1).SetAsString(Email);
    Address.ExecQuery();
  }
  DB().CommitTransaction(1);
  TLinksFrame Panel;
  TPassEntry* A = LinkedPair();
  const auto SearchEnds = [&] {
    for (int I = 0; I < 1000 && Panel.MailSearching(); ++I)
      QTest::qWait(10);
    return !Panel.MailSearching() && !Panel.SearchTimer->isActive();
  };

  Panel.Load(A, "a@x.invalid", true, true);
  EXPECT_TRUE(Panel.MailSearching());
  EXPECT_TRUE(Panel.SearchTimer->isActive()) << "the indicator runs while the search does";
  EXPECT_EQ(Panel.Count(), 1 + 2) << "B and the two inbox messages";
  ASSERT_TRUE(SearchEnds());
  EXPECT_EQ(Panel.FoundMessages().size(), 2u);

  Panel.Load(A, "a@x.invalid,b@x.invalid", true, false);
  EXPECT_FALSE(Panel.MailSearching()) << "counted only";
  EXPECT_EQ(Panel.Count(), 1 + 3);

  // Addresses the code page cannot hold make the search fail: it still ends the indicator.
  Fb::SetAnsiCodePage("windows-1252");
  struct Restore
  {
    ~Restore() { Fb::SetAnsiCodePage("UTF-8"); }
  } restore;
  Panel.Load(A, QString::fromUtf8("\u540d@x.invalid"), true, true);
  EXPECT_TRUE(SearchEnds());
  EXPECT_TRUE(Panel.FoundMessages().empty());
  EXPECT_EQ(Panel.Count(), 1);

  Panel.Load(A, "a@x.invalid", true, true);
  Panel.Done();
  EXPECT_FALSE(Panel.MailSearching());
  EXPECT_FALSE(Panel.SearchTimer->isActive());
  QTest::qWait(50);  // the stopped search's end notice finds nothing to do
  EXPECT_TRUE(Panel.FoundMessages().empty());
}

// The columns are the panel's own: a column hidden from the header menu stays hidden for the
// next panel, and the module windows' columns are not touched.
TEST_F(LinksFrameTest, TheHeaderMenuHidesColumnsOfThePanelsOwnLayout)
{
  TPassEntry* A = LinkedPair();
  ASSERT_GE(Frame.Tree->MainColumn(), 0);
  QMenu Menu;
  Frame.Tree->FillHeaderMenu(Menu);
  QAction* Hidden = nullptr;
  for (QAction* Item : Menu.actions())
    if (Item->isCheckable() && Item->isChecked() && Item->data().toInt() != Frame.Tree->MainColumn())
      Hidden = Item;
  ASSERT_NE(Hidden, nullptr);
  const int Column = Hidden->data().toInt();
  const int32_t ID = Frame.Tree->ColumnID(Column);
  Hidden->trigger();

  TLinksFrame Next;
  Next.Load(A, QString(), true, false);
  EXPECT_TRUE(Next.ItemsVT->header()->isSectionHidden(Column)) << ID;
  EXPECT_EQ(
    DB().ReadFieldAsInt64("select Visible from FieldEditView where idTable=10 and idParent=-2 and idField=:P0", ID), 0);
}
}

namespace
{
// Print list builds a table of the rows as shown: masked values stay masked.
TEST_F(LinksFrameTest, PrintListPrintsTheRowsAsShown)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  B->SetFieldByID(PassField::Password, "hunter2");
  B->Store(false);
  Frame.Load(A, QString(), false, false);
  int Printed = 0;
  Frame.OnPrintList = [&](const TTableReport&) { ++Printed; };
  Frame.PrintListMIClick();
  EXPECT_EQ(Printed, 0) << "nothing to print";
  EXPECT_FALSE(Frame.PrintListMI->isEnabled());

  A->GetNonTextLinks().AddNew()->SetLink(URLOf(B->FidItem));
  Frame.Load(A, QString(), false, false);
  Frame.SelectModuleTab(6);
  QStringList Cells;
  Frame.OnPrintList = [&](const TTableReport& Report) {
    ++Printed;
    ASSERT_EQ(Report.Rows.size(), 1u);
    for (const TReportCell& Cell : Report.Rows[0])
      Cells << Cell.Text;
  };
  Frame.PrintListMIClick();
  EXPECT_EQ(Printed, 1);
  EXPECT_TRUE(Cells.contains("B"));
  EXPECT_FALSE(Cells.join(' ').contains("hunter2"));
}
}  // namespace

namespace
{
// A long fill lets the window work; a host that closes the panel or shows another item meanwhile
// stops it, and no row of the freed lists is touched afterwards.
TEST_F(LinksFrameTest, AFillThatYieldsStopsWhenThePanelIsClosedOrReloadedMeanwhile)
{
  TPassEntry* Hub = Entry("hub");
  TPassEntry* Other = Entry("other");
  Other->Store(false);
  for (int I = 0; I < 300; ++I)
  {
    TPassEntry* Linked = Entry(QString("e%1").arg(I, 3, 10, QChar('0')));
    Linked->Store(false);
    Hub->GetNonTextLinks().AddNew()->SetLink(URLOf(Linked->FidItem));
  }
  Hub->Store(false);
  const int Before = TLinksFrame::FillYieldMs;
  TLinksFrame::FillYieldMs = 0;

  int Counted = 0;
  Frame.OnCountChanged = [&] { ++Counted; };
  QTimer::singleShot(0, &Frame, [&] { Frame.Done(); });
  Frame.Load(Hub, QString(), true, false);
  EXPECT_EQ(Frame.ItemsVT->topLevelItemCount(), 0) << "the closed panel shows nothing";
  EXPECT_EQ(Frame.Count(), 0);

  // Another item shown meanwhile: the fill starts over with its rows.
  Other->GetNonTextLinks().AddNew()->SetLink(URLOf(Hub->FidItem));
  Other->Store(false);
  QTimer::singleShot(0, &Frame, [&] { Frame.Load(Other, QString(), true, false); });
  Frame.Load(Hub, QString(), true, false);
  EXPECT_EQ(Rows(), QStringList{"hub"});

  // Freed meanwhile by its host: nothing of it is touched again.
  auto* Closing = new TLinksFrame;
  QTimer::singleShot(0, Closing, [Closing] { delete Closing; });
  Closing->Load(Hub, QString(), true, false);
  TLinksFrame::FillYieldMs = Before;
  EXPECT_GT(Counted, 0);
}
}  // namespace

namespace
{
// The hint over a row is the item's text without any masked value, the user's own masked
// fields included; none while tooltips are switched off.
TEST_F(LinksFrameTest, TheHoverHintLeavesOutEveryMaskedValue)
{
  // The program reads items by id through their classes.
  InstallPassItemListMakers();
  TPassEntryList Definitions(DB());
  const int Pin = Definitions.GetFields().AddNewField("PIN");
  static_cast<TPassEntryField*>(Definitions.GetFields().Items(Pin))->SetMasked(true);
  const int32_t idPin = Definitions.GetFields().Items(Pin)->GetidField();
  Definitions.GetFields().Store(false);
  Entries.GetFields().LoadAll();

  TPassEntry* A = Entry("A");
  TPassEntry* Card = Entry("Card");
  Card->SetFieldByID(PassField::UserName, "holder");
  Card->SetFieldByID(PassField::Password, "pw-secret");
  Card->SetFieldByID(idPin, "4711");
  Card->Store(false);
  A->GetNonTextLinks().AddNew()->SetLink(URLOf(Card->FidItem));
  A->Store(false);
  Frame.resize(600, 300);
  Frame.show();
  Frame.Load(A, QString(), true, false);
  ASSERT_EQ(Rows(), QStringList{"Card"});
  const QRect Row = Frame.ItemsVT->visualItemRect(Frame.ItemsVT->topLevelItem(0));
  const auto Hover = [&] {
    QHelpEvent Event(QEvent::ToolTip, Row.center(), Frame.ItemsVT->viewport()->mapToGlobal(Row.center()));
    QApplication::sendEvent(Frame.ItemsVT->viewport(), &Event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const QString Hint = Hover();
  EXPECT_TRUE(Hint.contains("holder")) << Hint.toStdString();
  EXPECT_FALSE(Hint.contains("pw-secret"));
  EXPECT_FALSE(Hint.contains("4711")) << "a masked field of the user's";

  Params::Options.DisableTooltips = true;
  Hover();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "tooltips are switched off";
  Params::Options.DisableTooltips = false;
}
}  // namespace

namespace
{
// Delete removes the related items themselves after a Yes, and nothing when one of them is
// read-only or the question is answered No.
TEST_F(LinksFrameTest, DeleteRemovesTheSelectedItemsAfterAYesUnlessOneIsReadOnly)
{
  TPassEntry* Hub = Entry("hub");
  TPassEntry* B = Entry("B");
  TPassEntry* C = Entry("C");
  for (TPassEntry* Item : {B, C})
  {
    Item->Store(false);
    Hub->GetNonTextLinks().AddNew()->SetLink(URLOf(Item->FidItem));
  }
  Hub->Store(false);
  Frame.Load(Hub, QString(), true, false);
  const auto Stored = [&](TPassEntry* Item) {
    return DB().ReadFieldAsInt64("select count(*) from PassEntryEditView where idPassEntry=:P0", Item->FidItem);
  };
  TTestPrompt Prompt;

  Frame.ItemsVT->selectAll();
  Frame.ItemsVT->setCurrentItem(Frame.ItemsVT->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  Prompt.MessageAnswers = {IDNO};
  Frame.DeleteMI->trigger();
  EXPECT_EQ(Prompt.Messages, QStringList{GetLangStr(8501)});
  EXPECT_EQ(Rows(), (QStringList{"B", "C"}));

  C->SetStatusReadOnly(true);
  C->Store(false);
  Frame.Load(Hub, QString(), true, false);
  Frame.ItemsVT->selectAll();
  Prompt.Messages.clear();
  Frame.DeleteMIClick();
  EXPECT_EQ(Prompt.Messages, QStringList{GetLangStr(215)}) << "refused as a whole";
  EXPECT_EQ(Stored(B), 1);

  Focus("B");
  Prompt.Messages.clear();
  Prompt.MessageAnswers = {IDYES};
  Frame.DeleteMIClick();
  EXPECT_EQ(Rows(), QStringList{"C"});
  EXPECT_EQ(Stored(B), 0);
  EXPECT_EQ(Stored(C), 1);
}
}  // namespace

namespace
{
// A double-click on a row opens it; on no row it adds links.
TEST_F(LinksFrameTest, ADoubleClickOnNoRowAddsLinks)
{
  LinkedPair();
  Frame.resize(600, 300);
  Frame.show();
  QApplication::processEvents();
  int Picked = 0;
  Frame.OnSelectLinks = [&](QString&, int) {
    ++Picked;
    return false;
  };
  QList<int64_t> Opened;
  Frame.OnOpenItems = [&](const QList<int64_t>& IDs) { Opened = IDs; };
  QWidget* Viewport = Frame.ItemsVT->viewport();
  QTest::mouseDClick(Viewport, Qt::LeftButton, {}, QPoint(Viewport->width() / 2, Viewport->height() - 5));
  EXPECT_EQ(Picked, 1);
  EXPECT_TRUE(Opened.isEmpty());
  const QRect Row = Frame.ItemsVT->visualItemRect(Frame.ItemsVT->topLevelItem(0));
  QTest::mouseClick(Viewport, Qt::LeftButton, {}, Row.center());
  QTest::mouseDClick(Viewport, Qt::LeftButton, {}, Row.center());
  EXPECT_EQ(Picked, 1);
  EXPECT_EQ(Opened.size(), 1);
}
}  // namespace
