#include "ContactsFormFixture.h"
#include "app/contacts/ContactsForm.h"

#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/Template.h"
#include "model/views/ContactView.h"

#include <QComboBox>
#include <gtest/gtest.h>

// The saved views offered on the customised-view bar: the box lists them, one chosen applies
// its columns, sort keys, hidden private contacts and filter, and the first entry puts back the
// columns in use before.
namespace
{
class ContactsFormViewsTest : public ContactsFormTest
{
protected:
  void AddView(const QString& Name, const QString& Text)
  {
    TTemplateList Templates(DB());
    TTemplate* Saved = Templates.AddNew();
    Saved->SetType(ttContactsView);
    Saved->SetName(Name);
    Saved->FText.SetText(Text);
    Saved->Store(false);
  }
  QComboBox& Box() { return *Form->findChild<QComboBox*>("ViewTemplatesCB"); }
  QStringList BoxTexts()
  {
    QStringList Texts;
    for (int I = 0; I < Box().count(); ++I)
      Texts << Box().itemText(I);
    return Texts;
  }
  QStringList Visible()
  {
    QStringList Names;
    Form->ContactsVT->Model().ForEachNode([&](TTreeNode& Node) {
      if (auto* Contact = static_cast<TContact*>(static_cast<TZELKItem*>(Node.Item)); Contact && Node.Kind == 0)
        Names << Contact->GetFieldByID(1);
    });
    Names.sort();
    return Names;
  }
  QList<int32_t> Columns()
  {
    QList<int32_t> Shown;
    for (int Column = 0; Column < Form->ContView().GetColumnCount(); ++Column)
      if (Form->ContView().GetColumnVisible(Column))
        Shown << Form->ContView().GetFieldID(Column);
    std::sort(Shown.begin(), Shown.end());
    return Shown;
  }
  void Choose(int Index)
  {
    Box().setCurrentIndex(Index);
    WaitForFill();
  }
};
}

TEST_F(ContactsFormViewsTest, ASavedViewAppliesItsColumnsSortPrivacyAndFilterAndTheFirstEntryUndoesIt)
{
  AddContact("Ann", 1, "Paris");
  AddContact("Bob", 1, "Rome");
  AddView("Cities", "HidePrivate=1\nSortFields=-2,1\nFields=1=90,3=120\n3=Paris");
  AddView("Plain", "HidePrivate=0\nSortFields=1\nFields=1=90,2=80");
  // The bar, and so its box, shows while the view is customised: here private contacts hidden.
  Params::Options.HidePrivate[Params::mContacts] = true;
  Open();
  const QList<int32_t> Before = Columns();
  ASSERT_EQ(BoxTexts(), (QStringList{GetLangStr(1308), "Cities", "Plain", GetLangStr(1309)}));

  Choose(1);
  EXPECT_EQ(Visible(), QStringList{"Bob"});
  EXPECT_TRUE(Params::Options.HidePrivate[Params::mContacts]);
  EXPECT_EQ(Form->ContView().GetSortFields(), (QStringList{"-2", "1"}));
  EXPECT_TRUE(Columns().contains(3));
  EXPECT_TRUE(Form->ViewIsCustomized());
  EXPECT_TRUE(Form->findChild<QWidget*>("CustomizedPnl")->isVisible());
  EXPECT_EQ(Box().currentText(), "Cities");

  // A view of the three keyed lines alone turns the filter off.
  Choose(2);
  EXPECT_EQ(Visible(), (QStringList{"Ann", "Bob"}));
  EXPECT_FALSE(Form->Filter().Filters.has_value());
  EXPECT_FALSE(Params::Options.HidePrivate[Params::mContacts]);

  // The first entry brings back the columns in use before the first saved view.
  Choose(0);
  EXPECT_EQ(Columns(), Before);
  EXPECT_FALSE(Form->ViewIsCustomized());
  EXPECT_EQ(Visible(), (QStringList{"Ann", "Bob"}));
}

TEST_F(ContactsFormViewsTest, TheBoxOffersNoEditorWithoutSavedViewsAndAMalformedViewKeepsWhatItCouldRead)
{
  AddContact("Ann", 1, "Paris");
  // Private contacts hidden: the bar and its box show.
  Params::Options.HidePrivate[Params::mContacts] = true;
  Open();
  EXPECT_EQ(BoxTexts(), QStringList{GetLangStr(1308)});
  // The first entry chosen without a saved view in use changes nothing.
  Form->findChild<QComboBox*>("ViewTemplatesCB")->setCurrentIndex(-1);
  const QList<int32_t> Before = Columns();
  Choose(0);
  EXPECT_EQ(Columns(), Before);

  AddView("Broken", "Fields=1=90,x=5,3=100");
  Form->UpdateCustomizedPnl();
  ASSERT_EQ(BoxTexts().value(1), "Broken");
  Choose(1);
  EXPECT_TRUE(Columns().contains(1));
  EXPECT_EQ(Visible(), QStringList{"Ann"});
}

TEST_F(ContactsFormViewsTest, TheViewSavedFromTheBarComesBackWithItsColumnsAndFilterAfterTheFirstEntry)
{
  AddContact("Ann", 1, "Paris");
  AddContact("Bob", 1, "Rome");
  Params::Options.HidePrivate[Params::mContacts] = true;
  Open();
  const QList<int32_t> Before = Columns();
  Form->ContactFieldsPMClick(CityField, !Before.contains(CityField));
  Form->FilterExecute();
  WaitForFill();
  Form->Filter().Filters = QStringList{"3=Paris"};
  const QList<int32_t> Saved = Columns();
  ASSERT_NE(Saved, Before);
  Form->StoreCurrentView("Mine");
  const QString Text = Form->CurrentViewText();
  EXPECT_TRUE(Text.startsWith("HidePrivate=1\nSortFields=")) << Text.toStdString();
  EXPECT_TRUE(Text.endsWith("\n3=Paris")) << Text.toStdString();
  ASSERT_EQ(BoxTexts().value(1), "Mine");
  EXPECT_EQ(Box().currentText(), "Mine");

  // Back to the columns of before and no filter by hand; the saved view brings its own, and the
  // first entry these again.
  Form->ContactFieldsPMClick(CityField, Before.contains(CityField));
  Form->FilterExecute();
  WaitForFill();
  ASSERT_EQ(Columns(), Before);
  Choose(1);
  EXPECT_EQ(Columns(), Saved);
  EXPECT_EQ(Visible(), QStringList{"Bob"});
  Choose(0);
  EXPECT_EQ(Columns(), Before);
}
