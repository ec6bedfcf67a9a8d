/*
 * Checks how ids carry their item type, how unknown ids are decoded, and the random generator and
 * its range limits. Ids are drawn repeatedly, so a layout error that shows only for some random
 * bits has many chances to appear. The last test draws from several threads at once and looks for
 * duplicates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "foundation/core/ItemID.h"

namespace
{
TEST(ItemIDTest, TheTypeSitsInTheTopByteOrInBits24To31AndDecodesBack)
{
  for (int T = 0; T < ItemTypeCount; ++T)
  {
    const auto Type = static_cast<TItemType>(T);
    for (int Draw = 0; Draw < 100; ++Draw)
    {
      const int64_t ID = CreateID(Type);
      // Must hold for type 0 too, where the type bits add nothing and the random part alone keeps
      // the id above zero.
      ASSERT_GT(ID, 0) << T;
      if (IsItemID32(Type))
      {
        EXPECT_EQ(static_cast<uint64_t>(ID) >> 32, 0u) << T;
        EXPECT_EQ((ID >> 24) & 0xFF, T);
      }
      else
        EXPECT_EQ(static_cast<uint64_t>(ID) >> 56, static_cast<uint64_t>(T));
      ASSERT_EQ(GetItemType(ID), Type) << std::hex << ID;
    }
  }
  EXPECT_EQ(CreateID(itPassEntry) >> 56, 0x0A);
  // Shifting by 24 leaves exactly 0x11, so nothing is set above bit 31 in this 32-bit kind.
  EXPECT_EQ((CreateID(itCalendar) >> 24), 0x11);
}

TEST(ItemIDTest, IdsWithoutAKnownTypeDecodeAsContacts)
{
  struct Case
  {
    int64_t ID;
    TItemType Expected;
  };
  // The top byte of -1 is 0xFF, which is no type either, so it also falls back to a contact.
  const Case Cases[] = {
    {0x08123456, itMailFolder},           // 32-bit kind in bits 24 to 31
    {0x05123456, itContact},              // 5 has 64-bit ids
    {0x1300000000000001LL, itContact},    // top byte 19 is no type
    {0x0B00000000000000LL, itPassGroup},
    {0, itContact},
    {-1, itContact},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(GetItemType(C.ID), C.Expected) << std::hex << C.ID;
  EXPECT_EQ(GetItemTypeSortIndex(0x0A00000000000001LL), 10);
}

TEST(ItemIDTest, GeneratorFollowsTheLinearCongruentialSequence)
{
  // Each step multiplies the state by 6364136223846793005 and adds 1, modulo 2^64. Random() also
  // takes one step and divides by 2^64, so after Random() and Next() A stands where B stands after
  // two calls of Next().
  TRandom64 A(0), B(0);
  EXPECT_EQ(A.Random(), 1.0L / 18446744073709551616.0L);  // seed 0 gives 1 first
  EXPECT_EQ(A.Next(), 6364136223846793005ULL + 1);
  B.Next();
  B.Next();
  for (int I = 0; I < 1000; ++I)
    ASSERT_EQ(A.Next(), B.Next());

  // The upper bound is exclusive, tested here with the largest int64_t.
  TRandom64 C(12345);
  for (int I = 0; I < 10000; ++I)
  {
    const int64_t Value = C.Random(0x7FFFFFFFFFFFFFFFLL);
    ASSERT_GE(Value, 0);
    ASSERT_LT(Value, 0x7FFFFFFFFFFFFFFFLL);
  }
}

TEST(ItemIDTest, RecordIdsRespectTheirMinimum)
{
  for (int32_t Min : {1, 100, 1000, 10000})
    for (int I = 0; I < 2000; ++I)
      ASSERT_GE(CreateID(Min), Min);
}

TEST(ItemIDTest, FourThreadsDrawingAtOnceNeverGetTheSameId)
{
  constexpr int Threads = 4;
  constexpr int PerThread = 1000000;
  std::vector<std::vector<int64_t>> Drawn(Threads);
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T)
    Workers.emplace_back([&Drawn, T] {
      // Each thread fills only its own inner vector and the outer one never grows, so the test
      // needs no lock and CreateID is the only thing shared.
      Drawn[T].reserve(PerThread);
      for (int I = 0; I < PerThread; ++I)
        Drawn[T].push_back(CreateID(itPassEntry));
    });
  for (std::thread& Worker : Workers)
    Worker.join();
  std::vector<int64_t> All;
  for (const auto& Drawing : Drawn)
    All.insert(All.end(), Drawing.begin(), Drawing.end());
  std::sort(All.begin(), All.end());
  // Sorting puts equal ids side by side, so comparing neighbours finds any duplicate among the
  // four million.
  EXPECT_EQ(std::adjacent_find(All.begin(), All.end()), All.end());
}
}
