/*
 * Turns a provider kind and an address into protocol choices and server fields. The kind and the
 * address's domain are reduced to the name of a presets section, and a section that exists
 * outweighs anything detection found. Without one, the incoming server is settled first, from the
 * detected list or by a guess, because the outgoing security and host start from its result. The
 * functions keep no state between calls and contact no server.
 */
#include "mail/setup/MailParams.h"

#include <optional>

#include "mail/setup/AccountPresets.h"
#include "mail/setup/AccountRules.h"

namespace
{
const QString YahooDomain = QStringLiteral("yahoo.com");
const QString GoogleDomain = QStringLiteral("gmail.com");
const QString MicrosoftDomains[] = {QStringLiteral("outlook.com"), QStringLiteral("hotmail.com"),
                                    QStringLiteral("live.com")};

QString SectionOf(TCheckResultType Kind, const QString& Domain)
{
  switch (Kind)
  {
    case crtGoogle:
      return GoogleDomain;
    case crtOutlookCom:
      return MicrosoftDomains[0];
    case crtOffice365:
      return QStringLiteral("office365.com");
    case crtYahoo:
      return YahooDomain;
    case crtYandex:
      return QStringLiteral("yandex.ru");
    case crtZohoPro:
      return QStringLiteral("zohopro");
    case crtZohoProEU:
      return QStringLiteral("zohoproeu");
    default:
      return Domain;
  }
}

// The detected server of the kind with the wanted security, the later entry winning; else the
// one with the highest security.
std::optional<TMailServer> FoundServer(const TMailServers& Found, TMailServerType Type, int SSL)
{
  std::optional<TMailServer> Best;
  // Going backwards makes the first exact match the latest entry. The strict comparison below
  // keeps the later of two equals too: with two STARTTLS servers listed and SSL/TLS wanted, the
  // second one is returned.
  for (auto It = Found.rbegin(); It != Found.rend(); ++It)
  {
    if (It->ServerType != Type)
      continue;
    if (It->SSL == SSL)
      return *It;
    if (!Best || It->SSL > Best->SSL)
      Best = *It;
  }
  return Best;
}

// A host value of the presets: a bare prefix gets the section's name.
QString PresetHost(const TAccountPresets::TSection& Section, const QString& Key, const QString& Prefix,
                   const QString& Name)
{
  const QString Value = Section.value(Key, Prefix);
  // A dot marks a full host name. For the section "gmail.com" a missing IMAP key leaves the prefix
  // "imap" and gives "imap.gmail.com", while a value that holds a dot is used as it stands.
  return Value.contains(u'.') ? Value : Value + u'.' + Name;
}

int PresetInt(const TAccountPresets::TSection& Section, const QString& Key, int Default)
{
  bool Ok = false;
  const int Value = Section.value(Key).toInt(&Ok);
  // A missing key reads as an empty string, which does not convert, so it ends in Default just
  // like text that is no number.
  return Ok ? Value : Default;
}

int PresetSecurity(const TAccountPresets::TSection& Section, const QString& Key, int Default)
{
  const int Value = PresetInt(Section, Key, Default);
  // Only 0, 1 and 2 are securities; a preset of 3 or -1 counts as not set.
  return Value >= 0 && Value <= 2 ? Value : Default;
}

QString PresetLogin(const TAccountPresets::TSection& Section, const QString& Key, const QString& Address,
                    const QString& LocalPart)
{
  // Only the exact value "0" asks for the part before the "@"; a missing key means the full
  // address.
  return Section.value(Key) == QLatin1String("0") ? LocalPart : Address;
}
}

TProtocolItems ProtocolItemsFor(TCheckResultType Kind, const QString& OAuthNote)
{
  const QString OAuth = QStringLiteral(" (") + OAuthNote + u')';
  const TProtocolItem IMAPOAuth{QStringLiteral("IMAP4") + OAuth, 3};
  const TProtocolItem POP3OAuth{QStringLiteral("POP3") + OAuth, 2};
  const TProtocolItem IMAP{QStringLiteral("IMAP4"), 1};
  const TProtocolItem POP3{QStringLiteral("POP3"), 0};
  switch (Kind)
  {
    case crtGoogle:
      return {{IMAPOAuth, POP3OAuth}, 0};
    case crtYahoo:
    case crtYandex:
      return {{IMAPOAuth, IMAP, POP3}, 0};
    case crtOutlookCom:
      return {{IMAPOAuth, POP3OAuth, {QStringLiteral("Exchange"), 5}}, 0};
    case crtOffice365:
      // The default is an index into the items, not a tag: 2 selects Exchange, whose tag is 5.
      // Reordering the items means changing this number too.
      return {{IMAPOAuth, POP3OAuth, {QStringLiteral("Exchange"), 5}}, 2};
    default:
      return {{IMAP, POP3}, 0};
  }
}

