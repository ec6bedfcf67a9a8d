#include "ContactsFormFixture.h"

#include "controls/SearchEdit.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>

// The contacts view's find box with its field choice and recent searches, the quick sort
// button, the list header's menu and the tool bar's order.

namespace
{
class ContactsFormFindTest : public ContactsFormTest
{
protected:
  void Find(const QString& Text)
  {
    Form->FindCB->setText(Text);
    QTest::qWait(10);
    WaitForFill();
  }
  // The find menu's item of a field; 0: all fields.
  QAction* FindMenuItem(int32_t idField)
  {
    Form->FindFieldsPMPopup();
    if (idField == 0)
      return Form->FindAllFieldsMI;
    for (QAction* Item : Form->FindFieldsPM->actions())
      if (Item->property("HelpContext").toInt() == idField)
        return Item;
    return nullptr;
  }
  QColor FindTextColour() { return Form->FindCB->palette().color(QPalette::Text); }
  // The quick sort menu's items: caption and tag.
  QStringList QuickSortItems()
  {
    Form->QSortBtnPopup();
    QStringList Items;
    for (QAction* Item : Form->QSortPM->actions())
      Items << Item->text() + "=" + QString::number(ActionTag(Item));
    return Items;
  }
  void PickQuickSort(int32_t idField)
  {
    Form->QSortBtnPopup();
    for (QAction* Item : Form->QSortPM->actions())
      if (std::abs(ActionTag(Item)) == idField)
      {
        Item->trigger();
        WaitForFill();
        return;
      }
    ADD_FAILURE() << "no quick sort item for " << idField << ": " << QuickSortItems().join(u' ').toStdString();
  }
  bool StoredColumnVisible(int64_t Parent, int32_t idField)
  {
    TContactView View(DB());
    View.Load(Parent);
    const int Column = View.FindFieldColumn(idField);
    return Column >= 0 && View.GetColumnVisible(Column);
  }
};
}

TEST_F(ContactsFormFindTest, AColumnChosenInTheFindMenuIsTheOnlyOneSearchedAndThePromptNamesIt)
{
  AddContact("Ann", 1, "Berlin");
  AddContact("Berliner");
  Open();
  Find("berl");
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Berliner"}));

  const QString City = Form->ContView().GetFieldName(CityField);
  QAction* CityItem = FindMenuItem(CityField);
  ASSERT_NE(CityItem, nullptr);
  CityItem->trigger();
  WaitForFill();
  EXPECT_EQ(Params::Contacts.FindField, CityField);
  EXPECT_EQ(ShownNames(), QStringList({"Ann"}));
  EXPECT_TRUE(Form->FindCB->GrayText().startsWith("T209 " + City)) << Form->FindCB->GrayText().toStdString();
  EXPECT_EQ(CityItem->text(), City);
  EXPECT_TRUE(FindMenuItem(CityField)->isChecked());

  // No match turns the text red; an empty box is back in the usual colour.
  const QColor Usual = Form->palette().color(QPalette::WindowText);
  Find("nowhere");
  EXPECT_EQ(ShownNames(), QStringList());
  EXPECT_EQ(FindTextColour(), QColor(Qt::red));
  Find("");
  EXPECT_EQ(FindTextColour(), Usual);

  FindMenuItem(0)->trigger();
  Find("berl");
  EXPECT_EQ(Params::Contacts.FindField, 0);
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Berliner"}));
  EXPECT_TRUE(Form->FindCB->GrayText().startsWith("T209 T208"));
  // The status and attachment columns are never searched.
  for (QAction* Item : Form->FindFieldsPM->actions())
    EXPECT_FALSE(Item->property("HelpContext").toInt() == TContactView::StatusField ||
                 Item->property("HelpContext").toInt() == TContactView::AttachmentsField)
      << Item->text().toStdString();
}

