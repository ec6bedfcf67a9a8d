#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ZelkTest
{
// A port on 127.0.0.1 nobody listens on now: the system's choice for a socket bound to port 0.
// Another program may take it before the caller does; servers started on it try again then.
int FreePort();
// A socket listening on 127.0.0.1 at a port the system chooses (its number in Port), for the
// in-process loopback servers; throws when none can be opened.
int ListenOnLoopback(int Backlog, int& Port);
// Whether something accepts connections on 127.0.0.1 at Port.
bool Listens(int Port);
// Whether the process Pid itself listens on 127.0.0.1 at Port: a connection alone cannot tell
// the server a test started from another program that took the port before it.
bool ListensIn(qint64 Pid, int Port);
// Starts Program and waits (20 seconds at most) until it listens on Port; a program that ends
// meanwhile (a bad configuration, a port taken) is noticed at once. False, with the program
// stopped, when it does not listen; throws when it cannot be started at all.
bool StartListening(QProcess& Process, const QString& Program, const QStringList& Arguments, int Port);
}
