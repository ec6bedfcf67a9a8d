#pragma once

#include <atomic>
#include <cstdint>

// The program-wide access state of the open vault that item access rules read. The opener sets
// the first two each time a vault is opened; the item editors set the defaults from the access
// choice the user made last, and creating a new vault resets them.
namespace Items
{
// The vault is opened from a database server, not from a local file.
inline std::atomic<bool> IsNetworked{false};
// The vault is on a server and has more than one user: only then can an item be shared with
// some users rather than public.
inline std::atomic<bool> MultiUser{false};
// The read mask (and, unless read-only, the write mask) that new shared items get.
inline std::atomic<int64_t> DefReadAccess{-1};
inline std::atomic<bool> DefStatusReadOnly{false};
}
