#include "ContactsFormFixture.h"
#include "app/contacts/ContactsRowDelegate.h"
#include "foundation/settings/LangStr.h"
#include "model/items/Template.h"
#include "model/views/ContactView.h"
#include "relations/columns/FilterForm.h"
#include "relations/report/TableReport.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>

// The column filters: the pop-up of a column's values, what OK leaves in the group's saved
// filter, and the Filter command.
namespace
{
class ContactsFormFilterTest : public ContactsFormTest
{
protected:
  void AddTagged(const QString& Name, const QString& City, const QString& Tags)
  {
    AddContact(Name, 1, City);
    TContactList Contacts(DB());
    Contacts.Load(QString::number(IDs.at(Name)));
    Contacts.Items(0)->SetTags(Tags);
    Contacts.Items(0)->Store(false);
  }
  QStringList Shown()
  {
    QStringList Names = ShownNames();
    Names.sort();
    return Names;
  }
  // The rows of the open pop-up's list (its first row ticks them all).
  QStringList PopupRows()
  {
    QStringList Rows;
    for (int I = 1; I < Form->FilterPopup()->VariantsLB->count(); ++I)
      Rows << Form->FilterPopup()->VariantsLB->item(I)->text();
    return Rows;
  }
  void Untick(const QString& Value)
  {
    QListWidget& List = *Form->FilterPopup()->VariantsLB;
    for (int I = 1; I < List.count(); ++I)
      if (List.item(I)->text() == Value)
      {
        // As a click leaves it: the box ticked off, then the pop-up told.
        List.item(I)->setCheckState(Qt::Unchecked);
        Form->FilterPopup()->VariantsLBClickCheck(I);
      }
  }
  QString SavedFilter(int64_t idGroup)
  {
    TTemplateList Templates(DB());
    Templates.Load(ttContactsFilter);
    const TTemplate* Saved = Templates.FindTemplate(QString::number(idGroup), false);
    return Saved ? Saved->FText.Text().trimmed() : QStringLiteral("<none>");
  }
  static constexpr int32_t TagsField = 95;
};

TEST_F(ContactsFormFilterTest, ThePopupOffersEachValueOnceTheEmptyEntryOnceAndAndOrOnlyForTags)
{
  AddTagged("Ann", "Paris", "work,home");
  AddTagged("Bob", "Paris", "work");
  AddTagged("Cyd", "", "");
  AddTagged("Dan", "", "home");
  Open();
  Form->FilterExecute();
  WaitForFill();

  Form->ShowFilterWindow(TagsField);
  ASSERT_NE(Form->FilterPopup(), nullptr);
  EXPECT_TRUE(Form->FilterPopup()->AndVisible);
  QStringList Tags = Form->FilterPopup()->FVariants;
  Tags.sort();
  EXPECT_EQ(Tags, QStringList({GetLangStr(1981), "home", "work"}));
  Form->FilterPopup()->CancelBtnClick();
  EXPECT_EQ(Form->FilterPopup(), nullptr);

  Form->ShowFilterWindow(CityField);
  ASSERT_NE(Form->FilterPopup(), nullptr);
  EXPECT_FALSE(Form->FilterPopup()->AndVisible);
  QStringList Cities = PopupRows();
  Cities.sort();
  EXPECT_EQ(Cities, QStringList({GetLangStr(1981), "Paris"}));
  Form->FilterPopup()->CancelBtnClick();
}

TEST_F(ContactsFormFilterTest, OnlyOkChangesTheFilterAndKeepsItAsTheGroupsSavedFilter)
{
  AddTagged("Ann", "Paris", "");
  AddTagged("Bob", "Rome", "");
  AddTagged("Cyd", "", "");
  const int64_t Friends = AddGroup("Friends", 1, 0, {"Ann", "Bob", "Cyd"});
  Open();
  FocusGroupRow("Friends");
  Form->FilterExecute();
  WaitForFill();
  EXPECT_EQ(SavedFilter(Friends), "");

  // Closed without OK: nothing changes.
  Form->ShowFilterWindow(CityField);
  Untick("Paris");
  Form->FilterPopup()->close();
  WaitForFill();
  EXPECT_EQ(Shown(), QStringList({"Ann", "Bob", "Cyd"}));
  EXPECT_EQ(SavedFilter(Friends), "");

  Form->ShowFilterWindow(CityField);
  Untick("Paris");
  Untick(GetLangStr(1981));
  Form->FilterPopup()->OKBtnClick();
  WaitForFill();
  EXPECT_EQ(Shown(), QStringList({"Bob"}));
  EXPECT_NE(SavedFilter(Friends), "");
  // Read back at the next fill from the saved filter, and shown ticked off when opened again.
  Form->UpdateContacts(QString(), false);
  WaitForFill();
  EXPECT_EQ(Shown(), QStringList({"Bob"}));
  Form->ShowFilterWindow(CityField);
  EXPECT_EQ(Form->FilterPopup()->FNotSelected.contains("Paris"), !Form->FilterPopup()->FSelectedMode);
  Form->FilterPopup()->CancelBtnClick();

  // The command switches filtering off, and every saved filter goes.
  Form->FilterExecute();
  WaitForFill();
  EXPECT_EQ(Shown(), QStringList({"Ann", "Bob", "Cyd"}));
  EXPECT_EQ(SavedFilter(Friends), "<none>");
}

TEST_F(ContactsFormFilterTest, APressOnAHeadersGlyphOpensItsColumnsPopupAndTheCardsHaveNoFilter)
{
  AddTagged("Ann", "Paris", "");
  Open();
  Form->FilterExecute();
  WaitForFill();
  QHeaderView& Header = *Form->ContactsVT->header();
  const int Column = Form->ContView().FindFieldColumn(1);
  ASSERT_GE(Column, 0);
  const int Right = Header.sectionViewportPosition(Column) + Header.sectionSize(Column);
  QTest::mouseClick(Header.viewport(), Qt::LeftButton, {}, QPoint(Right - 10, Header.height() / 2));
  ASSERT_NE(Form->FilterPopup(), nullptr);
  EXPECT_EQ(Form->FilterPopup()->FFieldID, 1);
  Form->FilterPopup()->CancelBtnClick();
  // Away from the glyph the press sorts as before and opens nothing.
  QTest::mouseClick(Header.viewport(), Qt::LeftButton, {}, QPoint(Right - 40, Header.height() / 2));
  EXPECT_EQ(Form->FilterPopup(), nullptr);

  Form->SetSplitMode(TContactsForm::ModeCards);
  Form->UpdateActions();
  EXPECT_FALSE(Form->FilterAction->isEnabled());
  Form->SetSplitMode(TContactsForm::ModeBelow);
  Form->UpdateActions();
  EXPECT_TRUE(Form->FilterAction->isEnabled());
}
}

