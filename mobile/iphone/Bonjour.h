#pragma once

#include <cstdint>

// The DNS service discovery library, loaded once at start when it is installed (on Linux
// Avahi's compatible library, libavahi-compat-libdnssd1). Without it, or without a running
// daemon, the phone server works unannounced.
namespace Bonjour
{
constexpr const char* LibraryName = "libdns_sd.so.1";

// Loads the library and looks up the two entry points; a missing library or entry point
// leaves them unset. Repeated calls unload the earlier library first.
void Load(const char* libraryName = LibraryName);
void Unload();
bool Available();

using TServiceRef = void*;
// Registers the service type on every interface with the computer's name and the port; the
// library's error code, 0 for success and -1 when the library is not there.
int32_t Register(TServiceRef& ref, const char* serviceType, uint16_t port);
// Withdraws a registration and clears the reference.
void Deallocate(TServiceRef& ref);
}
