#pragma once

#include <QByteArray>
#include <QString>

class TPassEntryList;
class TPassGroupList;

// The passwords view's own clipboard format: the copied groups' list stream followed directly by
// the copied entries' list stream, each as its list writes it (groups: a count, then each group,
// parents before children; entries: the item type byte, the field definitions, a count, then
// each entry). Entries copied alone come with an empty group list.
inline const QString CF_PASSENTRY = QStringLiteral("application/x-zelk-passentry");

// The private format of the two lists.
QByteArray StorePassClipData(TPassGroupList& Groups, TPassEntryList& Entries);

// The text that goes beside it: the groups' full text, an empty line, the entries' full text,
// trimmed.
QString PassClipText(TPassGroupList& Groups, TPassEntryList& Entries);

// Walks data of the private format without the vault: every count and length must fit the
// data, the entry list must be there and nothing may follow it; otherwise EReadError.
void CheckPassClipData(const QByteArray& Data);

// Reads data of the private format into the two lists, whose connection decides which items
// keep their ids (see their LoadFromStream). Any program may put data under the format, so the
// data must be exactly one group list and one entry list whose counts and lengths fit it;
// anything else raises EReadError and leaves both lists empty.
void LoadPassClipData(const QByteArray& Data, TPassGroupList& Groups, TPassEntryList& Entries);

// Pasted copies' names: a pasted entry equal to an entry of Existing (every enabled field's
// trimmed value, TPassEntry::IsEqual) is titled "<title> (<copy> <n>)" with the first n from 1
// that gives a title neither Existing nor an earlier pasted entry has.
void NamePastedCopies(TPassEntryList& Pasted, TPassEntryList& Existing);
