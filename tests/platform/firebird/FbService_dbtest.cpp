/*
 * Drives the Firebird service wrapper with the embedded engine: a small database is backed up and
 * restored under a new name, and a backup that cannot work must raise an exception. A request is
 * an action code plus tagged arguments; it is given to Start on an attached service, and ReadAll
 * then collects what the action prints.
 */
#include "FbTestDatabase.h"
#include "platform/firebird/FbService.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <ibase.h>

namespace
{
TEST(FbServiceTest, BacksUpAndRestoresALocalDatabaseWithTheEmbeddedEngine)
{
  ZelkTest::TempDir dir;
  QString source;
  {
    TFbTestDatabase t;
    t.Exec("create table Items (id integer, Name varchar(20))");
    // Firebird lets a new table be filled only once its creation is committed, hence two commits.
    t.TR.Commit();
    t.Exec("insert into Items values (1, 'kept')");
    t.TR.Commit();
    source = dir.File("source.zelk");
    t.DB.Close();
    ASSERT_TRUE(QFile::copy(t.FileName(), source));
  }

  TFbService service;
  service.Params = QStringList{"user_name=SYSDBA"};
  service.Attach();
  const QString backup = dir.File("source.fbk");
  TFbServiceRequest request(isc_action_svc_backup);
  request.AddString(isc_spb_dbname, source);
  request.AddString(isc_spb_bkp_file, backup);
  request.AddTag(isc_spb_verbose);
  service.Start(request);
  const QStringList lines = service.ReadAll();
  EXPECT_FALSE(lines.isEmpty());
  EXPECT_GT(QFileInfo(backup).size(), 0);

  const QString restored = dir.File("restored.zelk");
  TFbServiceRequest restore(isc_action_svc_restore);
  restore.AddString(isc_spb_bkp_file, backup);
  restore.AddString(isc_spb_dbname, restored);
  restore.AddInt(isc_spb_options, isc_spb_res_create);
  service.Start(restore);
  // The output is read to its end before the detach and before the restored file is opened.
  service.ReadAll();
  service.Detach();

  TFbDatabase db;
  db.DatabaseName = restored;
  db.Params = QStringList{"user_name=SYSDBA"};
  db.Open();
  TFbTransaction tr(&db);
  tr.StartTransaction();
  TFbSQL sql(&db, &tr);
  sql.SetSQL("select Name from Items where id=1");
  sql.ExecQuery();
  EXPECT_EQ(sql.Fields(0).AsString(), "kept");
}

TEST(FbServiceTest, AFailingActionReportsTheEnginesError)
{
  ZelkTest::TempDir dir;
  TFbService service;
  service.Params = QStringList{"user_name=SYSDBA"};
  service.Attach();
  TFbServiceRequest request(isc_action_svc_backup);
  request.AddString(isc_spb_dbname, dir.File("missing.zelk"));
  request.AddString(isc_spb_bkp_file, dir.File("missing.fbk"));
  // Either call may throw, as the engine can accept a request and report its failure only while
  // the output is read.
  EXPECT_THROW(
    {
      service.Start(request);
      service.ReadAll();
    },
    EFbError);
}
}
