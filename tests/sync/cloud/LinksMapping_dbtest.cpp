#include <gtest/gtest.h>

#include <map>

#include "ModelTestVault.h"
#include "foundation/crypto/ContentHash.h"
#include "model/items/Link.h"
#include "model/items/SyncFingerprint.h"
#include "model/items/SyncInfo.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "sync/cloud/LinksSync.h"

using namespace ZelkTest;

// Link targets between this vault's ids and the cloud's: local to remote on the way up, remote
// to local on the way down, through the pairs of the kind the module word names.
namespace
{
class TPairs : public ILinkPairs
{
public:
  explicit TPairs(TDB& DB)
  {
    for (const TItemType Type : {itTask, itNote, itNoteTab, itContact, itContGroup, itPassEntry, itPassGroup})
      FLists.emplace(Type, std::make_unique<TSyncInfoList>(DB, stOwnCloud));
  }
  TSyncInfoList& operator[](TItemType Type) { return *FLists.at(Type); }
  bool SyncInfo(TItemType Type, const TSyncInfoList*& Records) override
  {
    Asked << Type;
    if (Type == Failing)
      return false;
    const auto Found = FLists.find(Type);
    Records = Found == FLists.end() ? nullptr : Found->second.get();
    return true;
  }
  int Failing = -1;
  QList<int> Asked;

private:
  std::map<int, std::unique_ptr<TSyncInfoList>> FLists;
};

class LinksMappingTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Remote 500 is local 7; the pair (remote 7, local 900) is another entry's: a local id that
    // equals another pair's remote id.
    Pairs[itPassEntry].Add(500, 7, QString());
    Pairs[itPassEntry].Add(7, 900, QString());
    Pairs[itPassGroup].Add(600, 8, QString());
    Pairs[itNote].Add(70, 40, QString());
    Pairs[itNoteTab].Add(71, 41, QString());
    Pairs[itTask].Add(GetStrHashInt64("uid-1@x"), 30, "uid-1@x");
    Pairs[itContGroup].Add(GetStrHashInt64("grp-1"), 31, "grp-1");
    // A card of the three-way merge: its record's text holds the values' fingerprint.
    Pairs[itContact].Add(Card, 32, TSyncFingerprint::Of({{"F1", "Anna"}}).Text());
  }
  QString Name() { return Vault.DB().DatabaseName(); }
  const int64_t Card = GetStrHashInt64("anna.vcf");
  const QString CardForm = "/contacts/" + QString::number(Card);
  QString Up(const QString& Target)
  {
    TWDLinkList Links(Name());
    Links.AddLink("1", Target, false);
    EXPECT_TRUE(CloudLinks::LinksToRemote(Links, Name(), Pairs));
    return Links.Get(0).Link;
  }

  TModelTestVault Vault;
  TPairs Pairs{Vault.DB()};
};
}

