/*
 * Drives the field frame through its own click and select handlers, mostly without showing it, and
 * compares the rows on screen with short strings. Rows go in first and UpdateView lays them out,
 * then a test changes something and Shown turns the layout back into ids. Hidden rows can still be
 * found by id, which lets the tests read their flags, panels and edit controls. Most checks use
 * isHidden, because isVisible is false for every child of a window that was not shown.
 */
#include "relations/dialogs/FieldFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

#include "TestLanguage.h"
#include "foundation/ui/Edit.h"

using namespace ZelkTest;

// The field frame decides which rows show, in what order, with which remove buttons, and keeps a
// hidden row's control and value for when it comes back.
namespace
{
struct TRow
{
  int32_t id;
  // Zero for a top-level row, otherwise the id of the row it belongs under: {10, 1, true} is a
  // sub-row of row 1.
  int32_t parent;
  // The row's own flag, not whether it ends up on screen: row 10 may be true here and still be off
  // because row 1 is hidden.
  bool visible;
};

// The rows on screen in their order: the id, "x" when its remove button shows.
QString Shown(const TFieldFrame& frame)
{
  // Each text is paired with its layout position, so that sorting gives the order on screen and
  // not the list order. Rows added as 1, 2 and 10 under 1 read "1x 10 2x".
  std::vector<std::pair<int, QString>> shown;
  for (int i = 0; i < frame.FieldsCount(); ++i)
  {
    TFFField* row = frame.GetFields(i);
    // A row may have no panel at all, which counts as not shown, just like a hidden panel.
    if (!row->FOwner || row->FOwner->isHidden())
      continue;
    auto* remove = row->FOwner->findChild<QToolButton*>(TFieldFrame::RemoveButtonName);
    shown.emplace_back(frame.ContentPNL->layout()->indexOf(row->FOwner),
                       QString::number(row->FID) + (remove->isHidden() ? "" : "x"));
  }
  std::sort(shown.begin(), shown.end());
  QStringList texts;
  for (const auto& [position, text] : shown)
    texts << text;
  return texts.join(' ');
}

class FieldFrameTest : public ::testing::Test
{
protected:
  void Add(std::initializer_list<TRow> rows)
  {
    for (const TRow& row : rows)
      FFrame.AddField(row.id, row.parent, "Field " + QString::number(row.id), "value " + QString::number(row.id),
                      QString(), row.visible);
    FFrame.UpdateView();
  }
  QString EditText(int32_t id) const
  {
    // The cast is unchecked: it holds for the plain text rows added here, whose control is a
    // TEdit.
    return static_cast<TEdit*>(FFrame.FindFieldWithID(id)->FEditControl.data())->text();
  }

