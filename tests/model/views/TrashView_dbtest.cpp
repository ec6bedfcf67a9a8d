/*
 * Checks the trash view and the all-items view, which list rows by column instead of full items.
 * The tests write entry rows straight into the vault, load them into a view, and compare visible
 * columns, cell texts and row order. Rows have to be loaded before they are sorted or read, and
 * columns before their visibility is checked. Status 1 puts a row in the trash; a row without it
 * belongs to the all-items list.
 */
#include <gtest/gtest.h>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "model/types/DeletedItem.h"
#include "model/views/TrashView.h"

using namespace ZelkTest;

// The trash and all-items lists: columns, texts and order of their light rows.
namespace
{
class TrashViewTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  // Writes one time to both columns, since arg replaces both %1 marks. A sort by last change and
  // one by deletion then agree. The id is bound as a parameter.
  void SetLastChanged(int64_t idEntry, const char* Time)
  {
    WriteRow(DB(),
             QString("update PassEntryEditView set LastChanged='%1',Deleted='%1' where idPassEntry=:P0").arg(Time),
             [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(idEntry); });
  }
  // Gives each row as title and year, such as same/2019, because the year is what tells rows with
  // equal titles apart.
  static QStringList Order(TTrashView& View)
  {
    QStringList Result;
    for (int I = 0; I < View.RowCount(); ++I)
      Result << View.RowText(I, 405) + "/" +
                  QString::number(View.GetDataRows()[I]->FLastChanged.ToQDateTime().date().year());
    return Result;
  }

  TTestLanguage Language{{2800, 2803, 1902, 2810}};
  TModelTestVault Vault;
};

TEST_F(TrashViewTest, InALinksPanelTheTitleComesFirstWithLastChangeAndDeletionBesideIt)
{
  const struct
  {
    // Both links parents give the same three columns, while parent 0 gives the four of the
    // ordinary list.
    int64_t Parent;
    std::vector<int32_t> Visible;
  } Cases[] = {
    {TView::LinksPanelParent, {405, 404, 403}},
    {TView::FactoryLinksLayoutParent, {405, 404, 403}},
    {0, {401, 405, 404, 406}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Parent);
    // A new view for each case, so that no columns carry over from the parent loaded before.
    TTrashView View(DB(), TTrashView::TrashViewID);
    View.Load(Case.Parent);
    std::vector<int32_t> Visible;
    for (int I = 0; I < View.GetFields().Count(); ++I)
      if (View.GetFields().Get(I)->FVisible)
        Visible.push_back(View.GetFields().Get(I)->FidField);
    EXPECT_EQ(Visible, Case.Visible);
  }
  TTrashView View(DB(), TTrashView::TrashViewID);
  EXPECT_EQ(View.GetFieldName(405), "T1902");
  // Field 1305 shares the caption of 405, and 408 has none.
  EXPECT_EQ(View.GetFieldName(1305), "T1902");
  EXPECT_EQ(View.GetFieldName(408), "");
}

TEST_F(TrashViewTest, RowsSortByTheKeysThenByTitleThenByLastChange)
{
  SetLastChanged(AddEntryRow(DB(), {.Subject = "same", .Status = 1}), "2020-05-01");
  SetLastChanged(AddEntryRow(DB(), {.Subject = "same", .Status = 1}), "2019-05-01");
  SetLastChanged(AddEntryRow(DB(), {.Subject = "alpha", .Status = 1}), "2021-05-01");

  TTrashView View(DB(), TTrashView::TrashViewID);
  View.GetDataRows().LoadAll();
  View.Sort();
  // Without any key the title decides, and equal titles go from the older change to the newer,
  // 2019 before 2020.
  EXPECT_EQ(Order(View), QStringList({"alpha/2021", "same/2019", "same/2020"}));
  // The negative key sorts newest first, which swaps the two rows named same. Alpha stays on top,
  // as it has the latest year, 2021.
  View.AddSortFiled(-403);
  View.Sort();
  EXPECT_EQ(Order(View), QStringList({"alpha/2021", "same/2020", "same/2019"}));
  EXPECT_TRUE(View.RowText(0, 401).isEmpty());
  EXPECT_FALSE(View.RowText(0, 404).isEmpty());
}

TEST_F(TrashViewTest, TheAllItemsViewShowsLiveRowsInTheSameColumns)
{
  AddEntryRow(DB(), {.Subject = "live"});
  AddEntryRow(DB(), {.Subject = "trashed", .Status = 1});

  TAllItemsView View(DB(), TTrashView::TrashViewID);
  // Only the live row may arrive, so the count of 1 shows that the trashed one was left out.
  View.GetAllItems().Load(AllItemTypes, false, false);
  ASSERT_EQ(View.RowCount(), 1);
  EXPECT_EQ(View.RowText(0, 405), "live");
  // Live rows have no deletion time and no path.
  View.Load(0);
  // Hiding goes by the loaded rows: 404 and 406 are empty in the only row, while 405 holds its
  // title.
  View.HideEmptyFields();
  EXPECT_FALSE(View.GetFields().FindField(404)->FVisible);
  EXPECT_FALSE(View.GetFields().FindField(406)->FVisible);
  EXPECT_TRUE(View.GetFields().FindField(405)->FVisible);
}
}
