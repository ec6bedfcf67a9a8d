/*
 * Tests what narrows and orders the entry list: the find box with its field menu, the tag and
 * attachment filters, the sort menu and the letter bar. Each step calls the handler a menu or
 * button would call and compares the titles then shown, in list order. Filter, sort order and
 * search field persist between steps, so the expected values depend on the sequence. The form is
 * opened by the tests, as some settings must be in place first.
 */
#include "app/passwords/PassFindFilters.h"

#include "PassFormFixture.h"
#include "controls/LetterBar.h"
#include "controls/SearchEdit.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/MenuItems.h"
#include "model/views/PassEntryView.h"

#include <QMenu>
#include <QToolButton>

using namespace ZelkTest;

namespace
{
class PassFindFiltersTest : public PassFormFixture
{
protected:
  // The search word occurs only in Mail's password, and Mail is also the one entry without tags.
  // Cloud carries both tags, so it stays visible as long as either is chosen.
  PassFindFiltersTest()
  {
    AddEntry("Bank", "ann", "pw", "1111", "money");
    AddEntry("Mail", "bob", "zq7secret", "", "");
    AddEntry("Cloud", "cid", "pw", "", "money,work");
    Params::Tags.TagNames = {"money", "work"};
  }
  TPassFindFilters& Filters() { return *Form->FindFilters; }
  // Refreshes the menu before searching, so the returned item has the present check state. An
  // empty Text asks for the item whose tag is 999.
  QAction* TagItem(const QString& Text)
  {
    Filters().TagsTBSMIPopup(Filters().TagsTBSMI);
    for (QAction* Item : Filters().TagsTBSMI->actions())
      if (Item->text() == Text || (Text.isEmpty() && ActionTag(Item) == 999))
        return Item;
    return nullptr;
  }
  // The menu toggles an item before it runs the item's handler.
  void Click(QAction* Item)
  {
    Item->setChecked(!Item->isChecked());
    Filters().TagsTBMIClick(Item);
  }
};
}

