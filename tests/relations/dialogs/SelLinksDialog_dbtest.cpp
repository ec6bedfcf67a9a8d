/*
 * Drives the item picker on an encrypted vault and checks which rows it lists and which captions
 * and links it returns. The current node of the look-in tree picks the module, group or note, and
 * the date range and the find text narrow the list further. FModule, FSelected and FSelectedLink
 * are set before show(), because they decide where the picker opens. A change of node or date
 * range refills the list through ShowItemsTimer, so Settle has to run before the rows are read,
 * while the find text works at once. Chosen is read after OKBtnClick.
 */
#include "relations/dialogs/SelLinksDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "ModelTestVault.h"
#include "TestPrompt.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/ItemURL.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/items/Anchor.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include <QComboBox>
#include "relations/columns/AllItemsTree.h"

using namespace ZelkTest;

// The item picker on a vault of password entries: what it lists where, and what it returns.
namespace
{
class SelLinksDialogTest : public ::testing::Test
{
protected:
  TScopedAccessState FAccess;
  TModelTestVault FVault{TVaultKind::Encrypted};
  // Built from the vault's database, so it has to stay declared after FVault; members are also
  // destroyed in reverse order, the list before the vault.
  TPassEntryList FEntries{FVault.DB()};
  TTestPrompt FPrompt;

  TDB& DB() { return FVault.DB(); }
  int64_t Entry(const QString& title)
  {
    TPassEntry* item = FEntries.AddNew();
    item->SetFieldByID(PassField::Title, title);
    item->Store(false);
    return item->FidItem;
  }
  // Writes in two steps: Store saves the group itself, and StorePassEntries then saves the
  // memberships collected by AddPassEntry.
  int64_t Group(const QString& title, const QList<int64_t>& members)
  {
    TPassGroupList groups(DB());
    TPassGroup* group = groups.AddNew();
    group->SetTitle(title);
    group->Store(false);
    for (int64_t member : members)
      group->AddPassEntry(QString::number(member));
    group->StorePassEntries(false);
    return group->FidItem;
  }
  // Reads top-level rows only; tabs and anchors below a note do not appear in the result. The
  // title column is asked from the tree, as its position is not fixed here.
  static QStringList Rows(const TSelLinksDialog& dialog)
  {
    QStringList titles;
    for (int i = 0; i < dialog.ItemsVT->topLevelItemCount(); ++i)
      titles << dialog.ItemsVT->topLevelItem(i)->text(dialog.Tree->MainColumn());
    return titles;
  }
  // Runs the event loop long enough for the refill timer to fire. A failed ASSERT returns only
  // from this helper, so the calling test carries on with rows that may be stale.
  static void Settle(TSelLinksDialog& dialog)
  {
    QTest::qWait(250);
    ASSERT_FALSE(dialog.ShowItemsTimer->isActive());
  }
};

TEST_F(SelLinksDialogTest, TheLookInTreeNarrowsTheListToAGroupAndTheSearchToItsText)
{
  const int64_t bank = Entry("Bank");
  Entry("Mail");
  Entry("Shop");
  Group("Money", {bank});
  TSelLinksDialog dialog(nullptr, DB());
  // Has to be set before show(): it makes the passwords node the current one, which the checks
  // below start from.
  dialog.FModule = 6;
  dialog.show();
  QApplication::processEvents();
  for (const char* title : {"Bank", "Mail", "Shop"})
    EXPECT_TRUE(Rows(dialog).contains(title)) << title;
  // The passwords node, opened at, holds the groups.
  QTreeWidgetItem* module = dialog.LookInVT->currentItem();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(dialog.ModuleID(), 6);
  ASSERT_EQ(module->childCount(), 1);
  dialog.LookInVT->setCurrentItem(module->child(0));
  Settle(dialog);
  EXPECT_EQ(Rows(dialog), QStringList{"Bank"});

  // The topmost node stands for all modules, and ModuleID reports it as 0.
  dialog.LookInVT->setCurrentItem(dialog.LookInVT->topLevelItem(0));
  Settle(dialog);
  EXPECT_EQ(dialog.ModuleID(), 0);
  // No Settle is needed here. The lower-case text also shows that the search ignores case.
  dialog.FindCB->setText("sho");
  EXPECT_EQ(Rows(dialog), QStringList{"Shop"});
  EXPECT_FALSE(dialog.OKBtn->isEnabled()) << "nothing is focused";
}

// With the calendar on, events are listed from a year back to ten years ahead, or all of them.
TEST_F(SelLinksDialogTest, AnEventTwoYearsBackIsListedOnlyWithTheAllRange)
{
  const Params::TScopedAllItemsEnabled allItems;
  // The text is split at the bar into the two entries of the date range box: index 0 is the year
  // range, index 1 everything.
  TTestLanguage language({}, {{579, "year|all"}});
  TTestClock clock;  // 15 June 2021
  TTaskList events(DB());
  // Seen from 15 June 2021 the range starts in June 2020. The event of 1 June 2019 falls before
  // it, those of 10 January and 22 June 2021 lie inside.
  for (const auto& [title, start] : {std::pair{"Long ago", EncodeDateTime(2019, 6, 1, 10, 0, 0, 0)},
                                     {"Last winter", EncodeDateTime(2021, 1, 10, 10, 0, 0, 0)},
                                     {"Next week", EncodeDateTime(2021, 6, 22, 10, 0, 0, 0)}})
  {
    TTask* event = events.AddNew();
    event->SetTitle(title);
    event->SetStartTime(start);
    // Times count in days, so 1.0 / 24 makes the event one hour long.
    event->SetEndTime(start + 1.0 / 24);
    event->Store(false);
  }
  Entry("Bank");
  TSelLinksDialog dialog(nullptr, DB());
  dialog.FModule = Params::mCalendar;
  dialog.show();
  Settle(dialog);
  ASSERT_EQ(dialog.ModuleID(), Params::mCalendar);
  EXPECT_TRUE(dialog.DateRangeCB->isVisible());
  QStringList rows = Rows(dialog);
  // Sorted because this test is about which events are listed, not about their order.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"Last winter", "Next week"}));
  ASSERT_EQ(dialog.DateRangeCB->count(), 2);
  dialog.DateRangeCB->setCurrentIndex(1);
  Settle(dialog);
  rows = Rows(dialog);
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"Last winter", "Long ago", "Next week"}));

  // Bank was stored too, but the calendar node kept it out; at the top node it joins the events.
  dialog.LookInVT->setCurrentItem(dialog.LookInVT->topLevelItem(0));
  Settle(dialog);
  for (const char* title : {"Bank", "Long ago", "Last winter", "Next week"})
    EXPECT_TRUE(Rows(dialog).contains(title)) << "all modules list entries and events: " << title;
}

