#pragma once

class TMailAccount;
class TMailThread;

// The bodies of the receive and send threads (TMailThread's run bodies): the receive run of a
// POP3 account, and the send run of an account's outbox. Each leaves by returning or by an
// exception, which the thread keeps as its error.
void Retrieve(TMailThread& Thread);
// The send run over SMTP: every due outbox message whose sender is one of the account's
// identities goes through its identity's server (else the account's), each server visited
// once on one connection; a sent message is filed in Sent through the outgoing rules, and
// what was not sent stays in the outbox.
void Send(TMailThread& Thread);
// The send run of an account that takes its mail over Graph: every due outbox message of its
// identities is imported from its MIME source and sent by the service, signed in with the
// server's refresh token as the account's default identity; a sent message leaves the outbox.
void ExchangeSend(TMailThread& Thread);

// Installs the bodies above as the mail threads' runs (TMailThread::SetRunBody), and the pool of
// IMAP workers as the manager of an IMAP account.
void InstallMailRuns();

// The IMAP workers of an account's pool: [Mail] ImapWorkers (at least its minimum), three for
// Yahoo, whose servers refuse more connections. The provider is told by the address's domain and
// the incoming host alone: a name server asked here would hold up the window that starts the
// run.
int IMAPWorkerCount(TMailAccount& Account);
