/*
 * Builds the list of mail servers for a domain from two sources: an autoconfiguration document,
 * and probes of the usual host names. Both produce the same TMailServer entries, so a list read
 * from a document can be handed to the probing, which fills in only what it lacks. The probing
 * goes through IMAP, POP3 and SMTP in that order, tries SSL/TLS before STARTTLS, and leaves the
 * servers found so far in the list when it is stopped.
 */
#include "mail/setup/MailServers.h"

#include <QRegularExpression>

#include "foundation/text/XMLDocument.h"
#include "mail/setup/ProviderDetection.h"

std::optional<TMailServers> ReadAutoConfig(const QByteArray& Text, const QString& Domain)
{
  if (Text.trimmed().isEmpty() || Text.size() > MaxAutoConfigBytes)
    return std::nullopt;
  TXMLDocument Document;
  try
  {
    Document.LoadFromXML(QString::fromUtf8(Text));
  }
  catch (const std::exception&)
  {
    return std::nullopt;
  }
  TXMLNode* Root = Document.DocumentElement();
  if (!Root)
    return std::nullopt;
  TMailServers Servers;
  TXMLNode* Provider = Root->ChildNodes().FindNode("emailProvider");
  // A well-formed document without a provider gives an empty list, which the caller can tell from
  // the "no document" result above.
  if (!Provider)
    return Servers;
  static const QRegularExpression DomainMark(QStringLiteral("%EMAILDOMAIN%"), QRegularExpression::CaseInsensitiveOption);
  for (const auto& Node : Provider->ChildNodes())
  {
    if (Node->NodeType() != ntElement ||
        (Node->NodeName() != QLatin1String("incomingServer") && Node->NodeName() != QLatin1String("outgoingServer")))
      continue;
    TMailServer Server;
    const QString Type = Node->GetAttribute("type");
    // A type other than "pop3" and "smtp", or a missing one, is read as IMAP.
    Server.ServerType = Type == QLatin1String("pop3") ? mstPOP3 : Type == QLatin1String("smtp") ? mstSMTP : mstIMAP;
    Server.HostName = Node->ChildValues("hostname").trimmed().replace(DomainMark, Domain);
    bool Ok = false;
    Server.Port = Node->ChildValues("port").trimmed().toInt(&Ok);
    // A port that is missing, no number or out of range becomes 0, and the server is still listed.
    if (!Ok || Server.Port < 0 || Server.Port > 65535)
      Server.Port = 0;
    const QString Socket = Node->ChildValues("socketType").trimmed();
    // The comparison is exact: any value but "SSL" and "STARTTLS", a missing one included, means
    // no encryption.
    Server.SSL = Socket == QLatin1String("SSL") ? 2 : Socket == QLatin1String("STARTTLS") ? 1 : 0;
    Servers.push_back(Server);
  }
  return Servers;
}

namespace
{
bool Listed(const TMailServers& Servers, TMailServerType Kind, int SSL)
{
  return std::any_of(Servers.begin(), Servers.end(),
                     [&](const TMailServer& Server) { return Server.ServerType == Kind && Server.SSL == SSL; });
}
} // namespace

void ProbeServers(TMailServers& Servers, const QString& Domain, const QString& MXHost,
                  const std::function<bool(TMailServerType Kind, const QString& Host, int Port, int SSL)>& Probe,
                  const std::function<bool()>& Stop)
{
  // Names under a public suffix belong to whoever registered them, not to this address's
  // provider: such a host would get the user's password in the credential check.
  const QString Own = RegistrableDomain(Domain).isEmpty() ? QString() : Domain;
  // The MX host is cut down to its registrable domain, while the address's domain is kept whole:
  // "mx1.mail.example.net" gives "example.net", so "imap.example.net" is tried.
  const QString MX = RegistrableDomain(MXHost);
  auto Hosts = [&](const QStringList& Prefixes) {
    QStringList Result;
    // The address's own domain comes first, so its hosts win over those of the MX domain. When
    // both are the same, the duplicates are dropped and no host is probed twice.
    for (const QString& Base : {Own, MX})
      if (!Base.isEmpty())
        for (const QString& Prefix : Prefixes)
          if (!Result.contains(Prefix + Base))
            Result << Prefix + Base;
    return Result;
  };
  // The first host of the group that answers is added; false when stopped.
  auto Group = [&](TMailServerType Kind, int Port, int SSL, const QStringList& Candidates) {
    for (const QString& Host : Candidates)
    {
      if (Stop && Stop())
        return false;
      if (Probe(Kind, Host, Port, SSL))
      {
        Servers.push_back({Kind, Host, Port, SSL});
        return true;
      }
    }
    // No answer from any candidate is not a stop: the caller goes on to the next port.
    return true;
  };
  const QStringList ImapHosts = Hosts({"imap.", "mail."});
  if (!Listed(Servers, mstIMAP, 2) && !Group(mstIMAP, 993, 2, ImapHosts))
    return;
  // STARTTLS is tried only when SSL/TLS was neither listed nor just found by the group above. An
  // unencrypted entry does not count as listed, so it does not hold back a probe.
  if (!Listed(Servers, mstIMAP, 2) && !Listed(Servers, mstIMAP, 1) && !Group(mstIMAP, 143, 1, ImapHosts))
    return;
  // A provider that offers IMAP with STARTTLS only is taken at its word for the rest.
  if (Listed(Servers, mstIMAP, 1) && !Listed(Servers, mstIMAP, 2))
    return;
  const QStringList PopHosts = Hosts({"pop.", "pop3.", "mail."});
  if (!Listed(Servers, mstPOP3, 2) && !Group(mstPOP3, 995, 2, PopHosts))
    return;
  if (!Listed(Servers, mstPOP3, 2) && !Listed(Servers, mstPOP3, 1) && !Group(mstPOP3, 110, 1, PopHosts))
    return;
  const QStringList SmtpHosts = Hosts({"smtp.", "mail."});
  if (!Listed(Servers, mstSMTP, 2) && !Group(mstSMTP, 465, 2, SmtpHosts))
    return;
  // The last group's result is not needed, as nothing follows that a stop would have to skip.
  if (!Listed(Servers, mstSMTP, 2) && !Listed(Servers, mstSMTP, 1))
    Group(mstSMTP, 587, 1, SmtpHosts);
}
