#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/ItemType.h"

class TDB;

// Who may see and change stored items, worked on the items' rows directly. An item's type is
// always taken from its id.
//
// Sharing states: 0 public (read mask all ones, or the vault is not shared by several users),
// 1 private (read mask 0: only its editor sees it), 2 shared with some users.
enum TItemStatus : uint8_t
{
  isPublic,
  isPrivate,
  isShared,
};

// The sharing state of a read mask, one rule for stored rows and items in memory: shared only
// in a vault on a server that several users open; elsewhere every readable item is public.
TItemStatus ItemStatusOf(int64_t ReadAccess);
TItemStatus GetItemStatus(TDB& DB, int64_t idItem);
// Sets the sharing state of every item of the comma text IDs, all of ItemType, with one
// statement per id; rows already in that state keep their last-changed time. Shared items
// get the default access mask.
void SetItemsStatus(TDB& DB, TItemType ItemType, TItemStatus Status, const QString& IDs);
// Makes the items read-only for everybody but their editor, or writable again for those who
// may read them (a private item for the current user's group).
void SetItemsStatusReadOnly(TDB& DB, TItemType ItemType, bool ReadOnly, const QString& IDs);

// The login name of a user; the current user is named by language text 179. Empty when none.
QString GetUserName(TDB& DB, int32_t idUser);
QString GetItemCreatorName(TDB& DB, int64_t idItem);
QString GetItemEditorName(TDB& DB, int64_t idItem);
// The display names of the users who may read an item with that read mask, joined by ", ";
// language text 3404 for everyone; empty unless the vault is shared by several users.
QString GetItemUsers(TDB& DB, int64_t ReadAccess);

// Stamps the item's row with the current time (write transaction 1, its own unless
// InTransaction).
void SetItemLastChanged(TDB& DB, bool InTransaction, int64_t idItem);
// The item's parent id: 0 for a type without parents, -1 when the item has no row.
int64_t GetItemParentID(TDB& DB, int64_t idItem);
