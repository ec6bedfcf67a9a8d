// Writes the template of new vaults: an empty vault made by the creation script, which
// TDatabase::CreateDatabase copies instead of running the script again.
// Usage: MakeVaultTemplate <output file>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "foundation/db/Database.h"

int main(int argc, char** argv)
{
  QCoreApplication App(argc, argv);
  if (argc != 2)
  {
    std::fprintf(stderr, "Usage: MakeVaultTemplate <output file>\n");
    return 2;
  }
  const QString Output = QString::fromLocal8Bit(argv[1]);
  // Made under another name first, so that an interrupted build leaves no half template.
  const QString Part = Output + ".part";
  QFile::remove(Part);
  try
  {
    TDatabase Database;
    Database.CreateDatabase(Part, QString());
  }
  catch (const std::exception& Error)
  {
    std::fprintf(stderr, "MakeVaultTemplate: %s\n", Error.what());
    return 1;
  }
  QFile::remove(Output);
  if (!QFile::rename(Part, Output))
  {
    std::fprintf(stderr, "MakeVaultTemplate: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
