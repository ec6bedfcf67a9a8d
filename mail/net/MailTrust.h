#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "mail/net/MailSocket.h"

class TDB;

// The certificates the user accepted for mail servers, kept in the vault parameter
// "MailTrustedCerts": a line "host:port=fingerprint" each (host in lower case), so that a
// certificate accepted for one server and port is never taken for another.
namespace MailTrust
{
QStringList TrustedFingerprints(TDB& DB, const QString& Host, uint16_t Port);
void Trust(TDB& DB, const QString& Host, uint16_t Port, const QString& Fingerprint);
// The same on the lines read beforehand (StoredLines), for a thread away from the vault.
QStringList StoredLines(TDB& DB);
QStringList TrustedFingerprints(const QStringList& Lines, const QString& Host, uint16_t Port);
QString TrustLine(const QString& Host, uint16_t Port, const QString& Fingerprint);

// Runs a call on the main thread and waits; false when it did not run (a cancelled thread).
using TSynchronize = std::function<bool(const std::function<void()>& Call)>;

// Puts a certificate that failed verification to the user on the main thread (through
// Synchronize, the program's by default); true when the user trusts it for this server and port.
bool AskTrust(const QString& Host, uint16_t Port, const QString& Fingerprint, const QString& Reason,
              TSynchronize Synchronize = {});

// What a mail connection is made with: the server, its TLS value (1 explicit, 2 and above
// implicit, 0 none), the account's time-out in seconds, the program's proxy ([Proxy]) and the
// certificates accepted for it; the traffic is logged to the "Mail" log. Only an Interactive caller, one the user waits for, puts an
// untrusted certificate to the user (on the main thread, through Synchronize) and keeps it
// when accepted; any other is refused with the fingerprint in its error.
TMailSocketSettings Settings(TDB& DB, const QString& Host, uint16_t Port, int SSL, int TimeoutSeconds, bool Interactive,
                             TSynchronize Synchronize);
}