  TTestLanguage FLanguage{625, 627, 1437};
  TFieldFrame FFrame;
};

struct TOrderCase
{
  const char* name;
  std::vector<TRow> rows;
  const char* shown;
};

TEST_F(FieldFrameTest, ShowsVisibleRowsInListOrderWithSubRowsBelowTheirParent)
{
  // The remove buttons depend on the number of visible top-level rows, not on all rows. With 1,
  // 10, 11 shown and 2 hidden there are three rows on screen but one at the top level, so no "x"
  // appears.
  const TOrderCase cases[] = {
    {"all visible", {{1, 0, true}, {2, 0, true}, {3, 0, true}}, "1x 2x 3x"},
    {"one visible top-level row has no remove button", {{1, 0, true}, {2, 0, false}}, "1"},
    {"a hidden row leaves no gap", {{1, 0, true}, {2, 0, false}, {3, 0, true}}, "1x 3x"},
    {"a sub-row listed last follows its parent", {{1, 0, true}, {2, 0, true}, {10, 1, true}}, "1x 10 2x"},
    {"a sub-row of a hidden parent stays off", {{1, 0, false}, {2, 0, true}, {3, 0, true}, {10, 1, true}}, "2x 3x"},
    {"a hidden sub-row stays off", {{1, 0, true}, {2, 0, true}, {10, 1, false}}, "1x 2x"},
    {"sub-rows do not count as visible rows", {{1, 0, true}, {10, 1, true}, {11, 1, true}, {2, 0, false}},
     "1 10 11"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A new frame for each case, since rows left from the case before would change both the order
    // and the buttons.
    TFieldFrame frame;
    for (const TRow& row : c.rows)
      frame.AddField(row.id, row.parent, "Field", QString(), QString(), row.visible);
    frame.UpdateView();
    EXPECT_EQ(Shown(frame), c.shown);
  }
}

TEST_F(FieldFrameTest, RemovingAParentHidesItsSubRowsAndTheAddLinkBringsThemBackWithTheirValues)
{
  Add({{1, 0, true}, {2, 0, true}, {10, 1, true}});
  std::vector<int32_t> hidden;
  FFrame.FOnHideField = [&](TFFField& row) { hidden.push_back(row.FID); };

  FFrame.RemoveBTNClick(FFrame.FindFieldWithID(1));
  // Row 10 leaves the screen with its parent, and row 2 loses its "x" because it is now the one
  // top-level row left.
  EXPECT_EQ(Shown(FFrame), "2");
  EXPECT_EQ(hidden, std::vector<int32_t>{1});
  EXPECT_TRUE(FFrame.FindFieldWithID(10)->FVisible) << "the sub-row keeps its own flag";
  EXPECT_FALSE(FFrame.AddFieldPNL->isHidden());

  FFrame.AddFieldBTNClick();
  EXPECT_EQ(Shown(FFrame), "2x 1x 10") << "the row returns after the visible ones";
  // Row 1 was first in the list and has moved behind row 2, from index 0 to 1, taking its sub-row
  // along on screen.
  EXPECT_EQ(FFrame.IndexFieldWithID(1), 1);
  EXPECT_EQ(EditText(1), "value 1");
  EXPECT_EQ(EditText(10), "value 10");
  EXPECT_TRUE(FFrame.AddFieldPNL->isHidden()) << "nothing is left to add";
}

TEST_F(FieldFrameTest, ATitleDropDownOffersTheHiddenRowsAndSwapsTheRowsField)
{
  Add({{1, 0, true}, {2, 0, false}, {3, 0, true}});
  auto* combo = FFrame.FindFieldWithID(1)->FOwner->findChild<QComboBox*>(TFieldFrame::TitleComboName);
  // The row's own field and hidden field 2 are offered; field 3 is visible elsewhere and is left
  // out.
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText(), "Field 1");
  EXPECT_EQ(combo->itemText(1), "Field 2");

  // Kept from before the swap, to show afterwards that the same widget now serves field 2.
  QWidget* panel = FFrame.FindFieldWithID(1)->FOwner;
  FFrame.OnFieldSelect(FFrame.FindFieldWithID(1), 1);
  EXPECT_EQ(Shown(FFrame), "2x 3x");
  EXPECT_EQ(FFrame.FindFieldWithID(2)->FOwner, panel) << "the new field takes over the row";
  EXPECT_FALSE(FFrame.FindFieldWithID(1)->FVisible);
  EXPECT_EQ(FFrame.FindFieldWithID(2)->FEditControl->parentWidget()->parentWidget(), panel);
  // The replaced field keeps its control, hidden, and that is where its value is read from below.
  EXPECT_TRUE(FFrame.FindFieldWithID(1)->FEditControl->isHidden());
  EXPECT_EQ(EditText(1), "value 1");
}

TEST_F(FieldFrameTest, TheCustomEntryTakesTheHandlersRowOrLeavesTheRowAsItWas)
{
  TFFField* made = nullptr;
  bool makeOne = false;
  FFrame.SetOnCustomFieldRequest(
    [&](TFieldFrame& frame) -> TFFField*
    {
      // The new row is added as hidden; the frame makes it visible by putting it in place of the
      // row that asked. A null result means that nothing was made.
      made = makeOne ? frame.AddField(50, "Custom", QString(), false) : nullptr;
      return made;
    });
  Add({{1, 0, true}});
  EXPECT_FALSE(FFrame.AddFieldPNL->isHidden()) << "a handler keeps the link";
  auto* combo = FFrame.FindFieldWithID(1)->FOwner->findChild<QComboBox*>(TFieldFrame::TitleComboName);
  // No row is hidden here, so the second entry is the custom one that the handler brings.
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(1), FFrame.CustomText());

  FFrame.OnFieldSelect(FFrame.FindFieldWithID(1), 1);
  EXPECT_EQ(Shown(FFrame), "1");

  makeOne = true;
  FFrame.OnFieldSelect(FFrame.FindFieldWithID(1), 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Shown(FFrame), "50");
  // Field 1 was hidden by the swap. The link brings it back before turning to the handler, which
  // would have added another row 50.
  FFrame.AddFieldBTNClick();
  EXPECT_EQ(Shown(FFrame), "50x 1x") << "the link brings the hidden row back after the shown one";
}

