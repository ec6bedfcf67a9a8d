#pragma once

#include <QString>

#include "sync/cloud/OwnCloudSyncThread.h"

// With contacts: their field definitions (ContFields.csv), whose rows number the user's own
// fields on the cards. A date's category goes through the categories' pairs once the categories
// are stored, when the profile carries them (Categories); without them nothing waits.
class TContFieldsSyncThread : public TStoringCloudThread
{
public:
  TContFieldsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories);
  ~TContFieldsSyncThread() override;

protected:
  void ExecuteSync() override;

private:
  TStoringCloudThread* FCategories;
};

// With contacts: the cards of the address book named Brackenfold (found or made), merged with
// the contacts of the account once their fields are stored. A run whose address book and local
// contacts are as the last run left them lists nothing. The CTag read with the book and the
// latest change the run saw are kept in the profile. The contacts' attachments follow
// (ContAttachments.csv and ContAttachments/).
class TContactsSyncThread : public TBaseOwnCloudThread
{
public:
  TContactsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Fields);
  ~TContactsSyncThread() override;
  void StoreParams(TThreadParam& Profile) override;

protected:
  void ExecuteSync() override;

private:
  TStoringCloudThread* FFields;
  QString FNewCTag;
  QString FLastSeen;
};
