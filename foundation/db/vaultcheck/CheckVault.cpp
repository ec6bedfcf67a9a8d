// Runs the engine's validation of a closed local vault in a process of its own, for TDatabase:
// on some damaged pages the engine's validation crashes or never ends, and in the program's own
// process that would take the program down at every start after an unclean close.
// Usage: zelk-vault-check <service options> <vault file>; the login's "user_name=" and
// "password=" lines come on standard input, never on the command line.
// Output: "<valid> <ran>" (0 or 1 each) on the first line, then the report.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "foundation/db/Database.h"

int main(int argc, char** argv)
{
  QCoreApplication App(argc, argv);
  if (argc != 3)
  {
    std::fprintf(stderr, "Usage: zelk-vault-check <options> <vault file>\n");
    return 2;
  }
  bool Number = false;
  const unsigned Options = QByteArray(argv[1]).toUInt(&Number);
  if (!Number)
    return 2;
  QFile In;
  if (!In.open(stdin, QIODevice::ReadOnly))
    return 2;
  QStringList Login;
  for (int Line = 0; Line < 2 && !In.atEnd(); ++Line)
    Login << QString::fromUtf8(In.readLine()).trimmed();
  TDatabase Database;
  Database.DBParams() = Login;
  Database.DB().DatabaseName = QFile::decodeName(argv[2]);
  QString Report;
  bool Ran = false;
  const bool Valid = Database.ValidateHere(Options, &Report, &Ran);
  QFile Out;
  if (!Out.open(stdout, QIODevice::WriteOnly))
    return 2;
  Out.write(QByteArray::number(Valid ? 1 : 0) + ' ' + QByteArray::number(Ran ? 1 : 0) + '\n' + Report.toUtf8());
  Out.flush();
  return 0;
}
