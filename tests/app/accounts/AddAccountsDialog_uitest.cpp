#include "app/accounts/AddAccountsDialog.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <tuple>
#include <gtest/gtest.h>

#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"

namespace
{
// What Continue started, as "mail", "cloud" or "sync <type> <only type>".
class AddAccountsDialogTest : public testing::Test
{
protected:
  void SetUp() override
  {
    FSaved = {TAddAccountsDialog::OnMailWizard, TAddAccountsDialog::OnCloudLogin, TAddAccountsDialog::OnSyncWizard};
    TAddAccountsDialog::OnMailWizard = [this](TDB& db, QWidget* owner) {
      EXPECT_EQ(&db, &FDB);
      EXPECT_TRUE(owner && owner->isVisible()) << "the mail wizard opens over the dialog";
      FStarted << "mail";
    };
    TAddAccountsDialog::OnCloudLogin = [this](TDB&) {
      for (QWidget* window : QApplication::topLevelWidgets())
      {
        if (qobject_cast<TAddAccountsDialog*>(window))
        {
          EXPECT_FALSE(window->isVisible()) << "the cloud sign-in replaces the dialog";
        }
      }
      FStarted << "cloud";
    };
    TAddAccountsDialog::OnSyncWizard = [this](TDB&, TSyncType type, int onlyType) {
      FStarted << QStringLiteral("sync %1 %2").arg(int(type)).arg(onlyType);
    };
  }
  void TearDown() override
  {
    TAddAccountsDialog::OnMailWizard = std::get<0>(FSaved);
    TAddAccountsDialog::OnCloudLogin = std::get<1>(FSaved);
    TAddAccountsDialog::OnSyncWizard = std::get<2>(FSaved);
  }

  // The model rows of the listed entries, in the order shown.
  static QList<int> Shown(const TAddAccountsDialog& dialog)
  {
    QList<int> result;
    const QAbstractItemModel* model = dialog.ItemsLV->model();
    for (int row = 0; row < model->rowCount(); ++row)
      if (model->flags(model->index(row, 0)) & Qt::ItemIsSelectable)
        result << row;
    return result;
  }

  TDB FDB;
  QStringList FStarted;
  std::tuple<decltype(TAddAccountsDialog::OnMailWizard), decltype(TAddAccountsDialog::OnCloudLogin),
             decltype(TAddAccountsDialog::OnSyncWizard)>
    FSaved;
};
}  // namespace

TEST_F(AddAccountsDialogTest, EachKindOfItemListsTheServicesThatCarryIt)
{
  // Google, the Microsoft services, iCloud, the own server and group 4 have no wizard in this
  // build: they are never listed, and the other entries keep their indexes.
  const struct
  {
    int OnlyType;
    QList<int> Entries;
  } cases[] = {
    {-1, {4, 5, 7, 8, 9, 10}},
    {0, {5, 7, 8, 9, 10}},  // contacts: no mail account
    {3, {5, 7, 8, 9, 10}},  // events
    {4, {5, 7, 8, 9, 10}},  // to-dos
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(AddAccountsEntries(c.OnlyType), c.Entries) << c.OnlyType;
    TAddAccountsDialog dialog(FDB, c.OnlyType);
    QStringList captions;
    for (int row : Shown(dialog))
      captions << dialog.ItemsLV->model()->index(row, 0).data().toString();
    QStringList expected;
    for (int index : c.Entries)
      expected << AddAccountCaption(index);
    EXPECT_EQ(captions, expected) << c.OnlyType;
  }
}