// A find tests only the contacts an earlier find of a text it narrows listed, while nothing
// but the find text changed: each step must still list what a find of its text over every
// contact lists.
TEST_F(ContactsFormFindTest, AFindThatStartsFromAnEarlierResultListsWhatAWholeFindLists)
{
  AddContact("Ann");
  AddContact("Anna");
  AddContact("Bob");
  AddContact("Annette");
  {
    TContactList Contacts(DB());
    Contacts.LoadAll();
    TZELKItem* Annette = Contacts.FindItem(IDs.at("Annette"));
    ASSERT_NE(Annette, nullptr);
    static_cast<TContact*>(Annette)->SetFieldByID(5, "annette@mail.test");
    Annette->Store(false);
  }
  Open();
  const auto EMails = [this](bool On) {
    Form->QFActions[4]->setChecked(On);
    WaitForFill();
  };
  struct TStep
  {
    const char* Name;
    std::function<void()> Act;
    QStringList Shown;
  };
  const TStep Steps[] = {
    {"typed", [this] { Find("an"); }, {"Ann", "Anna", "Annette"}},
    {"typed on", [this] { Find("anna"); }, {"Anna"}},
    {"taken back", [this] { Find("an"); }, {"Ann", "Anna", "Annette"}},
    {"taken back to nothing", [this] { Find(""); }, {"Ann", "Anna", "Annette", "Bob"}},
    // "an" was kept above; an alternative typed on finds more than it.
    {"an alternative typed on", [this] { Find("an OR bob"); }, {"Ann", "Anna", "Annette", "Bob"}},
    // Found while only contacts with an e-mail address show, "an" and "a" list one contact; once
    // the filter is off again, "an" lists all three again.
    {"found under a quick filter",
     [&] {
       EMails(true);
       Find("an");
       Find("a");
     },
     {"Annette"}},
    {"the quick filter off", [&] { EMails(false); }, {"Ann", "Anna", "Annette"}},
    {"a text found under the filter", [this] { Find("an"); }, {"Ann", "Anna", "Annette"}},
    // A contact stored meanwhile: the contacts are read again and every one is tested.
    {"a contact added",
     [this] {
       AddContact("Annabel");
       TContactsForm::ContactsChanged = true;
       Find("ann");
     },
     {"Ann", "Anna", "Annabel", "Annette"}},
  };
  for (const TStep& Step : Steps)
  {
    Step.Act();
    EXPECT_EQ(ShownNames(), Step.Shown) << Step.Name;
  }
}

// The recent searches are the program's one history, which the other views' find boxes share:
// what another view put there is offered here, and what is searched here goes there.
TEST_F(ContactsFormFindTest, TheRecentSearchesMenuListsAtMostFifteenOfTheSharedHistoryAndPutsAChoiceOnTop)
{
  AddContact("Ann");
  Open();
  Params::SearchHistory.clear();
  Form->RecentSMIPopup();
  ASSERT_EQ(Form->RecentSMI->actions().size(), 1);
  EXPECT_FALSE(Form->RecentSMI->actions().front()->isEnabled());

  for (int I = 0; I < 20; ++I)
    Params::SearchHistory << QStringLiteral("find %1").arg(I);
  Form->RecentSMIPopup();
  const QList<QAction*> Items = Form->RecentSMI->actions();
  ASSERT_EQ(Items.size(), TContactsForm::MostRecentFinds);
  EXPECT_EQ(Items.back()->text(), "find 14");
  Items[3]->trigger();
  WaitForFill();
  EXPECT_EQ(Form->FindCB->text(), "find 3");
  EXPECT_EQ(Params::SearchHistory.front(), "find 3");
  EXPECT_EQ(Params::SearchHistory.count("find 3"), 1);

  Find("Ann");
  emit Form->FindCB->editingFinished();
  EXPECT_EQ(Params::SearchHistory.front(), "Ann");
  EXPECT_EQ(Params::SearchHistory.size(), 21);
}

TEST_F(ContactsFormFindTest, AQuickSortFieldPickedTwiceSortsUpThenDownAndTheCreationTimeNewestFirst)
{
  AddContact("Bob");
  AddContact("Ann");
  Open();
  struct TCase
  {
    int32_t Field;
    int32_t Sort;
  };
  // The list starts sorted by the first name.
  ASSERT_EQ(Form->ContView().GetSortField(), 1);
  const TCase Cases[] = {{1, -1}, {1, 1}, {93, -93}, {93, -93}, {1, 1}};
  for (const TCase& Case : Cases)
  {
    PickQuickSort(Case.Field);
    EXPECT_EQ(Form->ContView().GetSortField(), Case.Sort) << Case.Field;
  }
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Bob"}));
  PickQuickSort(1);
  EXPECT_EQ(ShownNames(), QStringList({"Bob", "Ann"}));
  // The sorted field is ticked and shows its direction; picking it again reverses it.
  bool Ticked = false;
  Form->QSortBtnPopup();
  for (QAction* Item : Form->QSortPM->actions())
    if (std::abs(ActionTag(Item)) == 1)
    {
      Ticked = Item->isChecked();
      EXPECT_TRUE(Item->text().endsWith(QStringLiteral(" \u2193")));
      EXPECT_EQ(ActionTag(Item), 1);
    }
    else
      EXPECT_FALSE(Item->isChecked());
  EXPECT_TRUE(Ticked);
}

