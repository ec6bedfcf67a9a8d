#pragma once

#include <QString>

#include <functional>

// A sign-in whose provider redirects to the program's own URL scheme. The desktop starts the
// program again with the redirect's address; that copy hands it to the running one, whose main
// window offers every handed text here first. The sign-in waiting for the scheme gets the
// address; it says whether it took it. Main thread only.
namespace SchemeRedirect
{
using THandler = std::function<bool(const QString& Url)>;
// Waits for redirects to Scheme (compared in any case); replaces any earlier wait.
void Expect(const QString& Scheme, THandler Handler);
// Ends the wait of Scheme, if it is still the one waiting.
void Stop(const QString& Scheme);
// True when the text is an address of the awaited scheme and the sign-in took it.
bool Deliver(const QString& Text);
}
