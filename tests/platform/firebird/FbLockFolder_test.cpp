#include "platform/firebird/FbLockFolder.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// The lock folder of the embedded engine is cleared of what dead processes left there.
TEST(FbLockFolderTest, RemovesTraceFilesNoLiveProcessHoldsAndNothingElse)
{
  ZelkTest::TempDir Dir;
  for (const char* Name :
       {"fb_trace_dead01", "fb_trace_dead02", "fb_trace_alive", "fb_lock_00fe0000", "fb_init", "fb12_trace", "other"})
    ZelkTest::WriteFile(Dir.File(Name), "");
  QFile Alive(Dir.File("fb_trace_alive"));
  ASSERT_TRUE(Alive.open(QIODevice::ReadWrite));  // as a running engine holds its own
  // A link of that name is no file of the engine's: whatever it points to stays.
  ZelkTest::WriteFile(Dir.File("target"), "kept");
  ASSERT_TRUE(QFile::link(Dir.File("target"), Dir.File("fb_trace_link")));

  EXPECT_EQ(Fb::RemoveStaleLockFiles(Dir.Path()), 2);
  for (const char* Gone : {"fb_trace_dead01", "fb_trace_dead02"})
    EXPECT_FALSE(QFileInfo::exists(Dir.File(Gone))) << Gone;
  for (const char* Kept : {"fb_trace_alive", "fb_lock_00fe0000", "fb_init", "fb12_trace", "other", "target"})
    EXPECT_TRUE(QFileInfo::exists(Dir.File(Kept))) << Kept;
  EXPECT_TRUE(QFileInfo(Dir.File("fb_trace_link")).isSymLink());

  EXPECT_EQ(Fb::RemoveStaleLockFiles(Dir.Path()), 0);
  EXPECT_EQ(Fb::RemoveStaleLockFiles(Dir.File("missing")), 0);
}
