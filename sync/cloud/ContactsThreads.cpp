/*
 * Runs the workers that merge the contact field definitions, the contacts and the contact groups
 * with the cloud. The fields' worker waits for the categories when it has them, the contacts'
 * worker for the fields and the links file, and the groups' worker for the whole contacts' run and
 * the group fields. The contacts' worker keeps the links, the ids that came down and whether the
 * book is new, and the groups' worker reads these after its wait. Gates and sync tokens are marked
 * as passed only after a merge ran to its end, and StoreParams hands them the profile.
 */
#include "sync/cloud/ContactsThreads.h"

#include <functional>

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
#include "sync/cloud/ContGroupsSync.h"
#include "sync/cloud/ContactsSync.h"
#include "sync/cloud/LinksThreads.h"

namespace
{
constexpr int ContactsText = /*lang*/ 1030;
// The account whose contacts a profile carries.
constexpr int32_t Account = 1;
const char* const ContLinksFile = "ContLinks.csv";

// The profile's address book, found or made, with Book logged in to it.
CloudCollections::TOpenedCollection OpenBook(TOwnCloudSyncThread& Master, TCDAddressbook& Book,
                                             const std::function<void(const QString&)>& Log)
{
  const TThreadParam& Profile = Master.ThreadParam();
  Book.SetUserName(Master.Run().Login);
  Book.SetPassword(Master.Run().Password);
  Book.SetProxy(Master.Run().Proxy);
  const QString URL = CloudCollections::CardDAVBaseURL(Profile.FSyncType, Profile.FURL, ZELKCloudRoot());
  // The key is chosen by URL, so the URL is worked out first; login, proxy, key and address are
  // all set before OpenAddressbook uses the client.
  Book.SetTrustedPublicKey(Master.Run().KeyFor(URL));
  Book.SetBaseURL(URL);
  return CloudCollections::OpenAddressbook(Book, Log);
}
}

TContFieldsSyncThread::TContFieldsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories,
                                             bool Groups)
  : TStoringCloudThread(Master, DB), FCategories(Categories), FGroups(Groups)
{
}

TContFieldsSyncThread::~TContFieldsSyncThread()
{
  // The wait belongs in this destructor: in a base one the members that ExecuteSync reads would
  // already be gone. The other two workers do the same.
  wait();
}

void TContFieldsSyncThread::ExecuteSync()
{
  // Without categories the test stops at the null pointer and nothing is waited for.
  if (FCategories && !WaitEvent(FCategories->ItemsStoredEvent()))
    return;
  std::unique_ptr<TDB> DB = CreateDB();
  TWebDAVCloudStore Store(FThreadManager.Run());
  TThreadParam& Profile = FThreadManager.ThreadParam();
  TSyncInfoList CategoryRecords(*DB, Profile.FSyncType);
  // Loaded after the wait, so that the records include the pairs this run stored. Without
  // categories the list stays empty and the merge gets null instead of it.
  if (FCategories)
    CategoryRecords.Load(FThreadManager.idDevice(), CloudCategories::SyncInfoDatabase);
  TCloudMergeSettings Settings = MergeSettings();
  // This callback is the only place here that sets the event the contacts' and groups' workers
  // wait for.
  Settings.OnLocalStored = [this] { FItemsStoredEvent.Set(); };
  WithRetries(QString::fromLatin1(FGroups ? CloudContFields::GroupsFile : CloudContFields::ContactsFile), [&] {
    // Built inside the lambda, so that a retry starts from a newly made list and not from one a
    // failed attempt has altered.
    TContactFieldList Local(*DB, FGroups);
    return CloudContFields::SyncContFields(*DB, Local, Store, Profile.FSyncType, FThreadManager.idDevice(),
                                           FCategories ? &CategoryRecords : nullptr, Settings);
  });
}

TContactsSyncThread::TContactsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Fields)
  : TBaseOwnCloudThread(Master, DB), FFields(Fields), FLinks(DB.DatabaseName())
{
}

TContactsSyncThread::~TContactsSyncThread()
{
  wait();
}

