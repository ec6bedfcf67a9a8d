#pragma once

#include <functional>

// The desktop session ends a program with SIGTERM (and a terminal with SIGHUP or SIGINT): the
// program then closes as at the end of a session, saving and closing its vault, instead of
// dying with the vault open. onSignal runs on the main thread, from the event loop.
void HandleTerminationSignals(std::function<void()> onSignal);
