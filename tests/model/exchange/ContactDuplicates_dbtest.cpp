/*
 * Checks the duplicate search between two contact lists against a plain nested loop over the same
 * random data, and the merge that copies fields from one contact into another. Both searches get
 * the same two lists and their index pairs are compared in order, so a different choice of partner
 * fails as well as a missed pair.
 */
#include "model/exchange/ContactDuplicates.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

namespace
{
// The check as a loop over every pair: each imported contact, in order, with each stored one, in
// order; a pair is made of two contacts neither of which has one yet.
TContactPairs DuplicatesByEveryPair(TContactList& Imported, TContactList& Stored)
{
  TContactPairs Pairs;
  // One flag per index on each side. Once set, that contact is out of every later pair, so of two
  // stored contacts like the same imported one only the first is paired.
  std::vector<bool> ImportedPaired(Imported.Count()), StoredPaired(Stored.Count());
  for (int I = 0; I < Imported.Count(); ++I)
    for (int S = 0; S < Stored.Count(); ++S)
    {
      if (ImportedPaired[I] || StoredPaired[S] || !ContactsIsSimilar(*Imported.Items(I), *Stored.Items(S)))
        continue;
      // Both are marked on similarity alone, before equality is asked: an imported contact takes
      // the first similar stored one even if a later one is equal.
      ImportedPaired[I] = StoredPaired[S] = true;
      (ContactsIsEqual(*Imported.Items(I), *Stored.Items(S)) ? Pairs.Equal : Pairs.Similar).emplace_back(I, S);
    }
  return Pairs;
}

// Contacts drawn from few names, so that many are alike and some equal.
void AddDrawnContacts(TContactList& List, int Count, QRandomGenerator& Random)
{
  static const char* const Firsts[] = {"Anna", "Bo", "", "Cy"};
  static const char* const Lasts[] = {"Berg", "", "Lund"};
  static const char* const Companies[] = {"", "Acme"};
  for (int I = 0; I < Count; ++I)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, Firsts[Random.bounded(4)]);
    Contact->SetFieldByID(ContactField::LastName, Lasts[Random.bounded(3)]);
    Contact->SetFieldByID(ContactField::Company, Companies[Random.bounded(2)]);
    // About half of the contacts get a value in field 3, drawn from "0" to "2", so that contacts
    // with the same names may still differ.
    if (Random.bounded(2))
      Contact->SetFieldByID(3, QString::number(Random.bounded(3)));
  }
}

class ContactDuplicatesTest : public ::testing::Test
{
protected:
  TTestLanguage Language;
  TModelTestVault Vault;
};

TEST_F(ContactDuplicatesTest, TheIndexedCheckPairsAsTheLoopOverEveryPair)
{
  struct
  {
    int Imported, Stored;
  } const Sizes[] = {{0, 5}, {5, 0}, {1, 1}, {20, 20}, {60, 15}, {15, 60}, {200, 200}};
  for (quint32 Seed = 1; Seed <= 5; ++Seed)
    for (const auto& Size : Sizes)
    {
      // The generator starts anew for each size, so the seed and the sizes in a failure message
      // are enough to draw the same lists again.
      QRandomGenerator Random(Seed);
      TContactList Imported(Vault.DB()), Stored(Vault.DB());
      AddDrawnContacts(Imported, Size.Imported, Random);
      AddDrawnContacts(Stored, Size.Stored, Random);
      const TContactPairs Indexed = FindContactDuplicates(Imported, Stored);
      const TContactPairs Looped = DuplicatesByEveryPair(Imported, Stored);
      EXPECT_EQ(Indexed.Similar, Looped.Similar) << Seed << " " << Size.Imported << "x" << Size.Stored;
      EXPECT_EQ(Indexed.Equal, Looped.Equal) << Seed << " " << Size.Imported << "x" << Size.Stored;
    }
}

TEST_F(ContactDuplicatesTest, MergeFillsOnlyTheEmptyFields)
{
  TContactList List(Vault.DB());
  TContact& From = *List.AddNew();
  TContact& Into = *List.AddNew();
  for (TContact* Contact : {&From, &Into})
    Contact->SetFieldByID(ContactField::FirstName, "Anna");
  // Field 3 is filled on both sides and field 5 only in From, so the merge has one value to leave
  // alone and one to copy.
  From.SetFieldByID(3, "+1 from");
  From.SetFieldByID(5, "anna@from.example");
  Into.SetFieldByID(3, "+1 into");
  EXPECT_TRUE(ContactsIsSimilar(From, Into));
  EXPECT_FALSE(ContactsIsEqual(From, Into));
  EXPECT_TRUE(MergeContacts(From, Into));
  EXPECT_EQ(Into.GetFieldByID(3), "+1 into");
  EXPECT_EQ(Into.GetFieldByID(5), "anna@from.example");
  // Nothing left to fill: no change.
  EXPECT_FALSE(MergeContacts(From, Into));
}
}
