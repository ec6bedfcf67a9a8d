/*
 * Tests the tag picker against the database of a test vault: which tags it shows in which check
 * state, and what OK, Cancel, editing and deleting leave behind. SelectTags returns only when its
 * dialog closes, so the steps for the dialog are registered with WhenShown before the call.
 * Afterwards the tests compare the result with the stored tags or the known list in
 * Params::Tags.TagNames. SelectTags is called in three forms: for a comma list of item IDs, for a
 * comma list of tags that it changes in place, and for a single entry.
 */
#include "relations/tags/SelectTagsDialog.h"

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TaggedEntries.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "TestPrompt.h"
#include "controls/SearchEdit.h"
#include "foundation/settings/Params.h"
#include "model/items/TagStore.h"
#include "model/types/PassEntryList.h"
#include "relations/tags/TagPropDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// Three entries: the first two tagged x (the first also y), the third only y.
class SelectTagsDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::ResetParams();
    IDs = AddTaggedEntries(DB(), {"x,y", "x", "y"});
    // Set after the entries are added, so that the known list is exactly this one. No entry
    // carries z, which gives the tests a clear box.
    Params::Tags.TagNames = {"x", "y", "z"};
  }

  TDB& DB() { return Vault.DB(); }
  QStringList StoredTags() { return LoadedTags(DB(), IDs); }
  // Finds a node by the tag in its user data, whatever text it displays. The result is null for a
  // tag the tree does not show, so callers have to name a shown one.
  static QTreeWidgetItem* Node(TSelectTagsDialog* Dialog, const QString& Tag)
  {
    for (int I = 0; I < Dialog->TagsVT->topLevelItemCount(); ++I)
      if (Dialog->TagsVT->topLevelItem(I)->data(0, Qt::UserRole).toString() == Tag)
        return Dialog->TagsVT->topLevelItem(I);
    return nullptr;
  }
  // The shown tags with their boxes: "x+" checked, "x~" mixed, "x-" clear.
  static QString Shown(TSelectTagsDialog* Dialog)
  {
    QStringList Nodes;
    for (int I = 0; I < Dialog->TagsVT->topLevelItemCount(); ++I)
    {
      const QTreeWidgetItem* Item = Dialog->TagsVT->topLevelItem(I);
      const Qt::CheckState State = Item->checkState(0);
      Nodes << Item->data(0, Qt::UserRole).toString() + (State == Qt::Checked            ? "+"
                                                         : State == Qt::PartiallyChecked ? "~"
                                                                                         : "-");
    }
    return Nodes.join(' ');
  }
  // A click on the node's check box, as the user makes it.
  static void ClickBox(TSelectTagsDialog* Dialog, const QString& Tag)
  {
    QTreeWidget* Tree = Dialog->TagsVT;
    QStyleOptionViewItem Option;
    Option.initFrom(Tree);
    Option.rect = Tree->visualItemRect(Node(Dialog, Tag));
    // The style reserves a place for the check box only when the option says there is one.
    Option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect Box = Tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, Tree);
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the tree.
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Box.center());
  }

  // Members are built in this order and destroyed in reverse, so the sandbox is in place before
  // the vault and outlasts it.
  SettingsSandbox Sandbox;
  TTestLanguage Language{1591};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  QStringList IDs;
};
}

