#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/core/ItemType.h"
#include "foundation/core/ManualResetEvent.h"
#include "sync/cloud/CloudCollections.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/CollectionFolders.h"
#include "sync/threads/SynchrThread.h"

class ICloudStore;
class TWDLinkList;
namespace CloudLinks
{
struct TRunLinks;
}
namespace CloudEvents
{
struct TEventsSyncOptions;
}
namespace CloudFolders
{
class TCollectionsGate;
}

class TBaseOwnCloudThread;
class TLog;
class TCloudLockList;
class TCloudSums;
class TCDCalendar;
class TSyncInfoList;
class TThreadParam;
class TThreadParamList;

// The questions a cloud run asks the user. They run on the main thread (the run hands them over
// and waits); the program installs its dialogs, tests their answers.
class ICloudSyncPrompts
{
public:
  virtual ~ICloudSyncPrompts() = default;
  // The login of the profile Title: false when cancelled; Remember stores the profile.
  virtual bool InputLogin(const QString& Title, QString& Login, QString& Password, bool& Remember) = 0;
  // The password the cloud's encrypted files were written with: false when cancelled.
  virtual bool InputOldEncrPass(QString& Password) = 0;
  // Language text 4271: true for OK (send this vault's passwords anew).
  virtual bool WrongPassword() = 0;
  // Language text 4349: true carries out Count deletions of the Total items of a kind (Noun)
  // this vault shares with the cloud.
  virtual bool ConfirmDeletions(const QString& Noun, int Count, int Total) = 0;
  // Language text 4365 (InCloud false: the cloud deleted the calendar or list Name, and it
  // goes here with its Count items) or 4366 (deleted here: it goes in the cloud with them).
  virtual bool ConfirmFolderDeletion(const QString& Name, int Count, bool InCloud) = 0;
  // Language text 4352 for the folder's Address: true syncs over plain http from now on.
  virtual bool ConfirmPlainHttp(const QString& Address) = 0;
  // The conflicts of the run of profile Title, once it ended: shown to the user without waiting.
  virtual void ShowConflicts(const QString& Title, const std::vector<TCloudChange>& Conflicts) = 0;
};
// Installed by the program; none: a run that needs the user ends as if the user cancelled.
void SetCloudSyncPrompts(std::shared_ptr<ICloudSyncPrompts> Prompts);

// One run of a cloud profile (the user's own WebDAV server or the maker's service): finds the
// cloud folder, checks the access (asking for the login when it is refused, making the folder
// when it is missing), starts a worker per kind of data, waits for them and stores the profile.
// The workers stop together on the run's cancel event, which the first error, a refused login
// or Terminate signals.
class TOwnCloudSyncThread : public TBaseSynchrThread
{
public:
  TOwnCloudSyncThread(int32_t idThread, TDB* DB, bool Scheduled);
  ~TOwnCloudSyncThread() override;

  // Also signals the run's cancel event and withdraws a question that waits for the user.
  void Terminate() override;
  // The run's status record, its steps, positions and ends the sums of its workers' records.
  TStatus* GetStatus() override;
  // Once the run ended: its counts (language text 4354).
  QString FinishedText() override;

  // For the workers.
  TCloudRun& Run() { return FRun; }
  TManualResetEvent& SyncCancelEvent() { return FSyncCancelEvent; }
  TThreadParam& ThreadParam() const { return *FThreadParam; }
  int32_t idDevice() const { return FidThread; }
  QString WDBaseURL() const { return FWDBaseURL; }
  // The profile syncs items of Type.
  bool Syncs(TItemType Type) const;
  // The run has a worker for the profile's events.
  bool CarriesEvents() const;
  // The run has a worker for the profile's to-dos.
  bool CarriesToDos() const;
  // Signalled once the password family's entries and groups are stored, or their merge was
  // skipped or ended (then without records): the link workers of every kind wait for it.
  TManualResetEvent& PassStoredEvent() { return FPassStored.Event; }
  void SetPassStored(const TSyncInfoList* Entries, const TSyncInfoList* Groups);
  // The records of the run's entries (or groups); null before the event or when skipped.
  const TSyncInfoList* PassSyncInfo(bool Groups);
  // The same for notes and their tabs.
  TManualResetEvent& NotesStoredEvent() { return FNotesStored.Event; }
  void SetNotesStored(const TSyncInfoList* Notes, const TSyncInfoList* Tabs);
  const TSyncInfoList* NotesSyncInfo(bool Tabs);
  // Signalled once the contacts and their groups are stored, or their merge ended: their
  // records are then the vault's.
  TManualResetEvent& ContStoredEvent() { return FContStored.Event; }
  void SetContStored() { SetStored(FContStored, nullptr, nullptr); }
  // The same for the events, and for the to-dos; the to-dos' worker waits for the events' (who
  // prepare the collection).
  TManualResetEvent& TasksStoredEvent() { return FTasksStored.Event; }
  void SetTasksStored() { SetStored(FTasksStored, nullptr, nullptr); }
  TManualResetEvent& ToDosStoredEvent() { return FToDosStored.Event; }
  void SetToDosStored() { SetStored(FToDosStored, nullptr, nullptr); }
  // The first error of the run wins; it cancels the run.
  void WorkerError(const QString& Text);
  void LogAdd(const QString& Text);
  // The wrong-password handler of every client of the run: one question at a time, whose
  // answer the other workers reuse.
  void OnWrongEncryptionPassword(TWebDAV* Sender, bool& Cancel);
  QString OldEncrPass();
  bool CancelOldEncrPass();
  // A worker's progress in Sender's batch, Current of Total (a transferred WebDAV object counts
  // as 1 of 1). A Current below the last one of the same Sender starts a new batch, the old
  // one counting as done. The run's status text counts the items done over all batches.
  void OnProgress(const void* Sender, int32_t Current, int32_t Total);

