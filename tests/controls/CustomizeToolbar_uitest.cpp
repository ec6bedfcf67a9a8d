/*
 * Tests the dialog in which a user picks and arranges the movable buttons of a tool bar, first
 * through its click methods, then through OK and Cancel in CustomizeToolbar. Orders are
 * comma-separated strings: a negative number is the tag of a button, 0 a separator, 2 the split
 * row, and "empty" means that nothing is shown. OrderToolbar applies such a string,
 * ToolbarOrderString reads it back from the tool bar, and Dialog.Order() gives the one being
 * edited. The dialog works on its own lists, so the tool bar keeps its order until the new one is
 * applied.
 */
#include "controls/CustomizeToolbar.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// A tool bar with a fixed button, its separator and the movable buttons -1 to -4.
class CustomizeToolbarTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());  // English captions for the screenshot
    Toolbar.addAction("fixed");
    Toolbar.addSeparator();
    for (int Tag = 1; Tag <= 4; ++Tag)
    {
      QAction* Button = Toolbar.addAction(QStringLiteral("&B%1").arg(Tag));
      SetActionTag(Button, -Tag);
      SetActionGroupIndex(Button, 3);
    }
    // Button -4 is not named, so it starts out hidden and appears in the dialog's list of disabled
    // items.
    OrderToolbar(&Toolbar, "-1,-2,2,-3");
  }
  static QStringList Texts(const QListWidget* List)
  {
    QStringList Result;
    for (int I = 0; I < List->count(); ++I)
      Result << List->item(I)->text();
    return Result;
  }
  // Selects exactly these rows of the list.
  static void Select(QListWidget* List, std::initializer_list<int> Rows)
  {
    List->clearSelection();
    for (int Row : Rows)
      List->item(Row)->setSelected(true);
  }

  SettingsSandbox Sandbox;
  QToolBar Toolbar;
};
}

TEST_F(CustomizeToolbarTest, TheListsShowTheToolbarsOrderAndGiveBackTheEditedOne)
{
  // The second argument is the default order, which the reset step at the end brings back.
  TCustomizeToolbarDlg Dialog(&Toolbar, "-4,-3");
  Dialog.show();
  const QString Scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  // The scale factor goes into the file name, so runs at different scales do not overwrite each
  // other's picture.
  Dialog.grab().save(ArtifactPath("customize-toolbar" + (Scale.isEmpty() ? "" : "-x" + Scale) + ".png"));
  // The captions of the marks depend on the language, so they are read from the dialog instead of
  // being written out here.
  const QString Header = Dialog.EnabledItemsLB->item(0)->text();
  const QString Split = Dialog.EnabledItemsLB->item(3)->text();
  const QString Supply = Dialog.DisabledItemsLB->item(1)->text();
  // The buttons were added as "&B1" and so on; the list shows them without the mnemonic sign.
  EXPECT_EQ(Texts(Dialog.EnabledItemsLB), (QStringList{Header, "B1", "B2", Split, "B3"}));
  EXPECT_EQ(Texts(Dialog.DisabledItemsLB), (QStringList{"B4", Supply}));
  EXPECT_EQ(TCustomizeToolbarDlg::RowKind(Dialog.EnabledItemsLB->item(0)), TCustomizeToolbarDlg::rkHeader);
  EXPECT_EQ(TCustomizeToolbarDlg::RowKind(Dialog.EnabledItemsLB->item(3)), TCustomizeToolbarDlg::rkSplit);
  EXPECT_EQ(Dialog.Order(), "-1,-2,2,-3");

  struct TStep
  {
    const char* Name;
    std::function<void()> Do;
    QString Order;
  };
  // The steps share one dialog and build on each other, so each order starts from the one before
  // and their sequence matters.
  const TStep Steps[] = {
    {"hide the second",
     [&] {
       Select(Dialog.EnabledItemsLB, {2});
       Dialog.ExcludeClick();
     },
     "-1,2,-3"},
    {"show the fourth after the first",
     [&] {
       Select(Dialog.EnabledItemsLB, {1});
       // The row is looked up because B2 has joined this list in the step before. The button goes
       // in after the selected row, here B1.
       Select(Dialog.DisabledItemsLB, {static_cast<int>(Texts(Dialog.DisabledItemsLB).indexOf("B4"))});
       Dialog.IncludeClick();
     },
     "-1,-4,2,-3"},
    {"move it up",
     [&] {
       Select(Dialog.EnabledItemsLB, {2});
       // The moved button stays selected, so the next step can call MoveUpClick again without a
       // selection and meets the header.
       Dialog.MoveUpClick();
     },
     "-4,-1,2,-3"},
    {"not above the header", [&] { Dialog.MoveUpClick(); }, "-4,-1,2,-3"},
    {"a separator after it",
     [&] {
       Select(Dialog.EnabledItemsLB, {1});
       // The last row is the supply of separators, and taking from it adds a 0 to the order.
       Select(Dialog.DisabledItemsLB, {Dialog.DisabledItemsLB->count() - 1});
       Dialog.IncludeClick();
     },
     "-4,0,-1,2,-3"},
    {"hide everything", [&] { Dialog.ExcludeAllClick(); }, "empty"},
    {"reset", [&] { Dialog.ResetBtn->click(); }, "-4,-3"},
  };
  const QString Before = ToolbarOrderString(&Toolbar);
  for (const TStep& Step : Steps)
  {
    Step.Do();
    EXPECT_EQ(Dialog.Order(), Step.Order) << Step.Name;
  }
  EXPECT_EQ(Texts(Dialog.DisabledItemsLB), (QStringList{"B1", "B2", Supply}));
  EXPECT_EQ(ToolbarOrderString(&Toolbar), Before) << "the tool bar waits for OK";

  OrderToolbar(&Toolbar, Dialog.Order());
  EXPECT_EQ(ToolbarOrderString(&Toolbar), "-4,-3");
}

