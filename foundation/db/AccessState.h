#pragma once

#include <atomic>
#include <cstdint>

// The program-wide access state of the open vault, which the item access rules read. Opening a
// vault sets the connected user's rights and whether the vault is shared on a server; the item
// editors set the defaults for new items from the access choice the user made last, and creating
// a new vault resets them.
namespace Access
{
// The connected user's own bit and write mask (all bits while the schema is upgraded).
inline std::atomic<int64_t> UserMask{-1};
inline std::atomic<int64_t> WriteAccessMask{-1};
// The user may see and change everything.
inline std::atomic<bool> FullAccess{false};
// The user may not edit categories, contact field definitions, note icons.
inline std::atomic<bool> NoEditCategory{false};
inline std::atomic<bool> NoEditContField{false};
inline std::atomic<bool> NoEditNoteIcon{false};
// The vault is opened from a database server, not from a local file.
inline std::atomic<bool> IsNetworked{false};
// The vault is on a server and has more than one user: only then can an item be shared with
// some users rather than public.
inline std::atomic<bool> MultiUser{false};
// The read mask (and, unless read-only, the write mask) that new shared items get.
inline std::atomic<int64_t> DefReadAccess{-1};
inline std::atomic<bool> DefStatusReadOnly{false};
}