TEST_F(FieldFrameTest, TheAddLinkShowsOnlyWhenSomethingCanBeAdded)
{
  struct TCase
  {
    const char* name;
    bool hiddenRow;
    bool handler;
    bool fixed;
    bool shows;
  };
  const TCase cases[] = {
    {"nothing hidden, no handler", false, false, false, false},
    {"a hidden row", true, false, false, true},
    {"a handler", false, true, false, true},
    {"fixed frame", true, true, true, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    TFieldFrame frame;
    frame.AddField(1, "One", QString(), true);
    frame.AddField(2, 1, "Sub", QString(), QString(), true);
    frame.AddField(3, "Three", QString(), !c.hiddenRow);
    if (c.handler)
      frame.SetOnCustomFieldRequest([](TFieldFrame&) { return nullptr; });
    // The link is read right after this call with no UpdateView in between, so SetFixed has to
    // leave it up to date. Being fixed outweighs both a hidden row and a handler.
    frame.SetFixed(c.fixed);
    EXPECT_EQ(!frame.AddFieldPNL->isHidden(), c.shows);
  }
}

TEST_F(FieldFrameTest, TheHeightIsThePaddingAndTheShownRows)
{
  Add({{1, 0, true}, {2, 0, false}});
  const int rowHeight = FFrame.FindFieldWithID(1)->FOwner->height();
  EXPECT_GT(rowHeight, 0);
  // Hidden row 2 adds no height but makes the link show. Were a row 30 high, the body would be 12
  // + 30 + 22 = 64.
  EXPECT_EQ(FFrame.ContentPNL->height(), 12 + rowHeight + FFrame.AddFieldPNL->height());
  EXPECT_EQ(FFrame.AddFieldPNL->height(), 22);
}

TEST_F(FieldFrameTest, AnEmptyTitleHidesTheBarAndPadsTheBody)
{
  Add({{1, 0, true}});
  FFrame.SetTitle("Phones");
  EXPECT_FALSE(FFrame.TitlePNL->isHidden());
  EXPECT_EQ(FFrame.ContentPNL->layout()->contentsMargins().top(), 0);
  FFrame.SetTitle(QString());
  EXPECT_TRUE(FFrame.TitlePNL->isHidden());
  EXPECT_EQ(FFrame.ContentPNL->layout()->contentsMargins().top(), 12);
}

TEST_F(FieldFrameTest, CollapsingHidesTheBodyWithTheAddLink)
{
  Add({{1, 0, true}, {2, 0, false}});
  FFrame.SetTitle("Phones");
  // The checks below use isVisible, which also takes hidden ancestors into account but needs a
  // shown window.
  FFrame.show();
  EXPECT_EQ(FFrame.CollBTNImageIndex(), 0);
  FFrame.CollBTN->click();
  EXPECT_TRUE(FFrame.Collapsed());
  EXPECT_EQ(FFrame.CollBTNImageIndex(), 1);
  EXPECT_FALSE(FFrame.AddFieldPNL->isVisible());
  EXPECT_TRUE(FFrame.TitlePNL->isVisible());
  FFrame.CollBTN->click();
  EXPECT_TRUE(FFrame.AddFieldPNL->isVisible());
}

TEST_F(FieldFrameTest, ARowWithoutTitleOrParentHasNoTitleColumn)
{
  Add({{1, 0, true}});
  // Added directly because Add gives its rows a title. Both an empty title and a zero parent are
  // needed to lose the column.
  FFrame.AddField(2, 0, QString(), "plain", QString(), true);
  FFrame.UpdateView();
  EXPECT_FALSE(FFrame.FindFieldWithID(1)->FOwner->findChild<QWidget*>("TitlePart")->isHidden());
  EXPECT_TRUE(FFrame.FindFieldWithID(2)->FOwner->findChild<QWidget*>("TitlePart")->isHidden());
}

TEST_F(FieldFrameTest, ScreenshotsOpenAndCollapsed)
{
  FFrame.SetTitle("Phones");
  Add({{1, 0, true}, {2, 0, true}, {10, 2, true}, {3, 0, false}});
  FFrame.resize(420, FFrame.sizeHint().height());
  FFrame.show();
  QApplication::processEvents();
  const qreal scale = FFrame.devicePixelRatioF();
  // The scale goes into the name, such as "@1.5x.png", so that runs at different scales do not
  // overwrite each other's pictures.
  const QString suffix = scale == 1 ? QString(".png") : QString("@%1x.png").arg(scale);
  EXPECT_TRUE(FFrame.grab().save(ArtifactPath("field-frame-open" + suffix)));
  FFrame.SetCollapsed(true);
  FFrame.adjustSize();
  QApplication::processEvents();
  EXPECT_TRUE(FFrame.grab().save(ArtifactPath("field-frame-collapsed" + suffix)));
}
}  // namespace