// A partner button (825 to 827) goes wherever the button with its negative tag goes: the dialog
// lists only that one, and the order it gives back keeps the two together, shown or hidden.
TEST_F(CustomizeToolbarTest, APartnerButtonIsNoEntryOfItsOwn)
{
  QAction* Lead = Toolbar.addAction("Lead");
  QAction* Partner = Toolbar.addAction("Partner");
  SetActionTag(Lead, -825);
  SetActionTag(Partner, 825);
  for (QAction* Button : {Lead, Partner})
    SetActionGroupIndex(Button, 3);
  OrderToolbar(&Toolbar, "-1,-825");
  TCustomizeToolbarDlg Dialog(&Toolbar, "-1");
  const QString Header = Dialog.EnabledItemsLB->item(0)->text();
  // The order has no 2, so the split row stands last, here at row 3 behind the header and two
  // buttons.
  const QString Split = Dialog.EnabledItemsLB->item(3)->text();
  const QString Supply = Dialog.DisabledItemsLB->item(3)->text();
  EXPECT_EQ(Texts(Dialog.EnabledItemsLB), (QStringList{Header, "B1", "Lead", Split}));
  EXPECT_EQ(Texts(Dialog.DisabledItemsLB), (QStringList{"B2", "B3", "B4", Supply}));

  Select(Dialog.EnabledItemsLB, {2});
  Dialog.ExcludeClick();
  // An excluded button goes in before the supply, which remains last; Lead is therefore row 3.
  EXPECT_EQ(Texts(Dialog.DisabledItemsLB), (QStringList{"B2", "B3", "B4", "Lead", Supply}));
  OrderToolbar(&Toolbar, Dialog.Order());
  EXPECT_FALSE(Lead->isVisible());
  EXPECT_FALSE(Partner->isVisible());

  Select(Dialog.DisabledItemsLB, {3});
  Dialog.EnabledItemsLB->clearSelection();
  Dialog.IncludeClick();  // nothing selected there: appended after the split row
  // The 2 appears in the order now that a button follows the split row.
  EXPECT_EQ(Dialog.Order(), "-1,2,-825");
  OrderToolbar(&Toolbar, Dialog.Order());
  EXPECT_TRUE(Partner->isVisible());
  // The partner is not named in the order, yet it has to stand directly behind its lead.
  EXPECT_EQ(IndexOfTag(&Toolbar, 825), IndexOfTag(&Toolbar, -825) + 1);
  // Group 2 is for buttons after the split row. The partner takes it from its lead; the sign is
  // left out of the comparison.
  EXPECT_EQ(std::abs(ActionGroupIndex(Partner)), 2);
  EXPECT_EQ(ToolbarOrderString(&Toolbar), "-1,2,-825");
}

