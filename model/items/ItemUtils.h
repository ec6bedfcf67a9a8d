#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "foundation/core/ItemType.h"
#include "foundation/core/Notifier.h"

class TDB;

// Small services on stored items that need no item object: ids of one type in bulk, group
// membership, and the image indexes that lists draw.

// The parent column of a type in its edit view; empty for types without a parent.
QString ParentIDField(TItemType ItemType);

// The entries of a comma text of ids, empty entries dropped.
QStringList SplitIDs(const QString& IDs);
// The entries of a comma text of ids that are numbers, as a comma text to paste into an
// "in(…)" list of a statement; empty when there is none.
QString NumericIDList(const QString& IDs);

// True when the id's row is in the edit view of the id's own type (and readable).
bool ItemIsStored(TDB& DB, int64_t idItem);
// Delete, or take out of the trash, every item of the comma text IDs, all of ItemType; one
// statement per id, in write transaction 1 (its own unless InTransaction). Nothing for an
// empty text.
void DeleteItemRows(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction);
void UndeleteItemRows(TDB& DB, const QString& IDs, TItemType ItemType, bool InTransaction);
// A write of every item of the comma text IDs, all of ItemType, for the lists and views shown
// over the vault (TChangedItems): told when DB's write transaction 1 commits, or at once.
void NoteWrittenItems(TDB& DB, TItemType ItemType, const QString& IDs, TItemChange Change);
// The ids (decimal texts) whose own type is ItemType, in list order, joined with ",".
QString GetItemTypeIDs(const QStringList& IDs, TItemType ItemType);

// Ids read about many at once: SQLText selects from "(%1) L", a list of one-row selects whose
// column ID holds the ids, joined to an edit view by an indexed column (IDListTable fills
// %1). A "where id in (…)" beside the access conditions the edit views join by "or" made the
// engine read the whole table at every read. The first column of the rows read, for all IDs,
// asked a few hundred at a time by one prepared statement.
QString IDListTable();
std::unordered_set<int64_t> ReadForIDs(TDB& DB, const QString& SQLText, const std::vector<int64_t>& IDs);
QString GetItemTypeIDs(const QString& IDs, TItemType ItemType);

// Replaces the members of idOwner (a contact group, a to-do's assignees, a password group's
// entries) by the ids of Members, in write transaction 1 (its own unless InTransaction).
void StoreAssignees(TDB& DB, const QStringList& Members, bool InTransaction, int64_t idOwner);
// The stored members of idOwner as decimal ids, in the order read.
QStringList ReadAssignees(TDB& DB, int64_t idOwner);

// True when the item has a repeat rule; for an event, the rule of its series master.
bool IsItemRepeating(TDB& DB, int64_t idItem);

// The file name inside a stored attachment name: an inline attachment of a message is stored as
// "cid:" + content id + "|" + file name; any other name is the file name itself.
QString ExtractAttachmentFileName(const QString& Value);
// The file names of the attachments stored under idOwner, joined by ", " in stored order; a
// message's inline objects (SkipInline) and content ids without a file name left out.
QString ReadAttachmentNames(TDB& DB, int64_t idOwner, bool SkipInline);

// Image indexes into the shared image list of item states.
int GetPriorityImageIndex(int Priority);
// The image of the id's own type; with a database, repeating events and to-dos get their own.
int GetItemTypeImageIndex(TDB* DB, int64_t idItem);
