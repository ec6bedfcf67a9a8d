#include "ApacheDavServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "LocalPorts.h"

namespace ZelkTest
{
namespace
{
const QString ApacheProgram = QStringLiteral("/usr/sbin/apache2");
const QString Modules = QStringLiteral("/usr/lib/apache2/modules/");

// The server's own page of its workers' states, asked for by AccessLog alone; left out of the log
// it returns.
const QByteArray StatusPath = "/zelk-server-status";

// The machine-readable status page's "Scoreboard:" line, one character a worker; empty when the
// server does not answer.
QByteArray Scoreboard(int Port)
{
  const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0)
    return {};
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Address.sin_port = htons(uint16_t(Port));
  QByteArray Answer;
  const QByteArray Request = "GET " + StatusPath + "?auto HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0 &&
      ::send(Socket, Request.constData(), size_t(Request.size()), MSG_NOSIGNAL) == Request.size())
  {
    char Buffer[4096];
    for (ssize_t Got; (Got = ::recv(Socket, Buffer, sizeof(Buffer), 0)) > 0;)
      Answer.append(Buffer, Got);
  }
  ::close(Socket);
  for (const QByteArray& Line : Answer.split('\n'))
    if (Line.startsWith("Scoreboard: "))
      return Line.mid(12).trimmed();
  return {};
}

// Started as root, apache serves as www-data: its folders must be that user's.
void GiveToServer(const QString& Path)
{
  if (::geteuid() != 0)
    return;
  if (const passwd* User = ::getpwnam("www-data"))
    if (::chown(QFile::encodeName(Path).constData(), User->pw_uid, User->pw_gid) != 0)
      throw std::runtime_error("cannot hand " + Path.toStdString() + " to www-data");
}
}

TApacheDavServer::TApacheDavServer(const QByteArray& Directives)
{
  if (!QFileInfo(ApacheProgram).isExecutable())
    throw std::runtime_error("apache2 is not installed (scripts/install-deps installs it)");
  const QString Dir = FDir.Path();
  QFile::setPermissions(Dir, QFile::permissions(Dir) | QFile::ExeOther | QFile::ExeGroup | QFile::ReadOther);
  for (const QString& Sub : {QStringLiteral("dav"), QStringLiteral("lock"), QStringLiteral("run")})
  {
    QDir().mkpath(FDir.File(Sub));
    GiveToServer(FDir.File(Sub));
  }
  // {SHA} is one of the forms apache reads without its tools.
  const auto Account = [](const QString& Name, const QString& Secret) {
    return Name.toUtf8() + ":{SHA}" + QCryptographicHash::hash(Secret.toUtf8(), QCryptographicHash::Sha1).toBase64() +
           "\n";
  };
  WriteFile(FDir.File("users"), Account(User(), Password()) + Account(TypistUser(), TypistPassword()));
  QByteArray Extra = Directives;
  Extra.replace("@DAV@", Root().toUtf8());
  const QByteArray D = Dir.toUtf8();
  QByteArray Load;
  for (const char* Module : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "authz_user",
                             "authz_host", "dav", "dav_fs", "alias", "mime", "proxy", "headers",
                             "proxy_http", "proxy_connect", "status"})
    Load += QByteArray("LoadModule ") + Module + "_module " + Modules.toUtf8() + "mod_" + Module + ".so\n";
  for (int Attempt = 0; Attempt < 5; ++Attempt)
  {
    FPort = FreePort();
    const QByteArray Config = Load +
                              "ServerName 127.0.0.1\n"
                              "Listen 127.0.0.1:" +
                              QByteArray::number(FPort) +
                              "\n"
                              "User www-data\nGroup www-data\n"
                              "PidFile " +
                              D + "/apache.pid\nDefaultRuntimeDir " + D + "/run\nErrorLog " + D +
                              "/error.log\nLogLevel warn\n"
                              "LogFormat \"%m\\t%U\\t%>s\\t%B\\t%{Depth}i\\t%{begin:usec}t\\t%D\" zelk\nCustomLog " +
                              D +
                              "/access.log zelk\n"
                              "<Location " +
                              StatusPath +
                              ">\n  SetHandler server-status\n</Location>\n"
                              "TypesConfig /etc/mime.types\n"
                              "DavLockDB " +
                              D + "/lock/davlock\nAlias /remote.php/webdav " + D + "/dav\n<Directory " + D +
                              "/dav>\n  Dav On\n  AuthType Basic\n  AuthName \"ZELK\"\n  AuthBasicProvider file\n"
                              "  AuthUserFile " +
                              D + "/users\n  Require valid-user\n</Directory>\n" + Extra + "\n";
    WriteFile(FDir.File("apache.conf"), Config);
    if (StartListening(FProcess, ApacheProgram, {"-f", FDir.File("apache.conf"), "-DFOREGROUND"}, FPort))
      return;
    // Only a port taken meanwhile is worth another try.
    if (!(ErrorLog() + FProcess.readAll()).contains("Address already in use"))
      break;
  }
  throw std::runtime_error("apache2 does not listen: " + ErrorLog().toStdString() + FProcess.readAll().toStdString());
}

TApacheDavServer::~TApacheDavServer()
{
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.terminate();
  if (!FProcess.waitForFinished(10000))
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

QString TApacheDavServer::Url(const QString& Path) const
{
  return QString("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
}

QString TApacheDavServer::DavUrl(const QString& Path) const
{
  return Url("/remote.php/webdav/" + Path);
}

QList<TApacheDavServer::TLogLine> TApacheDavServer::AccessLog() const
{
  // A worker writes a request's line after it has sent the answer, so the client can come here
  // before the line of a request it has seen answered. Such a worker is still sending ('W') or
  // logging ('L'); once the only one of those is the worker answering the status question
  // itself, every answered request is in the log. Requests of other clients still running can
  // keep that from happening: after a while the log is read as it is.
  for (int Waited = 0; Waited < 2000; ++Waited)
  {
    const QByteArray Board = Scoreboard(FPort);
    if (Board.isEmpty() || Board.count('W') + Board.count('L') <= 1)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QList<TLogLine> Lines;
  QFile Log(FDir.File("access.log"));
  if (!Log.open(QIODevice::ReadOnly))
    return Lines;
  for (const QByteArray& Line : Log.readAll().split('\n'))
  {
    const QList<QByteArray> Fields = Line.split('\t');
    if (Fields.size() == 7 && Fields[1] != StatusPath)
      Lines << TLogLine{Fields[0], QString::fromUtf8(Fields[1]), Fields[2].toInt(), Fields[3].toLongLong(),
                        Fields[4] == "-" ? QByteArray() : Fields[4], Fields[5].toLongLong(), Fields[6].toLongLong()};
  }
  return Lines;
}

QByteArray TApacheDavServer::ErrorLog() const
{
  QFile Log(FDir.File("error.log"));
  return Log.open(QIODevice::ReadOnly) ? Log.readAll() : QByteArray();
}
}