  // What the run's workers did, item by item (any thread): counted for the run's end, written
  // to the run's log, conflicts kept for the list the user is shown.
  void Change(const TCloudChange& Change);
  // The counts of the run so far and its conflicts.
  struct TTotals
  {
    int Added = 0;
    int Changed = 0;
    int Deleted = 0;
    int Conflicts = 0;
    int Failed = 0;
  };
  TTotals Totals();
  std::vector<TCloudChange> Conflicts();
  // Asks the user before many deletions (false without prompts or when the run stops).
  bool ConfirmDeletions(const QString& Noun, int Count, int Total);
  bool ConfirmFolderDeletion(const QString& Name, int Count, bool InCloud);

  // Receives the run's log lines (any thread).
  static void SetLogHandler(std::function<void(const QString& Line)> Handler);

  // Registers the run for stOwnCloud and stZELKCloud with the thread list.
  static void Register();

protected:
  void ExecuteSync() override;
  void OnError() override;

private:
  // The run's status text (its entry's and its hint), from any thread.
  void RunText(const QString& Text);
  bool AskLogin();
  // A profile on plain http to another computer is run only once the user accepted that.
  void CheckPlainHttp();
  void CheckAccess();
  // A server whose certificate does not verify: the user is asked once, by its fingerprint,
  // whether to trust it. Yes: the run pins its key and the profile keeps it (TrustedKeyParam)
  // for the runs after; answers whether the user trusted it.
  bool TrustCertificate();
  // The names of the profile's ticked kinds that no worker of the run syncs, joined; empty when
  // the run carries every one.
  QString KindsNotCarried() const;
  // Frees the workers (each waits for its thread) outside the lock GetStatus takes.
  void ClearWorkers();

  std::unique_ptr<TDB> FDB;
  std::unique_ptr<TThreadParamList> FParams;
  TThreadParam* FThreadParam = nullptr;
  QString FWDBaseURL;
  TCloudRun FRun;
  std::unique_ptr<TCloudSums> FSums;
  std::unique_ptr<TCloudLockList> FLocks;
  TManualResetEvent FSyncCancelEvent;
  // The records a family's worker stored: its first kind's and its second's (entries and
  // groups, notes and tabs), once its event is set.
  struct TStoredRecords
  {
    TManualResetEvent Event;
    const TSyncInfoList* Records[2] = {};
  };
  void SetStored(TStoredRecords& Family, const TSyncInfoList* First, const TSyncInfoList* Second);
  const TSyncInfoList* StoredRecords(const TStoredRecords& Family, bool Second);
  TStoredRecords FPassStored;
  TStoredRecords FNotesStored;
  TStoredRecords FContStored;
  TStoredRecords FTasksStored;
  TStoredRecords FToDosStored;
  std::mutex FLock;  // the run's error and the old-password answer
  std::mutex FInpOldEncrPassLock;  // one password question at a time
  QString FOldEncrPass;
  bool FCancelOldEncrPass = false;
  std::mutex FThreadsLock;  // the worker list, which GetStatus reads from other threads
  std::vector<std::unique_ptr<TBaseOwnCloudThread>> FWorkers;
  struct TProgressInfo
  {
    const void* Item;
    int32_t Current;
    int32_t Total;
  };
  std::mutex FProgressLock;
  std::vector<TProgressInfo> FProgressInfoList;
  std::mutex FChangesLock;
  TTotals FTotals;
  std::mutex FRunLogLock;
  std::unique_ptr<TLog> FRunLog;  // closed (and zipped) with the run object
  std::vector<TCloudChange> FConflicts;
  QString FFirstFailure;
};

