#include "model/exchange/ContactDuplicates.h"

#include <QHash>
#include <QString>

#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"

namespace
{
// Field values joined by a character no stored value holds.
QString SimilarKey(TContact& Contact)
{
  return Contact.GetFieldByID(ContactField::FirstName) + QChar(0) + Contact.GetFieldByID(ContactField::LastName) +
         QChar(0) + Contact.GetFieldByID(ContactField::Company);
}
}

bool ContactsIsSimilar(TContact& A, TContact& B)
{
  return SimilarKey(A) == SimilarKey(B);
}

bool ContactsIsEqual(TContact& A, TContact& B)
{
  const TContactFieldList& Defs = A.GetFieldDefs();
  for (int F = 0; F < Defs.Count(); ++F)
  {
    const int32_t ID = Defs.Items(F)->GetidField();
    if (A.GetFieldByID(ID) != B.GetFieldByID(ID))
      return false;
  }
  return true;
}

bool MergeContacts(TContact& From, TContact& Into)
{
  bool Copied = false;
  const TContactFieldList& Defs = From.GetFieldDefs();
  for (int F = 0; F < Defs.Count(); ++F)
  {
    const int32_t ID = Defs.Items(F)->GetidField();
    const QString Value = From.GetFieldByID(ID);
    if (!Value.isEmpty() && Into.GetFieldByID(ID).isEmpty())
    {
      Into.SetFieldByID(ID, Value);
      Copied = true;
    }
  }
  return Copied;
}

TContactPairs FindContactDuplicates(TContactList& Imported, TContactList& Stored)
{
  // The stored contacts of each key in list order. A pair always takes the first free one of
  // its key and nothing frees one again, so the taken ones are a prefix: a cursor per key says
  // where the free ones start.
  struct TBucket
  {
    std::vector<int> Indexes;
    size_t Next = 0;
  };
  QHash<QString, TBucket> Buckets;
  Buckets.reserve(Stored.Count());
  for (int S = 0; S < Stored.Count(); ++S)
    Buckets[SimilarKey(*Stored.Items(S))].Indexes.push_back(S);

  TContactPairs Pairs;
  for (int I = 0; I < Imported.Count(); ++I)
  {
    const auto Found = Buckets.find(SimilarKey(*Imported.Items(I)));
    if (Found == Buckets.end() || Found->Next >= Found->Indexes.size())
      continue;
    const int S = Found->Indexes[Found->Next++];
    if (ContactsIsEqual(*Imported.Items(I), *Stored.Items(S)))
      Pairs.Equal.emplace_back(I, S);
    else
      Pairs.Similar.emplace_back(I, S);
  }
  return Pairs;
}
