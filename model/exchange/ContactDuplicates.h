#pragma once

#include <utility>
#include <vector>

class TContact;
class TContactList;

// The duplicate check of a contacts import (CSV and vCard alike): which imported contacts name
// a person the vault holds already, and what to do about them.

// The same person: first name, last name and company are the same texts.
bool ContactsIsSimilar(TContact& A, TContact& B);
// Every field of A's definitions holds the same text in B.
bool ContactsIsEqual(TContact& A, TContact& B);
// Copies into Into every field that is empty there and filled in From; true when it copied
// anything.
bool MergeContacts(TContact& From, TContact& Into);

// Pairs of an imported contact and a stored one, as indexes into their lists.
struct TContactPairs
{
  using TPair = std::pair<int, int>;
  std::vector<TPair> Similar;  // the same person with other values
  std::vector<TPair> Equal;    // the same values
  int Count() const { return static_cast<int>(Similar.size() + Equal.size()); }
};

// Each imported contact, in order, is paired with the first stored contact in list order that is
// similar and not yet paired; a stored contact is the partner of one imported contact at most.
// The stored contacts are indexed by their names and company, so that the check takes the time
// of one pass over each list instead of one per pair.
TContactPairs FindContactDuplicates(TContactList& Imported, TContactList& Stored);

// What the user chose for the duplicates (the order of the question's answers).
enum class TDuplicateChoice
{
  Skip,   // leave out every imported contact that has a pair
  All,    // import all as new contacts
  Merge,  // leave out the equal ones; fill the empty fields of the similar stored ones
};
