// A process of its own that makes one large write to a vault, for the kill campaign
// (tests/foundation/db/KillCampaign_dbtest.cpp), which kills it at a random moment:
//   zelk_vault_writer password <vault> <new password>   the first master password
//   zelk_vault_writer backup <vault> <backup folder>     a scheduled backup
//   zelk_vault_writer compact <vault>                    a compaction
//   zelk_vault_writer import <vault> <entries>           a large import (TBulkWrite), one commit
// It writes "open" once the vault is open and "done" when the write went through (a sanitizer's
// report at the exit may change the exit code), and ends with 0 then. The
// hardened key costs almost nothing here, as in the other tests.
#include <QCoreApplication>
#include <cstdio>

#include "foundation/core/ItemID.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"

int main(int argc, char* argv[])
{
  QCoreApplication application(argc, argv);
  const QByteArray Kind = argc > 2 ? QByteArray(argv[1]) : QByteArray();
  const int Needed = Kind == "compact" ? 3 : 4;
  if (argc != Needed || (Kind != "password" && Kind != "backup" && Kind != "compact" && Kind != "import"))
  {
    std::fprintf(stderr, "usage: %s password|backup|compact|import <vault> [<new password>|<backup folder>|<entries>]\n",
                 argv[0]);
    return 2;
  }
  Params::Security.KeyMemory = 64;
  Params::Security.KeyIterations = 1;
  Params::Backup.FolderType = 1;
  Params::Backup.Copies = 3;
  // No log of its own: it would land in the folder the campaign runs in.
  Params::Sync.FullLogs = false;
  try
  {
    TDatabase Database;
    QString Name = QString::fromLocal8Bit(argv[2]);
    if (!Database.Open(Name, QString()))
      return 1;
    std::printf("open\n");
    std::fflush(stdout);
    if (Kind == "password")
      Database.ChangePassword(QString::fromLocal8Bit(argv[3]), 0);
    else if (Kind == "backup")
    {
      Params::Backup.Folder = QString::fromLocal8Bit(argv[3]);
      Database.Backup();
      if (Params::Backup.Error)
        return 1;
    }
    else if (Kind == "import")
    {
      const int Entries = QByteArray(argv[3]).toInt();
      TBulkWrite Bulk(Database);
      Bulk.SetIndexesAside("PASSENTRIES", Entries);
      Database.StartTransaction(1);
      TSQL& Insert = Database.PrepareWriteSQL(1, "insert into PassEntries (idPassEntry,ReadAccess,WriteAccess,Subject) "
                                                 "values(:P0,-1,-1,:P1)");
      for (int I = 0; I < Entries; ++I)
      {
        Insert.Params(0).SetAsInt64(CreateID(itPassEntry));
        Insert.Params(1).SetAsString("imported " + QString::number(I));
        Insert.ExecQuery();
      }
      Database.CommitTransaction(1);
      Bulk.Finish();
    }
    else if (!Database.Compress(0))
      return 1;
    Database.Close();
    std::printf("done\n");
    std::fflush(stdout);
  }
  catch (const std::exception& E)
  {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
  return 0;
}
