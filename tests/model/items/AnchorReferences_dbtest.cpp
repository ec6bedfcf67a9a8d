#include "model/items/AnchorReferences.h"

#include "LinkTestOwner.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "model/items/ItemURL.h"
#include "model/items/WriteTransaction.h"

#include <gtest/gtest.h>

using namespace ZelkTest;

// The items that link to an anchor, as its marker lists them, in plain and encrypted vaults.
namespace
{
class AnchorReferencesTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  AnchorReferencesTest() : Vault(GetParam()) {}

  // The item links to the URL, stored as its text links are.
  void Link(int64_t idItem, const QString& URL)
  {
    TLinkTestOwner Owner(Vault.DB(), idItem);
    TLinkList Links(&Owner, false);
    Links.AddNew()->SetLink(URL);
    TWriteTransaction Transaction(Vault.DB(), false);
    Links.Store(true);
    Transaction.Commit();
  }
  void SetTabIndex(int64_t idTab, int Index)
  {
    WriteRow(Vault.DB(), "insert into NoteTabUserDataView (CarPos,TabIndex,idNoteTab) values(0,:P0,:P1)",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsInteger(Index);
               SQL.Params(1).SetAsInt64(idTab);
             });
  }
  QStringList Listed(const QString& Key)
  {
    QStringList Rows;
    for (const TAnchorReference& Reference : AnchorReferences(Vault.DB(), Key))
      Rows << QStringLiteral("%1 %2 %3").arg(Reference.Subject).arg(Reference.ItemType).arg(Reference.idTab);
    return Rows;
  }

  TTestLanguage Language{3422};
  TModelTestVault Vault;
};

TEST_P(AnchorReferencesTest, EachLinkingItemIsListedOnceAndNotesOpenAtTheirFirstLinkingTab)
{
  TDB& DB = Vault.DB();
  const int32_t Tree = AddNoteTree(DB);
  const int64_t Target = AddNote(DB, Tree, "Target");
  const int64_t TargetTab = AddNoteTab(DB, Target, "Page");
  const QString Anchor = GetItemLink(DB, itAnchor, 12, TargetTab);
  const QString Key = AnchorLinkKey(Target, TargetTab, 12);
  EXPECT_EQ(Key, QStringLiteral("/notes/%1/%2/12").arg(Target).arg(TargetTab));
  EXPECT_TRUE(Listed(Key).isEmpty()) << "nothing links yet";

  // A note linking from two of its tabs, the later one first in its order.
  const int64_t Beta = AddNote(DB, Tree, "beta");
  const int64_t First = AddNoteTab(DB, Beta, "one");
  const int64_t Second = AddNoteTab(DB, Beta, "two");
  AddNoteTab(DB, Beta, "none");
  SetTabIndex(Second, 1);
  SetTabIndex(First, 2);
  Link(First, Anchor);
  Link(Second, Anchor);
  // A link from a tab in the trash.
  const int64_t Gamma = AddNote(DB, Tree, "Gamma");
  const int64_t Trashed = AddNoteTab(DB, Gamma, "gone");
  DB.ExecWriteSQL(1, QStringLiteral("update NoteTabEditView set Status=1 where idNoteTab=:P0"), Trashed, false);
  Link(Trashed, Anchor);
  // An entry, and a link to another anchor whose id begins with this one's.
  const int64_t Entry = Vault.AddEntry("Alpha");
  Link(Entry, Anchor);
  Link(Vault.AddEntry("Other"), GetItemLink(DB, itAnchor, 123, TargetTab));

  EXPECT_EQ(Listed(Key), QStringList({QStringLiteral("Alpha %1 0").arg(itPassEntry),
                                      QStringLiteral("beta %1 %2").arg(itNote).arg(Second)}));
}

INSTANTIATE_TEST_SUITE_P(Vaults, AnchorReferencesTest, BothVaultKinds(), VaultKindName);
}  // namespace
