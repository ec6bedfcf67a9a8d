/*
 * Holds the wizard's rules for hosts, ports and unencrypted passwords as functions without state,
 * so they can be called in any order.
 */
#include "mail/setup/AccountRules.h"

#include <QHostAddress>

namespace AccountRules
{
QString ToSMTP(const QString& Host)
{
  // The cut leaves the dot in place: "pop.example.com" loses three characters and becomes "smtp"
  // plus ".example.com". The longer prefixes lose four.
  if (Host.startsWith(QLatin1String("pop."), Qt::CaseInsensitive))
    return QStringLiteral("smtp") + Host.mid(3);
  if (Host.startsWith(QLatin1String("pop3."), Qt::CaseInsensitive) ||
      Host.startsWith(QLatin1String("imap."), Qt::CaseInsensitive))
    return QStringLiteral("smtp") + Host.mid(4);
  return Host;
}

int IncomingPort(bool IMAP, int Security)
{
  if (IMAP)
    return Security == 2 ? 993 : 143;
  return Security == 2 ? 995 : 110;
}

int OutgoingPort(int Security)
{
  switch (Security)
  {
    case 2:
      return 465;
    case 1:
      return 587;
    default:
      return 25;
  }
}

int PortOf(const QString& Text, int Default)
{
  bool Ok = false;
  // Empty or non-numeric text leaves Ok false and yields Default, as do "0" and "70000", which
  // parse but lie out of range.
  const int Port = Text.trimmed().toInt(&Ok);
  return Ok && Port >= 1 && Port <= 65535 ? Port : Default;
}

bool AsksBeforePlainPassword(const QString& Host, int Security, const QString& Password)
{
  if (Security != 0 || Password.isEmpty())
    return false;
  const QString Name = Host.trimmed();
  if (Name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return false;
  const QHostAddress Address(Name);
  return Address.isNull() || !Address.isLoopback();
}
}
