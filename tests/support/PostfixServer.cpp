#include "PostfixServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <pwd.h>
#include <signal.h>
#include <stdexcept>
#include <unistd.h>

#include "LocalPorts.h"

namespace ZelkTest
{
namespace
{
const QString Program = QStringLiteral("/usr/sbin/postfix");

QString MainConfig(const QString& Root, const TDovecotServer& Dovecot, const QStringList& Domains)
{
  // Every path is the instance's own, so that it shares nothing with a system postfix; the
  // programs and the list of postfix's files are Debian's. Nothing is chrooted, and nothing
  // asks DNS: the only way out is LMTP to dovecot, and mail for elsewhere meets an error.
  return QStringLiteral("compatibility_level = 3.6\n"
                        "queue_directory = %1/queue\n"
                        "data_directory = %1/data\n"
                        "command_directory = /usr/sbin\n"
                        "daemon_directory = /usr/lib/postfix/sbin\n"
                        "shlib_directory = /usr/lib/postfix\n"
                        "meta_directory = /etc/postfix\n"
                        "mail_owner = postfix\n"
                        "setgid_group = postdrop\n"
                        "maillog_file = %1/postfix.log\n"
                        "maillog_file_prefixes = %1\n"
                        "myhostname = mail.example.test\n"
                        "mydomain = example.test\n"
                        "mydestination =\n"
                        "local_recipient_maps =\n"
                        "alias_maps =\n"
                        "alias_database =\n"
                        "inet_interfaces = 127.0.0.1\n"
                        "inet_protocols = ipv4\n"
                        "mynetworks = 127.0.0.1/32\n"
                        "smtp_dns_support_level = disabled\n"
                        "smtpd_banner = $myhostname ESMTP\n"
                        "biff = no\n"
                        "smtputf8_enable = yes\n"
                        "message_size_limit = %5\n"
                        "virtual_mailbox_domains = %2\n"
                        "virtual_mailbox_maps = texthash:%1/config/mailboxes\n"
                        "virtual_transport = lmtp:inet:127.0.0.1:%3\n"
                        "default_transport = error:no mail leaves the test machine\n"
                        "relay_transport = error:no mail leaves the test machine\n"
                        "smtpd_relay_restrictions = reject_unauth_destination\n"
                        // Refusals are the tests' business: none is answered after a pause.
                        "smtpd_error_sleep_time = 0\n"
                        // A delivery dovecot refused for a moment is tried again within seconds.
                        "queue_run_delay = 1s\n"
                        "minimal_backoff_time = 1s\n"
                        "maximal_backoff_time = 2s\n"
                        "smtpd_tls_security_level = may\n"
                        "smtpd_tls_cert_file = %1/config/cert.pem\n"
                        "smtpd_tls_key_file = %1/config/key.pem\n"
                        "smtpd_tls_auth_only = yes\n"
                        "smtpd_sasl_auth_enable = yes\n"
                        "smtpd_sasl_type = dovecot\n"
                        "smtpd_sasl_path = inet:127.0.0.1:%4\n")
    .arg(Root, Domains.join(u' '))
    .arg(Dovecot.Ports().Lmtp)
    .arg(Dovecot.Ports().Auth)
    .arg(TPostfixServer::MessageSizeLimit);
}

QString MasterConfig(int Port, int SecondPort, int TlsPort)
{
  // Debian's services, none of them chrooted (the instance's files are outside any chroot),
  // with the SMTP listeners on the chosen ports; the second and the TLS one log under names of
  // their own.
  return QStringLiteral("127.0.0.1:%1 inet n - n - - smtpd\n"
                        "127.0.0.1:%2 inet n - n - - smtpd -o syslog_name=postfix/second\n"
                        "127.0.0.1:%3 inet n - n - - smtpd -o syslog_name=postfix/tls -o smtpd_tls_wrappermode=yes\n")
           .arg(Port)
           .arg(SecondPort)
           .arg(TlsPort) +
         QStringLiteral("pickup unix n - n 60 1 pickup\n"
                        "cleanup unix n - n - 0 cleanup\n"
                        "qmgr unix n - n 300 1 qmgr\n"
                        "tlsmgr unix - - n 1000? 1 tlsmgr\n"
                        "rewrite unix - - n - - trivial-rewrite\n"
                        "bounce unix - - n - 0 bounce\n"
                        "defer unix - - n - 0 bounce\n"
                        "trace unix - - n - 0 bounce\n"
                        "verify unix - - n - 1 verify\n"
                        "flush unix n - n 1000? 0 flush\n"
                        "proxymap unix - - n - - proxymap\n"
                        "showq unix n - n - - showq\n"
                        "error unix - - n - - error\n"
                        "retry unix - - n - - error\n"
                        "discard unix - - n - - discard\n"
                        "smtp unix - - n - - smtp\n"
                        "lmtp unix - - n - - lmtp\n"
                        "anvil unix - - n - 1 anvil\n"
                        "scache unix - - n - 1 scache\n"
                        "postlog unix-dgram n - n - 1 postlogd\n");
}

void MakeFolder(const QString& Path)
{
  if (!QDir().mkpath(Path))
    throw std::runtime_error("cannot create " + Path.toStdString());
}
}

TPostfixServer::TPostfixServer(const TDovecotServer& Dovecot, const QStringList& Mailboxes, const QString& Certificate)
{
  if (!QFileInfo(Program).isExecutable())
    throw std::runtime_error("postfix is not installed (scripts/install-deps --test installs it)");
  if (getuid() != 0)
    throw std::runtime_error("postfix starts only as root; the server tests run as root");
  const passwd* Owner = getpwnam("postfix");
  if (!Owner)
    throw std::runtime_error("postfix's user is missing (scripts/install-deps --test installs postfix)");
  if (Dovecot.Ports().Lmtp == 0 || Dovecot.Ports().Auth == 0)
    throw std::runtime_error("the dovecot behind postfix needs LMTP delivery (ddLmtp)");

  const QString Root = FDir.Path();
  // postfix's own user reaches its data folder and log below the folder; the queue and the
  // configuration are root's, as postfix wants them.
  QFile::setPermissions(Root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                QFileDevice::ExeOther);
  MakeFolder(FDir.File("config"));
  MakeFolder(FDir.File("queue"));
  MakeFolder(FDir.File("data"));
  if (::chown(QFile::encodeName(FDir.File("data")).constData(), Owner->pw_uid, Owner->pw_gid) != 0)
    throw std::runtime_error("cannot give postfix its data folder");
  WriteFile(FDir.File("config/cert.pem"), ReadFile(TestCertificateFile(Certificate)));
  WriteFile(FDir.File("config/key.pem"), ReadFile(TestKeyFile(Certificate)));
  QFile::setPermissions(FDir.File("config/key.pem"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  QByteArray Table;
  QSet<QString> Seen;
  QStringList Domains;
  for (const QString& Mailbox : Mailboxes)
  {
    Table += Mailbox.toUtf8() + " ok\n";
    const QString Domain = Mailbox.section(u'@', -1).toLower();
    if (!Seen.contains(Domain))
    {
      Seen.insert(Domain);
      Domains << Domain;
    }
  }
  WriteFile(FDir.File("config/mailboxes"), Table);
  WriteFile(FDir.File("config/main.cf"), MainConfig(Root, Dovecot, Domains).toUtf8());

  for (int Attempt = 0; Attempt < 5; ++Attempt)
  {
    FPort = FreePort();
    do
      FSecondPort = FreePort();
    while (FSecondPort == FPort);
    do
      FTlsPort = FreePort();
    while (FTlsPort == FPort || FTlsPort == FSecondPort);
    WriteFile(FDir.File("config/master.cf"), MasterConfig(FPort, FSecondPort, FTlsPort).toUtf8());
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(Program, {"-c", FDir.File("config"), "start-fg"});
    if (!FProcess.waitForStarted(10000))
      throw std::runtime_error("postfix did not start");
    QElapsedTimer Waited;
    Waited.start();
    // Asked of the system's socket table, not by connecting: a probe connection is logged by
    // smtpd a moment later, where a test counting its own connections would find it.
    const auto Listening = [this] {
      const qint64 Master = MasterPid();
      return Master > 1 && ListensIn(Master, FPort) && ListensIn(Master, FSecondPort) && ListensIn(Master, FTlsPort);
    };
    while (!FProcess.waitForFinished(20) && !Listening() && Waited.elapsed() < 20000)
    {
    }
    if (FProcess.state() == QProcess::Running && Listening())
      return;
    Stop();
  }
  throw std::runtime_error("postfix does not listen: " + (FProcess.readAll() + Log().toUtf8()).toStdString());
}

TPostfixServer::~TPostfixServer()
{
  Stop();
}

void TPostfixServer::Stop()
{
  if (FProcess.state() == QProcess::NotRunning)
    return;
  // The started process is postfix's script, which waits for its master: the master is told
  // to stop (and stops its services), and the script ends with it.
  QProcess::execute(Program, {"-c", FDir.File("config"), "stop"});
  if (FProcess.waitForFinished(10000))
    return;
  const qint64 Master = MasterPid();
  if (Master > 1)
    ::kill(pid_t(Master), SIGKILL);
  FProcess.kill();
  FProcess.waitForFinished(5000);
}

qint64 TPostfixServer::MasterPid() const
{
  QFile PidFile(FDir.File("queue/pid/master.pid"));
  bool Ok = PidFile.open(QIODevice::ReadOnly);
  const qint64 Master = Ok ? PidFile.readAll().trimmed().toLongLong(&Ok) : 0;
  return Ok ? Master : 0;
}

QString TPostfixServer::Log() const
{
  QFile File(FDir.File("postfix.log"));
  return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}
}
