#include "relations/links/LinksFrame.h"

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/ItemURL.h"
#include "model/types/PassEntryList.h"

#include <QAction>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// Entry A links explicitly to B; C links to B through its notes.
class LinksFrameTest : public ::testing::Test
{
protected:
  TScopedAccessState AccessState;
  TModelTestVault Vault{TVaultKind::Encrypted};
  TPassEntryList Entries{Vault.DB()};
  TLinksFrame Frame;

  TDB& DB() { return Vault.DB(); }
  QString URLOf(int64_t ID) { return GetItemLink(DB(), itPassEntry, ID, 0); }
  TPassEntry* Entry(const QString& Title)
  {
    TPassEntry* Item = Entries.AddNew();
    Item->SetFieldByID(PassField::Title, Title);
    return Item;
  }
  QStringList Rows()
  {
    QStringList Texts;
    for (int I = 0; I < Frame.ItemsVT->topLevelItemCount(); ++I)
      Texts << Frame.ItemsVT->topLevelItem(I)->text(0);
    return Texts;
  }
  void Focus(const QString& Text)
  {
    const auto Found = Frame.ItemsVT->findItems(Text, Qt::MatchExactly);
    ASSERT_EQ(Found.size(), 1);
    Frame.ItemsVT->setCurrentItem(Found[0]);
  }
  int64_t StoredExplicitLinks(TPassEntry* Item)
  {
    return DB().ReadFieldAsInt64("select count(*) from Links where idItem=:P0 and NonText=1", Item->FidItem);
  }
};

TEST_F(LinksFrameTest, ListsBackLinksAndRemovesOnlyExplicitOnesOnTheItemThatHoldsThem)
{
  TPassEntry* A = Entry("A");
  TPassEntry* B = Entry("B");
  TPassEntry* C = Entry("C");
  A->GetNonTextLinks().AddNew()->SetLink(URLOf(B->FidItem));
  C->SetNotesHTML("see <a href=\"" + URLOf(B->FidItem) + "\">B</a>");
  for (TPassEntry* Item : {A, B, C})
    Item->Store(false);

  Frame.Load(B, QString(), true, true);
  EXPECT_EQ(Rows(), (QStringList{"A", "C"}));
  EXPECT_EQ(Frame.Count(), 2);

  Focus("C");
  EXPECT_FALSE(Frame.DeleteLinkMI->isEnabled()) << "a text link is not removed here";
  Focus("A");
  EXPECT_TRUE(Frame.DeleteLinkMI->isEnabled());
  Frame.DeleteLinkSelected();
  EXPECT_EQ(Rows(), QStringList{"C"});
  EXPECT_EQ(StoredExplicitLinks(A), 0);

  Frame.Done();
  EXPECT_EQ(Rows(), QStringList{});
}

TEST_F(LinksFrameTest, AnUnsavedItemKeepsItsRemovedLinkForItsEditor)
{
  TPassEntry* B = Entry("B");
  B->Store(false);
  TPassEntry* New = Entry("new");
  New->GetNonTextLinks().AddNew()->SetLink(URLOf(B->FidItem));

  Frame.Load(New, QString(), false, true);
  EXPECT_EQ(Rows(), QStringList{"B"});
  Focus("B");
  Frame.DeleteLinkSelected();
  EXPECT_EQ(Rows(), QStringList{});
  EXPECT_EQ(New->GetNonTextLinks().Count(), 0);
  EXPECT_EQ(DB().ReadFieldAsInt64("select count(*) from Links"), 0);
}

TEST_F(LinksFrameTest, OpenTakesOneToFifteenRowsAndGoToExactlyOne)
{
  TPassEntry* Hub = Entry("hub");
  for (int I = 0; I < 16; ++I)
  {
    TPassEntry* Other = Entry(QString("e%1").arg(I, 2, 10, QChar('0')));
    Other->Store(false);
    Hub->GetNonTextLinks().AddNew()->SetLink(URLOf(Other->FidItem));
  }
  Hub->Store(false);
  Frame.Load(Hub, QString(), true, false);
  ASSERT_EQ(Frame.ItemsVT->topLevelItemCount(), 16);
  Frame.ItemsVT->setCurrentItem(Frame.ItemsVT->topLevelItem(0));
  EXPECT_FALSE(Frame.DetailsBtn->isEnabled()) << "nothing to open with";
  EXPECT_FALSE(Frame.GoToItemBtn->isEnabled());
  QList<int64_t> Opened;
  int64_t Shown = 0;
  Frame.OnOpenItems = [&](const QList<int64_t>& IDs) { Opened = IDs; };
  Frame.OnGoToItem = [&](int64_t ID) { Shown = ID; };

  struct Case
  {
    int Selected;
    bool Open;
    bool GoTo;
  };
  for (const Case& Case : {Case{0, false, false}, Case{1, true, true}, Case{2, true, false}, Case{15, true, false},
                           Case{16, false, false}})
  {
    Frame.ItemsVT->clearSelection();
    Frame.ItemsVT->setCurrentItem(Case.Selected ? Frame.ItemsVT->topLevelItem(0) : nullptr,
                                  0, QItemSelectionModel::NoUpdate);
    for (int I = 0; I < Case.Selected; ++I)
      Frame.ItemsVT->topLevelItem(I)->setSelected(true);
    Frame.UpdateButtons();
    EXPECT_EQ(Frame.DetailsBtn->isEnabled(), Case.Open) << Case.Selected << " selected";
    EXPECT_EQ(Frame.GoToItemBtn->isEnabled(), Case.GoTo) << Case.Selected << " selected";
  }

  Frame.ItemsVT->setCurrentItem(Frame.ItemsVT->topLevelItem(1));
  Frame.ItemsVT->topLevelItem(2)->setSelected(true);
  Frame.DetailsBtn->click();
  const auto ID = [&](int Row) { return Frame.ItemsVT->topLevelItem(Row)->data(0, Qt::UserRole).toLongLong(); };
  EXPECT_EQ(Opened, (QList<int64_t>{ID(1), ID(2)}));
  Frame.ItemsVT->setCurrentItem(Frame.ItemsVT->topLevelItem(3));
  Frame.GoToItemBtn->click();
  EXPECT_EQ(Shown, ID(3));
}
}
