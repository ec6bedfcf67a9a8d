/*
 * Turns a group list and a contact list into one byte stream and back, groups first in both
 * directions. LoadContactClipData refills both lists, and its map from old to new ids is what
 * PastedGroupMembers needs to translate a group's copied member ids. Naming the pasted copies is a
 * separate step on lists that are already loaded.
 */
#include "model/types/ContactClipData.h"

#include <QBuffer>

#include "model/items/StreamValue.h"
#include "model/types/ContactList.h"

namespace
{
// Reads one list of the stream, which must be of the list's own kind. Pasted items are new
// items, whichever vault they came from: a copy sharing its source's id would be taken for
// the source by anything that pairs items across vaults.
QList<int64_t> ReadClipList(QBuffer& Stream, TContactList& List)
{
  char Kind = 0;
  // Peeking leaves the kind byte in place, since LoadFromStream reads the list from its first
  // byte.
  if (!Stream.peek(&Kind, 1))
    throw EReadError(QStringLiteral("The copied contacts end before their lists."));
  if (static_cast<uint8_t>(Kind) != (List.IsGroupList() ? 1 : 0))
    throw EReadError(QStringLiteral("The copied contacts do not hold their lists in order."));
  QList<int64_t> IDs;
  List.LoadFromStream(Stream, &IDs, true);
  return IDs;
}
}

QByteArray StoreContactClipData(TContactList& Groups, TContactList& Contacts)
{
  QBuffer Stream;
  Stream.open(QIODevice::WriteOnly);
  Groups.StoreToStream(Stream);
  Contacts.StoreToStream(Stream);
  return Stream.data();
}

QString ContactClipText(TContactList& Groups, TContactList& Contacts)
{
  return (Groups.GetFullText() + QStringLiteral("\r\n\r\n") + Contacts.GetFullText()).trimmed();
}

QHash<int64_t, int64_t> LoadContactClipData(const QByteArray& Data, TContactList& Groups, TContactList& Contacts)
{
  Groups.Clear();
  Contacts.Clear();
  QHash<int64_t, int64_t> PastedIDs;
  try
  {
    QBuffer Stream;
    Stream.setData(Data);
    Stream.open(QIODevice::ReadOnly);
    ReadClipList(Stream, Groups);
    const QList<int64_t> IDs = ReadClipList(Stream, Contacts);
    if (!Stream.atEnd())
      throw EReadError(QStringLiteral("The copied contacts are followed by other data."));
    // Ids and contacts are paired by position, so both counts bound the loop.
    for (int I = 0; I < IDs.size() && I < Contacts.Count(); ++I)
      PastedIDs.insert(IDs[I], Contacts.Items(I)->GetidItem());
  }
  catch (...)
  {
    Groups.Clear();
    Contacts.Clear();
    throw;
  }
  return PastedIDs;
}

QStringList PastedGroupMembers(const QStringList& Members, const QHash<int64_t, int64_t>& PastedIDs,
                               const std::function<bool(int64_t)>& Exists)
{
  QStringList Result;
  for (const QString& Member : Members)
  {
    bool Number = false;
    const int64_t ID = Member.toLongLong(&Number);
    if (!Number || ID <= 0)
      continue;
    // A pasted copy goes before an existing contact: with 5 mapped to 12, the members 5, 7 and x
    // become 12 and, if Exists knows it, 7.
    if (const auto Pasted = PastedIDs.constFind(ID); Pasted != PastedIDs.cend())
      Result << QString::number(*Pasted);
    else if (Exists(ID))
      Result << Member;
  }
  // A member listed twice would otherwise stay in the group twice.
  Result.removeDuplicates();
  return Result;
}

void NamePastedContacts(TContactList& Pasted, TContactList& Existing)
{
  NamePastedCopies(Pasted, Existing, ContactField::FirstName);
}
