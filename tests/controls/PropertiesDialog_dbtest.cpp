#include "controls/PropertiesDialog.h"

#include "ModelTestRows.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "model/ModelTestVault.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
class PropertiesDialogTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  void EditEntry(int64_t id, const QString& subject)
  {
    WriteRow(DB(), "update PassEntryEditView set Subject=:P0,LastChanged=current_timestamp where idPassEntry=:P1",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsUTF8String(subject);
               SQL.Params(1).SetAsInt64(id);
             });
  }
  QString Subject(int64_t id)
  {
    return DB().ReadFieldAsUTF8String(QString("select Subject from PassEntryEditView where idPassEntry=%1").arg(id));
  }
  TItemProperties Item(int64_t id)
  {
    TItemProperties item;
    item.DB = &DB();
    item.idItem = id;
    item.Subject = "entry";
    item.Created = TDateTime(46000.5);
    item.LastChanged = TDateTime(46000.6);
    return item;
  }
  static QStringList Names(const QTreeWidget* tree)
  {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      names << tree->topLevelItem(i)->text(0);
    return names;
  }

  TTestLanguage Language{{189, 8598}};
  TModelTestVault Vault;
};
}

TEST_F(PropertiesDialogTest, AChangeWithinTenSecondsOfTheCreationCountsAsNone)
{
  struct Case
  {
    int seconds;
    bool never;
  };
  for (const Case& c : {Case{0, true}, Case{8, true}, Case{11, false}, Case{3600, false}})
  {
    TItemProperties item = Item(Vault.AddEntry("e"));
    item.LastChanged = item.Created + c.seconds / 86400.0;
    TPropertiesDialog dialog(nullptr, item);
    EXPECT_EQ(dialog.UpdatedLab->text(), c.never ? "T189" : DateTimeText(item.LastChanged)) << c.seconds;
    EXPECT_EQ(dialog.CreatedLab->text(), DateTimeText(item.Created));
  }
}

TEST_F(PropertiesDialogTest, VersionsAreListedNewestFirstAndSortByTheClickedColumn)
{
  const int64_t entry = Vault.AddEntry("alpha");
  EditEntry(entry, "beta");
  EditEntry(entry, "gamma");
  TPropertiesDialog dialog(nullptr, Item(entry));
  ASSERT_TRUE(dialog.HistoryTS);
  EXPECT_TRUE(dialog.HistoryVT->isColumnHidden(2)) << "no editors in an embedded vault";
  EXPECT_EQ(Names(dialog.HistoryVT), QStringList({"beta", "alpha"}));
  EXPECT_EQ(dialog.HistoryVT->header()->sortIndicatorSection(), 1);
  EXPECT_EQ(dialog.HistoryVT->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_TRUE(dialog.NoHistLab->isHidden());

  struct Step
  {
    int column;
    Qt::MouseButton button;
    int sortBy;
    QStringList names;
  };
  const Step steps[] = {
    {1, Qt::LeftButton, 2, {"alpha", "beta"}},    // the time column again: oldest first
    {0, Qt::LeftButton, 1, {"alpha", "beta"}},    // the name: ascending
    {0, Qt::LeftButton, -1, {"beta", "alpha"}},   // and descending
    {1, Qt::RightButton, -1, {"beta", "alpha"}},  // a right click changes nothing
  };
  for (const Step& s : steps)
  {
    dialog.HistoryVTHeaderClick(s.column, s.button);
    EXPECT_EQ(dialog.SortBy(), s.sortBy) << s.column;
    EXPECT_EQ(Names(dialog.HistoryVT), s.names) << s.column;
  }
  dialog.show();
  dialog.grab().save(ArtifactPath("properties-history.png"));
}

TEST_F(PropertiesDialogTest, RestoringPutsTheVersionBackAndClosesTheDialog)
{
  const int64_t entry = Vault.AddEntry("alpha");
  EditEntry(entry, "beta");
  EditEntry(entry, "gamma");
  {
    TPropertiesDialog dialog(nullptr, Item(entry));
    EXPECT_FALSE(dialog.RestoreBtn->isEnabled());
    dialog.HistoryVT->setCurrentItem(dialog.HistoryVT->topLevelItem(1));  // "alpha"
    EXPECT_TRUE(dialog.RestoreBtn->isEnabled());
    EXPECT_FALSE(dialog.PreviewBtn->isEnabled()) << "an entry has no preview";
    dialog.RestoreBtnClick();
    EXPECT_EQ(dialog.result(), IDOK);
  }
  EXPECT_EQ(Subject(entry), "alpha");
  TPropertiesDialog again(nullptr, Item(entry));
  EXPECT_FALSE(Names(again.HistoryVT).contains("alpha")) << "the restored version is gone";
}

TEST_F(PropertiesDialogTest, AGroupHasNoVersionsPageAndAnEntryWithoutVersionsSaysSo)
{
  TPropertiesDialog group(nullptr, Item(CreateID(itPassGroup)));
  EXPECT_EQ(group.HistoryTS, nullptr);
  EXPECT_EQ(group.PageControl1->count(), 1);

  TPropertiesDialog entry(nullptr, Item(Vault.AddEntry("fresh")));
  ASSERT_TRUE(entry.HistoryTS);
  EXPECT_EQ(entry.HistoryVT->topLevelItemCount(), 0);
  EXPECT_FALSE(entry.NoHistLab->isHidden());
  EXPECT_EQ(entry.NoHistLab->text(), "T8598");
  EXPECT_FALSE(entry.RestoreBtn->isEnabled());
  EXPECT_FALSE(entry.PreviewBtn->isEnabled());
}

TEST_F(PropertiesDialogTest, NoLimitsMeansNoPruningWhenTheDialogOpens)
{
  const int64_t entry = Vault.AddEntry("alpha");
  EditEntry(entry, "beta");
  EditEntry(entry, "gamma");
  DB().ExecWriteSQL(1, "update HistPassEntries set LastChanged=current_timestamp-400", false);
  const auto days = Params::Options.PrevVersionsDays;
  const auto steps = Params::Options.PrevVersionsSteps;
  Params::Options.PrevVersionsDays = 0;
  Params::Options.PrevVersionsSteps = 0;
  {
    TPropertiesDialog dialog(nullptr, Item(entry));
    EXPECT_EQ(dialog.HistoryVT->topLevelItemCount(), 2);
  }
  Params::Options.PrevVersionsDays = 90;
  {
    TPropertiesDialog dialog(nullptr, Item(entry));
    EXPECT_EQ(dialog.HistoryVT->topLevelItemCount(), 0) << "older than 90 days";
  }
  Params::Options.PrevVersionsDays = days;
  Params::Options.PrevVersionsSteps = steps;
}
