#pragma once

#include <QString>
#include <QStringList>

#include "sync/cloud/LinksSync.h"
#include "sync/cloud/OwnCloudSyncThread.h"

// With contacts: their field definitions (ContFields.csv), or with Groups the groups' ones
// (GroupFields.csv), whose rows number the user's own fields on the cards. A date's category goes through the categories' pairs once the categories
// are stored, when the profile carries them (Categories); without them nothing waits.
class TContFieldsSyncThread : public TStoringCloudThread
{
public:
  TContFieldsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories, bool Groups = false);
  ~TContFieldsSyncThread() override;

protected:
  void ExecuteSync() override;

private:
  TStoringCloudThread* FCategories;
  bool FGroups;
};

// With contacts: the cards of the address book named Brackenfold (found or made), merged with
// the contacts of the account once their fields are stored. A run whose address book and local
// contacts are as the last run left them lists nothing. The CTag read with the book and the
// latest change the run saw are kept in the profile. The contacts' attachments follow
// (ContAttachments.csv and ContAttachments/). The links of contacts and groups (ContLinks.csv)
// are read beside the merge; the groups' worker writes them once both kinds are merged.
class TContactsSyncThread : public TBaseOwnCloudThread
{
public:
  TContactsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Fields);
  ~TContactsSyncThread() override;
  void StoreParams(TThreadParam& Profile) override;
  // Once the run is done: the address book was made anew or is another than the last run's, so
  // that the records of its cards say nothing of what it lacks.
  bool NewBook() const { return FNewBook; }
  // Once the run is done: the links of both kinds, and the ids of the contacts that came down;
  // null when the links could not be read, and then nothing may write them.
  TWDLinkList* Links() { return FLinksRead ? &FLinks : nullptr; }
  QStringList& SyncIDs() { return FSyncIDs; }

protected:
  void ExecuteSync() override;

private:
  TStoringCloudThread* FFields;
  std::unique_ptr<CloudCollections::TCollectionGate> FGate;
  std::unique_ptr<CloudCollections::TSyncTokenKeeper> FToken;
  bool FNewBook = false;
  TWDLinkList FLinks;
  QStringList FSyncIDs;
  bool FLinksRead = false;
};

// With contacts: the group cards of the contacts' address book merged with the contact groups
// of the account, once the contacts are stored (the members' pairs) and the group fields
// (GroupFields.csv, whose rows number the user's own group fields on the cards). Then the links
// of both kinds go up (ContLinks.csv) and those that came down are mapped to this vault's ids;
// the groups' attachments follow (ContGroupAttachments.csv and ContGroupAttachments/).
class TContGroupsSyncThread : public TBaseOwnCloudThread
{
public:
  TContGroupsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TContactsSyncThread& Contacts,
                        TStoringCloudThread& Fields);
  ~TContGroupsSyncThread() override;
  void StoreParams(TThreadParam& Profile) override;

protected:
  void ExecuteSync() override;

private:
  TContactsSyncThread& FContacts;
  TStoringCloudThread& FFields;
  std::unique_ptr<CloudCollections::TSyncTokenKeeper> FToken;
};
