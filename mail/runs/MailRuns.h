#pragma once

class TMailThread;

// The bodies of the receive and send threads (TMailThread's run bodies): the receive run of a
// POP3 account, and the send run of an account's outbox. Each leaves by returning or by an
// exception, which the thread keeps as its error.
void Retrieve(TMailThread& Thread);

// Installs the bodies above as the mail threads' runs (TMailThread::SetRunBody).
void InstallMailRuns();
