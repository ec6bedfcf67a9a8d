/*
 * Checks that the calendar's month view and its side panel's agenda follow writes committed by a
 * second program on a Firebird server. Each test stores events through the main window's own
 * database, shows the view, arms the event alerts and notes the view's load count. Only then does
 * it change rows through isql and wait for the expected titles. An unchanged load count is the
 * evidence of a merge, so the count has to be taken after arming and before the write.
 */
#include "app/calendar/TasksForm.h"
#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TasksSubForm.h"
#include "foundation/ui/NodeTree.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/calendar/CalendarModule.h"
#include "app/shell/MainForm.h"
#include "controls/planner/PlannerSource.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "model/types/Calendar.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

// The calendar's view on a vault the Firebird server serves, while another program writes its
// events: the view merges what changed in the days it shows without reading them all again.
namespace
{
class TasksFormServerTest : public TFirebirdServerSuite
{
protected:
  // The settings and the login are filled in before DBOpen, which gets only the vault's path. A
  // failed ASSERT here makes gtest skip the test body, but TearDown still runs.
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Options.EnabledModules[Params::mCalendar] = true;
    InstallTaskItemListMakers();
    FVault = ServedNewVault(FDir);
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallCalendarModule(*FForm);
    FForm->AppIdle();
    Params::Logins.ServerUser = "SYSDBA";
    Params::Logins.ServerPassword = TFirebirdServer::SYSDBAPassword;
    ASSERT_TRUE(FForm->DBOpen(FVault)) << FPrompt.Messages.join(" / ").toStdString();
  }
  void TearDown() override
  {
    // The form is still null when SetUp threw before creating it.
    if (FForm)
      FForm->DBClose(true);
  }
  TDB& DB() { return FForm->DB(); }
  int64_t AddEvent(const QString& Title, TDateTime Start, TDateTime End)
  {
    // The list is local to this call, so the id is read after Store and before the list goes away.
    TTaskList List(DB());
    TTask* Task = List.AddNew();
    Task->SetTitle(Title);
    Task->SetStartTime(Start);
    Task->SetEndTime(End);
    Task->Store(false);
    return Task->GetidItem();
  }
  static QStringList Titles(TTasksForm& Form)
  {
    QStringList Result;
    for (int I = 0; I < Form.Source().Count(); ++I)
      Result << Form.Source().Items(I)->Title();
    // Sorting makes the result independent of the source's order, so expected lists must be
    // written alphabetically.
    Result.sort();
    return Result;
  }
  // Runs the statements through isql as the other program, then commits.
  void WriteElsewhere(const QString& Statements)
  {
    // Other connections see the changes only once they are committed, hence the appended commit.
    // The ASSERT below leaves only this helper, so after a failed isql run the calling test still
    // goes on to its wait.
    const TToolRun Run = Isql(FVault, Statements + "\ncommit;\n", "SYSDBA", TFirebirdServer::SYSDBAPassword);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Output.toStdString();
  }

  TempDir FDir;
  QString FVault;
  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  TTestClock FClock{QDateTime(QDate(2026, 3, 4), QTime(10, 3))};
  TTestLanguage FLanguage;
  // Declared last and so destroyed first: the settings sandbox, prompt, clock and language outlive
  // the window that runs on them.
  std::unique_ptr<TMainForm> FForm;
};

TDateTime On(int Day, int Hour)
{
  return EncodeDateTime(2026, 3, Day, Hour, 0, 0, 0);
}
}  // namespace