void TContactsSyncThread::StoreParams(TThreadParam& Profile)
{
  // Either may be null: a run that ended early made neither, and one whose gate found nothing to
  // do made no token, which leaves the profile's token as it was.
  if (FGate)
    FGate->Store(Profile);
  if (FToken)
    FToken->Store(Profile);
}

void TContactsSyncThread::ExecuteSync()
{
  std::unique_ptr<TDB> DB = CreateDB();
  // The links file is read beside the fields, by a client of its own.
  TWebDAVCloudStore LinksStore(FThreadManager.Run());
  // Declared after DB and LinksStore, which it is given, so that it is destroyed before them, on
  // the early return too.
  TWDLinksLoadThread LinksLoad(FThreadManager, *DB, LinksStore, false, QString::fromLatin1(ContLinksFile), FLinks);
  LinksLoad.Start();
  // The cards number the user's own fields by the fields' pairs, which must be this run's.
  if (!WaitEvent(FFields->ItemsStoredEvent()) || !WaitEvent(LinksLoad.SyncDoneEvent()))
    return;
  // Until this is set Links() answers null, and the groups' worker then starts neither of its link
  // threads.
  FLinksRead = true;
  TThreadParam& Profile = FThreadManager.ThreadParam();
  ShowStatusText(Profile.FName, GetLangStr(ContactsText), true);
  StatusProgressCount(6);
  StatusNextStep();
  LogAdd(QStringLiteral("SyncContacts"));
  TCDAddressbook Book;
  const CloudCollections::TOpenedCollection Opened =
    OpenBook(FThreadManager, Book, [this](const QString& Line) { LogAdd(Line); });
  TSyncInfoList Records(*DB, Profile.FSyncType);
  Records.Load(FThreadManager.idDevice(), CloudContacts::SyncInfoDatabase);
  // The latest contact change is read before the merge, so an edit made while the merge runs is
  // not in the value the gate gets.
  FGate = std::make_unique<CloudCollections::TCollectionGate>(Profile, QStringLiteral("AddressbookCTag"),
                                                               QStringLiteral("ContactLastSync"), Opened, Records.Count(),
                                                               CloudCollections::LatestContactChange(*DB, Account));
  const bool NewBook = FGate->NewCollection();
  // Set ahead of the gate's test, so that the groups' worker learns it even when the merge is
  // skipped.
  FNewBook = NewBook;
  if (FGate->Needed(CloudCollections::HasDeletedItems(*DB, itContact, Records, Account)))
  {
    TSyncInfoList FieldRecords(*DB, Profile.FSyncType);
    FieldRecords.Load(FThreadManager.idDevice(), CloudContFields::ContactsSyncInfoDatabase);
    const CloudContFields::TCardFieldIDs Fields(FieldRecords);
    TSyncInfoList GroupRecords(*DB, Profile.FSyncType);
    // For a new book the list stays empty: old group records pair cards of an earlier book, and a
    // card paired there would not be fetched as a contact.
    if (!NewBook)
      GroupRecords.Load(FThreadManager.idDevice(), CloudContGroups::SyncInfoDatabase);
    TCloudMergeSettings Settings = MergeSettings();
    Settings.ShowProgress = true;
    FToken = std::make_unique<CloudCollections::TSyncTokenKeeper>(Profile, QStringLiteral("AddressbookSyncToken"),
                                                                  Opened.URL);
    // The options are filled by position, so their order must follow the fields of
    // TContactsSyncOptions. Token is where the merge starts from, NewToken receives the one for
    // the next run.
    if (!CloudContacts::SyncContacts(*DB, Book, Records,
                                     {Account, NewBook, &Fields, &GroupRecords, &FLinks, &FSyncIDs, FToken->Token, &FToken->NewToken},
                                     Settings))
      return;
    // A cancelled merge has returned above, so neither the gate nor the token counts as passed
    // then.
    FGate->Passed();
    FToken->Passed();
  }
  else
    LogAdd(QStringLiteral("SyncContacts unchanged"));
  // The attachments follow their contacts' pairs, stored now; an attachment added to a contact
  // changes no card, so they are merged at every run.
  if (!SyncItemAttachments(*DB, itContact, QStringLiteral("ContAttachments"), Records))
    return;
  LogAdd(QStringLiteral("SyncContacts OK"));
}

