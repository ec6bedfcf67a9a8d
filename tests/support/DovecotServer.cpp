/*
 * Runs a dovecot as a child process for as long as a TDovecotServer lives. Both constructors end
 * in Start, which chooses the ports, writes the text of Config (then DeliveryConfig and the
 * caller's extra settings) into the temporary folder, starts the program and waits until that
 * process holds the listeners. An empty certificate name is the switch that leaves out TLS and
 * POP3. FPorts keeps the ports of the latest attempt for Port() and Ports().
 */
#include "DovecotServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

#include "LocalPorts.h"

namespace ZelkTest
{
namespace
{
// Mail processes never run as root: the mail belongs to an unprivileged user then.
std::pair<uint, uint> MailOwner()
{
  // Without root dovecot cannot switch users, so the mail has to belong to the user running the
  // test.
  if (getuid() != 0)
    return {getuid(), getgid()};
  const passwd* Nobody = getpwnam("nobody");
  if (!Nobody)
    throw std::runtime_error("no user nobody for the mail of the IMAP server");
  return {Nobody->pw_uid, Nobody->pw_gid};
}

QString Config(const QString& Root, const TDovecotPorts& Ports, const QList<std::pair<QString, QString>>& SpecialUse,
               const QString& Certificate, TDovecotDelivery Delivery)
{
  const int Port = Ports.Imap;
  const auto [Uid, Gid] = MailOwner();
  // getpwuid gives null for a uid without an entry in the user database. The name serves as both
  // user and group of dovecot's internal processes when the test does not run as root.
  const passwd* Self = getpwuid(getuid());
  const QString SelfName = Self ? QString::fromLocal8Bit(Self->pw_name) : QStringLiteral("root");
  QString Mailboxes;
  // Each pair becomes a block inside the inbox namespace: "Sent" with "\Sent" gives mailbox "Sent"
  // with special_use = \Sent.
  for (const auto& [Name, Use] : SpecialUse)
    Mailboxes += QStringLiteral("  mailbox \"%1\" {\n    special_use = %2\n    auto = create\n  }\n").arg(Name, Use);
  // LMTP: the way an SMTP server delivers into dovecot.
  QString Protocols = Certificate.isEmpty() ? QStringLiteral("imap") : QStringLiteral("imap pop3");
  if (Delivery == ddLmtp)
    Protocols += QStringLiteral(" lmtp");
  // arg() fills the lowest-numbered marker left, so the calls below follow the numbers, not the
  // places in the text: %9, the protocols near the top, is filled after the password and the
  // mailboxes take %7 and %8. A new marker needs its call at the matching place in the chain. The
  // empty chroot settings matter without root, since an ordinary user may not call chroot().
  // Without a certificate Ports.Imaps is 0, which turns that listener off.
  return QStringLiteral("base_dir = %1/run\n"
                        "state_dir = %1/state\n"
                        "log_path = %1/dovecot.log\n"
                        "protocols = %9\n"
                        "listen = 127.0.0.1\n"
                        "%10"
                        "disable_plaintext_auth = no\n"
                        "auth_mechanisms = plain login\n"
                        "default_internal_user = %5\n"
                        "default_login_user = %5\n"
                        "default_internal_group = %6\n"
                        "first_valid_uid = 0\n"
                        "passdb {\n  driver = static\n  args = password=%7\n}\n"
                        "userdb {\n  driver = static\n  args = uid=%2 gid=%3 home=%1/home/%%u\n}\n"
                        "mail_location = maildir:%1/mail/%%u\n"
                        "service imap-login {\n  inet_listener imap {\n    address = 127.0.0.1\n    port = %4\n  }\n"
                        "  inet_listener imaps {\n    address = 127.0.0.1\n    port = %11\n%13  }\n}\n"
                        "%12"
                        "service anvil {\n  chroot =\n}\n"
                        "service imap-login {\n  chroot =\n}\n"
                        "namespace inbox {\n  inbox = yes\n  separator = /\n%8}\n")
    .arg(Root)
    .arg(Uid)
    .arg(Gid)
    .arg(Port)
    .arg(getuid() == 0 ? QStringLiteral("dovecot") : SelfName)
    .arg(getuid() == 0 ? QStringLiteral("dovecot") : SelfName)
    .arg(TDovecotServer::Password, Mailboxes)
    .arg(Protocols)
    .arg(Certificate.isEmpty()
           ? QStringLiteral("ssl = no\n")
           : QStringLiteral("ssl = yes\nssl_cert = <%1/cert.pem\nssl_key = <%1/key.pem\n").arg(Root))
    .arg(Ports.Imaps)
    .arg(Certificate.isEmpty()
           ? QString()
           : QStringLiteral(
               "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = %1\n  }\n"
               "  inet_listener pop3s {\n    address = 127.0.0.1\n    port = %2\n    ssl = yes\n  }\n}\n")
               .arg(Ports.Pop3)
               .arg(Ports.Pop3s))
    .arg(Certificate.isEmpty() ? QString() : QStringLiteral("    ssl = yes\n"));
}

// The LMTP listener, and the authentication service on a port, where an SMTP server asks
// whether a sign-in is good.
QString DeliveryConfig(const TDovecotPorts& Ports)
{
  // A wrong password is answered at once: the tests' tries are no guessing to slow down.
  // (Later sign-ins from the address of a failed one still wait for dovecot's penalty.)
  return QStringLiteral(
           "auth_failure_delay = 0\n"
           "service lmtp {\n  inet_listener lmtp {\n    address = 127.0.0.1\n    port = %1\n  }\n}\n"
           "service auth {\n  inet_listener auth-client {\n    address = 127.0.0.1\n    port = %2\n  }\n}\n")
    .arg(Ports.Lmtp)
    .arg(Ports.Auth);
}
}

QString TestCertificateFile(const QString& Stem)
{
  return FixturePath("support/certs/" + Stem + ".crt");
}

QString TestKeyFile(const QString& Stem)
{
  return FixturePath("support/certs/" + Stem + ".key");
}

TDovecotServer::TDovecotServer(const QList<std::pair<QString, QString>>& SpecialUse, const QString& ExtraConfig)
{
  Start(SpecialUse, QString(), {}, ExtraConfig);
}

TDovecotServer::TDovecotServer(const QString& Certificate, TDovecotPorts Ports, TDovecotDelivery Delivery,
                               const QList<std::pair<QString, QString>>& SpecialUse)
{
  Start(SpecialUse, Certificate, Ports, {}, Delivery);
}

// A throw from here leaves the constructor unfinished, so ~TDovecotServer does not run; the
// destructor of FProcess then ends a process that is still running.
void TDovecotServer::Start(const QList<std::pair<QString, QString>>& SpecialUse, const QString& Certificate,
                           TDovecotPorts Ports, const QString& ExtraConfig, TDovecotDelivery Delivery)
{
  const QString Program = QStringLiteral("/usr/sbin/dovecot");
  if (!QFileInfo(Program).isExecutable())
    throw std::runtime_error("dovecot is not installed (scripts/install-deps installs dovecot-imapd)");
  const QString Root = FDir.Path();
  // The unprivileged mail user writes below the folder.
  QFile::setPermissions(Root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
  // Config names both files by these fixed names, whichever stem was asked for. They do not depend
  // on the ports, so one copy serves all attempts.
  if (!Certificate.isEmpty())
  {
    WriteFile(FDir.File("cert.pem"), ReadFile(TestCertificateFile(Certificate)));
    WriteFile(FDir.File("key.pem"), ReadFile(TestKeyFile(Certificate)));
  }
  // The listeners in use: a port of 0 is no listener for dovecot. Each must be this dovecot's
  // own (another program may have taken a free port meanwhile), and it is asked of the system's
  // socket table, so no probe connection lands in a log a test reads.
  auto Listening = [&] {
    // FPorts and FProcess are read at each call, so the answer is about the current attempt.
    for (int Port : {FPorts.Imap, FPorts.Imaps, FPorts.Pop3, FPorts.Pop3s, FPorts.Lmtp, FPorts.Auth})
      if (Port != 0 && !ListensIn(FProcess.processId(), Port))
        return false;
    return true;
  };
  // A port drawn by FreePort may be gone before dovecot binds it, so a failed attempt draws again.
  // A port the caller gave stays the same in every attempt.
  for (int Attempt = 0; Attempt < 5; ++Attempt)
  {
    FPorts.Imap = Ports.Imap != 0 ? Ports.Imap : FreePort();
    // Without a certificate these three stay 0, even when the caller gave numbers for them.
    if (!Certificate.isEmpty())
    {
      FPorts.Imaps = Ports.Imaps != 0 ? Ports.Imaps : FreePort();
      FPorts.Pop3 = Ports.Pop3 != 0 ? Ports.Pop3 : FreePort();
      FPorts.Pop3s = Ports.Pop3s != 0 ? Ports.Pop3s : FreePort();
    }
    if (Delivery == ddLmtp)
    {
      FPorts.Lmtp = Ports.Lmtp != 0 ? Ports.Lmtp : FreePort();
      FPorts.Auth = Ports.Auth != 0 ? Ports.Auth : FreePort();
    }
    QString Text = Config(Root, FPorts, SpecialUse, Certificate, Delivery);
    if (Delivery == ddLmtp)
      Text += DeliveryConfig(FPorts);
    // ExtraConfig comes last because a later setting replaces an earlier one in dovecot's
    // configuration.
    WriteFile(FDir.File("dovecot.conf"), (Text + ExtraConfig).toUtf8());
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // -F keeps dovecot in the foreground. Otherwise the started process would fork and end, and
    // FProcess would have neither the process ID that Listening needs nor a server to stop.
    FProcess.start(Program, {"-F", "-c", FDir.File("dovecot.conf")});
    if (!FProcess.waitForStarted(10000))
      throw std::runtime_error("dovecot did not start");
    QElapsedTimer Waited;
    Waited.start();
    while (FProcess.state() == QProcess::Running && !Listening() && Waited.elapsed() < 20000)
      QThread::msleep(20);
    if (FProcess.state() == QProcess::Running && Listening())
      return;
    // QProcess refuses start() while its process runs, so the old one must have ended before the
    // next attempt.
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  throw std::runtime_error("dovecot does not listen: " + (FProcess.readAll() + Log().toUtf8()).toStdString());
}

// $mail_plugins stands for the value set so far, so the IMAP section gets quota as well as
// imap_quota. A LimitKB of 100 gives the rule *:storage=100k.
QString TDovecotServer::QuotaConfig(int LimitKB)
{
  // The count backend keeps the use in the index; it counts the messages' virtual sizes.
  return QStringLiteral("mail_plugins = $mail_plugins quota\n"
                        "protocol imap {\n"
                        "  mail_plugins = $mail_plugins imap_quota\n"
                        "}\n"
                        "plugin {\n"
                        "  quota = count:User quota\n"
                        "  quota_vsizes = yes\n"
                        "  quota_rule = *:storage=%1k\n"
                        "}\n")
    .arg(LimitKB);
}

QString TDovecotServer::HiddenCapabilitiesConfig(const QStringList& Hidden)
{
  // Debian's dovecot 2.3 after a sign-in.
  QStringList Offered = QStringLiteral(
                          "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT SORT=DISPLAY THREAD=REFERENCES "
                          "THREAD=REFS THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN "
                          "NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH ESORT SEARCHRES "
                          "WITHIN CONTEXT=SEARCH LIST-STATUS BINARY MOVE SNIPPET=FUZZY PREVIEW=FUZZY PREVIEW "
                          "STATUS=SIZE SAVEDATE LITERAL+ NOTIFY SPECIAL-USE")
                          .split(u' ');
  // Only whole entries match: hiding PREVIEW leaves PREVIEW=FUZZY in the list, and a name that is
  // not in it changes nothing.
  for (const QString& Name : Hidden)
    Offered.removeAll(Name);
  return "imap_capability = " + Offered.join(u' ') + "\n";
}

// Asks dovecot to end and kills it only after five seconds. This happens before the members go,
// and FProcess is destroyed before FDir, so the server has its folder until it is stopped.
TDovecotServer::~TDovecotServer()
{
  FProcess.terminate();
  if (!FProcess.waitForFinished(5000))
  {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

QString TDovecotServer::Log() const
{
  QFile File(FDir.File("dovecot.log"));
  return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}
}
