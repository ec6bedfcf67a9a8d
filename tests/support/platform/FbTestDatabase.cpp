/*
 * Creates an embedded test database, runs single statements in its one transaction and closes it
 * at the end.
 */
#include "FbTestDatabase.h"

TFbTestDatabase::TFbTestDatabase() : FFileName(FDir.File("test.zelk"))
{
  DB.DatabaseName = FFileName;
  DB.Params = QStringList{"user_name=SYSDBA", "force_write=0"};
  DB.CreateDatabase();
  TR.Params = QStringList{"read_committed", "no_rec_version", "wait"};
}

// Attaching with force_write=0 stores the setting in the file itself, so later connections keep
// it.
void TurnOffForcedWrites(const QString& FileName)
{
  TFbDatabase db;
  db.DatabaseName = FileName;
  db.Params = QStringList{"user_name=SYSDBA", "force_write=0"};
  db.Open();
  db.Close();
}

TFbTestDatabase::~TFbTestDatabase()
{
  try
  {
    DB.Close();
  }
  catch (...)
  {
  }
}

void TFbTestDatabase::Exec(const QString& sql)
{
  // Nothing commits here: successive calls share the transaction until the test ends it.
  if (!TR.InTransaction())
    TR.StartTransaction();
  TFbSQL statement(&DB, &TR);
  statement.SetSQL(sql);
  statement.ExecQuery();
}
