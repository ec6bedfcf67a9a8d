#pragma once

#include <memory>

#include "sync/cloud/OwnCloudSyncThread.h"

class TSyncInfoList;

// With notes: the note trees (NoteTrees.csv), which the notes name. Started by the notes
// worker; its records and the cloud's default tree are read once its run ended.
class TNoteTreesSyncThread : public TBaseOwnCloudThread
{
public:
  TNoteTreesSyncThread(TOwnCloudSyncThread& Master, TDB& DB);
  ~TNoteTreesSyncThread() override;

  const TSyncInfoList* SyncInfo() const { return FSyncInfo.get(); }
  // The remote id of the account's default tree after the run, where notes of trees without a
  // pair go in the cloud; 0 when it has none.
  int32_t DefaultCDidTree() const { return FDefaultCDidTree; }

protected:
  void ExecuteSync() override;

private:
  std::unique_ptr<TDB> FDB;
  std::unique_ptr<TSyncInfoList> FSyncInfo;
  int32_t FDefaultCDidTree = 0;
};

// With notes: the trees, then the notes (Notes.csv) once the note icons are stored, then their
// tabs (NoteTabs.csv and the bodies in Notes/), which signal the master's notes-stored event;
// their links (NoteLinks.csv, read beside the merge, written and mapped after it by link
// workers) and their attachments (NoteAttachments.csv and NoteAttachments/).
class TNotesSyncThread : public TBaseOwnCloudThread
{
public:
  TNotesSyncThread(TOwnCloudSyncThread& Master, TDB& DB, TBaseOwnCloudThread* Icons);
  ~TNotesSyncThread() override;

  // The tag of the bodies' folder this run left, for the next one ("" when it is to be listed).
  void StoreParams(TThreadParam& Profile) override;

protected:
  void ExecuteSync() override;

private:
  TBaseOwnCloudThread* FIcons;
  QString FFolderSeen;
  // The records the link workers map through; they live as long as the worker.
  std::unique_ptr<TSyncInfoList> FNotes;
  std::unique_ptr<TSyncInfoList> FTabSyncInfo;
};
