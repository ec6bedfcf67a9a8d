/*
 * Turns termination signals into a call from the event loop: the handler writes a byte into one
 * end of a socket pair, and a notifier on the other end runs onSignal.
 */
#include "app/shell/TerminationSignals.h"

#include "platform/firebird/FbClient.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
  // Only what is safe in a signal handler: one byte to the event loop.
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(SignalPipe[0], &byte, 1);
}
}

void HandleTerminationSignals(std::function<void()> onSignal)
{
  Fb::KeepConnectionsOnSignals();
  if (SignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
    return;
  auto* notifier = new QSocketNotifier(SignalPipe[1], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal] {
    char bytes[16];
    // Several signals may have left bytes; reading them all makes one call of them, and the
    // non-blocking socket ends the loop once it is empty.
    while (::read(SignalPipe[1], bytes, sizeof bytes) > 0)
    {
    }
    onSignal();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal, &action, nullptr);
}
