/*
 * Keeps a group's member ids as a sorted list of texts without duplicates, read from the database
 * on demand and written back once changed. Adding, deleting or replacing members ends in
 * ContactsChange, whose flag lets StoreContacts write; without it a store returns at once. Copying
 * and streaming carry the same list along with the expanded state, which has its own change flag.
 */
#include "model/types/ContactGroup.h"

#include <QIODevice>
#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"

namespace
{
// The order is that of text, not of numbers, and the binary searches rely on it: " 9", "10", "",
// "9" become "10", "9".
QStringList MemberSet(const QStringList& IDs)
{
  QStringList Set;
  for (const QString& ID : IDs)
    if (!ID.trimmed().isEmpty())
      Set << ID.trimmed();
  std::sort(Set.begin(), Set.end());
  Set.erase(std::unique(Set.begin(), Set.end()), Set.end());
  return Set;
}
}

void TContactGroup::ContactsChange()
{
  FLastChanged = Clock::Now();
  FContactsModified = true;
}

const QStringList& TContactGroup::GetLoadedContacts()
{
  if (!FContactsRead)
    LoadContacts();
  return FContacts;
}

void TContactGroup::LoadContacts()
{
  FContacts = MemberSet(ReadAssignees(GetDB(), FidItem));
  FContactsRead = true;
  FContactsModified = false;
}

void TContactGroup::AddContact(const QString& ID)
{
  if (ID.isEmpty() || GetNetworkReadOnly())
    return;
  // The stored members must be in before the insert, since a later LoadContacts would replace the
  // list and drop the new id.
  GetLoadedContacts();
  const auto Place = std::lower_bound(FContacts.begin(), FContacts.end(), ID);
  if (Place != FContacts.end() && *Place == ID)
    return;
  FContacts.insert(Place, ID);
  ContactsChange();
}

void TContactGroup::AddContacts(const QString& IDs)
{
  // Empty pieces fall out in AddContact, so "5,,7" adds 5 and 7.
  for (const QString& ID : IDs.split(u','))
    AddContact(ID.trimmed());
}

void TContactGroup::DeleteContact(const QString& ID)
{
  if (GetNetworkReadOnly())
    return;
  const auto Place = std::lower_bound(FContacts.begin(), FContacts.end(), ID);
  if (Place == FContacts.end() || *Place != ID)
    return;
  FContacts.erase(Place);
  ContactsChange();
}

void TContactGroup::SetContacts(const QStringList& List)
{
  if (GetNetworkReadOnly())
    return;
  FContacts = MemberSet(List);
  // Counts as read, so that the next GetLoadedContacts does not put the stored members back over
  // List.
  FContactsRead = true;
  ContactsChange();
  StoreContacts(false);
}

void TContactGroup::StoreContacts(bool InTransaction)
{
  if (!FContactsModified)
    return;
  TDB& DB = GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  StoreAssignees(DB, FContacts, true, FidItem);
  TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("update GroupEditView set LastChanged=:P0 where idContact=:P1"));
  SetAsDateTime(SQL.Params(0), FLastChanged);
  SQL.Params(1).SetAsInt64(FidItem);
  SQL.ExecQuery();
  Transaction.Commit();
  // Cleared only after the commit: if a write throws, the members stay marked for the next store.
  FContactsModified = false;
}

void TContactGroup::SetExpanded(bool Value)
{
  if (Value == FExpanded)
    return;
  FExpanded = Value;
  // LastChanged stays as it is, because expanding is no change to the group itself.
  FUserDataModified = true;
}

void TContactGroup::Assign(const TZELKItem& Item, bool FullCopy)
{
  if (GetNetworkReadOnly() && !FullCopy)
    return;
  auto* Source = dynamic_cast<TContactGroup*>(const_cast<TZELKItem*>(&Item));
  if (Source)
    FExpanded = Source->FExpanded;
  TContact::Assign(Item, FullCopy);
  if (FullCopy && Source && Source != this)
  {
    // A stored source reads its members first if it has not yet; an unstored one gives what it
    // holds.
    FContacts = Source->FContactsRead || Source->GetIsStored() ? Source->GetLoadedContacts() : Source->FContacts;
    FContactsRead = true;
    FContactsModified = Source->FContactsModified;
  }
}

void TContactGroup::StoreToStream(QIODevice& Stream)
{
  StoreValuesToStream(Stream);
  StoreValueToStream<uint8_t>(Stream, FExpanded ? 1 : 0);
  StoreStrToStream(Stream, (FContactsRead || GetIsStored() ? GetLoadedContacts() : FContacts).join(u','));
}

void TContactGroup::LoadFromStream(QIODevice& Stream)
{
  TContact::LoadFromStream(Stream);
  FExpanded = LoadValueFromStream<uint8_t>(Stream) != 0;
  // An empty group is streamed as an empty text, which splits into one empty piece that MemberSet
  // drops.
  FContacts = MemberSet(LoadStrFromStream(Stream).split(u','));
  // The members are those of the stream, which a store writes.
  FContactsRead = true;
  FContactsModified = true;
  FContactsRead = true;
  FContactsModified = !FContacts.isEmpty();
}
