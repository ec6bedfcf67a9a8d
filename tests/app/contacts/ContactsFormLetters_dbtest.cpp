#include "ContactsFormFixture.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "controls/LetterBar.h"
#include "model/views/ContactView.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolButton>

// The letter index left of the contacts list and the View items that show the view's bars.
namespace
{
class ContactsFormLettersTest : public ContactsFormTest
{
protected:
  QString SelectedName()
  {
    TContact* Contact = Form->GetSelectedContact();
    return Contact ? Contact->GetFieldByID(1) : QString();
  }
  QStringList SelectedNames()
  {
    QStringList Names;
    for (const QString& ID : SplitIDs(Form->GetContactsSelection(false)))
      for (const auto& [Name, Each] : IDs)
        if (QString::number(Each) == ID)
          Names << Name;
    return Names;
  }
};
}

TEST_F(ContactsFormLettersTest, ALetterSelectsTheFirstContactAtOrAfterItInTheSortsOrder)
{
  for (const char* Name : {"Ann", "bob", "Dora", "Eve"})
    AddContact(Name);
  OpenActive();
  struct TCase
  {
    const char* Name;
    int32_t Sort;
    QChar Letter;
    QString Selected;
  };
  const TCase Cases[] = {
    {"ascending", 1, u'c', "Dora"},
    {"without regard to case", 1, u'b', "bob"},
    {"the digits' button before every name", 1, u'1', "Ann"},
    {"ascending, none at or after it: the last row", 1, u'x', "Eve"},
    // Eve, Dora, bob, Ann: walked up from Ann, Dora is the first at or after "c".
    {"descending", -1, u'c', "Dora"},
    {"descending, none at or after it: the first row", -1, u'x', "Eve"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Form->QSortMIClick(Case.Sort);
    WaitForFill();
    SelectNames({"Ann", "Eve"});
    Form->OnLetterBtnClick(Case.Letter);
    EXPECT_EQ(SelectedNames(), QStringList{Case.Selected});
    EXPECT_EQ(SelectedName(), Case.Selected);
    EXPECT_TRUE(Form->ContactsVT->hasFocus());
  }
}

TEST_F(ContactsFormLettersTest, CardsNewestFirstHaveNoLettersToJumpBy)
{
  for (const char* Name : {"Ann", "Bob", "Cy"})
    AddContact(Name);
  OpenActive();
  Form->SetSplitMode(TContactsForm::ModeCards);
  WaitForFill();
  Form->QSortMIClick(-TContactView::CreatedField);
  WaitForFill();
  SelectNames({"Bob"});
  Form->OnLetterBtnClick(u'c');
  EXPECT_EQ(SelectedNames(), QStringList{"Bob"});
  // Sorted by name the cards jump.
  Form->QSortMIClick(1);
  WaitForFill();
  Form->OnLetterBtnClick(u'c');
  EXPECT_EQ(SelectedNames(), QStringList{"Cy"});
}

TEST_F(ContactsFormLettersTest, TheIndexStandsLeftOfTheListAndItsButtonsJump)
{
  for (const char* Name : {"Ann", "Bob", "Moe", "Zed"})
    AddContact(Name);
  // English and German, whose umlauts give it a column of its own.
  AddLanguageFile(SourcePath("resources/Languages/English.lng"));
  const QString German = Sandbox.Path("program/Languages/German.lng");
  WriteFile(German, "[Info]\nLanguageName=German\nLanguageID=0407\nLetters=abcdefghijklmnopqrstuvwxyz\xc3\xa4\xc3\xb6\xc3\xbc\n"
                    "[Texts]\n");
  AddLanguageFile(German);
  Params::Contacts.ShowLetters = true;
  Params::Contacts.LettersLangs = "9,1031";
  OpenActive();
  QApplication::processEvents();
  ASSERT_TRUE(Form->BtnPan->isVisible());
  EXPECT_EQ(Form->Splitter3->indexOf(Form->BtnPan), 0);
  EXPECT_EQ(Form->Splitter3->indexOf(Form->ContactsVT), 1);
  EXPECT_EQ(Form->BtnPan->width(), 2 * Form->BtnPan->ColumnWidth());
  // The list takes the rest beside it.
  EXPECT_EQ(Form->BtnPan->x(), 0);
  EXPECT_EQ(Form->BtnPan->width() + Form->Splitter3->handleWidth() + Form->ContactsVT->width(), Form->Splitter3->width());
  EXPECT_FALSE(Form->BtnPan->ColumnButtons(1).isEmpty());
  const QList<QToolButton*> Buttons = Form->BtnPan->ColumnButtons(0);
  ASSERT_FALSE(Buttons.isEmpty());
  // The first button whose letters reach "m" jumps to Moe.
  QToolButton* M = nullptr;
  for (QToolButton* Button : Buttons)
    if (!M && Button->text().toLower().back() >= u'm')
      M = Button;
  ASSERT_NE(M, nullptr);
  M->click();
  EXPECT_EQ(SelectedName(), "Moe") << M->text().toStdString();

  // View > Letter index hides it and shows it again, kept in the settings.
  Form->ViewLettersAction->trigger();
  EXPECT_FALSE(Form->BtnPan->isVisible());
  EXPECT_FALSE(Params::Contacts.ShowLetters);
  Form->ViewLettersAction->trigger();
  EXPECT_TRUE(Form->BtnPan->isVisible());
  EXPECT_TRUE(Form->ViewLettersAction->isChecked());
}

TEST_F(ContactsFormLettersTest, TheQuickFilterBarsItemWorksOnlyInCardMode)
{
  Open();
  struct TCase
  {
    int Mode;
    bool Enabled;
  };
  for (const TCase& Case : {TCase{TContactsForm::ModeBelow, false}, TCase{TContactsForm::ModeRight, false},
                            TCase{TContactsForm::ModeCards, true}})
  {
    SCOPED_TRACE(Case.Mode);
    Form->SetSplitMode(Case.Mode);
    WaitForFill();
    EXPECT_EQ(Form->QFBarAction->isEnabled(), Case.Enabled);
  }
  Form->QFBarAction->trigger();
  EXPECT_TRUE(Params::Contacts.QuickFilterBar);
  EXPECT_TRUE(Form->QuickFilterPan->isVisible());
  EXPECT_TRUE(Form->QFBarAction->isChecked());
  // Out of card mode the bar goes and the item is neither enabled nor ticked.
  Form->SetSplitMode(TContactsForm::ModeBelow);
  WaitForFill();
  EXPECT_FALSE(Form->QuickFilterPan->isVisible());
  EXPECT_FALSE(Form->QFBarAction->isChecked());
}

TEST_F(ContactsFormLettersTest, AGroupChangeClearsTheQuickFiltersUnlessPinned)
{
  AddGroup("Team");
  Params::Contacts.SplitMode = TContactsForm::ModeCards;
  Params::Contacts.QuickFilterBar = true;
  Open();
  for (const bool Pinned : {false, true})
  {
    SCOPED_TRACE(Pinned);
    Form->QFActions[0]->setChecked(Pinned);
    Form->QFActions[1]->setChecked(true);
    Form->QFActions[4]->setChecked(true);
    WaitForFill();
    Form->GroupsVTFocusChanged(Form->GroupsVT->Model().FindNode(IDs.at("Team")));
    WaitForFill();
    EXPECT_EQ(Params::Contacts.QFTags, Pinned);
    EXPECT_EQ(Params::Contacts.QFEMails, Pinned);
    EXPECT_EQ(Form->QFActions[1]->isChecked(), Pinned);
  }
}

TEST_F(ContactsFormLettersTest, TheNewContactRowComesAndGoesFromTheViewMenu)
{
  AddContact("Ann");
  Open();
  const auto RowShown = [this] {
    const auto& Rows = Form->ContactsVT->Model().Root().Children;
    return !Rows.empty() && Form->NodeIsAddNew(Rows.front().get());
  };
  ASSERT_TRUE(RowShown());
  Form->QuickAddBarAction->trigger();
  WaitForFill();
  EXPECT_FALSE(Params::Contacts.QuickAdd);
  EXPECT_FALSE(RowShown());
  EXPECT_FALSE(Form->QuickAddBarAction->isChecked());
  Form->QuickAddBarAction->trigger();
  WaitForFill();
  EXPECT_TRUE(RowShown());
  EXPECT_TRUE(Form->QuickAddBarAction->isChecked());
}

// Narrowed, the quick-filter bar shows its buttons' pictures alone from the right, never hiding a
// button while the pictures fit; widened again, the captions come back.
TEST_F(ContactsFormLettersTest, TheQuickFilterButtonsShowTheirPicturesAloneFromTheRightWhenTheBarNarrows)
{
  AddContact("Ann");
  Params::Contacts.SplitMode = TContactsForm::ModeCards;
  Params::Contacts.QuickFilterBar = true;
  OpenActive();
  const auto Looks = [this] {
    QString Shown;
    for (QAction* Item : Form->QFActions)
    {
      const auto* Button = qobject_cast<QToolButton*>(Form->QuickFilterPan->widgetForAction(Item));
      EXPECT_FALSE(Item->icon().isNull()) << Item->objectName().toStdString();
      Shown += !Button || !Button->isVisible()                       ? u'-'
               : Button->toolButtonStyle() == Qt::ToolButtonIconOnly ? u'P'
                                                                     : u'T';
    }
    return Shown;
  };
  struct TCase
  {
    int Width;
    const char* Expected;  // the buttons left to right; empty: checked by the rules below
  };
  // At 700 pixels some captions fit and some do not; at 600 not even the pictures all fit.
  for (const TCase& Case : {TCase{1200, "TTTTTT"}, TCase{700, ""}, TCase{600, ""}, TCase{1200, "TTTTTT"}})
  {
    SCOPED_TRACE(Case.Width);
    Form->resize(Case.Width, 600);
    QTest::qWait(50);
    const QString Shown = Looks();
    if (*Case.Expected)
    {
      EXPECT_EQ(Shown.toStdString(), Case.Expected);
      continue;
    }
    // Captions, then pictures alone, then buttons moved out of the bar, in that order; a button
    // leaves the bar only once every caption has gone.
    EXPECT_TRUE(QRegularExpression("^T*P+-*$").match(Shown).hasMatch()) << Shown.toStdString();
    EXPECT_TRUE(!Shown.contains(u'-') || !Shown.contains(u'T')) << Shown.toStdString();
  }
}
