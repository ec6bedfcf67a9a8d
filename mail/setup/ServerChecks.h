#pragma once

#include <QString>
#include <functional>

#include "mail/net/MailSocket.h"

// The tests of a mail server the account wizard runs: with an empty login a probe (does a
// server of this kind answer at host and port?), with a login a sign-in test. Security: 0 none,
// 1 STARTTLS, 2 SSL/TLS. Network failures never escape: they are a failed test.
namespace ServerChecks
{
// Fills in what a check connects with besides the server: the proxy, the certificates the user
// accepted and the question about another one. The default takes the program's proxy and
// refuses a certificate that fails verification.
using TPrepare = std::function<void(TMailSocketSettings& Settings)>;

bool CheckIMAP(const QString& Host, int Port, int Security, const QString& Login, const QString& Password,
               const TPrepare& Prepare = {});
bool CheckPOP3(const QString& Host, int Port, int Security, const QString& Login, const QString& Password,
               const TPrepare& Prepare = {});
bool CheckSMTP(const QString& Host, int Port, int Security, const QString& Login, const QString& Password,
               const TPrepare& Prepare = {});

// Set by the last test whose host name could not be resolved; cleared at the start of each test
// (and of each credential check). Program-wide, read by the wizard after a check ended.
bool NoConnection();
void ClearNoConnection();
}
