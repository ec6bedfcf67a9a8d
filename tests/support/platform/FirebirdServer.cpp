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
  SYSDBAPassword = RandomPassword();
  WritePasswordFile(SYSDBAPassword);
  // The password is set in the security database while the server is down (the embedded
  // engine, with a lock folder of its own).
  QTemporaryDir Locks;
  Run("isql-fb", {"-q", "-user", "SYSDBA", SecurityDatabase},
      "create or alter user SYSDBA password '" + SYSDBAPassword.toUtf8() + "';\ncommit;\n", Locks.path());
  Run(InitScript, {"start"});
  FStarted = true;
  QElapsedTimer Clock;
  Clock.start();
  while (!Listening())
  {
    if (Clock.elapsed() > 30000)
      throw std::runtime_error("the Firebird server does not listen on port 3050 of the loopback");
    QThread::msleep(100);  // the server's start-up is outside this process: nothing to wait on
  }
}

TFirebirdServer::~TFirebirdServer()
{
  if (FStarted)
  {
    try
    {
      Run(InitScript, {"stop"});
    }
    catch (const std::exception&)
    {
    }
  }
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
