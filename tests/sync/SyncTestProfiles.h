/*
 * Creates one sync profile in the given database and returns the id read after the store; Run and
 * RunEvery stay 0 unless the caller passes them.
 */
#pragma once

#include <QString>
#include <cstdint>

#include "foundation/db/DB.h"
#include "model/items/ThreadParam.h"

namespace ZelkTest
{
// Stores a new sync profile and answers its id.
inline int32_t AddSyncProfile(TDB& DB, TSyncType SyncType, const QString& Name, TThreadRuns Run = 0, int RunEvery = 0)
{
  TThreadParamList list(DB);
  TThreadParam* param = list.AddNew();
  param->SetSyncType(SyncType);
  param->SetName(Name);
  param->SetRun(Run);
  param->SetRunEvery(RunEvery);
  list.Store(false);
  return param->FidThreadParam;
}
}
