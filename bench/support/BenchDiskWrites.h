#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

// What the process asked of the disk, and what the disk itself takes for synchronous page
// writes: a benchmark whose time is the vault's waits for the disk reports them beside its own
// figure, so a run on a busy or slow disk can be read against the disk of that moment.

// A counter of /proc/self/io ("syscw": write calls of every thread, "wchar": the bytes they
// passed), -1 when it cannot be read.
inline qint64 ProcessIOCount(const char* Key)
{
  QFile File(QStringLiteral("/proc/self/io"));
  if (!File.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray Wanted = QByteArray(Key) + ':';
  for (const QByteArray& Line : File.readAll().split('\n'))
    if (Line.startsWith(Wanted))
      return Line.mid(Wanted.size()).trimmed().toLongLong();
  return -1;
}

// How the file's space is there before the timed page writes.
enum class TPageSpace
{
  // Written and flushed first: the page writes overwrite blocks the file system has placed.
  Placed,
  // Reserved (fallocate) and zero-filled 64 pages at a time, each fill one synchronous write of
  // 256 KB just before its pages, as the vault engine grows a file and takes new pages into use.
  ZeroFilledAhead,
};

// Milliseconds that Writers threads take to write Pages pages of 4 KB into a file in Folder,
// each page a write of its own that waits for the disk (O_DSYNC), as the vault writes with forced
// writes on. Each writer takes a run of pages of its own; the zero-fills of ZeroFilledAhead are
// timed with them.
inline double SynchronousPageWritesMs(const QString& Folder, int Pages, int Writers, TPageSpace Space)
{
  constexpr qint64 PageBytes = 4096;
  constexpr qint64 FillPages = 64;
  const QByteArray Name = (Folder + QStringLiteral("/sync-page-writes.bin")).toLocal8Bit();
  const qint64 FileBytes = (qint64(Pages) + FillPages) * PageBytes;
  {
    const int Fd = ::open(Name.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (Fd < 0)
      throw std::runtime_error("the page file cannot be made");
    bool Made = true;
    if (Space == TPageSpace::ZeroFilledAhead)
      Made = ::posix_fallocate(Fd, 0, FileBytes) == 0;
    else
    {
      const std::vector<char> Zeros(1 << 20, 0);
      for (qint64 At = 0; Made && At < FileBytes; At += qint64(Zeros.size()))
      {
        const size_t Size = size_t(std::min<qint64>(qint64(Zeros.size()), FileBytes - At));
        Made = ::pwrite(Fd, Zeros.data(), Size, At) == ssize_t(Size);
      }
    }
    Made = Made && ::fsync(Fd) == 0;
    ::close(Fd);
    if (!Made)
      throw std::runtime_error("the page file cannot be written");
  }
  const int Fd = ::open(Name.constData(), O_WRONLY | O_DSYNC | O_CLOEXEC);
  if (Fd < 0)
    throw std::runtime_error("the page file cannot be opened");
  const std::vector<char> Fill(size_t(FillPages * PageBytes), 0);
  std::vector<char> Failed(size_t(Writers), 0);
  QElapsedTimer Clock;
  Clock.start();
  std::vector<std::thread> Threads;
  for (int W = 0; W < Writers; ++W)
    Threads.emplace_back([&, W] {
      std::vector<char> Page(PageBytes, char(W + 1));
      const qint64 First = qint64(Pages) * W / Writers;
      for (qint64 P = First; P < qint64(Pages) * (W + 1) / Writers; ++P)
      {
        if (Space == TPageSpace::ZeroFilledAhead && (P - First) % FillPages == 0 &&
            ::pwrite(Fd, Fill.data(), Fill.size(), P * PageBytes) != ssize_t(Fill.size()))
          Failed[size_t(W)] = 1;
        if (::pwrite(Fd, Page.data(), PageBytes, P * PageBytes) != PageBytes)
          Failed[size_t(W)] = 1;
      }
    });
  for (std::thread& Thread : Threads)
    Thread.join();
  const double Elapsed = double(Clock.nsecsElapsed()) / 1e6;
  ::close(Fd);
  ::unlink(Name.constData());
  for (const char F : Failed)
    if (F)
      throw std::runtime_error("a page write failed");
  return Elapsed;
}
