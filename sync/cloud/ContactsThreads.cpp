#include "sync/cloud/ContactsThreads.h"

#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/ContactField.h"
#include "services/carddav/CDAddressbook.h"
#include "sync/cloud/AttachmentsSync.h"
#include "sync/cloud/CategoriesSync.h"
#include "sync/cloud/CloudAccount.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/ContFieldsSync.h"
#include "sync/cloud/ContactsSync.h"

namespace
{
constexpr int ContactsText = /*lang*/ 1030;
// The account whose contacts a profile carries.
constexpr int32_t Account = 1;
}

TContFieldsSyncThread::TContFieldsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories)
  : TStoringCloudThread(Master, DB), FCategories(Categories)
{
}

TContFieldsSyncThread::~TContFieldsSyncThread()
{
  wait();
}

void TContFieldsSyncThread::ExecuteSync()
{
  if (FCategories && !WaitEvent(FCategories->ItemsStoredEvent()))
    return;
  std::unique_ptr<TDB> DB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  TThreadParam& Profile = FThreadManager.ThreadParam();
  TSyncInfoList CategoryRecords(*DB, Profile.FSyncType);
  if (FCategories)
    CategoryRecords.Load(FThreadManager.idDevice(), CloudCategories::SyncInfoDatabase);
  TCloudMergeSettings Settings = MergeSettings();
  Settings.OnLocalStored = [this] { FItemsStoredEvent.Set(); };
  WithRetries(QString::fromLatin1(CloudContFields::ContactsFile), [&] {
    TContactFieldList Local(*DB, false);
    return CloudContFields::SyncContFields(*DB, Local, Store, Profile.FSyncType, FThreadManager.idDevice(),
                                           FCategories ? &CategoryRecords : nullptr, Settings);
  });
}

TContactsSyncThread::TContactsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Fields)
  : TBaseOwnCloudThread(Master, DB), FFields(Fields)
{
}

TContactsSyncThread::~TContactsSyncThread()
{
  wait();
}

void TContactsSyncThread::StoreParams(TThreadParam& Profile)
{
  if (FNewCTag.isEmpty())
    return;
  Profile.FParams.SetValue(QStringLiteral("AddressbookCTag"), FNewCTag);
  Profile.FParams.SetValue(QStringLiteral("ContactLastSync"), FLastSeen);
}

void TContactsSyncThread::ExecuteSync()
{
  // The cards number the user's own fields by the fields' pairs, which must be this run's.
  if (!WaitEvent(FFields->ItemsStoredEvent()))
    return;
  TThreadParam& Profile = FThreadManager.ThreadParam();
  ShowStatusText(Profile.FName, GetLangStr(ContactsText), true);
  StatusProgressCount(6);
  StatusNextStep();
  LogAdd(QStringLiteral("SyncContacts"));
  std::unique_ptr<TDB> DB = CreateDB();
  TCDAddressbook Book;
  Book.SetUserName(FThreadManager.Run().Login);
  Book.SetPassword(FThreadManager.Run().Password);
  Book.SetProxy(FThreadManager.Run().Proxy);
  Book.SetBaseURL(CloudCollections::CardDAVBaseURL(Profile.FSyncType, Profile.FURL, ZELKCloudRoot()));
  const CloudCollections::TOpenedCollection Opened =
    CloudCollections::OpenAddressbook(Book, [this](const QString& Line) { LogAdd(Line); });
  TSyncInfoList Records(*DB, Profile.FSyncType);
  Records.Load(FThreadManager.idDevice(), CloudContacts::SyncInfoDatabase);
  const QString NewCTag = Opened.URL + u'=' + Opened.CTag;
  // Read before anything is merged: a change made while the run goes on is later than it.
  const TDateTime Latest = CloudCollections::LatestContactChange(*DB, Account);
  bool IsNumber = false;
  const TDateTime LastSeen(Profile.FParams.Value(QStringLiteral("ContactLastSync")).toDouble(&IsNumber));
  // Without records every address book counts as changed.
  const QString SavedCTag =
    Records.Count() == 0 ? QString() : Profile.FParams.Value(QStringLiteral("AddressbookCTag"));
  // Records of another book (the profile now points elsewhere) say nothing of what this one
  // lacks, as those of one this run made.
  const QString SavedURL = SavedCTag.left(SavedCTag.indexOf(u'='));
  const bool NewBook = Opened.Created || (!SavedURL.isEmpty() && SavedURL != Opened.URL);
  if (CloudCollections::NeedsRun(SavedCTag, NewCTag, Latest, IsNumber ? LastSeen : TDateTime(),
                                 CloudCollections::HasDeletedItems(*DB, itContact, Records, Account)))
  {
    TSyncInfoList FieldRecords(*DB, Profile.FSyncType);
    FieldRecords.Load(FThreadManager.idDevice(), CloudContFields::ContactsSyncInfoDatabase);
    const CloudContFields::TCardFieldIDs Fields(FieldRecords);
    TCloudMergeSettings Settings = MergeSettings();
    Settings.ShowProgress = true;
    if (!CloudContacts::SyncContacts(*DB, Book, Records, {Account, NewBook, &Fields}, Settings))
      return;
    FNewCTag = NewCTag;
    FLastSeen = QString::number(Latest.Value(), 'g', 17);
  }
  else
    LogAdd(QStringLiteral("SyncContacts unchanged"));
  // The attachments follow their contacts' pairs, stored now; an attachment added to a contact
  // changes no card, so they are merged at every run.
  TWebDAVCloudStore Store(FThreadManager.Run());
  CloudAttachments::TAttachmentsKind Kind;
  Kind.ParentType = itContact;
  Kind.Folder = QStringLiteral("ContAttachments");
  Kind.IndexFile = QString::fromLatin1(CloudFiles::ContAttachmentsFile);
  Kind.ParentSyncInfo = &Records;
  if (!WithRetries(Kind.IndexFile, [&] {
        return CloudAttachments::SyncAttachments(*DB, Store, Kind, Profile.FSyncType, FThreadManager.idDevice(),
                                                 MergeSettings());
      }))
    return;
  LogAdd(QStringLiteral("SyncContacts OK"));
}
