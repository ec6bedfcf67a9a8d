#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The Firebird command-line tools as independent witnesses of what the program writes: isql-fb,
// gfix and gbak run in their own processes on the embedded engine (so the vault must be closed
// in this process while they run).
namespace ZelkTest
{
struct TToolRun
{
  int ExitCode = -1;
  QString Output;  // standard output and standard error together
};

// Runs a Firebird tool with the arguments; throws when it cannot be started or hangs.
TToolRun RunFirebirdTool(const QString& Program, const QStringList& Arguments, const QByteArray& Input = {},
                         const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment());

// Runs the statements through isql-fb on Database as User (the embedded engine trusts the name,
// which is how tests act as a second user; a server checks the password).
TToolRun Isql(const QString& Database, const QString& Statements, const QString& User = "SYSDBA",
              const QString& Password = "x");

// The non-empty, trimmed output lines of a query run with headings off: one line per row,
// columns separated by runs of blanks.
QStringList IsqlRows(const QString& Database, const QString& Query, const QString& User = "SYSDBA");

// The single value a query returns (the first row, trimmed); empty when there is no row.
QString IsqlValue(const QString& Database, const QString& Query, const QString& User = "SYSDBA");

// The schema as isql-fb -x extracts it, without the line naming the file; throws when the
// extraction fails.
QString IsqlMetadata(const QString& Database);

// gfix -v -full; the output is empty for a sound file.
TToolRun ValidateWithGfix(const QString& Database);
}
