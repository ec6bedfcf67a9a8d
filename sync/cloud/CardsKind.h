#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

#include "model/types/ContactList.h"
#include "services/vcard/CDContact.h"
#include "sync/cloud/ContactsSync.h"
#include "sync/cloud/DavResources.h"

class ICardFieldIDs;
class TCDAddressbook;
class TDB;
class TSyncInfoList;

namespace CloudCards
{
// A card is known by its file name in the address book: the UID another client gave it may
// differ, and a listing tells only the name.
int64_t RemoteIDOf(const QString& HRef);
// The card id members and parents name a card by: its file name without ".vcf".
QString CardIDOf(const QString& HRef);
bool IsGroupCard(const TCDContact& Card);
// The item's values in one form for the vault's and the cloud's side: every field that holds a
// value, the picture by its digest, the flags and the tags.
TSyncFingerprint::TValues ItemValues(TContact& Item);
// An address book made by this run: the records name cards of another book, none of them
// evidence of a deletion, so they go and every item is paired again.
void ForgetOtherBook(TSyncInfoList& SyncInfo, bool BookCreated, const TCloudMergeSettings& Settings);
}

// The cards of one address book as the cloud side of the vault's contacts or groups (one kind
// each, after Groups): the contacts' cards and the group cards share the book and are told apart
// by the group cards' kind line, or without their text by the records of the other kind
// (Others), so that a run fetches only its own kind's new and changed cards.
class TCardsKind : public TDavResourcesKind<TCDContact>
{
public:
  TCardsKind(TDB& DB, TCDAddressbook& Book, TSyncInfoList& SyncInfo, const CloudContacts::TContactsSyncOptions& Options,
             bool Groups);

  // Lists the address book (with a sync token only what changed since, the cards of the other
  // records standing as they were) and downloads what the merge may need: the cards without a record of
  // either kind, those whose ETag moved, and those whose item changed here or left this vault
  // (an edit goes in place, and the run's reports name what it deletes).
  void LoadRemote() override;

  QString IndexName() const override;
  TPairing Pairing() const override { return pmNewerWins; }

  int RemoteCount() const override { return static_cast<int>(FRemotes.size()); }
  TRemote Remote(int Index) const override { return FRemotes[size_t(Index)]; }
  int64_t RemoteID(TRemote Record) const override { return CloudCards::RemoteIDOf(Card(Record)->FHRef); }
  TDateTime RemoteLastChanged(TRemote Record) const override { return Card(Record)->GetLastModifiedLocal(); }
  QString RemoteName(TRemote Record) const override { return Card(Record)->FFormattedName; }
  // A card the run was told did not change stands for its record's version.
  int32_t RemoteHash(TRemote Record) const override
  {
    const auto Known = FUnchanged.constFind(Card(Record));
    return Known != FUnchanged.constEnd() ? *Known : CloudRecordHash(Card(Record)->FETag);
  }
  // The card's address as the book's listings give it: its path.
  QString RemoteKey(TRemote Record) const override;
  TRemote AddRemote() override;
  void RemoveRemote(TRemote Record) override;

  int LocalCount() const override { return static_cast<int>(FItems.size()); }
  TLocal Local(int Index) const override { return FItems[size_t(Index)]; }
  TLocal FindLocal(int64_t id) const override { return FByID.value(id); }
  int64_t LocalID(TLocal Item) const override { return Contact(Item)->GetidItem(); }
  TDateTime LocalLastChanged(TLocal Item) const override { return Contact(Item)->GetLastChanged(); }
  QString LocalName(TLocal Item) const override { return Title(Item); }
  TLocal AddLocal() override;
  void DeleteLocal(TLocal Item) override;
  void DropLocal(TLocal Item) override;
  // Out of the list too, so that the store does not write it empty.
  void DiscardNewLocal(TLocal Item) override;

  bool HasValues() const override { return true; }
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override { return CloudCards::ItemValues(*Contact(Item)); }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override { return CloudCards::ItemValues(Read(Record)); }
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString* Value) override;

  // The cloud's version is written into the item's row first, so that the item's history keeps
  // it as it keeps every replaced version, and the local store writes the merged item over it.
  void KeepLosingVersion(TRemote Record, TLocal Item) override;
  void CopyToLocal(TRemote Record, TLocal Item) override;
  void CopyToRemote(TLocal Item, TRemote Record) override;
  void StoreLocal() override { FLocal.Store(true); }

protected:
  QString ResourceTitle(const TCDContact& Resource) const override { return Resource.FFormattedName; }
  // The card into the item and back (Reminders: a contact's date reminders too).
  virtual void CopyCard(TCDContact& From, TContact& To, bool Reminders) const = 0;
  virtual void CopyItem(TContact& From, TCDContact& To) = 0;

  static TCDContact* Card(TRemote Record) { return static_cast<TCDContact*>(Record); }
  static TContact* Contact(TLocal Item) { return static_cast<TContact*>(Item); }
  void Readable(TRemote Record) const;
  // The card as an item of this vault, read once per card and never stored: what the card's
  // values are in the item's form.
  TContact& Read(TRemote Record) const;
  // The card's formatted values (the notes, the vault's own text fields) with their item links,
  // when it carries them.
  void FormattedFromCard(TCDContact& Card, TContact& Item) const;

  TCDAddressbook& FBook;
  TSyncInfoList& FSyncInfo;
  const ICardFieldIDs* FFields;
  TContactList FLocal;

private:
  const TSyncInfoList* FOthers;
  TWDLinkList* FLinks;
  QStringList* FSyncIDs;
  bool FGroups;
  mutable TContactList FCards;
  mutable QHash<const TCDContact*, TContact*> FRead;
  // Cards that came cut or damaged: they stand for their items unchanged, and are reported.
  QSet<const TCDContact*> FDamaged;
  std::vector<TContact*> FItems;
  QHash<int64_t, TContact*> FByID;
  std::vector<TCDContact*> FRemotes;
  const QString FSyncToken;
  QString* FNewSyncToken;
  // Cards the sync token's answer left out: their record's hash stands for their ETag.
  QHash<const TCDContact*, int32_t> FUnchanged;

  // The changes since the saved token, with a card for every record the answer left out; false
  // when there is no token, a record does not know its card, or the server refused the token.
  bool LoadChanges();
};