namespace
{
// The passwords view's tool bar: a fixed button, then its default order.
const QString PasswordsDefault = "-6807,-6808,2,-6809,-6810,-6831,-1924,-6042";

void MakePasswordsToolbar(QToolBar& toolbar)
{
  toolbar.addAction("New");
  toolbar.addSeparator();
  for (int tag : {-6807, -6808, -6809, -6810, -6831, -1924, -6042})
  {
    // The caption is the tag without its minus, so the tests can find a button by its number.
    QAction* button = toolbar.addAction(QString::number(-tag));
    SetActionTag(button, tag);
    SetActionGroupIndex(button, tag == -6831 ? -3 : 3);  // one negative group index
  }
  OrderToolbar(&toolbar, PasswordsDefault);
}

// Finds a row by caption, since rows shift as buttons are moved; -1 if there is none.
int RowOf(const QListWidget* list, const QString& text)
{
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == text)
      return i;
  return -1;
}
}

TEST_F(CustomizeToolbarTest, OKGivesThePasswordsToolbarItsNewOrderAndGroups)
{
  QToolBar Top;
  MakePasswordsToolbar(Top);
  ASSERT_EQ(ToolbarOrderString(&Top), PasswordsDefault);
  bool HideText = false;
  // The steps are set up before the call, because CustomizeToolbar returns only when the dialog
  // has been closed.
  WhenShown<TCustomizeToolbarDlg>([](TCustomizeToolbarDlg* Dialog) {
    Select(Dialog->EnabledItemsLB, {RowOf(Dialog->EnabledItemsLB, "6810")});
    Dialog->ExcludeClick();
    Dialog->HideTextCB->setChecked(true);
    Dialog->OKBtn->click();
  });
  ASSERT_TRUE(CustomizeToolbar(&Top, PasswordsDefault, HideText));
  EXPECT_TRUE(HideText);
  EXPECT_EQ(ToolbarOrderString(&Top), "-6807,-6808,2,-6809,-6831,-1924,-6042");
  QAction* Excluded = Top.actions()[IndexOfTag(&Top, -6810)];
  // A button taken off the tool bar gets group 999 and is hidden, but it remains among the actions
  // and can be shown again.
  EXPECT_EQ(std::abs(ActionGroupIndex(Excluded)), 999);
  EXPECT_FALSE(Excluded->isVisible());

  // Moved from before the split row to after it: group 2, with the sign it had.
  OrderToolbar(&Top, "-6831,-6807,2,-6808");
  WhenShown<TCustomizeToolbarDlg>([](TCustomizeToolbarDlg* Dialog) {
    const int Row = RowOf(Dialog->EnabledItemsLB, "6831");
    Select(Dialog->EnabledItemsLB, {Row});
    // The rows are header, 6831, 6807, split and 6808. The first move passes 6807, the second the
    // split row, which leaves 6831 just before 6808.
    Dialog->MoveDownClick();
    Dialog->MoveDownClick();  // past the split row
    Dialog->OKBtn->click();
  });
  ASSERT_TRUE(CustomizeToolbar(&Top, PasswordsDefault, HideText));
  EXPECT_EQ(ToolbarOrderString(&Top), "-6807,2,-6831,-6808");
  EXPECT_EQ(ActionGroupIndex(Top.actions()[IndexOfTag(&Top, -6831)]), -2);

  // Cancel changes neither the tool bar nor the flag.
  const QString Before = ToolbarOrderString(&Top);
  WhenShown<TCustomizeToolbarDlg>([](TCustomizeToolbarDlg* Dialog) {
    Dialog->ExcludeAllClick();
    Dialog->HideTextCB->setChecked(false);
    Dialog->CancelBtn->click();
  });
  EXPECT_FALSE(CustomizeToolbar(&Top, PasswordsDefault, HideText));
  // The flag is still true from the first OK, although the box was unticked before Cancel.
  EXPECT_TRUE(HideText);
  EXPECT_EQ(ToolbarOrderString(&Top), Before);
}

