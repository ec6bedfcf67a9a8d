#pragma once

#include "foundation/db/DBThread.h"
#include "foundation/db/Database.h"

// Makes one scheduled backup of the database (TDatabase::Backup) on a thread of its own; it
// records itself in the database's FBackupThread while it runs and clears that at its end,
// also after an error.
class TBackupThread : public TDBThread
{
public:
  TBackupThread(TDatabase* DB, TDatabase::TBackupJob Job);

protected:
  void Execute() override;

private:
  TDatabase::TBackupJob FJob;
};

// Checks the closed database with the validation service and stores the outcome in the
// database's FValidateResult and FValidateReport, then clears FValidateThreadRun.
class TValidateThread : public TDBThread
{
public:
  explicit TValidateThread(TDatabase* DB);

protected:
  void Execute() override;
};
