/*
 * Makes a small embedded Firebird database once as a template and gives each fixture object its
 * own copy to work on. MakeDatabase is the callback that CopyOfTemplate gets for building it, and
 * Open connects to the path the constructor kept.
 */
#include "DBTestDatabase.h"

#include "TemplateFiles.h"

namespace
{
void MakeDatabase(const QString& FileName)
{
  TFbDatabase db;
  db.DatabaseName = FileName;
  db.Params = QStringList{"user_name=SYSDBA", "force_write=0"};  // see TurnOffForcedWrites
  db.CreateDatabase();
  TFbTransaction tr(&db);
  const char* ddl[] = {
    "create table DBParams (ID integer, PasswordHash bigint, CryptoAlg smallint)",
    "create table Users (idUser smallint, Name varchar(30))",
    ("create table Items (id bigint not null primary key, Name varchar(200), Code char(8), Num integer, "
     "Created timestamp, Data blob sub_type 0, Note blob sub_type 1)"),
  };
  for (const char* text : ddl)
  {
    // Each table is committed by itself, since Firebird lets DML use a new table only after its
    // DDL commits; the inserts below depend on that.
    tr.StartTransaction();
    TFbSQL sql(&db, &tr);
    sql.SetSQL(text);
    sql.ExecQuery();
    tr.Commit();
  }
  tr.StartTransaction();
  for (const char* text : {"insert into DBParams (ID, PasswordHash, CryptoAlg) values (77, 0, 0)",
                           "insert into Users (idUser, Name) values (1, 'SYSDBA')"})
  {
    TFbSQL sql(&db, &tr);
    sql.SetSQL(text);
    sql.ExecQuery();
  }
  tr.Commit();
  db.Close();
}
}

// FDir must stay declared before FFileName, because this initializer already asks it for a path.
TDBTestDatabase::TDBTestDatabase() : FFileName(ZelkTest::CopyOfTemplate("items.zelk", MakeDatabase, FDir.File("test.zelk")))
{
}

void TDBTestDatabase::Open(TDB& db) const
{
  db.DBParams() = QStringList{"User_Name=SYSDBA"};
  db.Open(FFileName);
}
