#pragma once

#include <QStringList>
#include <functional>

// What both phone servers do alike.
namespace PhoneServer
{
// The computer's IPv4 addresses a phone can reach: interfaces that are up, loopback left out.
QStringList LocalIPv4Addresses();

// The wait of a batch for the phone's statuses: sets Blocked and pumps (ProcessMessages, or the
// thread's event loop without it) until something clears it, unless Waiting tells that a wait
// is already in progress further up (a nested batch store sends and returns).
void WaitForStatuses(bool& Blocked, bool& Waiting, const std::function<void()>& ProcessMessages);
}
