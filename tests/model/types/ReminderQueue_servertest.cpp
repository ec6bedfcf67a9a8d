/*
 * Runs a reminder queue on a vault served by a Firebird server and has a separate isql process
 * insert a reminder that is already due. The queue must find it through the database event the
 * vault posts, since its own next look comes too late for the time limit. The test first waits for
 * the queue's first look, then inserts the row, then waits for it to be due.
 */
#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/Reminder.h"
#include "model/types/ReminderQueue.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

// A vault shared through a Firebird server: a reminder another process stores comes due as soon
// as the vault tells of it, not at the queue's next look.
namespace
{
class ReminderQueueServerTest : public TFirebirdServerSuite
{
protected:
  // The base class prepares the server first; the new vault is then served from it and the login
  // is set that Database.Open needs later.
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    ASSERT_TRUE(InitLang());
    FRemote = ServedNewVault(FDir);
    Params::Logins.ServerUser = "SYSDBA";
    Params::Logins.ServerPassword = TFirebirdServer::SYSDBAPassword;
  }

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccessState;
  // The clock stands at 10:00 throughout, between the inserted reminder's 09:59 and the stored
  // one's 10:20.
  TTestClock FClock{QDateTime(QDate(2021, 6, 21), QTime(10, 0))};
  TempDir FDir;
  QString FRemote;
};
}

TEST_F(ReminderQueueServerTest, AReminderAnotherProcessStoresDueNowComesDueOnTheVaultsEvent)
{
  TDatabase Database;
  QString Name = FRemote;
  ASSERT_TRUE(Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
  TTaskList Events(Database);
  TTask* Event = Events.AddNew();
  Event->SetStartTime(EncodeDateTime(2021, 6, 21, 10, 30, 0, 0));
  Event->SetEndTime(EncodeDateTime(2021, 6, 21, 11, 0, 0, 0));
  Event->SetTitle("Review");
  // Not yet due at 10:00. It gives the queue a next time, by which the test can tell that the
  // first look is over.
  Event->GetReminders().AddNew()->SetTime(EncodeDateTime(2021, 6, 21, 10, 20, 0, 0));
  Event->Store(false);

  TReminderQueue Queue(Database);
  Queue.Start();
  std::unique_ptr<TDB> Writer = CreateDB(Database);
  ArmEventAlerts(Database, *Writer);
  Writer.reset();
  // The first look found the reminder at 10:20; the next look by the clock is 30 seconds away.
  ASSERT_TRUE(WaitUntil([&] { return Queue.NextTime() == EncodeDateTime(2021, 6, 21, 10, 20, 0, 0); }, 5000));

  // The row is written by plain SQL, so its id has to be made here; it also identifies the
  // reminder in the queue afterwards.
  const int64_t idReminder = CreateID(itTask);
  const TToolRun Done = IsqlAsSYSDBA(
    FRemote, QString("insert into ReminderEditView (idReminder,idTask,ShowTime,SoundType,MessageType) "
                     "values (%1,%2,'2021-06-21 09:59:00',0,1);")
               .arg(idReminder)
               .arg(Event->GetidItem()));
  ASSERT_EQ(Done.ExitCode, 0) << Done.Output.toStdString();
  // Ten seconds at most, well under the 30 to the next look by the clock, so reaching one due
  // reminder shows that the event brought it.
  ASSERT_TRUE(WaitUntil([&] { return Queue.Due().size() == 1; }, 10000));
  EXPECT_EQ(Queue.Due().front().idReminder, idReminder);
  EXPECT_EQ(Queue.Due().front().Title, "Review");
  Queue.Stop();
}