// With the notes on, the look-in tree holds the notes as their tree; a note focused there is what
// OK returns, and its node narrows the list to it and the notes below it.
TEST_F(SelLinksDialogTest, ANoteChosenInTheLookInTreeWithTheTreeFocusedIsReturned)
{
  const Params::TScopedAllItemsEnabled allItems;
  TNoteList notes(DB());
  // A parent of 0 puts the note at the top of the tree. The calls below build Plans with Trip
  // under it and Packing under Trip, and Recipes beside Plans.
  const auto note = [&](const QString& title, int64_t idParent) {
    TNote* item = notes.AddNew();
    item->SetidTree(notes.GetDefaultidTree());
    item->SetidParent(idParent);
    item->SetTitle(title);
    item->Store(false);
    return item->FidItem;
  };
  const int64_t plans = note("Plans", 0);
  const int64_t trip = note("Trip", plans);
  note("Packing", trip);
  note("Recipes", 0);
  const int64_t bank = Entry("Bank");

  TSelLinksDialog dialog(nullptr, DB());
  dialog.FModule = Params::mNotes;
  // The preselected item is a password entry, yet the picker must still open at the notes node
  // given by FModule.
  dialog.FSelected = bank;
  dialog.show();
  Settle(dialog);
  QTreeWidgetItem* module = dialog.LookInVT->currentItem();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(dialog.ModuleID(), Params::mNotes);
  ASSERT_EQ(module->childCount(), 2) << "the notes at the top of their tree";
  QTreeWidgetItem* tripNode = nullptr;
  // Finds Plans by its title and single child, so the order of the top notes does not matter.
  for (int i = 0; i < module->childCount(); ++i)
    if (module->child(i)->text(0) == "Plans" && module->child(i)->childCount() == 1)
      tripNode = module->child(i)->child(0);
  ASSERT_NE(tripNode, nullptr);
  EXPECT_EQ(tripNode->text(0), "Trip");

  // Qt gives keyboard focus only to widgets of the active window; without this the tree might
  // never get the focus that FLastFocusedLookIn records.
  dialog.activateWindow();
  dialog.LookInVT->setFocus();
  dialog.LookInVT->setCurrentItem(tripNode);
  Settle(dialog);
  ASSERT_TRUE(dialog.FLastFocusedLookIn);
  QStringList rows = Rows(dialog);
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"Packing", "Trip"}));
  // The list's focus elsewhere does not matter while the tree has the focus.
  const auto packingRow = dialog.ItemsVT->findItems("Packing", Qt::MatchExactly, dialog.Tree->MainColumn());
  ASSERT_EQ(packingRow.size(), 1);
  // NoUpdate moves the list's current row without touching the selection. The list now points at
  // Packing while the tree points at Trip, so the returned link tells which of the two OK went by.
  dialog.ItemsVT->setCurrentItem(packingRow[0], 0, QItemSelectionModel::NoUpdate);
  dialog.LookInVT->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(dialog.OKBtn->isEnabled());
  dialog.OKBtnClick();
  QStringList captions, links;
  dialog.Chosen(captions, links);
  EXPECT_EQ(captions, QStringList{"Trip"});
  EXPECT_EQ(links, QStringList{GetItemLink(DB(), itNote, trip, 0).trimmed()});
}