// However a family's worker ends, the workers that wait for its stored event go on: Set runs
// when this goes, unless the event is set already.
class TStoredOnExit
{
public:
  TStoredOnExit(TManualResetEvent& Event, std::function<void()> Set) : FEvent(Event), FSet(std::move(Set)) {}
  ~TStoredOnExit()
  {
    if (!FEvent.IsSet())
      FSet();
  }
  TStoredOnExit(const TStoredOnExit&) = delete;
  TStoredOnExit& operator=(const TStoredOnExit&) = delete;

private:
  TManualResetEvent& FEvent;
  std::function<void()> FSet;
};

// The base of a cloud run's workers: each runs on its own thread with its own connection,
// signals its done event whatever the outcome, and hands its first error to the master, which
// cancels the other workers.
class TBaseOwnCloudThread : public TBaseSynchrThread
{
public:
  explicit TBaseOwnCloudThread(TOwnCloudSyncThread& Master, TDB& DB);
  ~TBaseOwnCloudThread() override;

  TManualResetEvent& SyncDoneEvent() { return FSyncDoneEvent; }
  // The run is cancelled (by the master's event or this worker's status).
  bool StatusCancel() const;
  // Waits for Event or the run's cancel: true only when Event ended it and no error is known.
  bool WaitEvent(TManualResetEvent& Event);
  void LogAdd(const QString& Text) { FThreadManager.LogAdd(Text); }

  // Once every worker of the run ended, before the profile is stored: what the worker keeps in
  // the profile for the next run.
  virtual void StoreParams(TThreadParam&) {}

protected:
  void run() override;
  void OnError() override;
  TCloudMergeSettings MergeSettings();
  // Runs one kind's merge (Sync answers whether it ran to its end); a store that raced another
  // vault's (412) reads the file again and merges anew, at most three times, then fails the run
  // naming File.
  bool WithRetries(const QString& File, const std::function<bool()>& Sync);
  // The attachments of the items of ParentType (of the account idAccount; 0: any) whose pairs
  // Records holds, stored before: Folder and Folder + ".csv" of the cloud folder, with retries.
  // Answers whether it ran to its end.
  bool SyncItemAttachments(TDB& DB, TItemType ParentType, const QString& Folder, TSyncInfoList& Records,
                           int32_t idAccount = 0);
  // Root signed in to the profile's CalDAV service and pointed at the one collection of its
  // events and to-dos, found or made.
  CloudCollections::TOpenedCollection OpenCalendar(TCDCalendar& Root);
  // Client signed in to the profile's CalDAV service at URL (none: the service's own address).
  void SignIn(TCDCalendar& Client, const QString& URL = {});
  // The profile maps calendars and to-do lists to collections of their own ("SyncCalendars" is
  // "1"); their account is the profile's.
  bool CollectionMode() const;

  // A kind of items whose folders (calendars, to-do lists) are collections of their own.
  struct TFolderKind
  {
    // The account's folders, and the partitions of the folders' and the items' records.
    CloudFolders::TCollectionFolders* Folders = nullptr;
    int32_t FolderRecords = 0;
    int32_t ItemRecords = 0;
    // Collections holding events, else to-dos.
    bool Events = true;
    TItemType ItemType = itTask;
    // Keeps the collections' CTags and the latest local change over runs.
    CloudFolders::TCollectionsGate* Gate = nullptr;
    // The account's live items with their folder: two columns, item id and folder id.
    QString FolderOfSQL;
    // The latest change of the live items of a folder (:P0).
    QString FolderChangedSQL;
    // Puts an item (:P1) into a folder (:P0), with whatever travels with it.
    QString SetFolderSQL;
    // One folder's items merged with its collection (Client, signed in at the pair's address)
    // through Records, that collection's records; false when cancelled.
    std::function<bool(const CloudFolders::TPairedCollection& Pair, TCDCalendar& Client, TSyncInfoList& Records,
                       const TCloudMergeSettings& Settings)>
      Merge;
  };
  // Collection mode: the account's folders merged with the collections, the items another side
  // moved between them followed, then the items of each folder whose collection or items changed
  // since the last run with its collection. False when cancelled.
  bool SyncFolderCollections(TDB& DB, const TFolderKind& Kind);