TEST_F(SelectTagsDialogTest, OverSeveralItemsAMixedBoxLeftMixedChangesNothingAndCheckingItAddsTheTagWhereMissing)
{
  SetTagColor(DB(), "y", 0x00D7FF);  // gold, for the picture
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    // Mixed means that some of the items have the tag: x is on the first two of three, y on the
    // first and the third.
    EXPECT_EQ(Shown(Dialog), "x~ y~ z-");
    Dialog->OKBtn->click();
  });
  EXPECT_TRUE(SelectTags(DB(), IDs.join(u',')));
  EXPECT_EQ(StoredTags(), (QStringList{"x, y", "x", "y"}));

  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    // One click turns a mixed box into a checked one; in the next dialog, x starts out checked and
    // one click clears it.
    ClickBox(Dialog, "x");
    EXPECT_EQ(Shown(Dialog), "x+ y~ z-");
    Dialog->OKBtn->click();
  });
  EXPECT_TRUE(SelectTags(DB(), IDs.join(u',')));
  // Only the third item lacked x and gets it behind its y; the others keep their text.
  EXPECT_EQ(StoredTags(), (QStringList{"x, y", "x", "y, x"}));

  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    EXPECT_EQ(Shown(Dialog), "x+ y~ z-");
    ClickBox(Dialog, "x");
    Dialog->OKBtn->click();
  });
  EXPECT_TRUE(SelectTags(DB(), IDs.join(u',')));
  // Clearing x takes it from all three items, while y was left mixed and stays where it was. The
  // second item ends up without tags.
  EXPECT_EQ(StoredTags(), (QStringList{"y", "", "y"}));
}

// Cancel forgets the checks, not the deletion.
TEST_F(SelectTagsDialogTest, DeletingATagAndCancellingStillTakesItFromEveryItemAndTheKnownTags)
{
  Prompt.MessageAnswers = {IDYES};
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    // This check is still pending when Cancel comes; no item may have z afterwards.
    ClickBox(Dialog, "z");
    Node(Dialog, "y")->setSelected(true);
    // NoUpdate makes y the current node without changing the selection made just before.
    Dialog->TagsVT->setCurrentItem(Node(Dialog, "y"), 0, QItemSelectionModel::NoUpdate);
    Dialog->DeleteBtn->click();
    EXPECT_EQ(Shown(Dialog), "x~ z+");
    Dialog->CancelBtn->click();
  });
  // The result is false for the cancelled checks, although the deletion is already stored: "x, y"
  // has become "x" and "y" has become empty.
  EXPECT_FALSE(SelectTags(DB(), IDs.join(u',')));
  EXPECT_EQ(Prompt.Messages, QStringList{"T1591"});
  EXPECT_EQ(StoredTags(), (QStringList{"x", "x", ""}));
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"x", "z"}));
}

// Items may carry tags the known list lacks (another program wrote them): they show, so that
// OK does not drop them unseen.
TEST_F(SelectTagsDialogTest, TagsTheItemsCarryButTheKnownListLacksShowWithTheirCounts)
{
  Params::Tags.TagNames = {"z"};
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    EXPECT_EQ(Shown(Dialog), "x~ y~ z-");
    Dialog->OKBtn->click();
  });
  EXPECT_TRUE(SelectTags(DB(), IDs.join(u',')));
  EXPECT_EQ(StoredTags(), (QStringList{"x, y", "x", "y"}));
  // The tags found on the items have joined the known list, in alphabetical order.
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"x", "y", "z"}));

  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    EXPECT_EQ(Shown(Dialog), "x- y- z-");
    Dialog->OKBtn->click();
  });
  EXPECT_TRUE(SelectTags(DB(), "12345,67890"));  // none found: nothing checked
}

// The tag list is input and output at once. "z,unknown,x" comes back as "x,y,z": sorted, with y
// added and without the tag that showed unchecked.
TEST_F(SelectTagsDialogTest, TheCommaListFormReturnsTheCheckedTagsInOrderEvenWhileTheFilterHidesThem)
{
  QString Tags = "z,unknown,x";
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    // A tag the known list lacks shows unchecked.
    EXPECT_EQ(Shown(Dialog), "unknown- x+ y- z+");
    Dialog->FilterEd->setText("NOTHING");
    EXPECT_EQ(Dialog->TagsVT->topLevelItemCount(), 0);
    EXPECT_EQ(Dialog->FilterEd->palette().color(QPalette::Text), QColor(Qt::red));
    Dialog->FilterEd->setText("Y");  // anywhere in the name, without regard to case
    EXPECT_EQ(Shown(Dialog), "y-");
    // The tree holds only y at this point, so the checks of x and z have to outlive their nodes to
    // be in the result.
    ClickBox(Dialog, "y");
    Dialog->OKBtn->click();
  });
  EXPECT_TRUE(SelectTags(nullptr, DB(), QPoint(-1, -1), Tags));
  EXPECT_EQ(Tags, "x,y,z");
  // The unknown tag joins the known list even though it was not checked.
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"unknown", "x", "y", "z"}));
}

