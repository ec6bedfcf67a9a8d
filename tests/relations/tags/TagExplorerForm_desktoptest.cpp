/*
 * Runs one long scenario against the real explorer window: a temporary vault is filled with tagged
 * entries, the explorer opens on one tag, and mouse and keyboard input then reaches it through the
 * X server. That input and the item refresh arrive later than the call that caused them, so
 * SpinUntil polls the form's selection and row count between steps. The steps build on one
 * another, since the selection left by one is the start of the next.
 */
#include "relations/tags/TagExplorerForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TaggedEntries.h"
#include "TestLanguage.h"
#include "XInput.h"
#include "controls/SearchEdit.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/NodeTree.h"
#include "model/items/TagStore.h"
#include "model/views/SearchView.h"

using namespace ZelkTest;

// The tag explorer under a window manager, clicked and typed into with the X server's own
// pointer and keyboard.
namespace
{


// visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the tree
// widget itself. A missing row ends only this helper: the ASSERT returns from here and the test
// goes on without the click.
void ClickTag(TTagExplorerForm& Form, const QString& Tag, const QString& Modifier = QString())
{
  QTreeWidgetItem* Row = Form.TagRow(Tag);
  ASSERT_NE(Row, nullptr) << Tag.toStdString();
  const QRect Rect = Form.TagsVT->visualItemRect(Row);
  ClickWidget(Form.TagsVT->viewport(), QPoint(Rect.left() + 20, Rect.center().y()), Modifier);
}


TEST(TagExplorerOnDesktop, TagsClickedAndFilteredByTypingTheWindowResizedAndClosedWithEsc)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  SettingsSandbox Sandbox;
  // English words, so that the screenshots read as the program does.
  TTestLanguage Language({}, {{1622, "All tags|Tags without colour"},
                              {8605, "Search in tags|Search in items"},
                              {8602, "Tag"},
                              {8603, "Items"},
                              {46, "Add..."},
                              {21, "Properties..."},
                              {34, "Delete"},
                              {582, "All modules"},
                              {128, "Passwords"},
                              {1982, "Filter tags"},
                              {8600, "Tag Explorer"}});
  TModelTestVault Vault;
  Params::ResetParams();
  // work, home and travel are carried by 3, 3 and 1 entries; the row counts expected below follow
  // from this list.
  AddTaggedEntries(Vault.DB(), {"work", "home", "home, work", "travel", "work, urgent", "bank, home"});
  SetTagColor(Vault.DB(), "work", 0x3030E0);
  SetTagColor(Vault.DB(), "home", 0x40B040);
  SetTagColor(Vault.DB(), "bank", 0x20C0F0);

  ShowTagExplorer(Vault.DB(), QString(), "travel", nullptr);
  TTagExplorerForm* Form = TagExplorer();
  ASSERT_NE(Form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form, 20000));
  const auto Rows = [Form] { return Form->ItemsVT->Model().rowCount(); };
  EXPECT_TRUE(SpinUntil([&] { return Form->SelectedTags() == QStringList{"travel"} && Rows() == 1; }));

  // A click selects one tag, a Ctrl+click adds another: their items, each once.
  ClickTag(*Form, "work");
  EXPECT_TRUE(SpinUntil([&] { return Form->SelectedTags() == QStringList{"work"} && Rows() == 3; })) << Rows();
  ClickTag(*Form, "home", "ctrl");
  // Three entries with work and three with home share "home, work", so 3 + 3 - 1 = 5 rows.
  EXPECT_TRUE(SpinUntil([&] { return Form->SelectedTags().size() == 2 && Rows() == 5; })) << Rows();

  // Typed into the filter box: only the matching tags stay.
  ClickWidget(Form->TagFilterEd, Form->TagFilterEd->rect().center());
  RunTool("xdotool", {"type", "--delay", "30", "ho"});
  EXPECT_TRUE(SpinUntil([&] {
    int Visible = 0;
    for (int I = 0; I < Form->TagsVT->topLevelItemCount(); ++I)
      Visible += Form->TagsVT->topLevelItem(I)->isHidden() ? 0 : 1;
    return Visible == 1;
  }));
  // Hiding the work row also deselected it. Clearing the filter does not bring it back, so 3 rows
  // remain until the next Ctrl+click.
  EXPECT_EQ(Form->SelectedTags(), QStringList{"home"});
  RunTool("xdotool", {"key", "ctrl+a", "BackSpace"});
  EXPECT_TRUE(SpinUntil([&] { return Form->TagFilterEd->text().isEmpty() && Rows() == 3; })) << Rows();
  ClickTag(*Form, "work", "ctrl");
  EXPECT_TRUE(SpinUntil([&] { return Rows() == 5; }));

  // Resized by the window manager, then shot.
  RunTool("xdotool", {"getactivewindow", "windowsize", "1200", "700"});
  // width() is in logical pixels while xdotool sizes in device pixels, hence the ratio.
  EXPECT_TRUE(SpinUntil([&] { return std::abs(Form->width() * Form->devicePixelRatioF() - 1200) < 40; }))
    << Form->width();
  // The tags column shown, for a look at its chips.
  Form->FieldsPMClick(Form->GetAllItemsView().FindFieldColumn(TSearchView::TagsField));
  QTest::qWait(300);
  EXPECT_TRUE(ShootWidget(Form, "tag-explorer"));

  RunTool("xdotool", {"key", "Escape"});
  EXPECT_TRUE(SpinUntil([] { return TagExplorer() == nullptr; })) << "Esc did not close the explorer";
  // Also reached when Esc failed, so the explorer is gone before the vault it reads.
  DoneTagExplorer();
}
}  // namespace