TEST_F(TasksFormServerTest, EventsAnotherProgramStoresAreMergedIntoTheShownMonth)
{
  const int64_t Dentist = AddEvent("Dentist", On(4, 9), On(4, 10));
  const int64_t Gym = AddEvent("Gym", On(5, 18), On(5, 19));
  const int64_t Lunch = AddEvent("Lunch", On(6, 12), On(6, 13));
  AddEvent("Copy", On(9, 12), On(9, 13));
  // On() is fixed to March 2026, so the September event is encoded directly. It must be missing
  // from the first list of titles.
  const int64_t Far = AddEvent("Far away", EncodeDateTime(2026, 9, 1, 9, 0, 0, 0), EncodeDateTime(2026, 9, 1, 10, 0, 0, 0));
  FForm->SetViewMode(Params::mCalendar);
  auto* Form = qobject_cast<TTasksForm*>(FForm->ActiveForm());
  ASSERT_NE(Form, nullptr);
  FForm->show();
  Form->SetLayout(TTasksForm::lyMonth);
  Form->UpdateData();
  ASSERT_EQ(Titles(*Form), (QStringList{"Copy", "Dentist", "Gym", "Lunch"}));
  {
    // The block destroys the second connection before the load count is taken. The cast to a
    // reference throws if the database is of another type.
    std::unique_ptr<TDB> Writer = CreateDB(DB());
    ArmEventAlerts(dynamic_cast<TDatabase&>(DB()), *Writer);
  }
  const int Loads = Form->LoadCount();

  // One renamed and moved within the month, one deleted, one moved out of the month and one into it.
  WriteElsewhere(QStringLiteral("update Tasks set Title='Dentist moved', StartTime='2026-03-11 09:00', "
                                "EndTime='2026-03-11 10:00', LastChanged=current_timestamp where idTask=%1;\n"
                                "delete from Tasks where idTask=%2;\n"
                                "update Tasks set StartTime='2026-08-06 12:00', EndTime='2026-08-06 13:00', "
                                "LastChanged=current_timestamp where idTask=%3;\n"
                                "update Tasks set StartTime='2026-03-20 09:00', EndTime='2026-03-20 10:00', "
                                "LastChanged=current_timestamp where idTask=%4;\n")
                   .arg(Dentist)
                   .arg(Gym)
                   .arg(Lunch)
                   .arg(Far));
  // Gym is deleted and Lunch goes to 6 August, while Far away comes in on 20 March: four titles
  // become three.
  const QStringList Expected{"Copy", "Dentist moved", "Far away"};
  EXPECT_TRUE(WaitUntil([&] { return Titles(*Form) == Expected; }, 5000)) << Titles(*Form).join(",").toStdString();
  EXPECT_EQ(Form->LoadCount(), Loads) << "merged, not read again";
  // The merged items are whole events: the month's day of the moved one counts it.
  bool Found = false;
  for (int I = 0; I < Form->Source().Count(); ++I)
    if (Form->Source().Items(I)->Title() == "Dentist moved")
    {
      Found = true;
      EXPECT_EQ(Form->Source().Items(I)->StartTime().ToQDate(), QDate(2026, 3, 11));
    }
  // Without this, the loop would pass when no item had the new title.
  EXPECT_TRUE(Found);
}

TEST_F(TasksFormServerTest, TheSidePanelsAgendaMergesOnlyTheEventAnotherProgramChanged)
{
  const int64_t Dentist = AddEvent("Dentist", On(5, 9), On(5, 10));
  AddEvent("Gym", On(6, 18), On(6, 19));
  FForm->SetViewMode(Params::mCalendar);
  auto* Form = qobject_cast<TTasksForm*>(FForm->ActiveForm());
  ASSERT_NE(Form, nullptr);
  FForm->resize(1200, 800);
  FForm->show();
  Form->UpdateData();
  TTasksSubForm* Agenda = Form->SubCal->TasksFrm();
  // Nodes without a task are skipped. The titles stay in tree order, so the comparisons below
  // check the order too: the 5th before the 6th.
  const auto Rows = [Agenda] {
    QStringList Result;
    Agenda->Tree()->Model().ForEachNode([&](TTreeNode& Node) {
      if (TBaseTask* Task = Agenda->TaskOf(&Node))
        Result << Task->GetTitle();
    });
    return Result;
  };
  ASSERT_TRUE(WaitUntil([&] { return Rows() == QStringList({"Dentist", "Gym"}); }, 5000)) << Rows().join(",").toStdString();
  // Selects the last entry of the comma-separated list, so that there is a selection the merge
  // could lose.
  Agenda->SelectRecords(Agenda->GetDisplayed().split(u',').last());
  const QString Selected = Agenda->GetSelection(false);
  ASSERT_FALSE(Selected.isEmpty());
  {
    std::unique_ptr<TDB> Writer = CreateDB(DB());
    ArmEventAlerts(dynamic_cast<TDatabase&>(DB()), *Writer);
  }
  // Handles events already queued, so that a load they cause counts in the baseline and not
  // against the merge.
  QApplication::processEvents();
  const int Loads = Agenda->LoadCount();
  WriteElsewhere(QStringLiteral("update Tasks set Title='Dentist moved', LastChanged=current_timestamp where idTask=%1;\n")
                   .arg(Dentist));
  EXPECT_TRUE(WaitUntil([&] { return Rows() == QStringList({"Dentist moved", "Gym"}); }, 5000))
    << Rows().join(",").toStdString();
  EXPECT_EQ(Agenda->LoadCount(), Loads) << "merged, not read again";
  EXPECT_EQ(Agenda->GetSelection(false), Selected) << "the selection stays";
}
