#pragma once

#include <QString>

// The server rules of the account wizard's pages. Security is the index of the security boxes:
// 0 none, 1 STARTTLS, 2 SSL/TLS.
namespace AccountRules
{
// The outgoing host guessed from an incoming one: "pop.", "pop3." and "imap." become "smtp.";
// any other host stays as it is.
QString ToSMTP(const QString& Host);
// The usual incoming port: IMAP 993 or 143, POP3 995 or 110 (SSL/TLS or not).
int IncomingPort(bool IMAP, int Security);
// The usual outgoing port: 465 for SSL/TLS, 587 for STARTTLS, 25 without security.
int OutgoingPort(int Security);
// A port typed in a field, or Default when it is no port number (1 to 65535).
int PortOf(const QString& Text, int Default);
// Whether a password about to go to Host without any security needs the user's consent first:
// the password would cross the network in clear, which is harmless only on this machine.
bool AsksBeforePlainPassword(const QString& Host, int Security, const QString& Password);
}
