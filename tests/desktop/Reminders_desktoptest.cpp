#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include <QDateTime>

// The reminders window in real time: it comes up on top when the program starts with a
// reminder already due and takes the next one as it comes; snoozed by keys, it stays away over a
// restart until the snooze ends; dismissed with Del, it never comes back.
namespace
{
class RemindersOnDesktop : public TVaultDesktop
{
protected:
  QString Vault() const { return DataFolder() + "test.zelk"; }
  // The reminders window among the program's windows; empty when it is not shown.
  TWindow RemindersWindow() const
  {
    for (const TWindow& window : VaultWindows())
      if (WindowName(window).startsWith("Reminders"))
        return window;
    return {};
  }
  int LoggedDue(int count) const { return VaultLog().count(QString("Reminders due %1").arg(count)); }
  QStringList Isql(const QString& query) const { return ZelkTest::IsqlRows(Vault(), query); }
};

TEST_F(RemindersOnDesktop, RemindersComeUpOnTimeAndSnoozeAndDismissLastOverRestarts)
{
  // Passwords (6) and the calendar (1).
  ASSERT_NO_FATAL_FAILURE(StartWithModules("16"));
  ASSERT_TRUE(EndVault());

  // An event (its id holds the kind, 3, in its top byte) with a reminder a minute past and one due 20 s from now, stored by another program
  // while the vault is closed.
  const QDateTime stored = QDateTime::currentDateTime();
  const ZelkTest::TToolRun made = ZelkTest::Isql(
    Vault(),
    "insert into TaskEditView (idTask,idParent,ReadAccess,WriteAccess,Created,LastChanged,Status,Title,StartTime,"
    "EndTime,Location,Repeating,AllDay,Priority,Completion) values (216172782113796153,0,-1,-1,current_timestamp,"
    "current_timestamp,0,'Design review with the whole product team',dateadd(10 minute to current_timestamp),"
    "dateadd(70 minute to current_timestamp),'Room 4',0,0,3,-1);\n"
    "insert into ReminderEditView (idReminder,idTask,ShowTime,SoundType,MessageType) values "
    "(101,216172782113796153,dateadd(-1 minute to current_timestamp),0,1);\n"
    "insert into ReminderEditView (idReminder,idTask,ShowTime,SoundType,MessageType,MessageText) values "
    "(102,216172782113796153,dateadd(20 second to current_timestamp),0,2,'Bring the slides');\n"
    "commit;\n");
  ASSERT_EQ(made.ExitCode, 0) << made.Output.toStdString();

  ASSERT_NO_FATAL_FAILURE(StartVault());
  TWindow reminders;
  ASSERT_TRUE(WaitWhileWorking([&] { return !(reminders = RemindersWindow()).isEmpty(); }))
    << "no reminders window; " << VaultState().toStdString();
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == reminders; })) << "the window is not on top";
  EXPECT_GE(LoggedDue(1), 1) << VaultLog().toStdString();
  Pause(500);
  Shot("one-row");
  // The second comes within 10 s of its moment.
  const qint64 untilSecond = QDateTime::currentDateTime().msecsTo(stored.addSecs(20));
  ASSERT_TRUE(WaitUntil([&] { return LoggedDue(2) > 0; }, int(std::max<qint64>(0, untilSecond)) + 10000))
    << VaultLog().toStdString();
  Pause(500);
  Shot("two-rows");

  // Small: the titles are cut with an ellipsis and the buttons stay.
  Xdotool({"windowsize", "--sync", reminders, "420", "160"});
  Pause(800);
  Shot("small");
  Xdotool({"windowsize", "--sync", reminders, "900", "320"});
  Pause(800);
  Shot("wide");

  // Both rows, Tab to the interval, "5 minutes" typed, Alt+S.
  Xdotool({"windowactivate", "--sync", reminders});
  Keys("ctrl+a Tab");
  Type("5");
  Keys("alt+s");
  const QDateTime snoozed = QDateTime::currentDateTime();
  ASSERT_TRUE(WaitWhileWorking([&] { return RemindersWindow().isEmpty(); })) << "the window stays after the snooze";
  ASSERT_TRUE(EndVault());
  const QStringList rows =
    Isql("select Status, datediff(second from timestamp '" + snoozed.toString("yyyy-MM-dd hh:mm:ss") +
         "' to ShowTime), RemindIn from ReminderUserData order by idReminder;");
  ASSERT_EQ(rows.size(), 2) << rows.join(" / ").toStdString();
  for (const QString& row : rows)
  {
    const QStringList values = row.simplified().split(' ');
    ASSERT_EQ(values.size(), 3) << row.toStdString();
    EXPECT_EQ(values[0], "0");
    EXPECT_NEAR(values[1].toInt(), 300, 5) << row.toStdString();
    EXPECT_EQ(values[2], "0");
  }

  // A restart while the snooze runs: no window.
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  // The open queues the reminders' first look at once: a quiet second after it, the look is done.
  ASSERT_TRUE(WaitUntilQuiet()) << VaultState().toStdString();
  EXPECT_TRUE(RemindersWindow().isEmpty());
  Shot("snoozed-restart");
  ASSERT_TRUE(EndVault());

  // The snooze of the first moved a minute into the past while the program is closed: it is back.
  ASSERT_EQ(ZelkTest::Isql(Vault(), "update ReminderUserData set ShowTime=dateadd(-1 minute to current_timestamp) "
                                    "where idReminder=101;\ncommit;\n")
              .ExitCode,
            0);
  ASSERT_NO_FATAL_FAILURE(StartVault());
  ASSERT_TRUE(WaitWhileWorking([&] { return !(reminders = RemindersWindow()).isEmpty(); }))
    << "the snoozed reminder is not back; " << VaultState().toStdString();
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == reminders; }));
  Pause(500);
  Shot("back");
  Keys("Delete");
  ASSERT_TRUE(WaitWhileWorking([&] { return RemindersWindow().isEmpty(); })) << "the window stays after Del";
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(Isql("select Status from ReminderUserData where idReminder=101;"), QStringList{"2"});

  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  // The open queues the reminders' first look at once: a quiet second after it, the look is done.
  ASSERT_TRUE(WaitUntilQuiet()) << VaultState().toStdString();
  EXPECT_TRUE(RemindersWindow().isEmpty());
  ASSERT_TRUE(EndVault());
}
}  // namespace