TEST_F(CustomizeToolbarTest, TheSeparatorSupplyStaysAndMarkRowsCannotBeTaken)
{
  TCustomizeToolbarDlg Dialog(&Toolbar, "-1");
  const int Supply = Dialog.DisabledItemsLB->count() - 1;
  for (int Time = 0; Time < 2; ++Time)
  {
    Select(Dialog.DisabledItemsLB, {Dialog.DisabledItemsLB->count() - 1});
    // Row 1 is B1 both times, so both separators land right behind it and before B2.
    Select(Dialog.EnabledItemsLB, {1});
    Dialog.IncludeClick();
  }
  EXPECT_EQ(Dialog.Order(), "-1,0,0,-2,2,-3");
  EXPECT_EQ(Dialog.DisabledItemsLB->count(), Supply + 1) << "the supply stays";

  // Header and split row: not selectable, not excluded, skipped by the selection.
  const int Split = 5;
  ASSERT_EQ(TCustomizeToolbarDlg::RowKind(Dialog.EnabledItemsLB->item(Split)), TCustomizeToolbarDlg::rkSplit);
  EXPECT_FALSE(Dialog.EnabledItemsLB->item(0)->flags() & Qt::ItemIsSelectable);
  EXPECT_FALSE(Dialog.EnabledItemsLB->item(Split)->flags() & Qt::ItemIsSelectable);
  Dialog.EnabledItemsLB->setCurrentRow(Split - 1);
  // Where the selection lands depends on where it came from: from row 4 it goes on to 6, and from
  // 6 back to 4.
  Dialog.EnabledItemsLB->setCurrentRow(Split);
  EXPECT_EQ(Dialog.EnabledItemsLB->currentRow(), Split + 1) << "down over the split row";
  Dialog.EnabledItemsLB->setCurrentRow(Split);
  EXPECT_EQ(Dialog.EnabledItemsLB->currentRow(), Split - 1) << "up over the split row";
  Dialog.EnabledItemsLB->setCurrentRow(0);
  EXPECT_EQ(Dialog.EnabledItemsLB->currentRow(), 1) << "never on the header";
  Dialog.ExcludeAllClick();
  EXPECT_EQ(Dialog.EnabledItemsLB->count(), 2) << "header and split row stay";
  EXPECT_EQ(Dialog.Order(), "empty");
}

TEST_F(CustomizeToolbarTest, AnEmptyCustomisablePartShowsOnlyTheMarks)
{
  QToolBar Bare;
  Bare.addAction("fixed");
  Bare.addSeparator();
  TCustomizeToolbarDlg Dialog(&Bare, "empty");
  EXPECT_EQ(Dialog.EnabledItemsLB->count(), 2);
  EXPECT_EQ(TCustomizeToolbarDlg::RowKind(Dialog.EnabledItemsLB->item(0)), TCustomizeToolbarDlg::rkHeader);
  EXPECT_EQ(TCustomizeToolbarDlg::RowKind(Dialog.EnabledItemsLB->item(1)), TCustomizeToolbarDlg::rkSplit);
  // No button can be hidden here, so the supply of separators is the only row.
  ASSERT_EQ(Dialog.DisabledItemsLB->count(), 1);
  EXPECT_EQ(TCustomizeToolbarDlg::RowKind(Dialog.DisabledItemsLB->item(0)), TCustomizeToolbarDlg::rkSeparator);
  // Only the two marks are listed and neither can be selected, so there is nothing for these
  // buttons to act on.
  EXPECT_FALSE(Dialog.ExcludeBtn->isEnabled());
  EXPECT_FALSE(Dialog.MoveUpBtn->isEnabled());
}