TEST_F(LinksMappingTest, LocalTargetsGoUpInRemoteForm)
{
  const QString Own = "zelk://" + Name();
  const struct
  {
    QString Target, Sent;
  } Cases[] = {
    {Own + "/passwords/7", "/passwords/500"},
    {"/passwords/7", "/passwords/500"},                // a related item, stored short
    {Own + "/passwords/8", "/passwords/600"},          // a group, among the entries' word
    {Own + "/passwords/900", "/passwords/7"},          // local to remote only
    {Own + "/passwords/500", Own + "/passwords/500"},  // a remote id is no local one
    {Own + "/notes/40/41", "/notes/70/71"},
    {Own + "/notes/40/99", "/notes/70"},  // the tab has no pair
    {Own + "/tasks/30", "/tasks/uid-1@x"},
    {Own + "/contacts/31", "/contacts/grp-1"},
    {Own + "/contacts/32", CardForm},  // by number, never by fingerprint
    {"zelk://Other.zelk/passwords/7", "zelk://Other.zelk/passwords/7"},
    {Own + "/passwords/12345", Own + "/passwords/12345"},  // no pair
    {Own + "/mails/7", Own + "/mails/7"},
    {"https://example.org/passwords/7", "https://example.org/passwords/7"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Up(Case.Target), Case.Sent) << Case.Target.toStdString();
}

TEST_F(LinksMappingTest, OnlyRowsAddedThisRunAreMappedAndAFailedKindLeavesTheRest)
{
  TWDLinkList Links(Name());
  Links.Read("ID;idItem;Link;NonText;\r\n4;1;/passwords/7;1;\r\n");
  Links.AddLink("1", "/passwords/7", true);  // the same text: the row from the file
  Links.AddLink("2", "zelk://" + Name() + "/notes/40", false);
  Links.AddLink("2", "zelk://" + Name() + "/passwords/7", false);
  ASSERT_EQ(Links.Count(), 3);
  Pairs.Failing = itNote;
  EXPECT_FALSE(CloudLinks::LinksToRemote(Links, Name(), Pairs));
  EXPECT_EQ(Links.Get(0).Link, "/passwords/7") << "read from the file: already remote";
  EXPECT_EQ(Links.Get(2).Link, "zelk://" + Name() + "/passwords/7") << "not reached";
}

TEST_F(LinksMappingTest, RemoteTargetsComeDownNamingThisVaultsItems)
{
  TPassEntryList List(Vault.DB());
  TPassEntry* Entry = List.AddNew();
  const QString Own = "zelk://" + Name();
  const struct
  {
    QString Arrived, Stored;
  } Cases[] = {
    {"/passwords/500", "/passwords/7"},
    {"/passwords/7", "/passwords/900"},  // remote to local only
    {"/passwords/600", "/passwords/8"},
    {"/notes/70/71", "/notes/40/41"},
    {"/notes/70/99", "/notes/40"},
    {"/tasks/uid-1@x", "/tasks/30"},  // the server's text id, found by its hash
    {"/contacts/grp-1", "/contacts/31"},
    {CardForm, "/contacts/32"},
    {"/passwords/12345", "/passwords/12345"},
    {"zelk://Other.zelk/passwords/500", "zelk://Other.zelk/passwords/500"},
    {"https://example.org/", "https://example.org/"},
  };
  TLinkList& Related = Entry->GetNonTextLinks();
  for (const auto& Case : Cases)
    Related.AddNew()->SetLink(Case.Arrived);
  List.Store(false);

  CloudLinks::SyncItemsLinks(Vault.DB(), {QString::number(Entry->FidItem)}, Pairs);
  TLinkList Stored(Entry, true);
  Stored.Load();
  ASSERT_EQ(Stored.Count(), int(std::size(Cases)));
  for (int I = 0; I < Stored.Count(); ++I)
    EXPECT_EQ(Stored[I]->GetLink(), Cases[I].Stored) << Cases[I].Arrived.toStdString();

  // A synced id that is no number is refused; none at all asks for no pairs.
  EXPECT_ANY_THROW(CloudLinks::SyncItemsLinks(Vault.DB(), {"x1"}, Pairs));
  Pairs.Asked.clear();
  CloudLinks::SyncItemsLinks(Vault.DB(), {}, Pairs);
  EXPECT_TRUE(Pairs.Asked.isEmpty());
}

TEST(NonTextLinksTest, RelatedItemsBecomeNonTextRowsAndBackInOrder)
{
  TModelTestVault Vault;
  TPassEntryList List(Vault.DB());
  TPassEntry* Entry = List.AddNew();
  TLinkList& Related = Entry->GetNonTextLinks();
  Related.AddNew()->SetLink("/passwords/3");
  Related.AddNew()->SetLink("C:\\docs\\a.pdf");
  TWDLinkList Links(Vault.DB().DatabaseName());
  Links.AddLink("9", "zelk://x.zelk/passwords/1", false);
  CloudLinks::CopyNonTextLink(Related, "9", Links);
  ASSERT_EQ(Links.Count(), 3);
  EXPECT_TRUE(Links.Get(1).NonText);
  EXPECT_EQ(Links.Get(2).Link, "C:\\docs\\a.pdf");

  // Down: the item's rows alone, non-text ones alone, in row order; the same ones again leave
  // the list unchanged.
  Links.AddLink("10", "/passwords/4", true);
  TPassEntry* Other = List.AddNew();
  TLinkList& Arrived = Other->GetNonTextLinks();
  CloudLinks::CopyNonTextLink(Links, "9", Arrived);
  ASSERT_EQ(Arrived.Count(), 2);
  EXPECT_EQ(Arrived[0]->GetLink(), "/passwords/3");
  EXPECT_EQ(Arrived[1]->GetLink(), "C:\\docs\\a.pdf");
  Arrived.FModified = false;
  CloudLinks::CopyNonTextLink(Links, "9", Arrived);
  EXPECT_FALSE(Arrived.FModified);
  // An item whose rows are gone loses its related items.
  Links.DeleteLinks("9");
  CloudLinks::CopyNonTextLink(Links, "9", Arrived);
  EXPECT_EQ(Arrived.Count(), 0);
}
