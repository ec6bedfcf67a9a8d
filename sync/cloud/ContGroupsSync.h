#pragma once

#include <cstdint>

#include "sync/cloud/ContactsSync.h"

class TCDAddressbook;
class TDB;
class TSyncInfoList;

namespace CloudContGroups
{
// The sync records' partition of contact groups.
inline constexpr int32_t SyncInfoDatabase = -9;

// The vault's contact groups with the group cards of Book's address book, through SyncInfo (the
// groups' records of the profile), on the three-way merge as the contacts are: a card counts as
// changed by its ETag, a group by its store, both merged value by value, a value changed on both
// sides a conflict kept from the newer side with the losing version in the group's history. The
// members are a set: one either side added stays, one a side removed goes, and a member one side
// cannot pair yet (a contact not uploaded, a card not downloaded) stays on both. A group's parent
// is its parent's card, parents merged before their children. Stores name the version they
// replace and one refused as stale is merged anew, up to the contacts' number of attempts.
// Deletions need a complete listing that lacks the card and go to the trash. Answers whether it
// ran to its end (not cancelled).
bool SyncContGroups(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo,
                    const CloudContacts::TContactsSyncOptions& Options, const TCloudMergeSettings& Settings);
}
