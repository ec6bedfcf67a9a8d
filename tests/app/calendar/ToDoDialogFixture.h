/*
 * Gives the to-do editor tests a vault, ways to store and open a to-do, and a look at the row that
 * results. SetUp prepares settings and the dialog's static state before the vault opens, and
 * TearDown removes the windows before it closes. StoreToDo returns an id to pass to Open, which
 * goes through EditToDo, while OpenNew builds the dialog itself from a set of options. StoredCount
 * then reads the table, independent of any window.
 */
#pragma once

#include "app/calendar/ToDoDialog.h"

#include "CalendarEditorFixture.h"
#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/calendar/AssigneeFrame2.h"
#include "app/calendar/CalendarModule.h"
#include "app/calendar/ToDoModule.h"
#include "app/shell/MainForm.h"
#include "controls/CheckDateEdit.h"
#include "controls/MyTimeCombo.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/LangTexts.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateUtils.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The to-do editor on the main window of a new vault, to-dos and contacts offered, at 10:03 on
// Wednesday 4 March 2026.
namespace
{
constexpr int ToDoSaveChangesText = 17140;
constexpr int ToDoDeleteForGoodText = 17141;
constexpr int ToDoRowInUseText = 17142;

// A time box set to none counts as midnight, so a date without a time and the same date at 00:00
// give equal results.
inline QDateTime Shown(const TCheckDateEdit* date, const TMyTimeCombo* time)
{
  return QDateTime(date->date(), time->IsNone() ? QTime(0, 0) : time->Time().ToQDateTime().time());
}

class ToDoDialogTest : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    SetUpSettings();
    Params::Options.EnabledModules[Params::mToDo] = true;
    Params::Options.EnabledModules[Params::mContacts] = true;
    // These three are static and outlive a window; without the reset a test would start with what
    // the one before it left.
    TToDoDialog::KeptBounds = TKeptBounds();
    TToDoDialog::MoreOptionsOpen = false;
    TToDoDialog::LastRepeatEndType = 0;
    OpenVault("todos.zelk", [](TMainForm& form) { InstallToDoModule(form); });
  }

  void TearDown() override
  {
    DeleteWindowsOf<TToDoDialog>();
    FForm->DBClose(true);
  }

  // A stored to-do; start and due none unless given (a due without a time of day is a whole
  // day), reminderAt none unless given.
  int64_t StoreToDo(TDateTime start = TDateTime(), TDateTime due = TDateTime(), TDateTime reminderAt = TDateTime(),
                    int32_t idList = 0, int64_t idParent = 0)
  {
    TToDoList toDos(DB());
    TToDo* toDo = toDos.AddNew();
    toDo->SetTitle("Plan");
    // An id of 0 means not given and leaves the list, or below it the parent, as AddNew set it.
    if (idList)
      toDo->SetidList(idList);
    if (idParent)
      toDo->SetidParent(idParent);
    toDo->SetStartTime(start);
    if (!due.IsNone())
      toDo->SetDueDate(due);
    if (!reminderAt.IsNone())
      toDo->GetReminders().AddNew()->SetTime(reminderAt);
    toDo->Store(false);
    return toDo->GetidItem();
  }
  // The window can delete itself when it closes, so a test that closes it should hold the result
  // in a QPointer.
  TToDoDialog* Open(int64_t id, TDateTime start = TDateTime(), TDateTime end = TDateTime())
  {
    TToDoDialog* dialog = EditToDo(*FForm, id, start, end, nullptr, false);
    Settle();
    return dialog;
  }
  TToDoDialog* OpenNew(const TToDoDialogOpen& open)
  {
    auto* dialog = new TToDoDialog(*FForm, open);
    dialog->Show();
    Settle();
    return dialog;
  }
  // The to-do's row as the vault holds it: -1 for none.
  int StoredCount(int64_t id, bool trashed = false)
  {
    // Status is 1 for a trashed to-do and 0 otherwise. With trashed left false, a to-do in the
    // trash therefore counts 0, the same as one deleted for good.
    return DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from ToDos where idToDo=:P0 and Status=%1").arg(trashed ? 1 : 0), id);
  }
};
}  // namespace