  TOwnCloudSyncThread& FThreadManager;
  TManualResetEvent FSyncDoneEvent;
};

// Every run merges the templates (Templates.csv).
class TTemplatesSyncThread : public TBaseOwnCloudThread
{
public:
  using TBaseOwnCloudThread::TBaseOwnCloudThread;

protected:
  void ExecuteSync() override;
};

// A worker whose kind others name: it signals ItemsStoredEvent once its items are stored.
class TStoringCloudThread : public TBaseOwnCloudThread
{
public:
  using TBaseOwnCloudThread::TBaseOwnCloudThread;

  TManualResetEvent& ItemsStoredEvent() { return FItemsStoredEvent; }

protected:
  TManualResetEvent FItemsStoredEvent;
};

// With password entries or to-dos, their field definitions (PassFields.csv, TaskFields.csv);
// the items name fields by their remote ids.
class TFieldsSyncThread : public TStoringCloudThread
{
public:
  TFieldsSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TItemType ItemType);
  // Waits for the run: a worker that starts one as its helper may end first.
  ~TFieldsSyncThread() override;

protected:
  void ExecuteSync() override;

private:
  TItemType FItemType;
};

// With events or to-dos, the categories (Categories.csv), which they name.
class TCategoriesSyncThread : public TStoringCloudThread
{
public:
  using TStoringCloudThread::TStoringCloudThread;

protected:
  void ExecuteSync() override;
};

// With events: the events of the cloud's CalDAV collection "Brackenfold" (found or made), once
// the categories they name are stored. A run whose collection and local events are as the last
// run left them lists nothing. The CTag read with the collection and the latest change the run
// saw are kept in the profile.
class TTasksSyncThread : public TBaseOwnCloudThread
{
public:
  TTasksSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TStoringCloudThread* Categories);
  ~TTasksSyncThread() override;
  void StoreParams(TThreadParam& Profile) override;

protected:
  void ExecuteSync() override;

private:
  // A side of the profile's date window in whole days ("DateRangeFrom", "DateRangeTo").
  static int32_t WindowDays(const TThreadParam& Profile, const QString& Key);
  // The events' merge with the collection Root stands at; false when cancelled.
  bool SyncEvents(TDB& DB, TCDCalendar& Root, TSyncInfoList& Records, int32_t Account, bool NewCollection,
                  const QString& URL, const CloudLinks::TRunLinks& Links);
  // Collection mode: the account's calendars with the collections, and each one's events.
  bool SyncCalendarCollections(TDB& DB, int32_t Account, const CloudLinks::TRunLinks& Links);
  CloudEvents::TEventsSyncOptions EventOptions(int32_t Account, bool NewCollection);

  TStoringCloudThread* FCategories;
  std::unique_ptr<CloudCollections::TCollectionGate> FGate;
  std::unique_ptr<CloudCollections::TSyncTokenKeeper> FToken;
  std::unique_ptr<CloudFolders::TCollectionsGate> FCollectionsGate;
};

// With notes or password entries, the note icons (NoteIcons.csv and NoteIcons/), which the
// entries name.
class TNoteIconsSyncThread : public TStoringCloudThread
{
public:
  using TStoringCloudThread::TStoringCloudThread;

protected:
  void ExecuteSync() override;
};

// With password entries: the entries (PassEntries.csv) once the field definitions and the note
// icons are stored, then their groups (PassGroups.csv), which signal the master's pass-stored
// event, their links (PassLinks.csv, read beside the merge, written and mapped after it by
// link workers) and their attachments (PassAttachments.csv and PassAttachments/), unless the
// profile keeps those out of the cloud (its value "PassAttachments" is "0").
class TPassEntriesSyncThread : public TBaseOwnCloudThread
{
public:
  TPassEntriesSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TBaseOwnCloudThread* Fields,
                         TBaseOwnCloudThread* Icons);
  ~TPassEntriesSyncThread() override;

protected:
  void ExecuteSync() override;

private:
  // The merge proper, between the start and the end of the link workers.
  void SyncEntriesAndGroups(TDB& DB, TWDLinkList& Links, QStringList& SyncIDs, ICloudStore& LinksStore);

  TBaseOwnCloudThread* FFields;
  TBaseOwnCloudThread* FIcons;
  // The records the link workers map through; they live as long as the worker.
  std::unique_ptr<TSyncInfoList> FEntries;
  std::unique_ptr<TSyncInfoList> FGroups;
};
