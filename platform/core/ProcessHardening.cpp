#include "platform/core/ProcessHardening.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdint>
#include <string.h>

namespace ProcessHardening
{
namespace
{
size_t PageSize()
{
  static const size_t Size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return Size;
}

size_t RoundUpToPages(size_t Size)
{
  return (Size + PageSize() - 1) / PageSize() * PageSize();
}
}

// A wipe the compiler may not drop as a dead store (and as fast as memset over the 64 MiB of
// a key derivation's working memory).
void Wipe(void* Data, size_t Size)
{
  if (Data && Size)
    explicit_bzero(Data, Size);
}

void WipeBytes(QByteArray& Bytes)
{
  if (!Bytes.isEmpty() && Bytes.isDetached())
    Wipe(Bytes.data(), size_t(Bytes.size()));
  Bytes.clear();
}

bool HardenProcess()
{
  const rlimit NoCore{0, 0};
  const bool CoreOff = setrlimit(RLIMIT_CORE, &NoCore) == 0;
  const bool Undumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return CoreOff && Undumpable;
}

void ExcludeFromCoreDump(const void* Data, size_t Size)
{
  if (!Data || Size == 0)
    return;
  const uintptr_t Begin = reinterpret_cast<uintptr_t>(Data) / PageSize() * PageSize();
  const uintptr_t End = RoundUpToPages(reinterpret_cast<uintptr_t>(Data) + Size);
  // Best effort: where the kernel refuses, the process's own dump settings still hold.
  madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_DONTDUMP);
}

void* AllocateSecret(size_t Size)
{
  if (Size == 0)
    return nullptr;
  void* Memory = mmap(nullptr, RoundUpToPages(Size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED)
    return nullptr;
  madvise(Memory, RoundUpToPages(Size), MADV_DONTDUMP);
  return Memory;
}

void FreeSecret(void* Data, size_t Size)
{
  if (!Data)
    return;
  Wipe(Data, Size);
  munmap(Data, RoundUpToPages(Size));
}
}