// A note's row holds its tabs and each tab its anchors: opened at an anchor link the picker
// focuses that anchor, and OK returns its link.
TEST_F(SelLinksDialogTest, OpeningAtAnAnchorLinkFocusesThatAnchor)
{
  const Params::TScopedAllItemsEnabled allItems;
  TNoteList notes(DB());
  TNote* recipes = notes.AddNew();
  recipes->SetidTree(notes.GetDefaultidTree());
  recipes->SetTitle("Recipes");
  for (const char* name : {"Soup", "Bread"})
    recipes->GetTabs().AddNew()->SetSubject(name);
  recipes->Store(false);
  // Saved from the outside in: the note, then its tabs, and further down each tab together with
  // its anchors.
  recipes->GetTabs().Store(false);
  QString flourLink;
  for (int t = 0; t < 2; ++t)
  {
    TNoteTab* tab = recipes->GetTabs().Items(t);
    for (const char* name : {"flour", "water"})
    {
      TAnchor* anchor = tab->GetAnchors().AddNew();
      anchor->SetName(QString(name) + " " + tab->FSubject);
      // Of the four anchors this is "flour Bread", in the second tab. The link is taken before the
      // tab is stored and compared again at the end, so storing must not change it.
      if (t == 1 && QString(name) == "flour")
        flourLink = anchor->GetLink();
    }
    tab->SetText("text");
    tab->Store(false);
  }
  // Two tabs with two anchors each; confirms that storing a tab also stored its anchors before the
  // picker is tried on them.
  ASSERT_EQ(DB().ReadFieldAsInteger("select count(*) from AnchorFullView"), 4);

  TSelLinksDialog dialog(nullptr, DB());
  dialog.FModule = Params::mNotes;
  // The link names the anchor, while the id extracted from it names only the note that holds it;
  // the picker gets both.
  dialog.FSelectedLink = flourLink;
  dialog.FSelected = URLExtactItemID(flourLink);
  ASSERT_EQ(dialog.FSelected, recipes->FidItem);
  dialog.show();
  Settle(dialog);
  QTreeWidgetItem* focused = dialog.ItemsVT->currentItem();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->text(dialog.Tree->MainColumn()), "flour Bread");
  ASSERT_NE(focused->parent(), nullptr);
  EXPECT_EQ(focused->parent()->text(dialog.Tree->MainColumn()), "Bread");
  // A collapsed tab would leave the focused anchor out of sight.
  EXPECT_TRUE(focused->parent()->isExpanded());

  dialog.OKBtnClick();
  QStringList captions, links;
  dialog.Chosen(captions, links);
  EXPECT_EQ(captions, QStringList{"flour Bread"});
  EXPECT_EQ(links, QStringList{flourLink});
}