TEST_F(SelectTagsDialogTest, EditingATagKeepsItsStateAndARenameCarriesItOver)
{
  QString Tags = "x";
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    Dialog->TagsVT->setCurrentItem(Node(Dialog, "x"));
    // EditBtn opens a second dialog inside the first and waits for it, so its steps have to be
    // registered before the click.
    WhenShown<TTagPropDialog>([](TTagPropDialog* Props) { Props->OKBtn->click(); });
    Dialog->EditBtn->click();
    EXPECT_EQ(Shown(Dialog), "x+ y- z-");
    WhenShown<TTagPropDialog>([](TTagPropDialog* Props) {
      Props->TagEd->setText("w");
      Props->OKBtn->click();
    });
    Dialog->EditBtn->click();
    EXPECT_EQ(Shown(Dialog), "w+ y- z-");
    // The renamed tag's node has to be the current one again, so that further edits act on the
    // same tag.
    EXPECT_EQ(Dialog->TagsVT->currentItem(), Node(Dialog, "w"));
    Dialog->OKBtn->click();
  });
  EXPECT_TRUE(SelectTags(nullptr, DB(), QPoint(-1, -1), Tags));
  EXPECT_EQ(Tags, "w");
  // A rename reaches the stored items even though this form was given only a tag list: "x, y"
  // becomes "w, y".
  EXPECT_EQ(StoredTags(), (QStringList{"w, y", "w", "y"}));
  EXPECT_EQ(Params::Tags.TagNames, (QStringList{"w", "y", "z"}));
}

// SelectTags compares the tags as text. The first OK turns "y,x" into "x, y" and returns true; the
// second finds the same text and returns false, as does Cancel after a box was clicked.
TEST_F(SelectTagsDialogTest, TheItemFormSetsTheTagsOnlyWhenTheirTextChanges)
{
  TPassEntryList Entries(DB());
  Entries.Load(IDs[0]);
  TPassEntry& Entry = *Entries.Items(0);
  Entry.SetTags("y,x");
  Entry.Store(false);
  // The same tags in another order are a change: the item takes the dialog's order.
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) { Dialog->OKBtn->click(); });
  EXPECT_TRUE(SelectTags(nullptr, DB(), QPoint(-1, -1), Entry, true));
  EXPECT_EQ(StoredTags()[0], "x, y");
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) { Dialog->OKBtn->click(); });
  EXPECT_FALSE(SelectTags(nullptr, DB(), QPoint(-1, -1), Entry, true));
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    ClickBox(Dialog, "z");
    Dialog->CancelBtn->click();
  });
  EXPECT_FALSE(SelectTags(nullptr, DB(), QPoint(-1, -1), Entry, true));
  EXPECT_EQ(StoredTags()[0], "x, y");
}

// The captions are checked only for not being empty; the look itself is left to the saved picture,
// for which y is coloured and selected.
TEST_F(SelectTagsDialogTest, ThePickerLooksFinishedInEnglish)
{
  ASSERT_TRUE(InitLang());
  SetTagColor(DB(), "y", 0x00D7FF);  // gold, for the picture
  WhenShown<TSelectTagsDialog>([](TSelectTagsDialog* Dialog) {
    Node(Dialog, "y")->setSelected(true);
    EXPECT_FALSE(Dialog->OKBtn->text().isEmpty());
    EXPECT_FALSE(Dialog->CancelBtn->text().isEmpty());
    EXPECT_TRUE(Dialog->grab().save(ArtifactPath("tag-picker.png")));
    Dialog->CancelBtn->click();
  });
  EXPECT_FALSE(SelectTags(DB(), IDs.join(u',')));
}
