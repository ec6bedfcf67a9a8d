/*
 * Writes an nginx configuration into a temporary folder, runs nginx on it as a child process and
 * stops that process on destruction. The constructor returns only once StartListening reports
 * success, so Host and Url then name a working port. Files can be added before or after requests
 * begin, since they go straight into the served folder.
 */
#include "NginxServer.h"

#include "LocalPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace ZelkTest
{
namespace
{
const QString NginxProgram = QStringLiteral("/usr/sbin/nginx");
}

TNginxServer::TNginxServer(const QByteArray& ServerDirectives, const QByteArray& HttpDirectives)
{
  // Checked first, so a missing program is reported by name instead of as five failed starts.
  if (!QFileInfo(NginxProgram).isExecutable())
    throw std::runtime_error("nginx is not installed (scripts/install-deps installs it)");
  const QString Dir = FDir.Path();
  QDir().mkpath(Root());
  // nginx creates the last folder of each temp path itself but not its parent, so "temp" must
  // exist before the start.
  QDir().mkpath(Dir + "/temp");
  // A port taken between the choice and the start (another test, another program) makes nginx
  // fail at once; another port is tried then.
  for (int Attempt = 0; Attempt < 5; ++Attempt)
  {
    // The port is part of the configuration text, so each attempt builds and writes the file anew.
    // With "daemon off" and "master_process off" nginx stays one foreground process, the one
    // FProcess holds and the destructor signals. HttpDirectives is followed directly by "server
    // {": if it ends in a comment, it needs its own newline.
    FPort = FreePort();
    const QByteArray Config = "daemon off;\n"
                              "master_process off;\n"
                              "worker_processes 1;\n"
                              "pid " +
                              Dir.toUtf8() +
                              "/nginx.pid;\n"
                              "error_log " +
                              Dir.toUtf8() +
                              "/error.log warn;\n"
                              "events { worker_connections 64; }\n"
                              "http {\n"
                              "  access_log off;\n"
                              "  client_body_temp_path " +
                              Dir.toUtf8() +
                              "/temp/body;\n"
                              "  proxy_temp_path " +
                              Dir.toUtf8() +
                              "/temp/proxy;\n"
                              "  fastcgi_temp_path " +
                              Dir.toUtf8() +
                              "/temp/fastcgi;\n"
                              "  uwsgi_temp_path " +
                              Dir.toUtf8() +
                              "/temp/uwsgi;\n"
                              "  scgi_temp_path " +
                              Dir.toUtf8() +
                              "/temp/scgi;\n"
                              "  types { text/html html; image/png png; image/x-icon ico; text/plain txt; }\n"
                              "  default_type application/octet-stream;\n" +
                              HttpDirectives +
                              "  server {\n"
                              "    listen 127.0.0.1:" +
                              QByteArray::number(FPort) +
                              ";\n"
                              "    root " +
                              Root().toUtf8() + ";\n" + ServerDirectives +
                              "\n  }\n"
                              "}\n";
    WriteFile(Dir + "/nginx.conf", Config);
    // "-e" sends messages from before the configuration is read to the same log, where ErrorLog
    // finds them.
    if (StartListening(FProcess, NginxProgram, {"-p", Dir, "-c", Dir + "/nginx.conf", "-e", Dir + "/error.log"}, FPort))
      return;
  }
  throw std::runtime_error("nginx does not listen: " + ErrorLog().toStdString() + FProcess.readAll().toStdString());
}

TNginxServer::~TNginxServer()
{
  // Members are destroyed after this body, FProcess before FDir, so nginx has been told to end
  // while its folder still exists.
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.terminate();  // a fast shutdown
  if (!FProcess.waitForFinished(10000))
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

void TNginxServer::AddFile(const QString& Path, const QByteArray& Bytes) const
{
  const QString File = Root() + "/" + Path;
  QDir().mkpath(QFileInfo(File).path());
  WriteFile(File, Bytes);
}

void TNginxServer::AddSparseFile(const QString& Path, qint64 Size) const
{
  // Creates the folders and the empty file; resize then extends it, and the added range reads as
  // zeros.
  AddFile(Path, {});
  QFile File(Root() + "/" + Path);
  if (!File.open(QIODevice::ReadWrite) || !File.resize(Size))
    throw std::runtime_error("cannot make the sparse file");
}

QString TNginxServer::Host() const
{
  return QString("127.0.0.1:%1").arg(FPort);
}

QString TNginxServer::Url(const QString& Path) const
{
  return "http://" + Host() + Path;
}

QByteArray TNginxServer::ErrorLog() const
{
  // A log that cannot be opened reads as empty, so the constructor can still build its error
  // message.
  QFile Log(FDir.File("error.log"));
  return Log.open(QIODevice::ReadOnly) ? Log.readAll() : QByteArray();
}
}
