#pragma once

#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "foundation/db/DB.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

// The fixture of the event tests: a vault of its own (plain unless the test asks), the clock at
// 15 June 2021 9:41, and small readers of what the vault holds.
class EventTest : public ::testing::Test
{
protected:
  explicit EventTest(ZelkTest::TVaultKind Kind = ZelkTest::TVaultKind::Plain) : Vault(Kind) {}

  TDB& DB() { return Vault.DB(); }
  static TDateTime Day(int Y, int M, int D, int H = 0, int Min = 0) { return EncodeDateTime(Y, M, D, H, Min, 0, 0); }
  // The first column of the first row as an integer.
  int64_t Number(const QString& SQLText) { return DB().ReadFieldAsInt64(SQLText); }
  // A new stored event of the list.
  TTask* StoreEvent(TTaskList& List, TDateTime Start, TDateTime End, const QString& Title = QStringLiteral("Event"))
  {
    TTask* Task = List.AddNew();
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    Task->SetTitle(Title);
    Task->Store(false);
    return Task;
  }
  // A stored series of Count occurrences from Monday 21 June 2021, 10:00-11:00.
  TTask* StoreSeries(TTaskList& List, TRepeatType Type, int Count)
  {
    TTask* Master = StoreEvent(List, Day(2021, 6, 21, 10), Day(2021, 6, 21, 11), QStringLiteral("Series"));
    TTaskRepeatInfo& Rule = Master->GetRepeatInfo();
    Rule.SetStartDate(Master->FStartTime);
    Rule.SetRepeatType(Type);
    Rule.SetOccurCount(Count);
    Regenerate(*Master);
    return Master;
  }
  // Writes the series from its rule, then the master, in one transaction.
  void Regenerate(TTask& Master)
  {
    DB().StartTransaction(1);
    Master.GetRepeatInfo().Store(true);
    Master.Store(true);
    DB().CommitTransaction(1);
  }

  TScopedAccessState AccessState;
  ZelkTest::TTestClock Clock;
  ZelkTest::TModelTestVault Vault;
};
