/*
 * Runs Firebird's command-line tools as child processes and turns their output into values a test
 * can compare. Every call goes through RunFirebirdTool, which blocks until the process ends;
 * IsqlValue builds on IsqlRows, and that on Isql. A failing exit code is returned by Isql and
 * ValidateWithGfix, but thrown by the row, value and metadata helpers.
 */
#include "FirebirdTools.h"

#include <QProcess>
#include <stdexcept>

namespace ZelkTest
{
TToolRun RunFirebirdTool(const QString& Program, const QStringList& Arguments, const QByteArray& Input,
                         const QProcessEnvironment& Environment)
{
  QProcess Process;
  Process.setProcessEnvironment(Environment);
  Process.setProcessChannelMode(QProcess::MergedChannels);
  Process.start(Program, Arguments);
  if (!Process.waitForStarted(10000))
    throw std::runtime_error(("cannot start " + Program).toStdString());
  if (!Input.isEmpty())
    Process.write(Input);
  // isql-fb reads statements until end of input; with the channel open it would wait until the
  // timeout.
  Process.closeWriteChannel();
  if (!Process.waitForFinished(120000))
  {
    Process.kill();
    throw std::runtime_error((Program + " did not finish").toStdString());
  }
  TToolRun Run;
  // A crashed tool has no meaningful exit code, so -1 makes it fail the callers' test against 0.
  Run.ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  Run.Output = QString::fromUtf8(Process.readAll());
  return Run;
}

TToolRun Isql(const QString& Database, const QString& Statements, const QString& User, const QString& Password)
{
  // With -b isql-fb stops at the first error and exits nonzero, instead of running the remaining
  // statements.
  return RunFirebirdTool("isql-fb", {"-q", "-b", "-user", User, "-password", Password, Database},
                         Statements.toUtf8());
}

QStringList IsqlRows(const QString& Database, const QString& Query, const QString& User)
{
  const TToolRun Run = Isql(Database, "set heading off;\n" + Query + "\n", User);
  if (Run.ExitCode != 0)
    throw std::runtime_error(("isql-fb failed: " + Run.Output).toStdString());
  QStringList Rows;
  // Runs of blanks collapse inside values too: "  7   a  b " becomes "7 a b".
  for (const QString& Line : Run.Output.split('\n'))
    if (!Line.trimmed().isEmpty())
      Rows << Line.simplified();
  return Rows;
}

QString IsqlValue(const QString& Database, const QString& Query, const QString& User)
{
  const QStringList Rows = IsqlRows(Database, Query, User);
  return Rows.isEmpty() ? QString() : Rows.first();
}

QString IsqlMetadata(const QString& Database)
{
  const TToolRun Run = RunFirebirdTool("isql-fb", {"-x", "-user", "SYSDBA", "-password", "x", Database});
  if (Run.ExitCode != 0)
    throw std::runtime_error(("isql-fb -x failed: " + Run.Output).toStdString());
  QStringList Lines = Run.Output.split('\n');
  Lines.removeIf([&](const QString& Line) { return Line.contains(Database); });
  return Lines.join('\n');
}

TToolRun ValidateWithGfix(const QString& Database)
{
  return RunFirebirdTool("gfix", {"-v", "-full", "-user", "SYSDBA", "-password", "x", Database});
}
}
