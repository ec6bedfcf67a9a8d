#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class TContactList;

// The contacts view's own clipboard format: the copied groups' list stream followed directly by
// the copied contacts' list stream, each as TContactList writes it (the kind byte, the field
// definitions, a count, then each item with its picture, attachments and links). Contacts
// copied alone come with an empty group list. Plain text of the same items goes beside it.
inline const QString CF_CONTACT = QStringLiteral("application/x-zelk-contact");

// The private format of the two lists.
QByteArray StoreContactClipData(TContactList& Groups, TContactList& Contacts);

// The text that goes beside it: the groups' full text, an empty line, the contacts' full text
// (items apart by a line of 25 hyphens), trimmed.
QString ContactClipText(TContactList& Groups, TContactList& Contacts);

// Reads data of the private format into a group list and a contact list, whose connection
// decides which items keep their ids (a contact stored in this vault comes in with a new one).
// Any program on the display may put data under the format, so it must be exactly one group
// list and one contact list whose counts, lengths and pictures fit it; anything else raises
// EReadError and leaves both lists empty. The answer maps each contact's id on the clipboard to
// its id in Contacts.
QHash<int64_t, int64_t> LoadContactClipData(const QByteArray& Data, TContactList& Groups, TContactList& Contacts);

// The members a pasted group takes: a member that was pasted along is its pasted copy; any other
// id stays only when Exists knows a contact of that id, so that no group names a contact that
// is gone.
QStringList PastedGroupMembers(const QStringList& Members, const QHash<int64_t, int64_t>& PastedIDs,
                               const std::function<bool(int64_t)>& Exists);

// Pasted copies' names: a pasted contact equal to a contact of Existing (every enabled field's
// trimmed value) gets as its first name "<name> (<copy> <n>)" with the first n from 1 that no
// contact of Existing, nor an earlier pasted one, has as its first name.
void NamePastedContacts(TContactList& Pasted, TContactList& Existing);