TEST_F(AddAccountsDialogTest, TheOfferedKindsFollowTheTable)
{
  // The table's own columns, whatever this build offers: iCloud carries no to-dos, CardDAV only
  // contacts, Toodledo only to-dos, CalDAV no contacts, the mail account no items at all.
  const struct
  {
    int Index;
    bool Events, ToDos, Contacts;
  } cases[] = {
    {3, true, false, true}, {4, false, false, false}, {11, true, true, false},
    {12, false, false, true}, {13, false, true, false}, {14, true, true, true},
  };
  for (const auto& c : cases)
  {
    const TAddAccountEntry& entry = AddAccountEntry(c.Index);
    EXPECT_EQ(entry.Events, c.Events) << c.Index;
    EXPECT_EQ(entry.ToDos, c.ToDos) << c.Index;
    EXPECT_EQ(entry.Contacts, c.Contacts) << c.Index;
  }
  EXPECT_EQ(AddAccountEntry(7).SyncType, stOwnCloud);
  EXPECT_EQ(AddAccountEntry(8).SyncType, stOwnCloud);
  EXPECT_EQ(AddAccountCaption(7), "ownCloud");
  EXPECT_EQ(AddAccountCaption(8), "NextCloud");
}

TEST_F(AddAccountsDialogTest, TheFirstEntryIsSelectedSoContinueAnswersAtOnce)
{
  TAddAccountsDialog dialog(FDB, 0);
  dialog.show();
  EXPECT_EQ(dialog.SelectedEntry(), 5);
  EXPECT_TRUE(dialog.ContinueBtn->isEnabled());
  dialog.ItemsLV->clearSelection();
  EXPECT_EQ(dialog.SelectedEntry(), -1);
  EXPECT_FALSE(dialog.ContinueBtn->isEnabled());
  // Continue without a selection starts nothing and keeps the dialog.
  dialog.ContinueBtn->click();
  EXPECT_TRUE(FStarted.isEmpty());
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(AddAccountsDialogTest, ContinueStartsTheWizardOfTheEntryAndClosesWithOK)
{
  const struct
  {
    int OnlyType;
    int Index;
    QString Started;
  } cases[] = {
    {-1, 4, "mail"},
    {-1, 5, "cloud"},
    {-1, 7, QStringLiteral("sync %1 -1").arg(int(stOwnCloud))},
    {4, 8, QStringLiteral("sync %1 4").arg(int(stOwnCloud))},
    {0, 10, QStringLiteral("sync %1 0").arg(int(stiPhone))},
  };
  for (const auto& c : cases)
  {
    FStarted.clear();
    TAddAccountsDialog dialog(FDB, c.OnlyType);
    dialog.show();
    const QAbstractItemModel* model = dialog.ItemsLV->model();
    for (int row : Shown(dialog))
      if (AddAccountCaption(c.Index) == model->index(row, 0).data().toString())
        dialog.ItemsLV->setCurrentIndex(model->index(row, 0));
    ASSERT_EQ(dialog.SelectedEntry(), c.Index);
    dialog.ContinueBtn->click();
    EXPECT_EQ(FStarted, QStringList{c.Started}) << c.Index;
    EXPECT_EQ(dialog.result(), IDOK);
  }
}

TEST_F(AddAccountsDialogTest, GroupsStartRowsOfTheirOwnAndAPressBetweenCellsSelects)
{
  TAddAccountsDialog dialog(FDB);
  dialog.resize(1200, 500);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QListView* list = dialog.ItemsLV;
  const QList<int> rows = Shown(dialog);
  ASSERT_EQ(rows.size(), 6);
  auto rect = [&](int i) { return list->visualRect(list->model()->index(rows[i], 0)); };
  // Mail alone; the cloud; ownCloud beside NextCloud; the two phones beside each other.
  EXPECT_LT(rect(0).bottom(), rect(1).top());
  EXPECT_LT(rect(1).bottom(), rect(2).top());
  EXPECT_EQ(rect(2).top(), rect(3).top());
  EXPECT_LT(rect(2).left(), rect(3).left());
  EXPECT_LT(rect(3).bottom(), rect(4).top());
  EXPECT_EQ(rect(4).top(), rect(5).top());
  // A press in the gap just right of the first phone selects it.
  const QPoint gap(rect(4).right() + 1, rect(4).center().y());
  ASSERT_FALSE(list->indexAt(gap).isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, gap);
  EXPECT_EQ(dialog.SelectedEntry(), 9);
  // The keys walk the entries: Right from the first phone is the iPhone.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Right);
  EXPECT_EQ(dialog.SelectedEntry(), 10);
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_EQ(FStarted, QStringList{QStringLiteral("sync %1 -1").arg(int(stiPhone))});
}