namespace
{
// Print reads the filtered list: contacts a column filter hides are not printed, whether or not
// they were selected before the filter hid them.
TEST_F(ContactsFormFilterTest, PrintLeavesOutTheContactsAColumnFilterHides)
{
  AddTagged("Ann", "Paris", "");
  AddTagged("Bob", "Rome", "");
  AddTagged("Cyd", "Paris", "");
  AddTagged("Dan", "Oslo", "");
  Open();
  ContactsActive();
  QStringList Printed;
  Form->OnPrintReport = [&](const TTableReport& Report) {
    Printed.clear();
    for (const auto& Row : Report.Rows)
      for (const TReportCell& Cell : Row)
        if (QStringList({"Ann", "Bob", "Cyd", "Dan"}).contains(Cell.Text))
          Printed << Cell.Text;
  };
  struct TCase
  {
    const char* Name;
    QStringList SelectedBefore;
    QStringList Expected;
  };
  const TCase Cases[] = {
    {"nothing selected", {}, {"Bob", "Dan"}},
    {"the hidden ones selected", {"Ann", "Cyd"}, {"Bob", "Dan"}},
    {"a hidden and a shown one selected", {"Ann", "Bob", "Dan"}, {"Bob", "Dan"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    SelectNames(Case.SelectedBefore);
    Form->FilterExecute();
    WaitForFill();
    Form->ShowFilterWindow(CityField);
    Untick("Paris");
    Form->FilterPopup()->OKBtnClick();
    WaitForFill();
    ASSERT_EQ(Shown(), QStringList({"Bob", "Dan"}));
    Form->PrintExecute();
    EXPECT_EQ(Printed, Case.Expected);
    // Filtering off shows every contact again for the next case.
    Form->FilterExecute();
    WaitForFill();
    ASSERT_EQ(Shown(), QStringList({"Ann", "Bob", "Cyd", "Dan"}));
  }
}
}
