#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "TestSupport.h"

namespace ZelkTest
{
// The ports of a dovecot with TLS: IMAP, IMAPS, POP3, POP3S; with delivery also LMTP and the
// authentication service. 0: a free one.
struct TDovecotPorts
{
  int Imap = 0, Imaps = 0, Pop3 = 0, Pop3s = 0, Lmtp = 0, Auth = 0;
};

// Whether the dovecot takes mail from an SMTP server in front of it: LMTP for delivery and its
// authentication service for the SMTP server's sign-in, each on a loopback port of its own.
enum TDovecotDelivery
{
  ddNone,
  ddLmtp
};

// An IMAP server for the server tests: Debian's dovecot with a configuration of its own on
// 127.0.0.1 and a free port, one user with a plain password, its mail under a temporary folder,
// stopped when the object goes. Mailboxes named with a SPECIAL-USE attribute ("Sent" →
// "\Sent") are made at the first login with that attribute.
//
// With a certificate (the stem of a pair in tests/support/certs: "server", "expired", …) it
// also listens for IMAPS, POP3 (with STLS) and POP3S, and offers STARTTLS, all with that
// certificate. Its ports may be given, so that a server started again keeps them. With
// delivery any address is a user of its own (mail to a@example.test is read as the user
// "a@example.test"), all with the one password.
class TDovecotServer
{
public:
  static inline const QString User = QStringLiteral("tester");
  static inline const QString Password = QStringLiteral("imap-secret");

  // Throws when dovecot is missing or does not listen within 20 seconds.
  // ExtraConfig: settings added at the end of the configuration (imap_capability …).
  explicit TDovecotServer(const QList<std::pair<QString, QString>>& SpecialUse, const QString& ExtraConfig = {});
  // SpecialUse: mailboxes made with their special-use attribute, as with the first form.
  explicit TDovecotServer(const QString& Certificate, TDovecotPorts Ports = {}, TDovecotDelivery Delivery = ddNone,
                          const QList<std::pair<QString, QString>>& SpecialUse = {});
  ~TDovecotServer();
  TDovecotServer(const TDovecotServer&) = delete;
  TDovecotServer& operator=(const TDovecotServer&) = delete;

  // The ExtraConfig of a server whose user may store LimitKB KiB of mail (the quota plugin,
  // answering GETQUOTAROOT).
  static QString QuotaConfig(int LimitKB);

  // The ExtraConfig of a server that offers what dovecot offers after a sign-in less the
  // capabilities named (UIDPLUS, MOVE …); the server still acts on the commands it no longer
  // names, so what a client does without them is what is tested.
  static QString HiddenCapabilitiesConfig(const QStringList& Hidden);

  int Port() const { return FPorts.Imap; }
  const TDovecotPorts& Ports() const { return FPorts; }
  QString Log() const;
  // The configuration file, for doveadm -c.
  QString ConfigFile() const { return FDir.File("dovecot.conf"); }

private:
  void Start(const QList<std::pair<QString, QString>>& SpecialUse, const QString& Certificate, TDovecotPorts Ports,
             const QString& ExtraConfig = {}, TDovecotDelivery Delivery = ddNone);

  TempDir FDir;
  QProcess FProcess;
  TDovecotPorts FPorts;
};

// The certificate files of the mail tests (tests/support/certs/<Stem>.crt and .key).
QString TestCertificateFile(const QString& Stem);
QString TestKeyFile(const QString& Stem);
}
