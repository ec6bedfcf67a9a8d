#include "FirebirdServer.h"

#include "FirebirdTools.h"
#include "MachineLock.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace ZelkTest
{
namespace
{
const QString InitScript = QStringLiteral("/etc/init.d/firebird3.0");
const QString SecurityDatabase = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");

// The server binds to "localhost", which is 127.0.0.1 or ::1 depending on the hosts file.
bool Listening()
{
  for (const char* Address : {"127.0.0.1", "::1"})
  {
    QTcpSocket Socket;
    Socket.connectToHost(QString::fromLatin1(Address), 3050);
    if (Socket.waitForConnected(500))
      return true;
  }
  return false;
}

// Runs a program with the environment of a fresh start: the server must not inherit the lock
// folder of this process, which belongs to another user.
void Run(const QString& Program, const QStringList& Arguments, const QByteArray& Input = {},
         const QString& LockFolder = {})
{
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.remove("FIREBIRD_LOCK");
  if (!LockFolder.isEmpty())
    Environment.insert("FIREBIRD_LOCK", LockFolder);
  const TToolRun Result = RunFirebirdTool(Program, Arguments, Input, Environment);
  if (Result.ExitCode != 0)
    throw std::runtime_error((Program + " failed: " + Result.Output).toStdString());
}

// Where the processes of one test run (which share the temporary folder) find the password.
QString PasswordFile()
{
  return QDir::tempPath() + QStringLiteral("/zelk-firebird-sysdba");
}

// A server process of the machine, the guardian's or the engine's, in any state: one that no
// longer listens may still be shutting down, with the security database open.
bool ServerProcessRuns()
{
  QDirIterator It(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
  while (It.hasNext())
  {
    QFile Name(It.next() + QStringLiteral("/comm"));
    if (!Name.open(QIODevice::ReadOnly))
      continue;
    const QByteArray Command = Name.readAll().trimmed();
    if (Command == "firebird" || Command == "fbguard")
      return true;
  }
  return false;
}

// Only one engine may have the security database open: a server still shutting down keeps
// the embedded engine that sets the password, and the next server's first login, out of it.
bool WaitUntilNoServerProcess()
{
  QElapsedTimer Clock;
  Clock.start();
  while (ServerProcessRuns())
  {
    if (Clock.elapsed() > 30000)
      return false;
    QThread::msleep(100);  // another process's end: nothing to wait on
  }
  return true;
}

QString RandomPassword()
{
  const QString Letters = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  QString Password;
  for (int I = 0; I < 24; ++I)
    Password += Letters[static_cast<int>(QRandomGenerator::system()->bounded(Letters.size()))];
  return Password;
}

void WritePasswordFile(const QString& Password)
{
  QFile File(PasswordFile());
  File.remove();
  if (!File.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
      !File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      File.write(Password.toLatin1()) != Password.size())
    throw std::runtime_error(("cannot write " + PasswordFile()).toStdString());
}
}

QString TFirebirdServer::SYSDBAPassword;

// Two runs on one machine would otherwise set the password under each other's server or stop
// it mid-test.
TFirebirdServer::TFirebirdServer() : FLock("firebird-server")
{
  if (Listening())
  {
    // Another process of the run started it and left its password.
    QFile File(PasswordFile());
    if (!File.open(QIODevice::ReadOnly))
      throw std::runtime_error(
        "a Firebird server listens on port 3050 that no test started: stop it (/etc/init.d/firebird3.0 stop)");
    SYSDBAPassword = QString::fromLatin1(File.readAll().trimmed());
    return;
  }
  if (!WaitUntilNoServerProcess())
    throw std::runtime_error("a Firebird server that does not listen has not ended within 30 seconds");
  SYSDBAPassword = RandomPassword();
  WritePasswordFile(SYSDBAPassword);
  // The password is set in the security database while the server is down (the embedded
  // engine, with a lock folder of its own). Another engine that has the database open keeps
  // this one out ("Database already opened with engine instance") until it lets go.
  QTemporaryDir Locks;
  QElapsedTimer Clock;
  Clock.start();
  for (;;)
    try
    {
      Run("isql-fb", {"-q", "-user", "SYSDBA", SecurityDatabase},
          "create or alter user SYSDBA password '" + SYSDBAPassword.toUtf8() + "';\ncommit;\n", Locks.path());
      break;
    }
    catch (const std::runtime_error&)
    {
      if (Clock.elapsed() > 30000)
        throw;
      QThread::msleep(200);
    }
  Run(InitScript, {"start"});
  FStarted = true;
  try
  {
    WaitUntilServing();
  }
  catch (...)
  {
    // No destructor runs for an object whose constructor threw: the server this one started
    // must not outlive the lock.
    Stop();
    throw;
  }
}

void TFirebirdServer::WaitUntilServing()
{
  QElapsedTimer Clock;
  Clock.start();
  while (!Listening())
  {
    if (Clock.elapsed() > 30000)
      throw std::runtime_error("the Firebird server does not listen on port 3050 of the loopback");
    QThread::msleep(100);  // the server's start-up is outside this process: nothing to wait on
  }
  // Listening is not yet serving: the server opens the security database at its first login,
  // and a login the tests see fail ("Error occurred during login") would fail them. The
  // server is ready once the administrator logs in to its service manager, which needs no
  // database.
  TToolRun Login;
  while ((Login = RunFirebirdTool("fbsvcmgr", {"localhost:service_mgr", "-user", "SYSDBA", "-password",
                                               SYSDBAPassword, "-info_server_version"}))
           .ExitCode != 0)
  {
    if (Clock.elapsed() > 30000)
      throw std::runtime_error(("the Firebird server refuses its administrator: " + Login.Output).toStdString());
    QThread::msleep(200);
  }
}

TFirebirdServer::~TFirebirdServer()
{
  if (FStarted)
    Stop();
}

void TFirebirdServer::Stop()
{
  try
  {
    Run(InitScript, {"stop"});
  }
  catch (const std::exception&)
  {
  }
  // The script may return while the engine still shuts down: the lock goes only once it has
  // ended, so that the next suite's server finds the security database free.
  WaitUntilNoServerProcess();
}

QString TFirebirdServer::PrepareForServer(const QString& Folder, const QString& File)
{
  const passwd* User = getpwnam("firebird");
  if (!User)
    throw std::runtime_error("the user firebird does not exist");
  const auto Give = [User](const QString& Path) {
    if (chown(QFile::encodeName(Path).constData(), User->pw_uid, User->pw_gid) != 0)
      throw std::runtime_error(("cannot hand over " + Path).toStdString());
  };
  Give(Folder);
  QDirIterator It(Folder, QDir::Files);
  while (It.hasNext())
    Give(It.next());
  return "localhost:" + File;
}

TToolRun IsqlAsSYSDBA(const QString& Database, const QString& Statements)
{
  return Isql(Database, Statements + "\ncommit;\n", "SYSDBA", TFirebirdServer::SYSDBAPassword);
}
}
