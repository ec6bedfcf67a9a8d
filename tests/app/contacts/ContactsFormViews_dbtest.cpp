#include "ContactsFormFixture.h"
#include "app/contacts/ContactsForm.h"

#include "foundation/settings/LangStr.h"
#include "model/items/ItemAccess.h"
#include "foundation/settings/Params.h"
#include "model/items/Template.h"
#include "model/views/ContactView.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QImage>
#include <QToolButton>
#include <cstdlib>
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

// The bar shows while the view is customised, or always once pinned; its close button keeps it
// away for the rest of the run, pinned or not, until the main window's command brings it back.
TEST_F(ContactsFormViewsTest, TheBarFollowsItsPinAndCloseButtonsAndTheMainWindowsCommand)
{
  AddContact("Ann");
  Open();
  QWidget& Bar = *Form->findChild<QWidget*>("CustomizedPnl");
  auto& Pin = *Form->findChild<QToolButton*>("CustomizedPinBtn");
  auto& Close = *Form->findChild<QToolButton*>("CustHideBtn");
  EXPECT_FALSE(Bar.isVisible());

  Pin.click();
  EXPECT_TRUE(Bar.isVisible());
  EXPECT_TRUE(Pin.isChecked());
  EXPECT_EQ(Pin.toolTip(), GetLangStr(12024));
  Form->UpdateContacts(QString(), false);
  WaitForFill();
  EXPECT_TRUE(Bar.isVisible()) << "a fill keeps a pinned bar";
  Pin.click();
  EXPECT_FALSE(Bar.isVisible());
  EXPECT_EQ(Pin.toolTip(), GetLangStr(12023));

  // Customised and pinned, then closed: neither brings it back, in this view or the next.
  Params::Options.HidePrivate[Params::mContacts] = true;
  Pin.click();
  Form->UpdateCustomizedPnl();
  ASSERT_TRUE(Bar.isVisible());
  Close.click();
  EXPECT_FALSE(Bar.isVisible());
  EXPECT_FALSE(Pin.isChecked());
  Form->UpdateContacts(QString(), false);
  WaitForFill();
  EXPECT_FALSE(Bar.isVisible());
  Open();
  EXPECT_FALSE(Form->findChild<QWidget*>("CustomizedPnl")->isVisible());

  // The main window's View command shows it again, and a fill leaves it.
  Form->SetCustomBarVisible(true);
  EXPECT_TRUE(Form->CustomBarVisible());
  Form->UpdateContacts(QString(), false);
  WaitForFill();
  EXPECT_TRUE(Form->CustomBarVisible());
  Form->SetCustomBarVisible(false);
  EXPECT_FALSE(Form->CustomBarVisible());
}

// The bar's text links each offer their own command: "private" shows the private contacts,
// "filtered" drops every group's saved filter.
TEST_F(ContactsFormViewsTest, TheBarsLinksShowPrivateContactsOrClearTheColumnFilters)
{
  AddContact("Ann", 1, "Paris");
  AddContact("Bob", 1, "Rome");
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(IDs.at("Bob")));
    Contacts.Items(0)->SetStatus(isPrivate);
    Contacts.Items(0)->Store(false);
  }
  {
    // Paris unticked in the list of all contacts.
    TTemplateList Templates(DB());
    TTemplate* Saved = Templates.AddNew();
    Saved->SetType(ttContactsFilter);
    Saved->SetName("0");
    Saved->FText.SetText("3=Paris");
    Saved->Store(false);
  }
  Params::Options.HidePrivate[Params::mContacts] = true;
  Open();
  ASSERT_EQ(Visible(), QStringList{});

  const auto MenuFor = [&](const QString& Link) {
    Form->CustomizedLblURLClick(Link);
    auto* Menu = Form->findChild<QMenu*>("CustomizedPM");
    EXPECT_NE(Menu, nullptr);
    QStringList Shown;
    for (QAction* Item : Menu->actions())
      if (Item->isVisible())
        Shown << Item->objectName();
    Menu->hide();
    return Shown;
  };
  EXPECT_EQ(MenuFor("private"), QStringList{"CustomizedShowMI"});
  EXPECT_EQ(MenuFor("filtered"), QStringList{"CustomizedClearFilterMI"});

  Form->findChild<QAction*>("CustomizedClearFilterMI")->trigger();
  WaitForFill();
  EXPECT_EQ(Visible(), QStringList{"Ann"});
  TTemplateList Saved(DB());
  Saved.Load(ttContactsFilter);
  EXPECT_EQ(Saved.Count(), 0);

  Form->findChild<QAction*>("CustomizedShowMI")->trigger();
  WaitForFill();
  EXPECT_EQ(Visible(), (QStringList{"Ann", "Bob"}));
  EXPECT_FALSE(Params::Options.HidePrivate[Params::mContacts]);
  EXPECT_FALSE(Form->ViewIsCustomized());
}

namespace
{
// The bar's text stands in the middle of the bar's height, as its buttons do, not at its top.
TEST_F(ContactsFormViewsTest, TheBarsTextIsCentredInItsHeight)
{
  AddContact("Ann");
  Open();
  Params::Options.HidePrivate[Params::mContacts] = true;
  Form->findChild<QToolButton*>("CustomizedPinBtn")->click();
  Form->UpdateCustomizedPnl();
  QWidget& Label = *Form->findChild<QWidget*>("CustomizedLbl");
  ASSERT_TRUE(Label.isVisible());
  const QImage Shot = Label.grab().toImage();
  const QColor Background = Label.palette().color(QPalette::Window);
  int Top = -1, Bottom = -1;
  for (int Y = 0; Y < Shot.height(); ++Y)
    for (int X = 0; X < Shot.width(); ++X)
      if (const QColor Pixel = Shot.pixelColor(X, Y); std::abs(Pixel.lightness() - Background.lightness()) > 60)
      {
        Top = Top < 0 ? Y : Top;
        Bottom = Y;
        break;
      }
  ASSERT_GE(Top, 0) << "no text drawn";
  // The ink of one line, measured from both edges of the label.
  EXPECT_LE(std::abs(Top - (Shot.height() - 1 - Bottom)), 3 * Shot.devicePixelRatio())
    << "text rows " << Top << ".." << Bottom << " of " << Shot.height();
}
}
