/*
 * Draws random numbers from one shared generator and builds item ids that carry their type. The
 * draws all go through TRandom64::Next; CreateID puts the type above the random bits, and
 * GetItemType reads it back, so the two must agree on the bit layout.
 */
#include "foundation/core/ItemID.h"

#include <algorithm>
#include <chrono>

namespace
{
constexpr uint64_t Multiplier = 6364136223846793005ULL;  // 0x5851F42D4C957F2D
constexpr long double TwoTo64 = 18446744073709551616.0L;
}

uint64_t TRandom64::Next()
{
  uint64_t Old = FSeed.load(std::memory_order_relaxed);
  uint64_t New;
  // A failed exchange loads the current seed into Old, so New is computed afresh from what another
  // thread stored.
  do
    New = Old * Multiplier + 1;
  while (!FSeed.compare_exchange_weak(Old, New, std::memory_order_relaxed));
  return New;
}

long double TRandom64::Random()
{
  return static_cast<long double>(Next()) / TwoTo64;
}

int64_t TRandom64::Random(int64_t Range)
{
  // Scaling draws on the high bits of the seed; the low bits of such a generator repeat after
  // short periods.
  const auto Value = static_cast<uint64_t>(Random() * static_cast<long double>(static_cast<uint64_t>(Range)));
  // The product can round up to Range itself for the highest draws of a 63-bit range.
  return static_cast<int64_t>(std::min(Value, static_cast<uint64_t>(Range) - 1));
}

namespace
{
uint64_t ClockSeed()
{
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}
}

TRandom64& Seed64()
{
  // Seeded on first use, so that no caller can draw from an unseeded generator.
  static TRandom64 Generator(ClockSeed());
  return Generator;
}

void Randomize64()
{
  Seed64().SetSeed(ClockSeed());
}

long double Random64()
{
  return Seed64().Random();
}

int64_t Random64(int64_t Range)
{
  return Seed64().Random(Range);
}

int64_t GetRandInt()
{
  return Random64(0x80000000LL);
}

int64_t GetRandInt64()
{
  return Random64(0x7FFFFFFFFFFFFFFFLL);
}

bool IsItemID32(TItemType ItemType)
{
  switch (ItemType)
  {
  case itMailFolder:
  case itNoteTree:
  case itToDoList:
  case itAnchor:
  case itCalendar:
    return true;
  default:
    return false;
  }
}

TItemType GetItemType(int64_t ID)
{
  const uint64_t Bits = static_cast<uint64_t>(ID);
  // 0x08ABCDEF has an empty upper half and 8 in bits 24 to 31, hence itMailFolder. 0x02ABCDEF
  // names a 64-bit kind there, falls through to the top byte 0 and gives itContact.
  if ((Bits >> 32) == 0)
  {
    const auto Type = static_cast<TItemType>((Bits >> 24) & 0xFF);
    if (Type < ItemTypeCount && IsItemID32(Type))
      return Type;
  }
  const uint64_t Top = Bits >> 56;
  return Top < ItemTypeCount ? static_cast<TItemType>(Top) : itContact;
}

int GetItemTypeSortIndex(int64_t ID)
{
  return GetItemType(ID) & 0x7F;
}

int64_t CreateID(TItemType ItemType)
{
  const auto R = static_cast<uint64_t>(GetRandInt64());
  if (IsItemID32(ItemType))
    return static_cast<int64_t>((R & 0x00FFFFFFULL) | (static_cast<uint64_t>(ItemType) << 24));
  return static_cast<int64_t>((static_cast<uint64_t>(ItemType) << 56) | (R & 0x00FFFFFFFFFFFFFFULL));
}

int32_t CreateID(int32_t Min)
{
  int64_t Value;
  // Drawing again, rather than shifting the value, keeps the results evenly spread from Min up. A
  // Min near 2^31 makes for many rounds.
  do
    Value = GetRandInt();
  while (Value < Min);
  return static_cast<int32_t>(Value);
}
