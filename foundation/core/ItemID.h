#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "foundation/core/ItemType.h"

// The 64-bit linear congruential generator behind item ids and the other random record ids:
// seed := seed × 6364136223846793005 + 1 (mod 2^64). The seed is advanced atomically, so threads
// that draw at the same moment never get the same value, and each thread's own draws still
// follow the sequence.
class TRandom64
{
public:
  explicit TRandom64(uint64_t Seed = 0) : FSeed(Seed) {}
  void SetSeed(uint64_t Seed) { FSeed.store(Seed, std::memory_order_relaxed); }
  // Advances the generator and returns the new seed.
  uint64_t Next();
  // The new seed divided by 2^64: a number in [0, 1), in extended precision.
  long double Random();
  // A number in [0, Range) for Range > 0: Random() × Range, truncated.
  int64_t Random(int64_t Range);

private:
  std::atomic<uint64_t> FSeed;
};

// The program's generator.
TRandom64& Seed64();
// Seeds the program's generator from the monotonic clock; called once at start-up.
void Randomize64();
long double Random64();
int64_t Random64(int64_t Range);
// A non-negative value below 2^31.
int64_t GetRandInt();
// A non-negative 63-bit value.
int64_t GetRandInt64();

// True for the kinds whose ids are 32-bit (mail folders, note trees, to-do lists, anchors, calendars).
bool IsItemID32(TItemType ItemType);

// The type held in an id. Ids that hold no known type (0, -1, a 32-bit id of a 64-bit kind, an
// out-of-range top byte) decode as itContact.
TItemType GetItemType(int64_t ID);

// The key by which lists that mix item types sort by type.
int GetItemTypeSortIndex(int64_t ID);

// A new id of that type: the type in the top byte over 56 random bits, or, for the kinds with
// 32-bit ids, the type in bits 24 to 31 over 24 random bits. Uniqueness rests on the random bits.
int64_t CreateID(TItemType ItemType);
// A random 32-bit record id of at least Min (field definitions, categories, note icons, profiles).
int32_t CreateID(int32_t Min);
