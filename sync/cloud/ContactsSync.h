#pragma once

#include <QStringList>
#include <cstdint>

#include "sync/cloud/CloudMerge.h"

class ICardFieldIDs;
class TCDAddressbook;
class TDB;
class TSyncInfoList;
class TWDLinkList;

namespace CloudContacts
{
// The sync records' partition of contacts.
inline constexpr int32_t SyncInfoDatabase = -7;
// A card store refused because another client changed the card meanwhile is merged again with
// the new version this many times before the run reports it.
inline constexpr int StoreAttempts = 4;

// The options of the contacts' and of the groups' merge with the address book.
struct TContactsSyncOptions
{
  // The account whose contacts and groups the address book holds.
  int32_t idAccount = 1;
  // The address book was made by this run: the records of an earlier book say nothing of what
  // this one lacks, so every item is paired again by its name.
  bool BookCreated = false;
  // The numbers of the user's own fields on the cards (the contact or group fields' shared list).
  const ICardFieldIDs* Fields = nullptr;
  // The other kind's records of the profile (the groups' for the contacts, the contacts' for the
  // groups): a card they pair is that kind's, never fetched here; the groups name their members
  // by them.
  const TSyncInfoList* Others = nullptr;
  // The links of both kinds (ContLinks.csv, read before the merge), keyed by card id: the notes'
  // item links travel as its row ids, and an item's related items as its rows. The ids of the
  // items that came down go to SyncIDs, whose links name the cloud's ids until they are mapped.
  // Without them no link travels.
  TWDLinkList* Links = nullptr;
  QStringList* SyncIDs = nullptr;
  // The book's sync token the kind's last merge left ("" for none): with it a run asks only what
  // changed since. NewSyncToken gets the one this run read, for the next (each attempt of a merge
  // that is tried again starts from SyncToken). Without them the book is listed whole.
  QString SyncToken;
  QString* NewSyncToken = nullptr;
};

// The vault's contacts with the cards of Book's address book (its base URL), through SyncInfo
// (the contacts' records of the profile, loaded by the caller), on the three-way merge: a card
// counts as changed when its ETag differs from the record's, a contact when it was stored after
// the record's time; both changed merge value by value, a value changed on both sides a conflict
// kept from the newer side. Only cards that are new, changed, or whose contact changed are
// downloaded, and an edit rewrites the card in place, keeping the lines of other programs. Every
// store names the version it replaces (If-Match); one the server refuses as stale is merged anew
// from a fresh listing, up to StoreAttempts runs, and then reported. Group cards are left to the
// groups. Deletions need a complete listing that lacks the card, go to the trash, and many at
// once are asked first. A contact the card could not be named for (no name, organisation or
// e-mail) is reported and stays home. Answers whether it ran to its end (not cancelled).
bool SyncContacts(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo, const TContactsSyncOptions& Options,
                  const TCloudMergeSettings& Settings);
}
