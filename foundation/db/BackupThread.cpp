/*
 * Runs a database's backup or validation on a worker thread, leaving progress and outcome in the
 * database's own fields.
 */
#include "foundation/db/BackupThread.h"

#include "foundation/core/Status.h"

TBackupThread::TBackupThread(TDatabase* DB, TDatabase::TBackupJob Job) : TDBThread(DB), FJob(std::move(Job))
{
  // Set at construction, so the database already shows a backup before Execute begins.
  DB->FBackupThread = this;
}

void TBackupThread::Execute()
{
  auto* DB = static_cast<TDatabase*>(FDB);
  DB->FBackupStatusID = CurrentStatusThreadID();
  try
  {
    DB->Backup(FJob);
  }
  catch (...)
  {
    // Reset before the rethrow, which skips the lines below.
    DB->FBackupStatusID = 0;
    DB->FBackupThread = nullptr;
    throw;
  }
  DB->FBackupStatusID = 0;
  DB->FBackupThread = nullptr;
}

TValidateThread::TValidateThread(TDatabase* DB) : TDBThread(DB)
{
}

void TValidateThread::Execute()
{
  auto* DB = static_cast<TDatabase*>(FDB);
  // The main thread waits for the flag: it is cleared on every path.
  try
  {
    DB->FValidateResult = DB->Validate(TDatabase::ValidateCheck, &DB->FValidateReport, &DB->FValidateRan);
  }
  catch (const std::exception& E)
  {
    DB->FValidateResult = false;
    DB->FValidateReport = QString::fromUtf8(E.what());
  }
  // Cleared last, so the waiting thread finds result and report already stored.
  DB->FValidateThreadRun = false;
}
