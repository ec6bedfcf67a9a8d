/*
 * Exercises a quicksort that never sees the values: it works on positions through a compare and a
 * swap callback, which the tests point at a vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "model/views/View.h"

// The in-place quicksort the list views sort with.
namespace
{
TEST(QuickSortTest, SortsAnyMixOfValues)
{
  std::mt19937 Random(7);
  // The range of 2 fills the vector with duplicates, the range of 1000 gives mostly different
  // values.
  for (int Size : {2, 3, 10, 257, 1000})
    for (int Range : {2, 1000})
    {
      SCOPED_TRACE(testing::Message() << Size << " values below " << Range);
      std::vector<int> Values(Size);
      for (int& V : Values)
        V = static_cast<int>(Random() % Range);
      std::vector<int> Expected = Values;
      std::sort(Expected.begin(), Expected.end());
      // Both bounds are inclusive, hence Size - 1. Subtracting is a valid comparison because the
      // values lie between 0 and 999 and cannot overflow.
      QuickSort(
        0, Size - 1, [&](int I, int J) { return Values[I] - Values[J]; },
        [&](int I, int J) { std::swap(Values[I], Values[J]); });
      EXPECT_EQ(Values, Expected);
    }
}

TEST(QuickSortTest, AnOrderThatIsNoOrderStaysInsideTheRange)
{
  // Times equal within a millisecond make such orders; a random one is the worst of them.
  std::mt19937 Random(11);
  for (int Round = 0; Round < 200; ++Round)
  {
    const int Size = 2 + static_cast<int>(Random() % 60);
    std::vector<int> Values(Size);
    for (int I = 0; I < Size; ++I)
      Values[I] = I;
    bool Inside = true;
    QuickSort(
      0, Size - 1,
      [&](int I, int J) {
        // A position must also never be compared with itself.
        Inside = Inside && I >= 0 && I < Size && J >= 0 && J < Size && I != J;
        return static_cast<int>(Random() % 3) - 1;
      },
      [&](int I, int J) {
        Inside = Inside && I >= 0 && I < Size && J >= 0 && J < Size;
        if (Inside)
          std::swap(Values[I], Values[J]);
      });
    ASSERT_TRUE(Inside) << "round " << Round;
    // The order is arbitrary, so sorting afterwards shows whether each number from 0 to Size - 1
    // is still there once.
    std::sort(Values.begin(), Values.end());
    for (int I = 0; I < Size; ++I)
      ASSERT_EQ(Values[I], I);  // nothing lost or doubled
  }
}
}
