/*
 * Drives the tags submenu and the form's tag command over three entries with different tags.
 * Helpers select rows, open the submenu by emitting aboutToShow, and read or click its tag items;
 * the outcome is then read from the database through a separate entry list. The tags known to the
 * program live in Params::Tags, which the constructor fills before the form opens. Commands that
 * ask the user are answered by a handler registered before the dialog appears.
 */
#include "app/passwords/PassEntryTags.h"

#include "DialogDriver.h"
#include "PassFormFixture.h"
#include "TestPrompt.h"
#include "app/passwords/PassCommands.h"
#include "app/passwords/PassEntryMenu.h"
#include "foundation/settings/LangStr.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace ZelkTest;

namespace
{
// Bank carries money, Mail nothing, Cloud money and work.
class PassEntryTagsTest : public PassFormFixture
{
protected:
  // The three entries cover a single tag, none and both, so that a selection of two can share a
  // tag fully, partly or not at all.
  PassEntryTagsTest()
  {
    AddEntry("Bank", "ann", "pw", "", "money");
    AddEntry("Mail", "bob", "pw", "", "");
    AddEntry("Cloud", "cid", "pw", "", "money, work");
    Params::Tags.TagNames = {"money", "work"};
    Open(true);
  }
  TPassEntryTags& Tags() { return *Form->EntryTags; }
  void Select(std::initializer_list<const char*> Titles)
  {
    auto* Selection = Form->PassEntriesVT->selectionModel();
    Selection->clearSelection();
    // The current index is dropped along with the selection, because the tag commands are expected
    // to do nothing when no entry is focused.
    Selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    for (const char* Title : Titles)
    {
      const QModelIndex Index = Form->PassEntriesVT->Model().IndexOf(VTFindNode(*Form->PassEntriesVT, IDs[Title]));
      Selection->setCurrentIndex(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // The tag items of the opened submenu: "name" or "name*" when checked.
  QStringList TagItems()
  {
    emit Tags().TagsSMI->aboutToShow();
    QStringList Items;
    // The first five actions are the submenu's fixed entries and the tag items follow. If a fixed
    // entry or separator is added, the offset has to change here and in Click.
    for (QAction* Item : Tags().TagsSMI->actions().mid(5))
      Items << Item->text() + (Item->isChecked() ? "*" : "");
    return Items;
  }
  // A name that is not in the submenu clicks nothing and reports nothing; the caller notices by
  // the stored tags.
  void Click(const QString& Tag)
  {
    emit Tags().TagsSMI->aboutToShow();
    for (QAction* Item : Tags().TagsSMI->actions().mid(5))
      if (Item->text() == Tag)
        Item->trigger();  // toggles, then runs the handler, as a click does
  }
  // The stored tags of Bank, Mail and Cloud.
  QStringList Stored()
  {
    // A new list is loaded from the database for each call, so tags changed in the form but not
    // stored do not show up.
    TPassEntryList Entries(DB());
    Entries.Load(
      QStringList{QString::number(IDs["Bank"]), QString::number(IDs["Mail"]), QString::number(IDs["Cloud"])}.join(
        u','));
    QStringList Result;
    // The result follows this fixed order of titles, whatever order the entries were loaded in.
    for (const char* Title : {"Bank", "Mail", "Cloud"})
      Result << Entries.FindItem(IDs[Title])->GetTags();
    return Result;
  }

  TTestPrompt Prompt;
};
}

// Each command of the tags submenu changes the selected entries only, and stores them at once.
TEST_F(PassEntryTagsTest, TheTagsMenuChangesEverySelectedEntryAndStoresIt)
{
  int Refreshes = 0;
  Tags().OnTagsChanged = [&Refreshes] { ++Refreshes; };
  struct TStep
  {
    const char* What;
    std::function<void()> Act;
    QStringList Stored;
  };
  // The steps build on one another. Bank and Mail go from "money" and nothing to both "money",
  // both empty, both "home", both "home, work" and back to empty. Cloud is not selected and keeps
  // "money, work" throughout.
  const TStep Steps[] = {
    {"check a tag one of them lacks", [&] { Click("money"); }, {"money", "money", "money, work"}},
    {"uncheck a tag all of them carry", [&] { Click("money"); }, {"", "", "money, work"}},
    {"a new tag",
     [&] {
       // The handler is registered before the command runs, since the dialog is answered while the
       // command is still at work.
       WhenShown<TTagPropDialog>([](TTagPropDialog* Dialog) {
         Dialog->TagEd->setText("home");
         Dialog->OKBtn->click();
       });
       Tags().TagsAddMI->trigger();
     },
     {"home", "home", "money, work"}},
    {"the picker's choice for all",
     [&] {
       WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
         // Only work is checked here, yet home survives in the result: the picker leaves the tags
         // the entries already share as they are.
         Dialog->SetNodeState("work", TSelectTagsDialog::tsChecked);
         Dialog->OKBtn->click();
       });
       Tags().TagsEditMIClick(QPoint(-1, -1));
     },
     {"home, work", "home, work", "money, work"}},
    {"remove all", [&] { Tags().TagsRemoveAllMIClick(); }, {"", "", "money, work"}},
  };
  Select({"Bank", "Mail"});
  EXPECT_EQ(TagItems(), (QStringList{"money", "work"}));  // Mail lacks money
  for (const TStep& Step : Steps)
  {
    SCOPED_TRACE(Step.What);
    // The count starts again for each step. One command must notify once, although it changes two
    // entries.
    Refreshes = 0;
    Step.Act();
    EXPECT_EQ(Stored(), Step.Stored);
    EXPECT_EQ(Refreshes, 1);
  }
  // The last step took home off both entries, but the name stays among the known tags.
  EXPECT_TRUE(Params::Tags.TagNames.contains("home"));
}

TEST_F(PassEntryTagsTest, TheMenuChecksTheTagsEverySelectedEntryCarries)
{
  Select({"Bank", "Cloud"});
  // Bank has money and Cloud has money and work, so only money is common to both and gets the
  // check mark.
  EXPECT_EQ(TagItems(), (QStringList{"money*", "work"}));
  Select({"Cloud"});
  EXPECT_EQ(TagItems(), (QStringList{"money*", "work*"}));
}

// The main window's tag keys tag the selection; with no entry focused nothing is tagged (the
// list's tag operations would take an empty selection for every entry).
TEST_F(PassEntryTagsTest, ATagKeyTagsTheSelectionAndNothingWithoutOne)
{
  Select({"Mail"});
  Form->AddTag("work");
  EXPECT_EQ(Stored(), (QStringList{"money", "work", "money, work"}));
  Select({});
  ASSERT_EQ(Form->GetSelected(), nullptr);
  Form->AddTag("money");
  // Removing all tags is tried without a selection too, as it would do the most damage if it
  // reached every entry.
  Tags().TagsRemoveAllMIClick();
  EXPECT_EQ(Stored(), (QStringList{"money", "work", "money, work"}));
}

TEST_F(PassEntryTagsTest, TheEntryMenuOffersTagsOnlyForAFocusedEntry)
{
  ASSERT_TRUE(InitLang());  // English captions for the picture
  // The constructor opened a form before the language was loaded. This one replaces it, and the
  // commands and menu are created afterwards because they hold on to the form.
  Open(true);
  auto* Commands = new TPassCommands(*Form);
  auto* Menu = new TPassEntryMenu(*Form, *Commands);
  Select({"Bank"});
  emit Menu->PassEntryPM->aboutToShow();
  EXPECT_TRUE(Menu->TagsMI->isVisible());
  Menu->PassEntryPM->popup(QPoint(0, 0));
  EXPECT_TRUE(Menu->PassEntryPM->grab().save(ArtifactPath("passwords-entry-menu.png")));
  Menu->PassEntryPM->hide();
  Select({});
  emit Menu->PassEntryPM->aboutToShow();
  EXPECT_FALSE(Menu->TagsMI->isVisible());
}
