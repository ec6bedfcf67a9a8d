/*
 * Runs AddEmailToContacts against a test vault that already holds one contact, with the modal item
 * editor replaced by a callback that records each call and returns EditorStores. One test walks a
 * table of known, new and empty addresses, comparing the returned contact, the caller's list and
 * the vault's count; the other makes a call while contacts are not offered.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ModelTestVault.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "mail/ui/AddEmailToContacts.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/ContactList.h"

namespace
{
// A contact editor that answers as told and notes what it opened.
class AddEmailToContactsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetEditItemModal([this](int ItemType, int64_t ID) {
      Opened.push_back({ItemType, ID});
      return EditorStores;
    });
    TContactList Stored(Vault.DB());
    TContact* Named = Stored.AddNew();
    Named->SetFullName("Bob Named");
    // The address sits inside a longer field, so a lookup comparing whole fields would miss it.
    Named->SetFieldByID(5, "Bob <bob@example.org>");
    Named->Store(false);
    idNamed = Named->GetidItem();
  }
  // The callback captures this, so it must not stay installed once the fixture is gone.
  void TearDown() override { SetEditItemModal({}); }
  // Counts through a fresh list, so contacts added to a test's own list but never stored are left
  // out.
  int StoredCount()
  {
    TContactList Stored(Vault.DB());
    Stored.LoadAll();
    return Stored.Count();
  }

  // Optional so that a test can end the scope early with reset().
  std::optional<Params::TScopedAllItemsEnabled> ContactsOffered{std::in_place};
  ZelkTest::TModelTestVault Vault;
  std::vector<std::pair<int, int64_t>> Opened;
  bool EditorStores = true;
  int64_t idNamed = 0;
};

TEST_F(AddEmailToContactsTest, AKnownAddressOpensItsContactAndANewOneIsAddedOrEdited)
{
  struct TCase
  {
    const char* Name;
    TMailAddress Address;
    bool Edit, EditorStores;
    bool Result;          // a contact comes back
    int Stored;           // contacts in the vault afterwards
    bool OpensNamed;      // the editor opened the known contact
  };
  // Rows share one vault and depend on their order: Bob makes 1, Ann stays unstored, Carl makes 2,
  // and the later rows still expect 2.
  const TCase Cases[] = {
    {"known, in a named field (a part of a field counts)", {"B", "BOB@example.org"}, false, true, false, 1, false},
    {"known, edited", {"B", "bob@example.org"}, true, true, false, 1, true},
    {"new, not edited: added unstored", {"Ann Lee", "ann@example.org"}, false, true, true, 1, false},
    {"new, edited and stored", {"Carl", "carl@example.org"}, true, true, true, 2, false},
    {"new, editor cancelled: no trace", {"Dora", "dora@example.org"}, true, false, false, 2, false},
    {"empty address", {"Nobody", ""}, true, true, false, 2, false},
  };
  for (const TCase& Case : Cases)
  {
    TContactList List(Vault.DB());
    List.LoadAll();
    const int Before = List.Count();
    Opened.clear();
    EditorStores = Case.EditorStores;
    TContact* Result = AddEmailToContacts(List, Case.Address, Case.Edit);
    EXPECT_EQ(Result != nullptr, Case.Result) << Case.Name;
    EXPECT_EQ(StoredCount(), Case.Stored) << Case.Name;
    if (Case.OpensNamed)
    {
      ASSERT_EQ(Opened.size(), 1u) << Case.Name;
      EXPECT_EQ(Opened[0].second, idNamed) << Case.Name;
    }
    if (Result)
    {
      EXPECT_EQ(List.Count(), Before + 1) << Case.Name;
      EXPECT_EQ(Result->GetFirstEMail(), Case.Address.Address) << Case.Name;
      EXPECT_EQ(Result->FSubject, Case.Address.Name) << Case.Name;
    }
    else
      EXPECT_EQ(List.Count(), Before) << Case.Name;
  }
}

TEST_F(AddEmailToContactsTest, NothingHappensWhileContactsAreNotOffered)
{
  ContactsOffered.reset();
  // Never loaded, so its count is 0 although Bob is in the vault.
  TContactList List(Vault.DB());
  EXPECT_EQ(AddEmailToContacts(List, {"Ann", "ann@example.org"}, true), nullptr);
  EXPECT_EQ(List.Count(), 0);
  EXPECT_TRUE(Opened.empty());
}
}