TEST_F(ContactsFormFindTest, TheHeaderMenuResetsTheLayoutAndAppliesColumnsToOtherGroups)
{
  AddContact("Ann", 1, "Berlin");
  const int64_t Team = AddGroup("Team", 1, 0, {"Ann"});
  const int64_t Club = AddGroup("Club", 1, 0, {"Ann"});
  Open();
  FocusGroupRow("Team");
  ASSERT_TRUE(StoredColumnVisible(Team, CityField) || Form->ContView().FindFieldColumn(CityField) >= 0);
  Form->ContactFieldsPMClick(CityField, false);
  EXPECT_TRUE(Form->ContactsVT->header()->isSectionHidden(Form->ContView().FindFieldColumn(CityField)));
  EXPECT_FALSE(StoredColumnVisible(Team, CityField));

  // To every other row: the first account, the other top rows and the other group.
  Form->ApplyColumnsClick(-1);
  EXPECT_FALSE(StoredColumnVisible(0, CityField));
  EXPECT_FALSE(StoredColumnVisible(1, CityField));
  EXPECT_FALSE(StoredColumnVisible(Club, CityField));

  Form->FieldsResetMIClick();
  WaitForFill();
  EXPECT_TRUE(StoredColumnVisible(Team, CityField));
  EXPECT_FALSE(Form->ContactsVT->header()->isSectionHidden(Form->ContView().FindFieldColumn(CityField)));
  EXPECT_FALSE(StoredColumnVisible(Club, CityField));

  // The menu offers the rows but the focused one.
  Form->FieldsPMPopup();
  QStringList Targets;
  for (QAction* Item : Form->ApplyColumnsToSMI->actions())
    if (!Item->isSeparator())
      Targets << Item->text();
  EXPECT_EQ(Targets, QStringList({Form->ApplyColumnsToSMI->actions().front()->text(), "T237", "Club"}));
}

TEST_F(ContactsFormFindTest, TheToolbarKeepsNoOrderWhenTheDialogGivesTheDefaultOne)
{
  Open();
  ASSERT_EQ(ToolbarOrderString(Form->TopTB), TContactsForm::DefaultToolbarOrder);
  Form->ShowToolbarDialog = [](QToolBar* Toolbar, const QString&, bool&) {
    OrderToolbar(Toolbar, "-1924,2,-228");
    return true;
  };
  Form->CustToolbarMIClick();
  EXPECT_EQ(Params::Contacts.MainToolbarOrder, "-1924,2,-228");
  Form->ShowToolbarDialog = [](QToolBar* Toolbar, const QString& Default, bool&) {
    OrderToolbar(Toolbar, Default);
    return true;
  };
  Form->CustToolbarMIClick();
  EXPECT_EQ(Params::Contacts.MainToolbarOrder, "");
  // Cancel keeps what was stored.
  Params::Contacts.MainToolbarOrder = "-229";
  Form->ShowToolbarDialog = [](QToolBar*, const QString&, bool&) { return false; };
  Form->CustToolbarMIClick();
  EXPECT_EQ(Params::Contacts.MainToolbarOrder, "-229");

  // A button taken off is kept out of the order, and a new view starts without it.
  OrderToolbar(Form->TopTB, TContactsForm::DefaultToolbarOrder);
  const int Delete = IndexOfTag(Form->TopTB, -229);
  ASSERT_GE(Delete, 2);
  Form->RemoveTBItemClick(Form->TopTB->actions()[Delete]);
  EXPECT_EQ(Params::Contacts.MainToolbarOrder, "-228,2,-1924");
  Form.reset();
  Open();
  EXPECT_FALSE(Form->TopTB->actions()[IndexOfTag(Form->TopTB, -229)]->isVisible());
}