TEST_F(PassFindFiltersTest, TheFindBoxSearchesTheChosenFieldAndShowsRedWhenNothingIsFound)
{
  // The shortcut is set before the form opens because the hint in the find box shows it.
  Params::SetShortCut(701, KeyToShortCut(QKeyCombination(Qt::ControlModifier, Qt::Key_Q)));
  Open(false);
  Form->FindCB->setText("zq7secret");
  EXPECT_EQ(ShownTitles(), QStringList{"Mail"});  // all fields: the password counts
  Filters().FindFieldsPMPopup();
  QAction* TitleItem = nullptr;
  // The menu items keep their field number in the HelpContext property.
  for (QAction* Item : Filters().FindFieldsPM->actions())
    if (Item->property("HelpContext").toInt() == PassField::Title)
      TitleItem = Item;
  ASSERT_NE(TitleItem, nullptr);
  EXPECT_TRUE(Filters().MenuItem1->isChecked());
  Filters().FindPopupClick(TitleItem);
  EXPECT_EQ(Params::Passwords.FindField, PassField::Title);
  // Choosing a field searches again at once: the same text, found in a password before, is in no
  // title.
  EXPECT_TRUE(ShownTitles().isEmpty());
  EXPECT_EQ(Form->FindCB->palette().color(QPalette::Text), QColor(Qt::red));
  // The hint ends with the field name, two spaces and the key in angle brackets, written as the
  // platform writes it.
  EXPECT_TRUE(Form->FindCB->GrayText().endsWith(Form->PassView().GetFieldName(PassField::Title) + "  <" +
                                                QKeySequence("Ctrl+Q").toString(QKeySequence::NativeText) + ">"))
    << Form->FindCB->GrayText().toStdString();
  // Lower case finds "Bank", so the search ignores case; the red colour goes with the first hit.
  Form->FindCB->setText("bank");
  EXPECT_EQ(ShownTitles(), QStringList{"Bank"});
  EXPECT_NE(Form->FindCB->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(PassFindFiltersTest, TagMenuClicksNarrowTheListAndAFullChoiceClearsTheFilter)
{
  Open(false);
  Click(TagItem("work"));  // unchecked from "everything": all but work
  // Entries without tags count as a choice of their own. With work unchecked, untagged and money
  // remain, and Cloud still passes through money.
  EXPECT_EQ(Form->Filter().TagsFiltered(), (QStringList{"_$_untagged_$_", "money"}));
  EXPECT_EQ(ShownTitles(), (QStringList{"Bank", "Cloud", "Mail"}));
  Click(TagItem("money"));
  EXPECT_EQ(ShownTitles(), QStringList{"Mail"});
  // Clearing the tag choices leaves the untagged entries in, so Mail stays.
  Filters().UnselectTagsTBMIClick();
  EXPECT_EQ(ShownTitles(), QStringList{"Mail"});
  Click(TagItem("money"));
  Click(TagItem("work"));
  // Once every choice is checked again the filter list is empty, which stands for no filter and
  // not for no entries.
  EXPECT_TRUE(Form->Filter().TagsFiltered().isEmpty());
  EXPECT_EQ(ShownTitles().size(), 3);

  // No entry has an attachment, so this filter hides all three.
  Filters().HasAttachmentsTBMIClick();
  EXPECT_TRUE(ShownTitles().isEmpty());
  Filters().FilterSMIPopup(Filters().FilterTBSMI);
  EXPECT_TRUE(Filters().ClearFilterTBMI->isEnabled());
  Filters().ClearFilterTBMIClick();
  EXPECT_EQ(ShownTitles().size(), 3);
}

// Title sorts A to Z first, the time fields oldest first; a second choice reverses, except the
// creation date, which always starts again.
TEST_F(PassFindFiltersTest, TheSortMenuChoosesAndReversesTheListOrder)
{
  Open(true);
  struct TCase
  {
    int32_t Field;
    int32_t Sort;
  };
  // The sign gives the direction, and each case starts from the order the one before it left.
  // LastChangedField turns from negative to positive on the second choice, CreatedField gives the
  // negative value both times.
  const TCase Cases[] = {{PassField::Title, -PassField::Title},
                         {TPassEntryView::LastChangedField, -TPassEntryView::LastChangedField},
                         {TPassEntryView::LastChangedField, TPassEntryView::LastChangedField},
                         {TPassEntryView::CreatedField, -TPassEntryView::CreatedField},
                         {TPassEntryView::CreatedField, -TPassEntryView::CreatedField},
                         {PassField::Title, PassField::Title}};
  for (const TCase& Case : Cases)
  {
    Filters().ListSortMIClick(Case.Field);
    EXPECT_EQ(Form->PassView().GetSortField(), Case.Sort) << Case.Field;
  }
  // The last case left Title positive, which is A to Z; choosing it once more below gives Z to A.
  EXPECT_EQ(ShownTitles(), (QStringList{"Bank", "Cloud", "Mail"}));
  Filters().ListSortPMPopup();
  EXPECT_TRUE(Filters().ListSortPM->actions()[0]->isChecked());
  EXPECT_TRUE(Filters().ListSortPM->actions()[0]->text().endsWith(QString::fromUtf8(" \u2191")));
  Filters().ListSortMIClick(PassField::Title);
  EXPECT_EQ(ShownTitles(), (QStringList{"Mail", "Cloud", "Bank"}));
}

TEST_F(PassFindFiltersTest, ALetterJumpsToTheFirstEntryAtOrAfterIt)
{
  // The alphabets come from the language files: the program's English one.
  ASSERT_TRUE(InitLang());
  Open(true);
  ASSERT_TRUE(Form->LetterBar->isVisible());
  EXPECT_FALSE(Form->LetterBar->ColumnButtons(0).isEmpty());
  EXPECT_TRUE(Form->grab().save(ArtifactPath("passwords-letter-index.png")));
  // No title starts with d, so the next one, Mail, is taken. For z nothing follows and the last
  // entry is selected; a goes back up to Bank.
  for (auto [Letter, Title] : {std::pair{u'c', "Cloud"}, {u'd', "Mail"}, {u'z', "Mail"}, {u'a', "Bank"}})
  {
    Form->OnLetterBtnClick(Letter);
    ASSERT_NE(Form->GetSelected(), nullptr);
    EXPECT_EQ(Form->GetSelected()->GetFieldByID(PassField::Title), Title) << QString(Letter).toStdString();
  }
}
