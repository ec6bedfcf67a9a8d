#include "platform/firebird/FbLockFolder.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Gives the file a time of change an hour ago: no process is still starting with it.
void MakeOld(const QString& File)
{
  const timespec Old{time(nullptr) - 3600, 0};
  const std::array<timespec, 2> Times{Old, Old};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(File).constData(), Times.data(), 0), 0);
}
}

// The lock folder of the embedded engine is cleared of what dead processes left there, and of
// nothing a live or starting process uses.
TEST(FbLockFolderTest, RemovesWhatNoLiveProcessUsesAndNothingElse)
{
  ZelkTest::TempDir Dir;
  ZelkTest::WriteFile(Dir.File("fb_init"), "");
  const struct
  {
    const char* Name;
    bool Old;
    bool Removed;
  } Files[] = {
    {"fb_trace_dead01", true, true},
    {"fb_trace_dead02", true, true},
    {"fb_lock_1c0000dead", true, true},
    {"fb12_monitor_1c0000dead", true, true},
    {"fb_trace_starting", false, false},  // named by a process that has not yet opened it
    {"fb_trace_alive", true, false},      // held open
    {"fb_lock_1c0000mapped", true, false},  // mapped, its file closed
    {"fb_lock_1c0000locked", true, false},  // held shared by another engine
    {"fb12_trace", true, false},
    {"other", true, false},
  };
  for (const auto& File : Files)
  {
    ZelkTest::WriteFile(Dir.File(File.Name), QByteArray(4096, '\0'));
    if (File.Old)
      MakeOld(Dir.File(File.Name));
  }
  QFile Alive(Dir.File("fb_trace_alive"));
  ASSERT_TRUE(Alive.open(QIODevice::ReadWrite));
  const int Mapped = open(QFile::encodeName(Dir.File("fb_lock_1c0000mapped")).constData(), O_RDWR);
  void* Table = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, Mapped, 0);
  ASSERT_NE(Table, MAP_FAILED);
  close(Mapped);
  // A lock of another open file description stands for another process's.
  const int Locked = open(QFile::encodeName(Dir.File("fb_lock_1c0000locked")).constData(), O_RDWR);
  ASSERT_EQ(flock(Locked, LOCK_SH), 0);
  // A link of that name is no file of the engine's: whatever it points to stays.
  ZelkTest::WriteFile(Dir.File("target"), "kept");
  ASSERT_TRUE(QFile::link(Dir.File("target"), Dir.File("fb_trace_link")));

  // Another process in the engine's start-up holds fb_init: nothing is touched.
  {
    const int Init = open(QFile::encodeName(Dir.File("fb_init")).constData(), O_RDWR);
    ASSERT_EQ(flock(Init, LOCK_EX), 0);
    EXPECT_EQ(Fb::RemoveStaleLockFiles(Dir.Path()), 0);
    close(Init);
  }
  EXPECT_EQ(Fb::RemoveStaleLockFiles(Dir.Path()), 4);
  for (const auto& File : Files)
    EXPECT_EQ(QFileInfo::exists(Dir.File(File.Name)), !File.Removed) << File.Name;
  EXPECT_TRUE(QFileInfo(Dir.File("fb_trace_link")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(Dir.File("target")));

  EXPECT_EQ(Fb::RemoveStaleLockFiles(Dir.Path()), 0);
  EXPECT_EQ(Fb::RemoveStaleLockFiles(Dir.File("missing")), 0);
  munmap(Table, 4096);
  close(Locked);
}
