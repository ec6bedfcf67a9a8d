/*
 * Announces a network service through a DNS service discovery library opened at run time. Load
 * fills the library handle and the two function pointers that Register and Deallocate call
 * through, and Unload empties them. Release registrations before Unload or another Load: a
 * reference belongs to the library that gave it, and with none loaded Deallocate just clears it.
 */
#include "Bonjour.h"

#include <QtEndian>
#include <QtGlobal>
#include <dlfcn.h>

namespace
{
// The two calls of the library, declared by their documented C signatures.
using TRegisterReply = void (*)(void*, uint32_t, int32_t, const char*, const char*, const char*, void*);
using TDNSServiceRegister = int32_t (*)(Bonjour::TServiceRef* sdRef, uint32_t flags, uint32_t interfaceIndex,
                                        const char* name, const char* regtype, const char* domain, const char* host,
                                        uint16_t port, uint16_t txtLen, const void* txtRecord, TRegisterReply callBack,
                                        void* context);
using TDNSServiceRefDeallocate = void (*)(Bonjour::TServiceRef sdRef);

void* Library = nullptr;
TDNSServiceRegister DNSServiceRegister = nullptr;
TDNSServiceRefDeallocate DNSServiceRefDeallocate = nullptr;
}

void Bonjour::Load(const char* libraryName)
{
  Unload();
  // Avahi's compatible library warns on standard error at every call unless told not to.
  qputenv("AVAHI_COMPAT_NOWARN", "1");
  Library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (!Library)
    return;
  DNSServiceRegister = reinterpret_cast<TDNSServiceRegister>(dlsym(Library, "DNSServiceRegister"));
  DNSServiceRefDeallocate = reinterpret_cast<TDNSServiceRefDeallocate>(dlsym(Library, "DNSServiceRefDeallocate"));
}

void Bonjour::Unload()
{
  // The pointers are cleared first, so that none is left pointing into a closed library.
  DNSServiceRegister = nullptr;
  DNSServiceRefDeallocate = nullptr;
  if (Library)
    dlclose(Library);
  Library = nullptr;
}

bool Bonjour::Available()
{
  return DNSServiceRegister != nullptr;
}

int32_t Bonjour::Register(TServiceRef& ref, const char* serviceType, uint16_t port)
{
  if (!DNSServiceRegister)
    return -1;
  // The library takes the port in network byte order: 8080 is 0x1F90 and has to lie in memory as
  // 1F 90 on every machine.
  return DNSServiceRegister(&ref, 0, 0, nullptr, serviceType, nullptr, nullptr, qToBigEndian(port), 0, nullptr, nullptr,
                            nullptr);
}

void Bonjour::Deallocate(TServiceRef& ref)
{
  if (DNSServiceRefDeallocate && ref)
    DNSServiceRefDeallocate(ref);
  ref = nullptr;
}