TEST_F(SelLinksDialogTest, SelectLinksReturnsTheChosenURLsAndOpensAtTheGivenOne)
{
  QList<int64_t> ids;
  for (const char* title : {"A", "B", "C"})
    ids << Entry(title);
  QString captions;
  // Text after the comma is not a link; the picker must still open at B, the item named before it.
  QString links = GetItemLink(DB(), itPassEntry, ids[1], 0) + ",rest";
  WhenShown<TSelLinksDialog>([&](TSelLinksDialog* dialog) {
    // Opened at B.
    EXPECT_EQ(TAllItemsTree::IDOf(dialog->ItemsVT->currentItem()), ids[1]);
    dialog->ItemsVT->clearSelection();
    // Selects B and C, as mid(1) leaves out the first id. Rows are matched by id, so their
    // position does not matter.
    for (int i = 0; i < dialog->ItemsVT->topLevelItemCount(); ++i)
      if (QTreeWidgetItem* row = dialog->ItemsVT->topLevelItem(i); ids.mid(1).contains(TAllItemsTree::IDOf(row)))
        row->setSelected(true);
    dialog->OKBtn->click();
  });
  ASSERT_TRUE(SelectLinks(nullptr, DB(), captions, links, true, false, 0));
  // The two results are joined differently: links by line breaks, captions by commas. The links
  // passed in are replaced, so ",rest" is gone.
  EXPECT_EQ(links, GetItemLink(DB(), itPassEntry, ids[1], 0) + "\n" + GetItemLink(DB(), itPassEntry, ids[2], 0));
  EXPECT_EQ(captions, "B,C");

  WhenShown<TSelLinksDialog>([](TSelLinksDialog* dialog) { dialog->CancelBtn->click(); });
  EXPECT_FALSE(SelectLinks(nullptr, DB(), captions, links, true, false, 0));
}

// Links into text are at most ten: more selected rows need a confirmation and give the first
// ten in the list's order.
TEST_F(SelLinksDialogTest, IntoTextTwelveRowsGiveTheFirstTenAfterAWarning)
{
  // Padded to two digits, e00 to e11, so that sorting by text equals the order of creation;
  // unpadded, e10 would come before e2.
  for (int i = 0; i < 12; ++i)
    Entry(QString("e%1").arg(i, 2, 10, QChar('0')));
  TSelLinksDialog dialog(nullptr, DB());
  dialog.FMultiple = true;
  dialog.FIntoText = true;
  // SelectLinks is bypassed here, so the test itself has to allow more than one selected row.
  dialog.ItemsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  dialog.show();
  QApplication::processEvents();
  ASSERT_GE(dialog.ItemsVT->topLevelItemCount(), 12);
  QStringList expected;
  // Taken from the rows as shown, since the limit counts in the list's order.
  for (int i = 0; i < 10; ++i)
    expected << GetItemLink(DB(), itPassEntry, TAllItemsTree::IDOf(dialog.ItemsVT->topLevelItem(i)), 0);
  dialog.ItemsVT->setCurrentItem(dialog.ItemsVT->topLevelItem(0));
  dialog.ItemsVT->selectAll();

  FPrompt.MessageAnswers = {IDCANCEL};
  dialog.OKBtnClick();
  EXPECT_TRUE(dialog.isVisible()) << "a cancelled warning keeps the dialog open";
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_EQ(FPrompt.Messages[0], GetLangStr(597));

  // The selection outlives the cancelled warning, so the second OK works on the same rows and
  // drops those after the tenth.
  FPrompt.MessageAnswers = {IDOK};
  dialog.OKBtnClick();
  QStringList captions;
  QStringList links;
  dialog.Chosen(captions, links);
  EXPECT_EQ(links, expected);
  EXPECT_EQ(captions.size(), 10);
}
}  // namespace

namespace
{
// The picker keeps its size and the width of its look-in tree for the next time, closed
// either way.
TEST_F(SelLinksDialogTest, ThePickerOpensAtTheSizeItWasClosedAt)
{
  Entry("Bank");
  std::unique_ptr<TIniFile> ini = std::make_unique<TIniFile>();
  // Puts empty settings in place of the shared ones, so that sizes kept by other tests do not
  // count; the former object waits in ini until the swap at the end.
  std::swap(ini, Params::SettingsIni);
  {
    TSelLinksDialog dialog(nullptr, DB());
    dialog.show();
    QApplication::processEvents();
    dialog.resize(700, 420);
    dialog.Splitter1->setSizes({150, 500});
    // Lets the new window and splitter sizes take effect before the dialog is closed and writes
    // them down.
    QApplication::processEvents();
    dialog.CancelBtn->click();
  }
  EXPECT_EQ(Params::SettingsIni->ReadInteger("SelLinks", "Width", 0), 700);
  EXPECT_EQ(Params::SettingsIni->ReadInteger("SelLinks", "Height", 0), 420);
  EXPECT_EQ(Params::SettingsIni->ReadInteger("SelLinks", "LookInWidth", 0), 150);
  {
    // A second dialog, built after the first is gone, can know the size only from the settings.
    TSelLinksDialog dialog(nullptr, DB());
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(700, 420));
    EXPECT_EQ(dialog.Splitter1->sizes().value(0), 150);
  }
  // Gives the shared settings back. The checks since the first swap are EXPECTs, which carry on
  // after a failure; an ASSERT would return early and skip this line.
  std::swap(ini, Params::SettingsIni);
}
}  // namespace
