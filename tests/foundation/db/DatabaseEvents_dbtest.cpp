#include <gtest/gtest.h>

#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"

using namespace ZelkTest;

namespace
{
QStringList Received;
void RecordAlert(const QString& Name) { Received << Name; }
int BareAlerts = 0;
void CountAlert() { ++BareAlerts; }

// Lets queued alerts reach the handlers until every name expected has arrived.
void WaitFor(const QStringList& Names)
{
  WaitUntil([&Names] {
    for (const QString& Name : Names)
      if (!Received.contains(Name))
        return false;
    return true;
  });
}

class DatabaseAlertTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Received.clear();
    BareAlerts = 0;
    QString Name = CopyOfNewVault(FDir.File("vault.zelk"));
    ASSERT_TRUE(FDatabase.Open(Name, ""));
    FWriter = CreateDB(FDatabase);
  }

  // Another connection (as another program would) changes the vault.
  void Write(const QString& Script, bool Commit)
  {
    FWriter->StartTransaction(1);
    FWriter->ExecSQLStrings(1, Script, true);
    if (Commit)
      FWriter->CommitTransaction(1);
    else
      FWriter->RollbackTransaction(1);
  }
  static QString NewEntry()
  {
    return QString("insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject) values(%1,-1,-1,'e')")
      .arg(CreateID(itPassEntry));
  }
  static QString NewGroup()
  {
    return QString("insert into PassGroupEditView (idPassGroup,ReadAccess,WriteAccess,Subject) values(%1,-1,-1,'g')")
      .arg(CreateID(itPassGroup));
  }

  TTestPrompt FPrompt;
  TempDir FDir;
  TDatabase FDatabase;
  std::unique_ptr<TDB> FWriter;
};

TEST_F(DatabaseAlertTest, AlertsArriveAfterTheCommitAndNeverAfterARollback)
{
  FDatabase.AddEventAlert("PASSENTRY,PASSGROUP", RecordAlert);
  ArmEventAlerts(FDatabase, *FWriter);
  Write(NewEntry(), false);
  Write(NewGroup(), true);
  WaitFor({"PASSGROUP"});
  // Had the rolled-back entry posted anything, it would have come before the group's alert.
  EXPECT_EQ(Received.join(",").toStdString(), "PASSGROUP");

  Received.clear();
  Write(NewEntry() + ";\n" + NewGroup(), true);
  WaitFor({"PASSENTRY", "PASSGROUP"});
  Received.sort();
  EXPECT_EQ(Received.join(",").toStdString(), "PASSENTRY,PASSGROUP");
}

TEST_F(DatabaseAlertTest, AHandlerListensOnlyToItsOwnNames)
{
  FDatabase.AddEventAlert("PASSGROUP", RecordAlert);
  FDatabase.AddEventAlert("PASSENTRY", RecordAlert);  // already registered: keeps PASSGROUP
  FDatabase.AddEventAlert("PASSENTRY", CountAlert);
  ArmEventAlerts(FDatabase, *FWriter);
  Write(NewEntry(), true);
  Write(NewGroup(), true);
  WaitFor({"PASSGROUP"});
  EXPECT_EQ(Received.join(",").toStdString(), "PASSGROUP");
  EXPECT_EQ(BareAlerts, 1);
}

TEST_F(DatabaseAlertTest, AlertsAreDroppedWhileLockedAndAfterClose)
{
  FDatabase.AddEventAlert("PASSENTRY", RecordAlert);
  FDatabase.FLocked = true;
  FDatabase.EventAlert("PASSENTRY");
  EXPECT_TRUE(Received.isEmpty());
  FDatabase.FLocked = false;
  FDatabase.EventAlert("PASSENTRY");
  EXPECT_EQ(Received.join(",").toStdString(), "PASSENTRY");

  FDatabase.Close();  // the handlers go with the connection
  Received.clear();
  FDatabase.EventAlert("PASSENTRY");
  EXPECT_TRUE(Received.isEmpty());
}

TEST_F(DatabaseAlertTest, AlertsSurviveAReopenOfTheConnection)
{
  FDatabase.AddEventAlert("PASSENTRY", RecordAlert);
  ArmEventAlerts(FDatabase, *FWriter);
  // Compaction and repair close and reopen the connection under the same object; no handler
  // is added afterwards, so only the reopen itself can make the listener answer again.
  FDatabase.CloseDataBase();
  FDatabase.OpenDataBase();
  ArmEventAlerts(FDatabase, *FWriter);
  Write(NewEntry(), true);
  WaitFor({"PASSENTRY"});
  EXPECT_EQ(Received.join(",").toStdString(), "PASSENTRY");
}
}