TContGroupsSyncThread::TContGroupsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TContactsSyncThread& Contacts,
                                             TStoringCloudThread& Fields)
  : TBaseOwnCloudThread(Master, DB), FContacts(Contacts), FFields(Fields)
{
}

TContGroupsSyncThread::~TContGroupsSyncThread()
{
  wait();
}

void TContGroupsSyncThread::StoreParams(TThreadParam& Profile)
{
  if (FToken)
    FToken->Store(Profile);
}

void TContGroupsSyncThread::ExecuteSync()
{
  // Link workers of every kind wait for the contacts-stored event.
  const TStoredOnExit Signal(FThreadManager.ContStoredEvent(), [this] { FThreadManager.SetContStored(); });
  // The members are named by the contacts' pairs, which must be this run's, and the cards number
  // the user's own group fields by the group fields' pairs.
  if (!WaitEvent(FContacts.SyncDoneEvent()) || !WaitEvent(FFields.ItemsStoredEvent()))
    return;
  LogAdd(QStringLiteral("SyncContGroups"));
  TThreadParam& Profile = FThreadManager.ThreadParam();
  std::unique_ptr<TDB> DB = CreateDB();
  TCDAddressbook Book;
  const CloudCollections::TOpenedCollection Opened =
    OpenBook(FThreadManager, Book, [this](const QString& Line) { LogAdd(Line); });
  // Created tells only of this worker's own opening. When the contacts' worker has just made the
  // book, it can be found here with Created false, so the options below also ask
  // FContacts.NewBook().
  const bool NewBook = Opened.Created;
  FToken = std::make_unique<CloudCollections::TSyncTokenKeeper>(Profile, QStringLiteral("GroupsSyncToken"), Opened.URL);
  TSyncInfoList Records(*DB, Profile.FSyncType);
  Records.Load(FThreadManager.idDevice(), CloudContGroups::SyncInfoDatabase);
  TSyncInfoList ContactRecords(*DB, Profile.FSyncType);
  // Loaded even for a new book, unlike the group records in the contacts' run: the contacts' merge
  // is done, and its pairs are what names the members.
  ContactRecords.Load(FThreadManager.idDevice(), CloudContacts::SyncInfoDatabase);
  TSyncInfoList FieldRecords(*DB, Profile.FSyncType);
  FieldRecords.Load(FThreadManager.idDevice(), CloudContFields::GroupsSyncInfoDatabase);
  const CloudContFields::TCardFieldIDs Fields(FieldRecords);
  TWDLinkList* Links = FContacts.Links();
  const CloudContacts::TContactsSyncOptions Options{
    Account, NewBook || FContacts.NewBook(), &Fields, &ContactRecords, Links, &FContacts.SyncIDs(), FToken->Token, &FToken->NewToken};
  if (!CloudContGroups::SyncContGroups(*DB, Book, Records, Options, MergeSettings()))
    return;
  FToken->Passed();
  // Set now and not left to Signal: ItemLinks is destroyed before Signal, so a link worker waiting
  // for the event would not get it in time.
  FThreadManager.SetContStored();
  // The links go up naming the cloud's ids and those that came down this vault's, beside the
  // attachments.
  TWebDAVCloudStore LinksStore(FThreadManager.Run());
  // Declared outside the block, so that both threads run on beside the attachments, and after DB
  // and LinksStore, so that they are destroyed before them.
  std::unique_ptr<TWDLinksSyncThread> LinksWrite;
  std::unique_ptr<TLinksSyncThread> ItemLinks;
  if (Links)
  {
    LinksWrite = std::make_unique<TWDLinksSyncThread>(FThreadManager, *DB, LinksStore, false,
                                                      QString::fromLatin1(ContLinksFile), DB->DatabaseName(), *Links);
    LinksWrite->Start();
    // The list holds the ids of both kinds by now, as the contacts' and the groups' merges were
    // given the same one.
    ItemLinks = std::make_unique<TLinksSyncThread>(FThreadManager, *DB, FContacts.SyncIDs());
    ItemLinks->Start();
  }
  if (!SyncItemAttachments(*DB, itContGroup, QStringLiteral("ContGroupAttachments"), Records))
    return;
  LogAdd(QStringLiteral("SyncContGroups OK"));
}
