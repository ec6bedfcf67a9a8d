#pragma once

#include <cstddef>
#include <memory>

class QByteArray;

// Keeping secrets out of what the process leaves behind. The vault's master password and the
// keys made from it live in this process's memory; a core dump (a crash report, a debugger
// attached by another program of the same user) would hand them to whoever reads it.
namespace ProcessHardening
{
// Before any secret is read: no core dump whatever the limits the process was started with,
// and no other process of the user may attach to it (the process is not dumpable). True when
// both took effect.
bool HardenProcess();
// Marks the memory pages that hold Size bytes at Data as left out of any core dump, should
// dumps be switched on again later (a page shared with other data is left out too).
void ExcludeFromCoreDump(const void* Data, size_t Size);

// Memory for key material: whole pages of their own, left out of core dumps and wiped when
// they are given back. Size 0 gives nullptr; a failed allocation too.
void* AllocateSecret(size_t Size);
void FreeSecret(void* Data, size_t Size);

// Overwrites Size bytes at Data with zeros in a way the compiler does not drop.
void Wipe(void* Data, size_t Size);
// Zeros the bytes of Bytes when no other holder shares them (its last holder's copy is the one
// left in the heap), then empties it.
void WipeBytes(QByteArray& Bytes);

// An allocator that zeros what it gives back: containers that hold decrypted values leave no
// copy of them in freed memory, also when they grow.
template <typename T>
struct TWipingAllocator
{
  using value_type = T;
  TWipingAllocator() = default;
  template <typename U>
  TWipingAllocator(const TWipingAllocator<U>&) noexcept
  {
  }
  T* allocate(size_t Count) { return std::allocator<T>().allocate(Count); }
  void deallocate(T* Data, size_t Count) noexcept
  {
    Wipe(Data, Count * sizeof(T));
    std::allocator<T>().deallocate(Data, Count);
  }
  template <typename U>
  bool operator==(const TWipingAllocator<U>&) const noexcept
  {
    return true;
  }
};
}
