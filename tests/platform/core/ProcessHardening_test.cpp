#include "platform/core/ProcessHardening.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The flags the kernel shows for the mapping that holds Address ("dd": left out of core dumps).
QList<QByteArray> MappingFlags(const void* Address)
{
  const auto Where = reinterpret_cast<uintptr_t>(Address);
  bool Inside = false;
  for (const QByteArray& Line : ZelkTest::ReadFile("/proc/self/smaps").split('\n'))
  {
    const qsizetype Dash = Line.indexOf('-');
    const qsizetype Blank = Line.indexOf(' ');
    if (Dash > 0 && Blank > Dash && !Line.startsWith("VmFlags"))
    {
      bool Ok1 = false, Ok2 = false;
      const uintptr_t Begin = Line.left(Dash).toULongLong(&Ok1, 16);
      const uintptr_t End = Line.mid(Dash + 1, Blank - Dash - 1).toULongLong(&Ok2, 16);
      if (Ok1 && Ok2)
        Inside = Where >= Begin && Where < End;
    }
    else if (Inside && Line.startsWith("VmFlags:"))
      return Line.mid(8).simplified().split(' ');
  }
  return {};
}
}

// Key material lives where a core dump does not reach, and is wiped when it is given back.
TEST(ProcessHardeningTest, SecretsAreLeftOutOfCoreDumps)
{
  const size_t Size = 3 * 4096 + 100;
  auto* Secret = static_cast<unsigned char*>(ProcessHardening::AllocateSecret(Size));
  ASSERT_NE(Secret, nullptr);
  std::memset(Secret, 0x5A, Size);
  EXPECT_TRUE(MappingFlags(Secret).contains("dd"));
  EXPECT_TRUE(MappingFlags(Secret + Size - 1).contains("dd"));
  ProcessHardening::FreeSecret(Secret, Size);
  EXPECT_EQ(ProcessHardening::AllocateSecret(0), nullptr);

  // A buffer of the ordinary heap: its pages are marked as they are.
  std::vector<unsigned char> Heap(200000, 1);
  const unsigned char* Middle = Heap.data() + Heap.size() / 2;
  ASSERT_FALSE(MappingFlags(Middle).contains("dd"));
  ProcessHardening::ExcludeFromCoreDump(Middle, 10);
  EXPECT_TRUE(MappingFlags(Middle).contains("dd"));
  ProcessHardening::ExcludeFromCoreDump(nullptr, 10);  // nothing to mark, no harm
}
