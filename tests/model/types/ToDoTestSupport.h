#pragma once

#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

// The fixture of the to-do tests: a vault of its own, the clock at Tuesday 15 June 2021 9:41,
// the to-do options as a test sets them (back to the program's afterwards), and small readers
// of what the vault holds.
class ToDoTest : public ::testing::Test
{
protected:
  ~ToDoTest() override
  {
    TToDoOptions::CompletionRollUp = RollUp;
    TToDoOptions::DeleteCompletedDays = Days;
  }

  TDB& DB() { return Vault.DB(); }
  static TDateTime Day(int Y, int M, int D, int H = 0, int Min = 0) { return EncodeDateTime(Y, M, D, H, Min, 0, 0); }
  int64_t Number(const QString& SQLText) { return DB().ReadFieldAsInt64(SQLText); }
  TDateTime StoredTime(const QString& Column, int64_t idToDo)
  {
    return DB().ReadFieldAsDateTime(QString("select %1 from ToDoEditView where idToDo=:P0").arg(Column), idToDo);
  }
  // A new stored to-do of the list with that title, under Parent when given.
  TToDo* StoreToDo(TToDoList& List, const QString& Title, int64_t Parent = 0)
  {
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle(Title);
    ToDo->SetidParent(Parent);
    ToDo->Store(false);
    return ToDo;
  }

  const bool RollUp = TToDoOptions::CompletionRollUp;
  const int Days = TToDoOptions::DeleteCompletedDays;
  TScopedAccessState AccessState;
  ZelkTest::TTestClock Clock;
  ZelkTest::TTestLanguage Language{1926};
  ZelkTest::TModelTestVault Vault;
};