TCheckResultType KindOfMailDomain(const QString& Address)
{
  const QString Lower = Address.trimmed().toLower();
  const auto At = [&Lower](const QString& Domain) { return Lower.endsWith(u'@' + Domain); };
  if (At(YahooDomain))
    return crtYahoo;
  if (At(GoogleDomain))
    return crtGoogle;
  for (const QString& Domain : MicrosoftDomains)
    if (At(Domain))
      return crtOutlookCom;
  return crtNone;
}

TMailParams FillMailParams(const TAccountPresets& Presets, TCheckResultType Kind, const QString& Address, bool IMAP,
                           int InSSL, const TMailServers& Found)
{
  const QString Email = Address.trimmed();
  // Splitting at the last "@" agrees with GetDomainName. Without any "@" the whole text is the
  // local part and the domain stays empty.
  const qsizetype At = Email.lastIndexOf(u'@');
  const QString LocalPart = At < 0 ? Email : Email.left(At);
  const QString Domain = At < 0 ? QString() : Email.mid(At + 1).toLower();
  const QString Name = SectionOf(Kind, Domain);
  TMailParams Result;

  const TAccountPresets::TSection* Section = Presets.Find(Name);
  if (!Section)
  {
    Result.InSSL = InSSL;
    Result.InLogin = Result.OutLogin = Email;
    // The server found may have another security than the one asked for, so host, security and
    // port are copied together. With only a STARTTLS server on 143 listed and InSSL 2, the result
    // is that host with security 1 and port 143.
    if (const auto Server = FoundServer(Found, IMAP ? mstIMAP : mstPOP3, InSSL))
    {
      Result.InServer = Server->HostName;
      Result.InSSL = Server->SSL;
      Result.InPort = Server->Port;
    }
    else
    {
      Result.InServer = QStringLiteral("mail.") + Name;
      Result.InPort = AccountRules::IncomingPort(IMAP, InSSL);
    }
    // The outgoing search starts from the security the incoming server ended up with, not from the
    // one passed in, and may in turn be replaced by that of the SMTP server found.
    Result.OutSSL = Result.InSSL;
    if (const auto Server = FoundServer(Found, mstSMTP, Result.OutSSL))
    {
      Result.OutServer = Server->HostName;
      Result.OutSSL = Server->SSL;
      Result.OutPort = Server->Port;
    }
    else
    {
      Result.OutServer = AccountRules::ToSMTP(Result.InServer);
      Result.OutPort = AccountRules::OutgoingPort(Result.OutSSL);
      Result.OutServDetected = false;
    }
    return Result;
  }

  // From here on the section decides: neither the InSSL passed in nor the detected servers are
  // used. The security must be read before the ports, whose defaults depend on it.
  Result.InSSL = PresetSecurity(*Section, QStringLiteral("SSL"), 2);
  if (IMAP)
  {
    Result.InServer = PresetHost(*Section, QStringLiteral("IMAP"), QStringLiteral("imap"), Name);
    Result.InPort = PresetInt(*Section, QStringLiteral("IMAPPort"), AccountRules::IncomingPort(true, Result.InSSL));
  }
  else
  {
    Result.InServer = PresetHost(*Section, QStringLiteral("POP"), QStringLiteral("pop"), Name);
    Result.InPort = PresetInt(*Section, QStringLiteral("POPPort"), AccountRules::IncomingPort(false, Result.InSSL));
  }
  Result.InLogin = PresetLogin(*Section, QStringLiteral("InFullLogin"), Email, LocalPart);
  Result.OutServer =
    AccountRules::ToSMTP(PresetHost(*Section, QStringLiteral("SMTP"), QStringLiteral("smtp"), Name));
  Result.OutServDetected = false;
  // Without a key of its own the outgoing security follows the incoming one just read.
  Result.OutSSL = PresetSecurity(*Section, QStringLiteral("SMTPSSL"), Result.InSSL);
  // The outgoing page's own rule: a port that fits the security, which the submission port
  // never does for SSL/TLS.
  Result.OutPort = PresetInt(*Section, QStringLiteral("SMTPPort"), AccountRules::OutgoingPort(Result.OutSSL));
  Result.OutLogin = PresetLogin(*Section, QStringLiteral("OutFullLogin"), Email, LocalPart);
  return Result;
}
