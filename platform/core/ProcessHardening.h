#pragma once

#include <cstddef>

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
}
