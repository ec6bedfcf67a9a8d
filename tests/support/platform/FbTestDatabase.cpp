#include "FbTestDatabase.h"

TFbTestDatabase::TFbTestDatabase() : FFileName(FDir.File("test.zelk"))
{
  DB.DatabaseName = FFileName;
  DB.Params = QStringList{"user_name=SYSDBA"};
  DB.CreateDatabase();
  TR.Params = QStringList{"read_committed", "no_rec_version", "wait"};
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
  if (!TR.InTransaction())
    TR.StartTransaction();
  TFbSQL statement(&DB, &TR);
  statement.SetSQL(sql);
  statement.ExecQuery();
}
