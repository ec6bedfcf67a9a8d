/*
 * Writes link lists inside a transaction and reads them back through a second list with an owner
 * of its own, so the checks see the table and not the list in memory. The fixture runs each test
 * once per vault kind.
 */
#include <gtest/gtest.h>

#include "LinkTestOwner.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/core/ItemID.h"
#include "model/items/ItemURL.h"
#include "model/items/WriteTransaction.h"

using namespace ZelkTest;

// Link lists in the Links table of plain and encrypted vaults: links into the open vault are
// stored short, both kinds are kept apart, the whole list is rewritten, and a link too long for
// the table is refused without touching the stored ones.
namespace
{
class LinkStoreTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  LinkStoreTest() : Vault(GetParam()) {}

  // When the list's Store throws, Commit is not reached and the exception passes on to the test.
  // NewItem is true for the first store of an owner's list and false for later ones.
  void Store(TLinkList& List, bool NewItem)
  {
    TWriteTransaction Transaction(Vault.DB(), false);
    List.Store(NewItem);
    Transaction.Commit();
  }
  // NonText picks which of the two kinds of list is read, 0 or 1. Loading must not leave the list
  // flagged as changed.
  QStringList StoredLinks(int64_t idItem, int NonText)
  {
    TLinkTestOwner Reader(Vault.DB(), idItem);
    TLinkList List(&Reader, NonText == 1);
    List.Load();
    EXPECT_FALSE(List.FModified);
    QStringList Texts;
    for (int i = 0; i < List.Count(); ++i)
      Texts << List.Get(i)->GetLink();
    return Texts;
  }

  TTestLanguage Language{3422};
  TModelTestVault Vault;
};

TEST_P(LinkStoreTest, LinksIntoTheOpenVaultAreStoredShortAndBothKindsApart)
{
  TDB& DB = Vault.DB();
  const int64_t Target = AddEntryRow(DB, {"target", "", 0, -1, {}});
  TLinkTestOwner Owner(DB, CreateID(itPassEntry));
  TLinkList TextLinks(&Owner, false);
  TLinkList OtherLinks(&Owner, true);
  const QString URL = GetItemLink(DB, itPassEntry, Target, 0);
  TextLinks.AddNew()->SetLink(URL);
  TextLinks.AddNew()->SetLink("zelk:///elsewhere/other.zelk/passwords/5");
  OtherLinks.AddNew()->SetLink("https://example.org/a?b=c");
  Store(TextLinks, true);
  Store(OtherLinks, true);

  const QString Short = "/passwords/" + QString::number(Target);
  EXPECT_EQ(StoredLinks(Owner.GetidItem(), 0), (QStringList{Short, "zelk:///elsewhere/other.zelk/passwords/5"}));
  EXPECT_EQ(StoredLinks(Owner.GetidItem(), 1), QStringList{"https://example.org/a?b=c"});
  EXPECT_EQ(ShortLinkToLink(DB, Short), URL);
  // Read past the model, the bytes equal the short link only on a plain vault. Their number is the
  // same on both, so encryption does not lengthen a link.
  const QByteArray Raw = Vault.RawValue(
    QString("select Link from Links where idLink=%1").arg(TextLinks.Get(0)->FidLink));
  EXPECT_EQ(Raw == Short.toUtf8(), !Vault.Encrypted());
  EXPECT_EQ(Raw.size(), Short.size());

  // The list stays flagged: a second store rewrites the same rows.
  TextLinks.Delete(1);
  Store(TextLinks, false);
  Store(TextLinks, false);
  EXPECT_EQ(StoredLinks(Owner.GetidItem(), 0), QStringList{Short});
  EXPECT_EQ(StoredLinks(Owner.GetidItem(), 1), QStringList{"https://example.org/a?b=c"});

  // Storing an emptied list must remove the rows written before.
  TextLinks.Clear();
  Store(TextLinks, false);
  EXPECT_EQ(StoredLinks(Owner.GetidItem(), 0), QStringList{});
}

TEST_P(LinkStoreTest, ALinkTooLongForTheTableIsRefusedAndTheStoredOnesKept)
{
  TLinkTestOwner Owner(Vault.DB(), CreateID(itPassEntry));
  TLinkList List(&Owner, true);
  List.AddNew()->SetLink("https://example.org/");
  Store(List, true);

  // The prefix has 20 bytes, so 181 more make 201, one over the limit.
  List.AddNew()->SetLink("https://example.org/" + QString(181, 'x'));
  try
  {
    Store(List, false);
    FAIL() << "no error";
  }
  catch (const ELinkError& E)
  {
    EXPECT_EQ(E.Message(), "T3422");
  }
  // A store rewrites the whole list, so the first link is still there only if nothing of the
  // failed store was kept.
  EXPECT_EQ(StoredLinks(Owner.GetidItem(), 1), QStringList{"https://example.org/"});
  // 200 bytes fit.
  List.Get(1)->SetLink("https://example.org/" + QString(180, 'x'));
  // The refused link stayed in the list in memory at index 1; shortened to 200 bytes, it is stored
  // beside the first.
  Store(List, false);
  EXPECT_EQ(StoredLinks(Owner.GetidItem(), 1).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Vaults, LinkStoreTest, BothVaultKinds(), VaultKindName);
}
